/*
 * Holds the state of the message composer and turns user actions into send requests, which it
 * emits as signals and does not carry out itself. Text goes out through handleSend(). Picked files
 * and voice notes are requested at once, while photos, pasted pictures and dropped files wait as
 * pending until confirmed or cancelled. Picking and recording are coroutines; after their wait
 * they check that this object still exists before using it. Once close() has run, no new media is
 * accepted.
 */
#include "chat_input_view_model.h"

#include "private_files.h"

#include "failure_text.h"
#include "platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mivo {

ChatInputViewModel::ChatInputViewModel(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(&m_recording, &VoiceRecording::changed, this, &ChatInputViewModel::recordingChanged);
}

// The recording ends with its member, unsent and deleted.
ChatInputViewModel::~ChatInputViewModel() = default;

void ChatInputViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
    // Whether there is a camera depends on the session's platform, so it is looked up anew.
    openAttachments();
}

void ChatInputViewModel::setIsSending(bool value)
{
    if (value == m_isSending)
        return;
    m_isSending = value;
    Q_EMIT stateChanged();
}

void ChatInputViewModel::edit(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    // Spaces and line breaks alone do not count as text, though they are kept in `m_text`.
    const bool hasText = !text.trimmed().isEmpty();
    if (hasText != m_hasText) {
        m_hasText = hasText;
        Q_EMIT hasTextChanged();
        Q_EMIT stateChanged();
    }
    if (hasText && !m_replacing)
        emitTyping();
}

// Lets the typing signal through at most once per interval. The first call has no earlier time and
// passes at once.
void ChatInputViewModel::emitTyping()
{
    const qint64 now = m_clock();
    // Whole seconds are compared: 2999 ms divided by 1000 gives 2, so an interval of 3 seconds
    // would still hold the signal back.
    if (m_lastTypingSent && (now - *m_lastTypingSent) / 1000 < typingIntervalSeconds)
        return;
    m_lastTypingSent = now;
    Q_EMIT typingDetected();
}

void ChatInputViewModel::handleSend()
{
    const QString trimmed = m_text.trimmed();
    if (trimmed.isEmpty() || m_isSending)
        return;
    // The field is emptied before the request goes out. If the send fails right away,
    // restoreText() then finds it empty and can put the text back.
    replaceText(QString());
    Q_EMIT sendRequested(trimmed);
}

// True means the key was dealt with here, also when there was nothing to send or a send was still
// running.
bool ChatInputViewModel::handleReturnKey(int modifiers)
{
    if (modifiers & Qt::ShiftModifier)
        return false;
    handleSend();
    return true;
}

void ChatInputViewModel::restoreText(const QString &text)
{
    // Text typed since the send is kept; even a single space counts as such.
    if (m_text.isEmpty())
        replaceText(text);
}

void ChatInputViewModel::replaceText(const QString &text)
{
    // Taken before the field echoes the change back (synchronously, from inside textReplaced),
    // so the echo changes nothing and raises no typing signal for a text nobody typed.
    const bool hasText = !text.trimmed().isEmpty();
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    if (hasText != m_hasText) {
        m_hasText = hasText;
        Q_EMIT hasTextChanged();
        Q_EMIT stateChanged();
    }
    // The field's echo calls edit() during the signal. Its text is already stored, but without
    // this flag a text that is not blank would still raise the typing signal.
    m_replacing = true;
    Q_EMIT textReplaced(text);
    m_replacing = false;
}

void ChatInputViewModel::openAttachments()
{
    const bool hasCamera = m_session && m_session->platform().photoCamera().isAvailable();
    if (hasCamera == m_hasCamera)
        return;
    m_hasCamera = hasCamera;
    Q_EMIT hasCameraChanged();
}

void ChatInputViewModel::pickImage()
{
    choose(Source::Pictures);
}

void ChatInputViewModel::pickFile()
{
    choose(Source::Files);
}

void ChatInputViewModel::takePhoto()
{
    // The camera may have come or gone since the session was set, so it is looked for again.
    openAttachments();
    if (m_hasCamera && !m_closed)
        Q_EMIT cameraRequested();
}

void ChatInputViewModel::offerPhoto(const QString &path)
{
    if (m_closed) {
        // Nobody is left to ask.
        QFile::remove(path);
        return;
    }
    // Sent under a name that says when it was taken, not under the file's random one.
    const QString name = u"photo_" + QString::number(m_clock()) + u".jpg";
    // The flag is true here and for pasted pictures, which are files written by the application,
    // and false for dropped files, which are the user's own.
    m_pending.set({pictureFrom(PickedFile{path, name})}, true);
    m_pendingIsPhoto = true;
    Q_EMIT pendingChanged();
}

void ChatInputViewModel::retakePhoto()
{
    if (!m_pendingIsPhoto)
        return;
    // Clears the photo and its mark before the camera is asked for, so the declined picture is not
    // pending beside the new one.
    cancelPending();
    takePhoto();
}

QCoro::Task<std::optional<PickedFile>> ChatInputViewModel::ask(const Platform &platform,
                                                               Source source)
{
    if (source == Source::Pictures)
        return platform.filePicker().pickImage();
    return platform.filePicker().pickFile();
}

QCoro::Task<> ChatInputViewModel::choose(Source source)
{
    if (!m_session || m_closed)
        co_return;
    QPointer self(this);
    // Named before the wait: g++ 12 mishandles a task made inside a co_await expression.
    QCoro::Task<std::optional<PickedFile>> asking = ask(m_session->platform(), source);
    const std::optional<PickedFile> picked = co_await std::move(asking);
    // Picking nothing ends quietly, without a notice.
    if (!self || m_closed || !picked)
        co_return;
    // A folder, or a file that has vanished since it was picked, stops here.
    if (!QFileInfo(picked->path).isFile()) {
        Q_EMIT noticeRequested(translatedText(QStringLiteral("notARegularFile")));
        co_return;
    }
    // The source decides the kind, not the file: a picture chosen through pickFile() goes out as a
    // document.
    requestSend(source == Source::Files ? documentFrom(*picked) : pictureFrom(*picked));
}

void ChatInputViewModel::startRecording()
{
    if (m_session && !m_closed && !m_recording.isRecording())
        beginRecording();
}

QCoro::Task<> ChatInputViewModel::beginRecording()
{
    QPointer self(this);
    const VoiceRecording::StartResult result =
        co_await m_recording.start(m_session->platform().audioRecorder());
    if (!self)
        co_return;
    // Only these two results bring a notice; any other ends without one.
    if (result == VoiceRecording::StartResult::NotPermitted)
        Q_EMIT noticeRequested(translatedText(QStringLiteral("microphoneUnavailable")));
    else if (result == VoiceRecording::StartResult::Failed)
        Q_EMIT noticeRequested(translatedText(QStringLiteral("recordingFailed")));
}

void ChatInputViewModel::stopRecording()
{
    if (m_recording.isRecording())
        sendRecording();
}

QCoro::Task<> ChatInputViewModel::sendRecording()
{
    QPointer self(this);
    // The recording becomes a file here, and from this point the path is the only handle on it, so
    // the closed case below has to delete it.
    const std::optional<QString> path = co_await m_recording.finish();
    if (!self || m_closed) {
        // Nobody is left to send it.
        if (path)
            QFile::remove(*path);
        co_return;
    }
    if (!path) {
        Q_EMIT noticeRequested(translatedText(QStringLiteral("recordingFailed")));
        co_return;
    }
    requestSend(voiceNoteFrom(*path));
}

void ChatInputViewModel::cancelRecording()
{
    m_recording.discard();
}

bool ChatInputViewModel::pastePicture()
{
    if (!m_session || m_closed)
        return false;
    const QImage picture = m_session->platform().clipboard().image();
    if (picture.isNull())
        return false;
    const std::optional<OutgoingMedia> pasted =
        PendingAttachments::fromImage(picture, PrivateFiles::scratchFolder());
    if (!pasted) {
        Q_EMIT noticeRequested(translatedText(QStringLiteral("pasteFailed")));
        // True although nothing was attached: the clipboard did hold a picture, and the notice has
        // told the user. False is kept for when there was none or the composer cannot take it.
        return true;
    }
    m_pending.set({*pasted}, true);
    // Keeps retakePhoto() from acting on a picture that did not come from the camera.
    m_pendingIsPhoto = false;
    Q_EMIT pendingChanged();
    return true;
}

bool ChatInputViewModel::dropFiles(const QList<QUrl> &urls)
{
    if (m_closed)
        return false;
    QList<OutgoingMedia> dropped = PendingAttachments::fromUrls(urls);
    // Nothing usable among the urls leaves what is already pending untouched.
    if (dropped.isEmpty())
        return false;
    m_pending.set(std::move(dropped), false);
    m_pendingIsPhoto = false;
    Q_EMIT pendingChanged();
    return true;
}

void ChatInputViewModel::confirmPending()
{
    if (m_pending.isEmpty())
        return;
    // Taken out before any signal, so a receiver that calls back finds nothing pending and cannot
    // send the items twice.
    const QList<OutgoingMedia> items = m_pending.take();
    m_pendingIsPhoto = false;
    Q_EMIT pendingChanged();
    for (const OutgoingMedia &item : items)
        requestSend(item);
}

void ChatInputViewModel::cancelPending()
{
    if (m_pending.isEmpty())
        return;
    m_pending.discard();
    m_pendingIsPhoto = false;
    Q_EMIT pendingChanged();
}

void ChatInputViewModel::close()
{
    // Set first, so that a picker or recording still being waited for sees it on return and sends
    // nothing.
    m_closed = true;
    m_recording.discard();
    cancelPending();
}

void ChatInputViewModel::requestSend(const OutgoingMedia &media)
{
    Q_EMIT mediaSendRequested(media.path, media.name, media.mime, media.contentType);
}

} // namespace mivo
