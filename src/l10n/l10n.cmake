# English, Chinese and Japanese texts, beside the records at the bottom; included by
# src/CMakeLists.txt.
mivo_add_layer(mivo_l10n)
target_include_directories(mivo_l10n PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(mivo_l10n PUBLIC Qt6::Core)
target_sources(mivo_l10n PRIVATE
  l10n/translation_tables.h l10n/translation_tables.cpp
  l10n/app_localizations.h l10n/app_localizations.cpp)
