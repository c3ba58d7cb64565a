# The bot list and a bot's own screen; included by screens/screens.cmake.
target_include_directories(mivo_ui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_sources(mivo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/config_command.h ${CMAKE_CURRENT_LIST_DIR}/config_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bot_list_view_model.h ${CMAKE_CURRENT_LIST_DIR}/bot_list_view_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bot_detail_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/bot_detail_view_model.cpp)
list(APPEND MIVO_UI_QML_FILES
  screens/bots/BotListScreen.qml
  screens/bots/BotDetailScreen.qml)
