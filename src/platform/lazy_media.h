#pragma once

#include "media_library.h"

#include <memory>

namespace mivo {

// The microphone, the sound players and the camera of the media library, which is loaded when
// one of them is first used and then does the work. Where it cannot be loaded, they act as the
// stand-ins for none: no microphone, silent players, no camera. They may share one library.
std::unique_ptr<AudioRecorder> createLazyAudioRecorder(std::shared_ptr<MediaLibrary> library);
std::unique_ptr<AudioPlayerFactory>
createLazyAudioPlayerFactory(std::shared_ptr<MediaLibrary> library);
std::unique_ptr<PhotoCamera> createLazyPhotoCamera(std::shared_ptr<MediaLibrary> library);

} // namespace mivo
