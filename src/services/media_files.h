#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace mivo {

// Where files of messages are kept once fetched, and what may be handed to the system.
class MediaFiles
{
public:
    explicit MediaFiles(QString cacheRoot);
    // The cache folder of this user's application data.
    static MediaFiles standard();

    // One folder per address, so two files of the same name never meet; the name is the
    // file's own, made safe to stand as one file name.
    QString pathFor(const QUrl &url, const QString &fileName) const;

    // Addresses taken from what someone wrote: only the web and e-mail go to the system, so
    // a message cannot start whatever program a custom or local scheme is bound to.
    static bool mayOpenLink(const QUrl &url);
    // A link target as it may go to the system; none when it is empty, not an address or not
    // one to open. An e-mail link keeps only its recipients, subject and body: a "cc", "bcc"
    // or "attach" the sender hid in it would otherwise be filled in for the reader.
    static std::optional<QUrl> linkToOpen(const QString &target);
    // Documents, pictures, sound and video, which the system shows in a viewer. Anything else
    // (programs, scripts, launchers, web pages, types nobody listed) could run when opened:
    // for those the folder is shown instead.
    static bool opensInViewer(const QString &fileName);
    static QString safeFileName(const QString &fileName);

private:
    QString m_root;
};

} // namespace mivo
