#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mivo {

// One message: text (possibly Markdown), or a picture, voice note or file described by its media.
struct Message
{
    QString id;
    QString conversationId;
    QString senderId;
    std::optional<QString> senderName;
    QString content;
    QString contentType = QStringLiteral("text");
    std::optional<QString> mediaUrl;
    std::optional<QString> mediaName;
    std::optional<QString> mediaMime;
    qint64 createdAt = 0;
    std::optional<qint64> editedAt;

    // Snake-case keys first, camel case as the fallback; wrong JSON types throw DecodeError.
    static Message fromJson(const QJsonObject &json);

    bool isImage() const { return contentType == u"image"; }
    // The media's absolute address: as it is when it starts with "http", else joined to the
    // REST base URL (trailing slashes dropped); none without media.
    std::optional<QString> fullMediaUrl(const QString &baseUrl) const;
    Message copyWith(QString newContent, std::optional<qint64> newEditedAt) const;

    bool operator==(const Message &) const = default;
};

// A file the server stored for us.
struct UploadResult
{
    QString url;
    QString name;
    QString mime;
};

} // namespace mivo
