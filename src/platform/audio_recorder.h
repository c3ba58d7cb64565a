#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace mivo {

// The microphone, recording one voice note at a time into an MPEG-4 AAC file (AAC-LC,
// 128 000 b/s, 44 100 Hz, stereo).
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;

    // True when there is a microphone this program may use. Where the system asks the user for
    // permission, it asks here; with no input device at all the answer is no.
    virtual QCoro::Task<bool> requestAccess() = 0;
    // Starts writing to `path` and waits until sound arrives from the microphone, so that a
    // recording is only shown as running once it really records; false when it could not
    // begin (or one is running).
    virtual QCoro::Task<bool> start(QString path) = 0;
    // Ends the recording and waits until the file is complete: the file's path, or none when
    // nothing was recording or nothing usable was written.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

// Stand-in when no recorder could be registered: there is no microphone.
class UnavailableAudioRecorder final : public AudioRecorder
{
public:
    QCoro::Task<bool> requestAccess() override { co_return false; }
    QCoro::Task<bool> start(QString) override { co_return false; }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

} // namespace mivo
