#pragma once

#include "file_picker.h"

#include <QString>

namespace mivo {

// A file on its way into the chat: where it is, and how the server is to describe it.
struct OutgoingMedia
{
    QString path;
    QString name;
    QString mime;
    // "image", "file" or "audio".
    QString contentType;

    bool operator==(const OutgoingMedia &) const = default;
};

// The file name from its last full stop on, lower-cased; empty when there is no full stop or
// the only one starts the name (".hidden").
QString fileExtension(const QString &fileName);
// The MIME type a picture is sent with; JPEG for anything not recognised.
QString imageMime(const QString &extension);
// The MIME type any other file is sent with; octet-stream for anything not recognised.
QString fileMime(const QString &extension);

OutgoingMedia pictureFrom(const PickedFile &picked);
OutgoingMedia documentFrom(const PickedFile &picked);
// A recorded voice note, sent under its own file name.
OutgoingMedia voiceNoteFrom(const QString &path);

} // namespace mivo
