# The screens and the components they share, one C++ view-model and one QML file each;
# included by src/CMakeLists.txt. The C++ side is the mivo_ui layer (it sees the stores, never
# the services); the QML files belong to the "Mivo" module made in app/app.cmake.
mivo_add_layer(mivo_ui)
target_include_directories(mivo_ui PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/../components
  ${CMAKE_CURRENT_LIST_DIR}/login ${CMAKE_CURRENT_LIST_DIR}/home
  ${CMAKE_CURRENT_LIST_DIR}/conversations ${CMAKE_CURRENT_LIST_DIR}/contacts)
target_link_libraries(mivo_ui PUBLIC mivo_state Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick QCoro6::Core)
target_sources(mivo_ui PRIVATE
  screens/login/login_view_model.h screens/login/login_view_model.cpp
  screens/home/home_view_model.h screens/home/home_view_model.cpp
  screens/conversations/conversations_view_model.h
  screens/conversations/conversations_view_model.cpp
  screens/contacts/contacts_view_model.h screens/contacts/contacts_view_model.cpp
  components/avatar_style.h
  components/theme_palette.h
  components/connection_banner_view_model.h components/connection_banner_view_model.cpp
  components/quick_switcher_view_model.h components/quick_switcher_view_model.cpp
  components/message_preview.h components/message_preview.cpp)

set(MIVO_UI_QML_FILES
  screens/login/LoginScreen.qml
  screens/home/HomeScreen.qml
  screens/conversations/ConversationsTab.qml
  screens/conversations/ConversationTile.qml
  screens/contacts/ContactsTab.qml
  components/Notice.qml
  components/Theme.qml
  components/Icon.qml
  components/PlainLabel.qml
  components/CheckOption.qml
  components/FocusRing.qml
  components/IconTextField.qml
  components/UserAvatar.qml
  components/BotMark.qml
  components/ConnectionBanner.qml
  components/QuickSwitcher.qml)
set_source_files_properties(components/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)

include(screens/chat/chat.cmake)
include(screens/profile/profile.cmake)
include(screens/bots/bots.cmake)

