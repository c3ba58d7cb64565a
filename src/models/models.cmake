# Records decoded from the server's JSON, and the rules for its addresses; included by
# src/CMakeLists.txt.
mivo_add_layer(mivo_models)
target_include_directories(mivo_models PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(mivo_models PUBLIC Qt6::Core Qt6::Gui)
target_sources(mivo_models PRIVATE
  models/decode_error.h
  models/login_credentials.h
  models/json_read.h
  models/json_writer.h models/json_writer.cpp
  models/variant_or_null.h
  models/server_address.h
  models/user.h models/user.cpp
  models/conversation.h models/conversation.cpp
  models/message.h models/message.cpp
  models/message_span.h
  models/bot.h models/bot.cpp
  models/device.h models/device.cpp
  models/message_notice.h models/message_notice.cpp
  models/contact.h models/contact.cpp
  models/plain_preview.h models/plain_preview.cpp
  models/palette.h models/palette.cpp
  models/unsent_message.h
  models/reading_mark.h)
