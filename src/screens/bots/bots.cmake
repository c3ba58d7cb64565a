# The bot list and a bot's own screen; included by src/CMakeLists.txt.
target_include_directories(mivo_app PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_sources(mivo_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/config_command.h ${CMAKE_CURRENT_LIST_DIR}/config_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bot_list_view_model.h ${CMAKE_CURRENT_LIST_DIR}/bot_list_view_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bot_detail_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/bot_detail_view_model.cpp)
qt_target_qml_sources(mivo_app QML_FILES
  screens/bots/BotListScreen.qml
  screens/bots/BotDetailScreen.qml)
