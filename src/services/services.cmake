# The REST and realtime clients and their wire rules, the saved login and the kept history;
# included by src/CMakeLists.txt. Only the state layer and the app see these headers.
mivo_add_layer(mivo_services)
target_include_directories(mivo_services PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(mivo_services
  PUBLIC mivo_models mivo_platform Qt6::Core Qt6::Network Qt6::WebSockets Qt6::Sql
         QCoro6::Core QCoro6::Network)
target_sources(mivo_services PRIVATE
  services/api_errors.h
  services/api_client.h services/api_client.cpp services/api_client_account.cpp
  services/api_client_messaging.cpp services/api_client_bots.cpp
  services/storage.h services/storage.cpp
  services/history_store.h services/history_store.cpp
  services/history_store_messages.cpp services/history_sql.h
  services/ws_client.h services/ws_client.cpp
  services/media_files.h services/media_files.cpp)
