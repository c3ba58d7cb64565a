#pragma once

#include "memory_preference_store.h"
#include "one_shot.h"
#include "platform.h"
#include "secure_store.h"

#include <QFile>
#include <QImage>
#include <QPointer>

#include <algorithm>
#include <deque>

namespace mivo::test {

// A microphone that writes a few bytes at once: `permitted` is what the user answered. With
// `holdStart`, a start waits for releaseStart(), as a real microphone takes a moment.
class FakeAudioRecorder final : public AudioRecorder
{
public:
    bool permitted = true;
    bool holdStart = false;
    // Written into the file at start; empty makes a recording that produced nothing.
    QByteArray content = QByteArrayLiteral("fake voice note");
    // The file of the running recording, or of the last one.
    QString path;
    bool recording = false;

    QCoro::Task<bool> requestAccess() override { co_return permitted; }
    void releaseStart() { m_startGate.settle(); }

    QCoro::Task<bool> start(QString target) override
    {
        if (holdStart)
            co_await m_startGate.wait();
        if (recording)
            co_return false;
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly))
            co_return false;
        file.write(content);
        path = target;
        recording = true;
        co_return true;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        const bool wasRecording = std::exchange(recording, false);
        if (!wasRecording || content.isEmpty())
            co_return std::nullopt;
        co_return path;
    }

private:
    OneShot m_startGate;
};

// A player that does what the test makes it report, and remembers what it was asked.
class FakeAudioPlayer final : public AudioPlayer
{
public:
    QStringList calls;

    void play(const QUrl &url) override { calls << u"play " + url.toString(); }
    void pause() override { calls << QStringLiteral("pause"); }
    void seek(qint64 positionMs) override { calls << u"seek " + QString::number(positionMs); }

    void report(bool playing, qint64 positionMs, qint64 durationMs)
    {
        Q_EMIT durationChanged(durationMs);
        Q_EMIT positionChanged(positionMs);
        Q_EMIT playingChanged(playing);
    }
};

class FakeAudioPlayerFactory final : public AudioPlayerFactory
{
public:
    // Every player made, in order; null once its view has let it go.
    QList<QPointer<FakeAudioPlayer>> made;

    std::unique_ptr<AudioPlayer> create() override
    {
        auto player = std::make_unique<FakeAudioPlayer>();
        made << player.get();
        return player;
    }
    int alive() const
    {
        return int(
            std::count_if(made.begin(), made.end(), [](const auto &p) { return !p.isNull(); }));
    }
};

// Answers each pick with the next prepared choice (none: cancelled) and counts the asks.
class FakeFilePicker final : public FilePicker
{
public:
    std::deque<std::optional<PickedFile>> images;
    std::deque<std::optional<PickedFile>> files;
    int asked = 0;

    QCoro::Task<std::optional<PickedFile>> pickImage() override { co_return next(images); }
    QCoro::Task<std::optional<PickedFile>> pickFile() override { co_return next(files); }

private:
    std::optional<PickedFile> next(std::deque<std::optional<PickedFile>> &choices)
    {
        ++asked;
        if (choices.empty())
            return std::nullopt;
        std::optional<PickedFile> choice = choices.front();
        choices.pop_front();
        return choice;
    }
};

// A camera preview whose pictures the test supplies.
class FakeCameraPreview final : public CameraPreview
{
public:
    // What Take gives; none: the camera could not take it.
    std::optional<QImage> still;

    void show(const QImage &frame) { Q_EMIT frameArrived(frame); }
    void fail() { Q_EMIT failed(); }
    QCoro::Task<std::optional<QImage>> takePicture() override { co_return still; }
};

// Each preview it opens shows `frame` as soon as it is on (as a real camera does a moment after
// it starts) and takes `still`.
class FakePhotoCamera final : public PhotoCamera
{
public:
    bool available = false;
    QImage frame;
    std::optional<QImage> still;
    int opened = 0;
    // The preview on now; null while the camera is off.
    QPointer<FakeCameraPreview> preview;

    bool isAvailable() const override { return available; }
    std::unique_ptr<CameraPreview> open() override
    {
        if (!available)
            return nullptr;
        ++opened;
        auto made = std::make_unique<FakeCameraPreview>();
        made->still = still;
        preview = made.get();
        if (!frame.isNull()) {
            QMetaObject::invokeMethod(
                made.get(), [shown = made.get(), image = frame] { shown->show(image); },
                Qt::QueuedConnection);
        }
        return made;
    }
};

// A secure store in memory that can be switched off, as when no keychain service answers.
class MemorySecureStore final : public SecureStore
{
public:
    bool available = true;
    std::optional<QString> password;

    QCoro::Task<std::optional<QString>> readPassword() override
    {
        co_return available ? password : std::nullopt;
    }
    QCoro::Task<bool> writePassword(QString value) override
    {
        if (!available)
            co_return false;
        password = value;
        co_return true;
    }
    QCoro::Task<> removePassword() override
    {
        if (available)
            password.reset();
        co_return;
    }
};

// Remembers every address handed to the system instead of opening it.
class RecordingUrlOpener final : public UrlOpener
{
public:
    QList<QUrl> opened;
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
};

// The desktop's light/dark setting, as the test sets it.
class FakeColorScheme final : public SystemColorScheme
{
public:
    std::optional<bool> prefersDark() const override { return m_dark; }
    void set(std::optional<bool> dark)
    {
        m_dark = dark;
        Q_EMIT changed();
    }

private:
    std::optional<bool> m_dark;
};

// Notices kept instead of shown; the test clicks them with activate().
class FakeNotifier final : public DesktopNotifier
{
public:
    // Every notice shown, in order, with its key; withdrawn ones stay here.
    QList<std::pair<QString, DesktopNotice>> shown;
    // Keys with a notice up now.
    QStringList up;

    void show(const QString &key, const DesktopNotice &notice) override
    {
        shown.append({key, notice});
        if (!up.contains(key))
            up.append(key);
    }
    void withdraw(const QString &key) override { up.removeAll(key); }
    void activate(const QString &key) { Q_EMIT activated(key); }
};

// A tray that is there unless the test says otherwise, and remembers what it shows.
class FakeTrayIcon final : public TrayIcon
{
public:
    bool available = true;
    bool visible = false;
    // How often the application asked whether the desktop has a tray.
    mutable int asked = 0;
    QString tooltip;
    int unread = 0;
    QString openText;
    QString quitText;

    bool isAvailable() const override
    {
        ++asked;
        return available;
    }
    void setVisible(bool shown) override { visible = shown; }
    void setStatus(const QString &text, int count) override
    {
        tooltip = text;
        unread = count;
    }
    void setMenuTexts(const QString &open, const QString &quit) override
    {
        openText = open;
        quitText = quit;
    }
    void clickOpen() { Q_EMIT openRequested(); }
    void clickQuit() { Q_EMIT quitRequested(); }
};

// A platform whose facilities the test can reach and inspect.
struct FakePlatform
{
    Platform platform;
    MemoryPreferenceStore *preferences;
    MemorySecureStore *secureStore;
    RecordingUrlOpener *urlOpener;
    MemoryClipboard *clipboard;
    // Replacing one of these in the platform leaves its pointer here dangling.
    FakeAudioRecorder *recorder;
    FakeAudioPlayerFactory *players;
    FakeFilePicker *picker;
    FakePhotoCamera *camera;
    FakeColorScheme *colorScheme;
    FakeNotifier *notifier;
    FakeTrayIcon *tray;

    FakePlatform()
    {
        secureStore = install(&Platform::setSecureStore, std::make_unique<MemorySecureStore>());
        preferences = install(&Platform::setPreferences, std::make_unique<MemoryPreferenceStore>());
        urlOpener = install(&Platform::setUrlOpener, std::make_unique<RecordingUrlOpener>());
        clipboard = install(&Platform::setClipboard, std::make_unique<MemoryClipboard>());
        recorder = install(&Platform::setAudioRecorder, std::make_unique<FakeAudioRecorder>());
        players = install(&Platform::setAudioPlayers, std::make_unique<FakeAudioPlayerFactory>());
        picker = install(&Platform::setFilePicker, std::make_unique<FakeFilePicker>());
        camera = install(&Platform::setPhotoCamera, std::make_unique<FakePhotoCamera>());
        colorScheme = install(&Platform::setColorScheme, std::make_unique<FakeColorScheme>());
        notifier = install(&Platform::setNotifier, std::make_unique<FakeNotifier>());
        tray = install(&Platform::setTrayIcon, std::make_unique<FakeTrayIcon>());
    }

private:
    template<typename Facility, typename Fake>
    Fake *install(void (Platform::*set)(std::unique_ptr<Facility>), std::unique_ptr<Fake> fake)
    {
        Fake *held = fake.get();
        (platform.*set)(std::move(fake));
        return held;
    }
};

} // namespace mivo::test
