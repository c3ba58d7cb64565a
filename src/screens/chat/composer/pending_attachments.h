#pragma once

#include "outgoing_media.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

namespace mivo {

// Pictures pasted into the composer and files dropped on the chat wait here until the user
// has seen what they are and said to send them.
class PendingAttachments
{
public:
    // How many files one drop may bring; a drop of more is refused as a whole rather than
    // sending an arbitrary part of it.
    static constexpr qsizetype maximumCount = 10;

    // Pictures among the dropped files go as pictures, the rest as files. Folders, missing
    // files and addresses that are not files on this computer are skipped. Nothing when the
    // drop held more than `maximumCount` files.
    static QList<OutgoingMedia> fromUrls(const QList<QUrl> &urls);
    // Writes a pasted picture as a PNG file into `folder` (created when missing); none when the
    // picture is empty or could not be written.
    static std::optional<OutgoingMedia> fromImage(const QImage &image, const QString &folder);
    // Whether a file of this name is sent as a picture.
    static bool isPictureName(const QString &name);

    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<OutgoingMedia> &items() const { return m_items; }
    QStringList names() const;
    // The one picture to show as a preview; empty unless exactly one picture waits.
    QUrl preview() const;
    // "sendPicture" for a single picture, "sendFiles" otherwise.
    QString questionKey() const;

    // Replaces what waits (anything waiting is discarded first). `madeHere` says the files were
    // written only to be sent, as a pasted picture is, and go when the user declines them.
    void set(QList<OutgoingMedia> items, bool madeHere);
    // Hands the waiting items over and forgets them.
    QList<OutgoingMedia> take();
    // Forgets the waiting items, removing the files that were made for them.
    void discard();

private:
    QList<OutgoingMedia> m_items;
    bool m_madeHere = false;
};

} // namespace mivo
