#pragma once

#include "bot.h"
#include "contact.h"
#include "conversation.h"
#include "device.h"
#include "json_writer.h"
#include "message.h"
#include "user.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace mivo {

// The program's one client for the server's REST interface.
//
// Every call sends "Content-Type: application/json" and, when a token is set and the call is
// authenticated, "Authorization: Bearer <token>", in that order. Answers are decoded by the
// charset of their Content-Type and must be JSON objects; the body is checked before the
// status. Calls fail with ApiException (server refused or answered nonsense), DecodeError (an
// expected member is missing or of the wrong type) or TransportError (no HTTP answer at all).
// Nothing is retried; a call whose transfer stalls for the transfer timeout (60 seconds unless
// set otherwise) fails with TransportError.
class ApiClient : public QObject
{
    Q_OBJECT

public:
    explicit ApiClient(QString baseUrl, QObject *parent = nullptr);
    // Calls still in flight fail with TransportError, so no caller waits forever.
    ~ApiClient() override;

    static constexpr std::chrono::milliseconds DefaultTransferTimeout{60000};

    const QString &baseUrl() const { return m_baseUrl; }
    // Requests made from now on go to this server.
    void setBaseUrl(QString baseUrl) { m_baseUrl = std::move(baseUrl); }
    // How long a call may go without any bytes moving before it is given up.
    void setTransferTimeout(std::chrono::milliseconds timeout);
    const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    // An identifier made safe to stand as exactly one path segment.
    static QString pathSegment(const QString &id);

    // Account endpoints.
    QCoro::Task<LoginResult> login(QString countryCode, QString phone, QString password);
    QCoro::Task<User> getMe();
    QCoro::Task<> changePassword(QString oldPassword, QString newPassword);
    // The answer is not read: the caller fetches the user again for the values the server kept.
    QCoro::Task<> updateProfile(QString userId, std::optional<QString> avatarUrl,
                                std::optional<QString> displayName);
    QCoro::Task<QList<Device>> getDevices();
    QCoro::Task<> kickDevice(QString deviceId);

    // Conversations, messages, users and uploads.
    QCoro::Task<QList<Conversation>> getConversations();
    // A member of the wrong shape fails the call: a direct chat is named from its members.
    QCoro::Task<ConversationDetail> getConversation(QString conversationId);
    // The direct chat with those members, new or the one held already.
    QCoro::Task<Conversation> createConversation(QStringList memberIds);
    QCoro::Task<> leaveConversation(QString conversationId, QString userId);
    QCoro::Task<QList<Message>> getMessages(QString conversationId, int limit,
                                            std::optional<QString> before = std::nullopt,
                                            std::optional<QString> after = std::nullopt);
    struct MediaAttachment
    {
        std::optional<QString> url;
        std::optional<QString> name;
        std::optional<QString> mime;
    };
    QCoro::Task<Message> sendMessage(QString conversationId, QString content,
                                     QString contentType = QStringLiteral("text"),
                                     MediaAttachment media = {});
    QCoro::Task<> editMessage(QString messageId, QString content);
    QCoro::Task<> deleteMessage(QString messageId);
    // Every user but those whose record is malformed, which are left out (and logged) rather
    // than failing the whole list.
    QCoro::Task<QList<Contact>> getUsers();
    QCoro::Task<UploadResult> uploadFile(QByteArray bytes, QString fileName, QString mimeType);
    // Streams the file from disk rather than reading it whole.
    QCoro::Task<UploadResult> uploadFileFromPath(QString filePath, QString fileName,
                                                 QString mimeType);

    // Fetches an address (no token is sent with it: media addresses may point anywhere) into
    // `path`, which appears only once the whole file has arrived. Throws TransportError when
    // the transfer fails, answers other than 200, or grows past `maxBytes`.
    static constexpr qint64 DefaultDownloadLimit = 100 * 1024 * 1024;
    QCoro::Task<> downloadToFile(QUrl url, QString path, qint64 maxBytes = DefaultDownloadLimit);

    // Bots of the signed-in user.
    QCoro::Task<QList<Bot>> getMyBots();
    QCoro::Task<Bot> getBot(QString botId);
    QCoro::Task<Bot> createBot(QString displayName, std::optional<QString> token,
                               std::optional<QString> webhookSecret,
                               std::optional<QString> webhookUrl);
    QCoro::Task<> updateBot(QString botId, QString token, QString webhookSecret,
                            QString webhookUrl);
    QCoro::Task<> deleteBot(QString botId);
    QCoro::Task<QString> regenerateBotSecret(QString botId);
    QCoro::Task<QString> regenerateBotToken(QString botId);

    // "X-File-Name": UTF-8 percent-encoded with every byte but letters, digits and -_.!~*'()
    static QByteArray encodeFileName(const QString &fileName);

    // Turns an answer into its JSON object, or throws as described above.
    static QJsonObject parseResponse(int status, const QByteArray &contentType,
                                     const QByteArray &body);
    // The answer body as text by the Content-Type's charset; none when the bytes are malformed.
    static std::optional<QString> decodeBody(const QByteArray &contentType, const QByteArray &body);

protected:
    QCoro::Task<QJsonObject> get(QString path);
    QCoro::Task<QJsonObject> post(QString path, OrderedJsonObject body, bool auth = true);
    QCoro::Task<QJsonObject> put(QString path, OrderedJsonObject body);
    QCoro::Task<QJsonObject> deleteResource(QString path);

    QNetworkRequest buildRequest(const QString &path, bool auth) const;

    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    // A reply is let go of with deleteLater: when this client is destroyed, aborting a reply
    // resumes its call from inside the reply's own signal, where deleting it is not safe.
    using PendingReply = std::unique_ptr<QNetworkReply, DeleteLater>;

private:
    // The bearer token, when there is one.
    void authorize(QNetworkRequest &request) const;
    // What every request ends with, after its own headers.
    static QNetworkRequest oneShot(QNetworkRequest request);
    QNetworkRequest uploadRequest(const QString &fileName, const QString &mimeType) const;
    QCoro::Task<UploadResult> upload(QNetworkRequest request,
                                     std::variant<QByteArray, QString> source);
    QCoro::Task<QJsonObject> send(QByteArray method, QString path, std::optional<QByteArray> body,
                                  bool auth);

    QString m_baseUrl;
    std::optional<QString> m_token;
    QNetworkAccessManager m_network;
};

} // namespace mivo
