// Conversation, message, user-list and upload endpoints.
#include "api_client.h"
#include "private_files.h"

#include "api_errors.h"
#include "client_log.h"
#include "json_read.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSaveFile>

namespace mivo {

namespace {

// Carries conversations, messages, the user list and file transfers. The JSON calls build an
// escaped path, go through the shared request helpers and decode each record into its type.
// Uploads and downloads instead work on the network reply directly, because their bodies are raw
// bytes, so they check status and errors themselves. Both upload entry points meet in one routine
// that takes either bytes or a file path, while a download is written to disk piece by piece as it
// arrives.
QString conversationPath(const QString &conversationId)
{
    return u"/api/conversations/" + ApiClient::pathSegment(conversationId);
}

} // namespace

QCoro::Task<QList<Conversation>> ApiClient::getConversations()
{
    const QJsonObject answer = co_await get(QStringLiteral("/api/conversations"));
    QList<Conversation> conversations;
    for (const QJsonObject &object : json::objectList(answer, u"conversations"))
        conversations.append(Conversation::fromJson(object));
    co_return conversations;
}

QCoro::Task<ConversationDetail> ApiClient::getConversation(QString conversationId)
{
    const QJsonObject answer = co_await get(conversationPath(conversationId));
    // Decoded only as a check: an answer without a valid conversation fails here, and the value
    // itself is dropped because the result holds just the members.
    Conversation::fromJson(json::requiredObject(answer, u"conversation"));
    ConversationDetail detail;
    for (const QJsonObject &member : json::objectList(answer, u"members"))
        detail.members.append(Contact::fromJson(member));
    co_return detail;
}

QCoro::Task<Conversation> ApiClient::createConversation(QStringList memberIds)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("type"), QStringLiteral("direct"))
        .add(QStringLiteral("memberIds"), QJsonArray::fromStringList(memberIds));
    const QJsonObject answer = co_await post(QStringLiteral("/api/conversations"), std::move(body));
    co_return Conversation::fromJson(json::requiredObject(answer, u"conversation"));
}

QCoro::Task<> ApiClient::leaveConversation(QString conversationId, QString userId)
{
    co_await deleteResource(conversationPath(conversationId) + u"/members/" + pathSegment(userId));
}

QCoro::Task<QList<Message>> ApiClient::getMessages(QString conversationId, int limit,
                                                   std::optional<QString> before,
                                                   std::optional<QString> after)
{
    // The cursors are escaped because a raw "&" or "=" would start another parameter: "a&b" is
    // sent as "a%26b". The encoded form is plain ASCII, so fromLatin1 loses nothing.
    QString path = conversationPath(conversationId) + u"/messages?limit=" + QString::number(limit);
    if (before)
        path += u"&before=" + QString::fromLatin1(QUrl::toPercentEncoding(*before));
    if (after)
        path += u"&after=" + QString::fromLatin1(QUrl::toPercentEncoding(*after));
    const QJsonObject answer = co_await get(path);
    QList<Message> messages;
    for (const QJsonObject &object : json::objectList(answer, u"messages"))
        messages.append(Message::fromJson(object));
    co_return messages;
}

QCoro::Task<Message> ApiClient::sendMessage(QString conversationId, QString content,
                                            QString contentType, MediaAttachment media)
{
    OrderedJsonObject body;
    // Content is sent even when empty; each media member is added on its own, so an address may go
    // without a name or type.
    body.add(QStringLiteral("content"), content).add(QStringLiteral("contentType"), contentType);
    if (media.url)
        body.add(QStringLiteral("mediaUrl"), *media.url);
    if (media.name)
        body.add(QStringLiteral("mediaName"), *media.name);
    if (media.mime)
        body.add(QStringLiteral("mediaMime"), *media.mime);
    const QJsonObject answer =
        co_await post(conversationPath(conversationId) + u"/messages", std::move(body));
    co_return Message::fromJson(json::requiredObject(answer, u"message"));
}

QCoro::Task<> ApiClient::editMessage(QString messageId, QString content)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("content"), content);
    co_await put(u"/api/messages/" + pathSegment(messageId), std::move(body));
}

QCoro::Task<> ApiClient::deleteMessage(QString messageId)
{
    co_await deleteResource(u"/api/messages/" + pathSegment(messageId));
}

QCoro::Task<QList<Contact>> ApiClient::getUsers()
{
    const QJsonObject answer = co_await get(QStringLiteral("/api/users"));
    QList<Contact> users;
    for (const QJsonObject &object : json::objectList(answer, u"users")) {
        // The try sits inside the loop so that a bad record costs only itself: of three users with
        // a malformed second, the first and third are returned in order. An error from reading the
        // list itself still fails the call.
        try {
            users.append(Contact::fromJson(object));
        } catch (const DecodeError &failure) {
            qCWarning(lcClient) << "user dropped:" << failure.what();
        }
    }
    co_return users;
}

QByteArray ApiClient::encodeFileName(const QString &fileName)
{
    // Letters, digits and -._~ are left alone by default, and the second argument adds the other
    // five characters. "my file(1).txt" becomes "my%20file(1).txt", and line breaks or non-ASCII
    // text cannot reach the header raw.
    return QUrl::toPercentEncoding(fileName, "!*'()");
}

QCoro::Task<UploadResult> ApiClient::uploadFile(QByteArray bytes, QString fileName,
                                                QString mimeType)
{
    co_return co_await upload(uploadRequest(fileName, mimeType), std::move(bytes));
}

QCoro::Task<UploadResult> ApiClient::uploadFileFromPath(QString filePath, QString fileName,
                                                        QString mimeType)
{
    co_return co_await upload(uploadRequest(fileName, mimeType), std::move(filePath));
}

// The raw file goes as the body: no multipart wrapping, its name in a header of its own.
QNetworkRequest ApiClient::uploadRequest(const QString &fileName, const QString &mimeType) const
{
    QNetworkRequest request(QUrl(m_baseUrl + u"/api/upload"));
    authorize(request);
    request.setRawHeader("Content-Type", mimeType.toUtf8());
    request.setRawHeader("X-File-Name", encodeFileName(fileName));
    return oneShot(std::move(request));
}

QCoro::Task<UploadResult> ApiClient::upload(QNetworkRequest request,
                                            std::variant<QByteArray, QString> source)
{
    // Qt reads the body from this device while sending, so the file has to stay open across the
    // co_await; it remains null when the source is bytes.
    std::unique_ptr<QFile> file;
    PendingReply reply;
    if (const auto *bytes = std::get_if<QByteArray>(&source)) {
        reply.reset(m_network.post(request, *bytes));
    } else {
        // Opening a named pipe or a device would wait for a writer, or read without end.
        if (!QFileInfo(std::get<QString>(source)).isFile())
            throw TransportError(QStringLiteral("not a regular file"));
        file = std::make_unique<QFile>(std::get<QString>(source));
        if (!file->open(QIODevice::ReadOnly))
            throw TransportError(file->errorString());
        request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        reply.reset(m_network.post(request, file.get()));
    }
    // Waiting does not throw on a network error; the reply is inspected afterwards instead.
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The attribute is set only once an HTTP status has arrived. A refused connection ends here,
    // while a 413 goes on to have its body read.
    if (!status.isValid())
        throw TransportError(reply->errorString());
    const auto text = decodeBody(reply->rawHeader("Content-Type"), reply->readAll());
    // The JSON parser takes UTF-8, so text decoded from another charset is encoded again.
    // Malformed bytes become empty input.
    const QJsonDocument document = QJsonDocument::fromJson(text.value_or(QString()).toUtf8());
    if (!text || !document.isObject())
        throw DecodeError(QStringLiteral("the upload answer is not a JSON object"));
    const QJsonObject answer = document.object();
    // Reached only with a JSON object in hand: a 502 with an HTML page has already failed as
    // DecodeError, while a 413 with {"error":"Too big"} throws ApiException with "Too big".
    if (status.toInt() >= 400)
        throw ApiException(
            json::optionalText(answer, u"error").value_or(QStringLiteral("Upload failed")));

    const QJsonObject stored = json::requiredObject(answer, u"file");
    UploadResult result{json::requiredText(stored, u"url"), json::requiredText(stored, u"name"),
                        json::requiredText(stored, u"mime")};
    // The size is checked for its type but not returned; a quoted "12" is refused.
    if (!stored.value(u"size").isDouble())
        throw DecodeError(QStringLiteral("\"size\" is not a number"));
    co_return result;
}

QCoro::Task<> ApiClient::downloadToFile(QUrl url, QString path, qint64 maxBytes)
{
    // What someone sent is for this user's eyes only, as is the folder it goes in.
    PrivateFiles::makePrivateFolder(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so any throw before that
    // discards the partial data and leaves an existing file at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TransportError(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QNetworkRequest request(url);
    // Redirects are followed unless they lead from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    PendingReply reply(m_network.get(oneShot(std::move(request))));
    bool tooLarge = false;
    QNetworkReply *const pending = reply.get();
    const QMetaObject::Connection writing =
        connect(pending, &QNetworkReply::readyRead, this, [&file, &tooLarge, pending, maxBytes] {
            // Counts what is written plus what is waiting, before writing it. With a limit of 100
            // and 80 written, 20 more bytes are accepted and 21 abort the transfer.
            if (file.size() + pending->bytesAvailable() > maxBytes) {
                // Set before abort(), which emits finished() itself and can resume the waiting
                // call before returning.
                tooLarge = true;
                pending->abort();
                return;
            }
            file.write(pending->readAll());
        });
    co_await pending;
    // The lambda refers to locals of this call, and the reply outlives them through deleteLater,
    // so the link is cut here.
    disconnect(writing);

    // Tested first, since the abort also leaves an error on the reply that would hide the real
    // reason.
    if (tooLarge)
        throw TransportError(QStringLiteral("The file is too large"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Both tests are needed: a 204 carries no network error, yet it is not a file.
    if (reply->error() != QNetworkReply::NoError || status.toInt() != 200)
        throw TransportError(reply->errorString());
    file.write(reply->readAll());
    // Also catches earlier failed writes, whose results are not looked at: QSaveFile remembers
    // them and refuses to commit.
    if (!file.commit())
        throw TransportError(file.errorString());
}

} // namespace mivo
