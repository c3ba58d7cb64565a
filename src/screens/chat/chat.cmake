# The chat screen and everything only it draws: message bubbles, Markdown, the composer, the
# media contents and the picture viewer; included by screens/screens.cmake.
set(chat ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(mivo_ui PUBLIC
  ${chat} ${chat}/bubble ${chat}/markdown ${chat}/composer ${chat}/media ${chat}/viewer)
target_sources(mivo_ui PRIVATE
  screens/chat/chat_view_model.h screens/chat/chat_view_model.cpp
  screens/chat/chat_message_model.h screens/chat/chat_message_model.cpp
  screens/chat/chat_screen_scope.h
  screens/chat/chat_message_actions.h screens/chat/chat_message_actions.cpp
  screens/chat/chat_send_queue.h screens/chat/chat_send_queue.cpp
  screens/chat/chat_search_focus.h screens/chat/chat_search_focus.cpp
  screens/chat/newest_end_follower.h screens/chat/newest_end_follower.cpp
  screens/chat/bubble/message_bubble_view_model.h screens/chat/bubble/message_bubble_view_model.cpp
  screens/chat/composer/chat_input_view_model.h screens/chat/composer/chat_input_view_model.cpp
  screens/chat/composer/camera_preview_view_model.h
  screens/chat/composer/camera_preview_view_model.cpp
  screens/chat/composer/camera_frame.h screens/chat/composer/camera_frame.cpp
  screens/chat/composer/outgoing_media.h screens/chat/composer/outgoing_media.cpp
  screens/chat/composer/pending_attachments.h screens/chat/composer/pending_attachments.cpp
  screens/chat/composer/voice_recording.h screens/chat/composer/voice_recording.cpp
  screens/chat/media/file_content_view_model.h screens/chat/media/file_content_view_model.cpp
  screens/chat/media/audio_content_view_model.h screens/chat/media/audio_content_view_model.cpp
  screens/chat/viewer/image_viewer_view_model.h screens/chat/viewer/image_viewer_view_model.cpp
  screens/chat/markdown/markdown_parser.h screens/chat/markdown/markdown_parser.cpp
  screens/chat/markdown/markdown_limits.h screens/chat/markdown/markdown_limits.cpp
  screens/chat/markdown/markdown_style.h screens/chat/markdown/markdown_style.cpp
  screens/chat/markdown/markdown_checkbox.h screens/chat/markdown/markdown_checkbox.cpp
  screens/chat/markdown/markdown_builder.h screens/chat/markdown/markdown_builder.cpp
  screens/chat/markdown/markdown_lists.cpp screens/chat/markdown/markdown_tables.cpp
  screens/chat/markdown/markdown_decorations.h screens/chat/markdown/markdown_decorations.cpp
  screens/chat/markdown/markdown_breaks.h screens/chat/markdown/markdown_breaks.cpp
  screens/chat/markdown/markdown_document.h screens/chat/markdown/markdown_document.cpp
  screens/chat/markdown/markdown_view.h screens/chat/markdown/markdown_view.cpp)

# Markdown in messages is parsed by cmark-gfm, which ships no CMake package; its .pc file
# links the GitHub extensions too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CMARKGFM REQUIRED IMPORTED_TARGET libcmark-gfm)
target_link_libraries(mivo_ui PRIVATE PkgConfig::CMARKGFM)
list(APPEND MIVO_UI_QML_FILES
  screens/chat/ChatScreen.qml
  screens/chat/bubble/MessageBubble.qml
  screens/chat/composer/ChatInput.qml
  screens/chat/composer/CameraPreview.qml
  screens/chat/media/ImageContent.qml
  screens/chat/media/FileContent.qml
  screens/chat/media/AudioContent.qml
  screens/chat/media/ProgressRing.qml
  screens/chat/viewer/ImageViewer.qml)
