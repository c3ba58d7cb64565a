/*
 * Holds files between being offered and being confirmed or declined. The static makers check their
 * input and build items without touching what waits; set() then stores them, and either take()
 * passes them on or discard() drops them. One flag covers the whole batch and decides whether
 * dropping it also deletes the files, so a batch must not mix files written here with the user's
 * own.
 */
#include "pending_attachments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace mivo {

bool PendingAttachments::isPictureName(const QString &name)
{
    static const QStringList pictures{QStringLiteral(".png"), QStringLiteral(".jpg"),
                                      QStringLiteral(".jpeg"), QStringLiteral(".gif"),
                                      QStringLiteral(".webp")};
    return pictures.contains(fileExtension(name));
}

QList<OutgoingMedia> PendingAttachments::fromUrls(const QList<QUrl> &urls)
{
    QList<OutgoingMedia> items;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        if (!file.isFile() || !file.isReadable())
            continue;
        const PickedFile picked{file.absoluteFilePath(), file.fileName()};
        items.append(isPictureName(picked.name) ? pictureFrom(picked) : documentFrom(picked));
    }
    // Counted after the skips: twelve addresses of which three are folders leave nine items and
    // pass, while eleven readable files give an empty list.
    if (items.size() > maximumCount)
        return {};
    return items;
}

std::optional<OutgoingMedia> PendingAttachments::fromImage(const QImage &image,
                                                           const QString &folder)
{
    if (image.isNull() || folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    const QString path = QDir(folder).filePath(
        u"pasted-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".png");
    {
        // Created for the user alone before the picture goes in.
        QFile file(path);
        // NewOnly makes the open fail rather than overwrite an existing file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return std::nullopt;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!image.save(&file, "PNG")) {
            // A failed save can leave a partly written file, and no item would exist through which
            // to delete it later.
            file.remove();
            return std::nullopt;
        }
    }
    // The item carries a plain name; the unique one stays in the path.
    return OutgoingMedia{path, QStringLiteral("image.png"), QStringLiteral("image/png"),
                         QStringLiteral("image")};
}

QStringList PendingAttachments::names() const
{
    QStringList names;
    for (const OutgoingMedia &item : m_items)
        names.append(item.name);
    return names;
}

QUrl PendingAttachments::preview() const
{
    if (m_items.size() != 1 || m_items.first().contentType != u"image")
        return {};
    return QUrl::fromLocalFile(m_items.first().path);
}

QString PendingAttachments::questionKey() const
{
    return preview().isEmpty() ? QStringLiteral("sendFiles") : QStringLiteral("sendPicture");
}

void PendingAttachments::set(QList<OutgoingMedia> items, bool madeHere)
{
    discard();
    m_items = std::move(items);
    m_madeHere = madeHere;
}

QList<OutgoingMedia> PendingAttachments::take()
{
    m_madeHere = false;
    return std::exchange(m_items, {});
}

void PendingAttachments::discard()
{
    // Read before the loop, because take() clears the flag as it empties the list.
    const bool madeHere = m_madeHere;
    for (const OutgoingMedia &item : take())
        if (madeHere)
            QFile::remove(item.path);
}

} // namespace mivo
