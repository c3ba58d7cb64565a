/*
 * Narrows a folder or file to its owner's permissions and logs the path when that fails. Folders
 * also get the execute bit, without which their entries cannot be reached.
 */
#include "security/private_files.h"

#include "logging.h"

#include <QFile>

namespace PrivateFiles {

bool restrictFolder(const QString &path)
{
    if (QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner))
        return true;
    qCWarning(lcDevServer) << "cannot make the folder private:" << path;
    return false;
}

bool restrictFile(const QString &path)
{
    // A missing file counts as success.
    if (!QFile::exists(path) ||
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    qCWarning(lcDevServer) << "cannot make the file private:" << path;
    return false;
}

} // namespace PrivateFiles
