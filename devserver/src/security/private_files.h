#pragma once

#include <QString>

// The data folder holds password hashes, session digests, bot tokens and people's files: only
// the account that runs the server may read it, whatever the umask says.
namespace PrivateFiles {

// Sets the folder to 0700; false when that fails.
bool restrictFolder(const QString &path);
// Sets the file to 0600 if it exists; false when that fails.
bool restrictFile(const QString &path);

} // namespace PrivateFiles
