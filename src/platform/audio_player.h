#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

namespace mivo {

// Plays one sound from an address. It reports what it does only through its signals, as the
// backend gets there: a caller never assumes that play() has started anything.
class AudioPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Plays `url` from the current position (the start, for a new address).
    virtual void play(const QUrl &url) = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
};

// Makes one player per view, so that each voice note keeps its own position and stops when its
// view goes.
class AudioPlayerFactory
{
public:
    virtual ~AudioPlayerFactory() = default;
    virtual std::unique_ptr<AudioPlayer> create() = 0;
};

// Stand-ins when no player could be registered: nothing plays and nothing is reported.
class SilentAudioPlayer final : public AudioPlayer
{
public:
    void play(const QUrl &) override {}
    void pause() override {}
    void seek(qint64) override {}
};

class SilentAudioPlayerFactory final : public AudioPlayerFactory
{
public:
    std::unique_ptr<AudioPlayer> create() override { return std::make_unique<SilentAudioPlayer>(); }
};

} // namespace mivo
