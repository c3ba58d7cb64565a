# The chat screen and the message views it draws; included by src/CMakeLists.txt.
target_include_directories(mivo_app PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_sources(mivo_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chat_view_model.h ${CMAKE_CURRENT_LIST_DIR}/chat_view_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_message_model.h ${CMAKE_CURRENT_LIST_DIR}/chat_message_model.cpp
  components/message_bubble_view_model.h components/message_bubble_view_model.cpp
  components/chat_input_view_model.h components/chat_input_view_model.cpp
  components/file_content_view_model.h components/file_content_view_model.cpp
  components/image_viewer_view_model.h components/image_viewer_view_model.cpp)
qt_target_qml_sources(mivo_app QML_FILES
  screens/chat/ChatScreen.qml
  components/MessageBubble.qml
  components/ChatInput.qml
  components/ImageContent.qml
  components/ImageViewer.qml
  components/FileContent.qml
  components/ProgressRing.qml)
