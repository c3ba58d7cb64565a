# The "Me" tab with its dialogs; included by src/CMakeLists.txt.
target_include_directories(mivo_app PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_sources(mivo_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/profile_view_model.h ${CMAKE_CURRENT_LIST_DIR}/profile_view_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_dialog_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/password_dialog_view_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices_view_model.h ${CMAKE_CURRENT_LIST_DIR}/devices_view_model.cpp)
qt_target_qml_sources(mivo_app QML_FILES
  screens/profile/ProfileScreen.qml
  screens/profile/PasswordDialog.qml
  screens/profile/DevicesDialog.qml)
