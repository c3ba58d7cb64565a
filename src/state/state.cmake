# Observable stores the screens draw from, and the signed-in Session that owns one login;
# included by src/CMakeLists.txt. The services are private to this layer: a screen reaches the
# server through a store, never through the REST client.
mivo_add_layer(mivo_state)
target_include_directories(mivo_state PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(mivo_state
  PUBLIC mivo_models mivo_l10n mivo_platform Qt6::Core Qt6::Gui Qt6::Qml QCoro6::Core
  PRIVATE mivo_services)
target_sources(mivo_state PRIVATE
  state/failure_text.h state/failure_text.cpp
  state/direct_chat_start.h state/direct_chat_start.cpp
  state/wake_detector.h state/wake_detector.cpp
  state/notification_rule.h state/notification_rule.cpp
  state/auth_state.h state/auth_state.cpp
  state/locale_state.h state/locale_state.cpp
  state/appearance_state.h state/appearance_state.cpp
  state/conversation_list_model.h state/conversation_list_model.cpp
  state/conversation_state.h state/conversation_state.cpp
  state/message_list_model.h state/message_list_model.cpp
  state/chat_state.h state/chat_state.cpp
  state/chat_state_paging.cpp state/chat_state_outbox.cpp state/chat_opening.h
  state/outbox.h state/outbox.cpp
  state/message_links.h state/message_links.cpp
  state/live_changes.h state/live_changes.cpp
  state/presence_state.h
  state/contacts_state.h state/contacts_state.cpp
  state/bots_state.h state/bots_state.cpp
  state/devices_state.h state/devices_state.cpp
  state/profile_state.h state/profile_state.cpp
  state/message_files.h state/message_files.cpp
  state/session.h state/session.cpp
  state/message_alerts.h state/message_alerts.cpp
  state/tray_state.h state/tray_state.cpp
  state/server_choice.h state/server_choice.cpp
  state/reading_marks.h state/reading_marks.cpp
  state/drafts.h state/drafts.cpp
  state/message_search_model.h state/message_search_model.cpp)
