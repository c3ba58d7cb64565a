#pragma once

#include "outgoing_media.h"
#include "pending_attachments.h"
#include "session.h"
#include "voice_recording.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <optional>

namespace mivo {

class Platform;

// The composer at the bottom of the chat: the text being written, when it may be sent, a
// "typing" signal raised at most once every three whole seconds, and the pictures, files and
// voice notes attached through the platform's pickers and microphone. It hands what is to be
// sent to the chat screen and never waits for it to be sent.
class ChatInputViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the pickers and the microphone come from; without it nothing can be attached.
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY hasTextChanged)
    Q_PROPERTY(bool isSending READ isSending WRITE setIsSending NOTIFY stateChanged)
    Q_PROPERTY(bool showsSendButton READ showsSendButton NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    // Whether the attachment choices include the camera; looked at again each time they open.
    Q_PROPERTY(bool hasCamera READ hasCamera NOTIFY hasCameraChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(int recordSeconds READ recordSeconds NOTIFY recordingChanged)
    // The recording's length as "m:ss".
    Q_PROPERTY(QString recordTime READ recordTime NOTIFY recordingChanged)
    // A pasted picture or dropped files waiting for the user to confirm them: the question to
    // ask (a translation key), the names, and the picture to show when it is one picture.
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingQuestion READ pendingQuestion NOTIFY pendingChanged)
    Q_PROPERTY(QStringList pendingNames READ pendingNames NOTIFY pendingChanged)
    Q_PROPERTY(QUrl pendingPreview READ pendingPreview NOTIFY pendingChanged)
    // What waits is a photo from the camera, which can be taken again.
    Q_PROPERTY(bool pendingIsPhoto READ pendingIsPhoto NOTIFY pendingChanged)

public:
    // Milliseconds since the epoch; tests hand in their own clock.
    using Clock = std::function<qint64()>;
    // During continuous typing the signal goes out again once this many whole seconds passed.
    static constexpr qint64 typingIntervalSeconds = 3;

    explicit ChatInputViewModel(QObject *parent = nullptr);
    ~ChatInputViewModel() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }
    Session *session() const { return m_session; }
    void setSession(Session *session);

    const QString &text() const { return m_text; }
    bool hasText() const { return m_hasText; }
    bool isSending() const { return m_isSending; }
    void setIsSending(bool value);
    // The send button replaces the microphone while there is text or a send is running.
    bool showsSendButton() const { return m_hasText || m_isSending; }
    bool canSend() const { return m_hasText && !m_isSending; }
    bool hasCamera() const { return m_hasCamera; }
    bool isRecording() const { return m_recording.isRecording(); }
    int recordSeconds() const { return m_recording.seconds(); }
    QString recordTime() const { return VoiceRecording::formatElapsed(m_recording.seconds()); }
    bool hasPending() const { return !m_pending.isEmpty(); }
    QString pendingQuestion() const { return m_pending.questionKey(); }
    QStringList pendingNames() const { return m_pending.names(); }
    QUrl pendingPreview() const { return m_pending.preview(); }
    bool pendingIsPhoto() const { return m_pendingIsPhoto; }

    // The field's text or cursor changed (moving the cursor in a written text counts as typing).
    Q_INVOKABLE void edit(const QString &text);
    // Sends the trimmed text and empties the field; does nothing while blank or sending.
    Q_INVOKABLE void handleSend();
    // Return sends; Shift+Return is left to the field, which inserts a line break. True when
    // the key was taken here.
    Q_INVOKABLE bool handleReturnKey(int modifiers);
    // A text whose sending failed comes back, unless the user has started writing again.
    Q_INVOKABLE void restoreText(const QString &text);

    // The attachment choices open: whether a camera is there may have changed since.
    Q_INVOKABLE void openAttachments();
    // Each asks the platform for one file and sends it when the user chose one.
    Q_INVOKABLE void pickImage();
    Q_INVOKABLE void pickFile();
    // The camera row: asks for the camera's preview, when there is a camera.
    Q_INVOKABLE void takePhoto();
    // A photo the preview took (a file of our own) waits for confirmation like a pasted picture.
    Q_INVOKABLE void offerPhoto(const QString &path);
    // The waiting photo is thrown away and the preview opens again.
    Q_INVOKABLE void retakePhoto();
    // Paste in the field: a picture on the clipboard waits for confirmation, and true says the
    // paste was taken here; false leaves it to the field (text, or nothing to paste).
    Q_INVOKABLE bool pastePicture();
    // Files dropped on the chat wait for confirmation; false when none of them can be sent.
    Q_INVOKABLE bool dropFiles(const QList<QUrl> &urls);
    // The user said yes: everything waiting is sent, in the order given.
    Q_INVOKABLE void confirmPending();
    Q_INVOKABLE void cancelPending();
    // The microphone button: records into a new file, or says why it cannot.
    Q_INVOKABLE void startRecording();
    // Sends the recording as a voice note; the file stays where it is.
    Q_INVOKABLE void stopRecording();
    // Throws the recording away, file included.
    Q_INVOKABLE void cancelRecording();
    // The composer leaves the screen: a recording ends unsent, and choices still open are
    // dropped when they come back.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void textChanged();
    void hasTextChanged();
    void stateChanged();
    // The field must show this text (after a send or a restore).
    void textReplaced(const QString &text);
    void sendRequested(const QString &text);
    void typingDetected();
    void hasCameraChanged();
    void recordingChanged();
    // Something waits for confirmation, or no longer does.
    void pendingChanged();
    void sessionChanged();
    // A file to send; `contentType` is "image", "file" or "audio".
    void mediaSendRequested(const QString &path, const QString &name, const QString &mime,
                            const QString &contentType);
    // Something the user must be told, e.g. that there is no microphone.
    void noticeRequested(const QString &text);
    // The camera's preview must open.
    void cameraRequested();

private:
    enum class Source
    {
        Pictures,
        Files
    };

    void emitTyping();
    void replaceText(const QString &text);
    void requestSend(const OutgoingMedia &media);
    static QCoro::Task<std::optional<PickedFile>> ask(const Platform &platform, Source source);
    QCoro::Task<> choose(Source source);
    QCoro::Task<> beginRecording();
    QCoro::Task<> sendRecording();

    Clock m_clock;
    QString m_text;
    bool m_hasText = false;
    bool m_isSending = false;
    bool m_replacing = false;
    std::optional<qint64> m_lastTypingSent;
    QPointer<Session> m_session;
    bool m_hasCamera = false;
    bool m_closed = false;
    PendingAttachments m_pending;
    bool m_pendingIsPhoto = false;
    VoiceRecording m_recording{[this] { return m_clock(); }};
};

} // namespace mivo
