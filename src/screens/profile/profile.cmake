# The "Me" tab with its dialogs; included by screens/screens.cmake.
target_include_directories(mivo_ui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_sources(mivo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/profile_view_model.h ${CMAKE_CURRENT_LIST_DIR}/profile_view_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_dialog_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/password_dialog_view_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices_view_model.h ${CMAKE_CURRENT_LIST_DIR}/devices_view_model.cpp)
list(APPEND MIVO_UI_QML_FILES
  screens/profile/ProfileScreen.qml
  screens/profile/PasswordDialog.qml
  screens/profile/DevicesDialog.qml)
