#pragma once

#include "media_library.h"

#include <QtGlobal>

#include <memory>

namespace mivo {

// The Qt Multimedia implementations, built into the media library with its entry point alone
// exported; their classes stay inside it so that nothing else needs Qt Multimedia.
std::unique_ptr<AudioRecorder> createQtAudioRecorder();
std::unique_ptr<AudioPlayerFactory> createQtAudioPlayerFactory();
std::unique_ptr<PhotoCamera> createQtPhotoCamera();

} // namespace mivo

// The media library's entry point (see mediaEntryPoint). The program looks it up by name; what
// links the library itself, as its tests do, may call it directly.
extern "C" Q_DECL_EXPORT const mivo::MediaFactories *mivo_media_factories();
