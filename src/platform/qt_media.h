#pragma once

#include "audio_player.h"
#include "audio_recorder.h"
#include "file_picker.h"
#include "photo_camera.h"

#include <memory>

namespace mivo {

// The Qt Multimedia implementations; their classes stay inside the library so that nothing
// else needs the Qt Multimedia headers.
std::unique_ptr<AudioRecorder> createQtAudioRecorder();
std::unique_ptr<AudioPlayerFactory> createQtAudioPlayerFactory();
std::unique_ptr<PhotoCamera> createQtPhotoCamera();

} // namespace mivo
