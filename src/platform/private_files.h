#pragma once

#include <QString>

namespace mivo {

// Folders only this user can enter (0700, files in them 0600), for what a person records,
// photographs, pastes or downloads: the shared temporary folder would let anyone on the
// machine read a voice note, or plant a folder where the client is about to write.
class PrivateFiles
{
public:
    // For recordings, photos and pasted pictures until they are sent: the user's runtime
    // folder ($XDG_RUNTIME_DIR/mivo) when there is a usable one, else the cache folder's
    // "scratch". Empty when no private folder can be made.
    static QString scratchFolder();
    // A new, unguessable file name in the scratch folder: "<prefix><random><suffix>"; empty
    // when there is no scratch folder.
    static QString newScratchPath(const QString &prefix, const QString &suffix);
    // Whether a file is one of ours in the scratch folder (and so ours to remove once sent).
    static bool isScratch(const QString &path);

    // Where fetched message files are kept: the cache folder's "files".
    static QString downloadsFolder();
    // Removes every fetched file, as at logout.
    static void removeDownloads();

    // Makes `folder` (and its parents) and leaves it to the user alone; false when it cannot be
    // made, is a link, or belongs to someone else.
    static bool makePrivateFolder(const QString &folder);
    // Narrows a file to the user alone.
    static void makePrivateFile(const QString &path);
};

} // namespace mivo
