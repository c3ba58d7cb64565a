# The chat screen and the message views it draws; included by src/CMakeLists.txt.
target_include_directories(mivo_app PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_sources(mivo_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chat_view_model.h ${CMAKE_CURRENT_LIST_DIR}/chat_view_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_message_model.h ${CMAKE_CURRENT_LIST_DIR}/chat_message_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_screen_scope.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_message_actions.h ${CMAKE_CURRENT_LIST_DIR}/chat_message_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_send_queue.h ${CMAKE_CURRENT_LIST_DIR}/chat_send_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_search_focus.h ${CMAKE_CURRENT_LIST_DIR}/chat_search_focus.cpp
  components/message_bubble_view_model.h components/message_bubble_view_model.cpp
  components/chat_input_view_model.h components/chat_input_view_model.cpp
  components/file_content_view_model.h components/file_content_view_model.cpp
  components/image_viewer_view_model.h components/image_viewer_view_model.cpp
  components/markdown_parser.h components/markdown_parser.cpp
  components/markdown_limits.h components/markdown_limits.cpp
  components/markdown_style.h components/markdown_style.cpp
  components/markdown_checkbox.h components/markdown_checkbox.cpp
  components/markdown_builder.h components/markdown_builder.cpp
  components/markdown_lists.cpp components/markdown_tables.cpp
  components/markdown_decorations.h components/markdown_decorations.cpp
  components/markdown_breaks.h components/markdown_breaks.cpp
  components/markdown_document.h components/markdown_document.cpp
  components/markdown_view.h components/markdown_view.cpp
  components/outgoing_media.h components/outgoing_media.cpp
  components/pending_attachments.h components/pending_attachments.cpp
  components/voice_recording.h components/voice_recording.cpp
  components/audio_content_view_model.h components/audio_content_view_model.cpp)

# Markdown in messages is parsed by cmark-gfm, which ships no CMake package; its .pc file
# links the GitHub extensions too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CMARKGFM REQUIRED IMPORTED_TARGET libcmark-gfm)
target_link_libraries(mivo_app PRIVATE PkgConfig::CMARKGFM)
qt_target_qml_sources(mivo_app QML_FILES
  screens/chat/ChatScreen.qml
  components/MessageBubble.qml
  components/ChatInput.qml
  components/ImageContent.qml
  components/ImageViewer.qml
  components/FileContent.qml
  components/ProgressRing.qml
  components/AudioContent.qml)
