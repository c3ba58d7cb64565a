#include "message_files.h"

#include "api_client.h"
#include "client_log.h"
#include "media_files.h"
#include "platform.h"

#include <QFileInfo>

namespace mivo {

MessageFiles::MessageFiles(ApiClient &api, Platform &platform, QObject *parent)
    : QObject(parent), m_api(api), m_platform(platform)
{
}

QCoro::Task<QString> MessageFiles::fetch(QUrl url, QString name)
{
    const QString path = MediaFiles::standard().pathFor(url, name);
    // Fetched once; a second tap opens the kept copy.
    if (QFileInfo::exists(path))
        co_return path;
    try {
        co_await m_api.downloadToFile(url, path);
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "file fetch failed:" << failure.what();
        throw;
    }
    co_return path;
}

void MessageFiles::open(const QString &path)
{
    const QString target = MediaFiles::opensInViewer(path) ? path : QFileInfo(path).absolutePath();
    m_platform.urlOpener().open(QUrl::fromLocalFile(target));
}

} // namespace mivo
