#pragma once

#include "audio_player.h"
#include "audio_recorder.h"
#include "photo_camera.h"

#include <QLibrary>
#include <QString>

#include <memory>

namespace mivo {

// What the media library (libmivo-media: the microphone, the sound players and the camera on
// Qt Multimedia) hands out through its one entry point. It is the only library of ours that
// links Qt Multimedia, which brings the sound server's and a dozen codecs' libraries with it;
// the program loads it when one of these is first wanted, not at start.
struct MediaFactories
{
    std::unique_ptr<AudioRecorder> (*createAudioRecorder)();
    std::unique_ptr<AudioPlayerFactory> (*createAudioPlayerFactory)();
    std::unique_ptr<PhotoCamera> (*createPhotoCamera)();
};

// The entry point's name: a C function taking nothing and returning const MediaFactories *.
inline constexpr char mediaEntryPoint[] = "mivo_media_factories";

// The media library in one folder, loaded once: on the first call to factories(). When it
// cannot be loaded or has no entry point, that call logs one warning and every call answers
// none. The library stays loaded for the rest of the process, as what it made may still live.
class MediaLibrary
{
public:
    // The folder the program's own libraries were loaded from (libmivo-app's), where the media
    // library is installed beside them; empty when that cannot be told.
    static QString besideApplicationLibrary();

    // `folder` must be absolute; nothing is searched for anywhere else.
    explicit MediaLibrary(const QString &folder);

    const MediaFactories *factories();

private:
    QString m_folder;
    QLibrary m_library;
    bool m_tried = false;
    const MediaFactories *m_factories = nullptr;
};

} // namespace mivo
