/*
 * Turns a picked or recorded file into the description it is sent with. A picked file's type comes
 * from its name's extension alone; the contents are never opened, so a renamed file is described
 * by its new name. Extensions should come from fileExtension(), because both lookups compare exact
 * lower-case strings with the dot included.
 */
#include "outgoing_media.h"

#include <QFileInfo>
#include <QHash>

namespace mivo {

QString fileExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Covers both no dot (-1) and a leading dot (0). "Archive.tar.GZ" gives ".gz", while "report."
    // gives just "." and so ends up with the fallback type.
    if (dot <= 0)
        return {};
    return fileName.mid(dot).toLower();
}

QString imageMime(const QString &extension)
{
    if (extension == u".png")
        return QStringLiteral("image/png");
    if (extension == u".gif")
        return QStringLiteral("image/gif");
    if (extension == u".webp")
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

QString fileMime(const QString &extension)
{
    static const QHash<QString, QString> known{
        {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral(".doc"), QStringLiteral("application/msword")},
        {QStringLiteral(".docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral(".xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral(".xlsx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral(".zip"), QStringLiteral("application/zip")},
        {QStringLiteral(".txt"), QStringLiteral("text/plain")},
    };
    return known.value(extension, QStringLiteral("application/octet-stream"));
}

OutgoingMedia pictureFrom(const PickedFile &picked)
{
    // The extension is read from the name, not from the path.
    return {picked.path, picked.name, imageMime(fileExtension(picked.name)),
            QStringLiteral("image")};
}

OutgoingMedia documentFrom(const PickedFile &picked)
{
    return {picked.path, picked.name, fileMime(fileExtension(picked.name)), QStringLiteral("file")};
}

OutgoingMedia voiceNoteFrom(const QString &path)
{
    return {path, QFileInfo(path).fileName(), QStringLiteral("audio/mp4"), QStringLiteral("audio")};
}

} // namespace mivo
