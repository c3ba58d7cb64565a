# The media library, mivo-media: the microphone, the sound players and the camera on Qt
# Multimedia. Qt Multimedia brings the sound server's and the codecs' libraries with it, a
# noticeable share of the program's start, while the login screen needs none of them; so only
# this library links it, and the program loads it on first use (media_library.h) from the
# folder mivo-app was loaded from. It links mivo-app, which holds the interfaces' vtables and
# meta-objects, and exports nothing but its entry point.
add_library(mivo_media SHARED
  platform/qt_media.h platform/media_entry.cpp
  platform/qt_audio_recorder.cpp platform/qt_audio_player.cpp platform/qt_photo_camera.cpp)
set_target_properties(mivo_media PROPERTIES
  OUTPUT_NAME mivo-media
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  INSTALL_RPATH "$ORIGIN")
target_link_libraries(mivo_media PRIVATE mivo_app Qt6::Multimedia QCoro6::Core)
# It names only what it uses, not everything mivo-app's users are given.
if(NOT APPLE)
  target_link_options(mivo_media PRIVATE LINKER:--as-needed)
endif()
