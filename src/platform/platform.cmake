# Desktop facilities behind small interfaces, with their Qt implementations, and the client's
# log category; included by src/CMakeLists.txt. The Qt Multimedia ones are built apart, into
# the media library (media.cmake), and reached through the stand-ins in lazy_media.h.
mivo_add_layer(mivo_platform)
target_include_directories(mivo_platform PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(mivo_platform
  PUBLIC mivo_models Qt6::Core Qt6::Gui Qt6::Qml QCoro6::Core
  PRIVATE Qt6::Quick Qt6::DBus qt6keychain)
target_sources(mivo_platform PRIVATE
  platform/client_log.h platform/client_log.cpp
  platform/preference_store.h
  platform/memory_preference_store.h
  platform/settings_preference_store.h platform/settings_preference_store.cpp
  platform/secure_store.h
  platform/keychain_secure_store.h platform/keychain_secure_store.cpp
  platform/system_services.h platform/system_services.cpp
  platform/platform.h platform/platform.cpp
  platform/audio_recorder.h
  platform/audio_player.h
  platform/file_picker.h
  platform/photo_camera.h
  platform/one_shot.h
  platform/private_files.h platform/private_files.cpp
  platform/quick_file_picker.h platform/quick_file_picker.cpp
  platform/media_library.h platform/media_library.cpp
  platform/lazy_media.h platform/lazy_media.cpp
  platform/system_color_scheme.h
  platform/desktop_color_scheme.h platform/desktop_color_scheme.cpp
  platform/desktop_notifier.h
  platform/freedesktop_notifier.h platform/freedesktop_notifier.cpp
  platform/tray_icon.h
  platform/application_id.h
  platform/application_icon.h platform/application_icon.cpp
  platform/single_instance.h platform/single_instance.cpp
  platform/network_watch.h platform/network_watch.cpp
  platform/tray_dbus_types.h platform/tray_dbus_types.cpp
  platform/tray_menu.h platform/tray_menu.cpp
  platform/status_notifier_item.h platform/status_notifier_item.cpp
  platform/system_tray_icon.h platform/system_tray_icon.cpp)
# The media library's file name, looked for in the folder mivo-app was loaded from.
set_property(SOURCE platform/media_library.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  MIVO_MEDIA_LIBRARY_FILE="$<TARGET_FILE_NAME:mivo_media>")
