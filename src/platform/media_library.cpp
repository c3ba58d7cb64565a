#include "media_library.h"

#include "client_log.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <utility>

namespace mivo {

namespace {

// Built into libmivo-app and not visible outside it, so its address lies in that library
// whatever other libraries define.
const char anchor = 0;

} // namespace

QString MediaLibrary::besideApplicationLibrary()
{
    // The dynamic linker names a library by the path it opened, which is absolute for the
    // program's run path and the build tree's; a relative one would depend on the current
    // folder and is not used.
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname)
        return {};
    const QFileInfo file(QFile::decodeName(info.dli_fname));
    return file.isAbsolute() ? file.absolutePath() : QString();
}

MediaLibrary::MediaLibrary(const QString &folder) : m_folder(folder)
{
    if (QDir::isAbsolutePath(folder))
        m_library.setFileName(QDir(folder).filePath(QStringLiteral(MIVO_MEDIA_LIBRARY_FILE)));
}

const MediaFactories *MediaLibrary::factories()
{
    if (std::exchange(m_tried, true))
        return m_factories;
    if (m_library.fileName().isEmpty()) {
        qCWarning(lcClient).noquote().nospace()
            << "No sound or camera: the media library's folder is "
            << "unknown (" << m_folder << ")";
        return nullptr;
    }
    if (!m_library.load()) {
        qCWarning(lcClient).noquote() << "No sound or camera:" << m_library.errorString();
        return nullptr;
    }
    using Entry = const MediaFactories *(*)();
    const auto entry = reinterpret_cast<Entry>(m_library.resolve(mediaEntryPoint));
    m_factories = entry ? entry() : nullptr;
    if (!m_factories) {
        qCWarning(lcClient).noquote().nospace()
            << "No sound or camera: " << m_library.fileName() << " has no " << mediaEntryPoint;
        m_library.unload();
    }
    return m_factories;
}

} // namespace mivo
