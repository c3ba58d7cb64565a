# The application root and the shared library everything links into; included last by
# src/CMakeLists.txt. mivo-app is the QML module "Mivo": its own C++ types, every QML file of
# the screens, and the QML types the stores and view-models declare, registered from their
# layers' meta-type data so those layers need no QML module of their own.
qt_add_library(mivo_app SHARED)
set_target_properties(mivo_app PROPERTIES OUTPUT_NAME mivo-app)
target_include_directories(mivo_app PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The registration code includes the wrappers made below.
target_include_directories(mivo_app PRIVATE ${CMAKE_CURRENT_BINARY_DIR})

qt_add_qml_module(mivo_app
  URI Mivo
  VERSION 1.0
  NO_PLUGIN
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Mivo
  SOURCES
    app/app_settings.h app/app_settings.cpp
    app/mivo_app.h app/mivo_app.cpp
    app/auth_gate_model.h app/auth_gate_model.cpp
    app/application.h app/application.cpp
    app/window_placement.h app/window_placement.cpp
    app/window_front.h app/window_front.cpp
    app/command_line.h app/command_line.cpp
  QML_FILES
    app/Main.qml
    app/AuthGate.qml
    ${MIVO_UI_QML_FILES}
  RESOURCES
    components/fonts/MaterialIcons-Regular.ttf
)

# Every layer's objects go into this one library; the tests, above all layers, see all their
# headers through it.
target_link_libraries(mivo_app
  PUBLIC mivo_models mivo_l10n mivo_platform mivo_services mivo_state mivo_ui
         Qt6::Core Qt6::Gui Qt6::Network Qt6::WebSockets Qt6::Qml Qt6::Quick
         QCoro6::Core QCoro6::Network
  PRIVATE Qt6::QuickControls2 Qt6::Sql Qt6::DBus qt6keychain)

# The stores and view-models declare their QML types where they are written (QML_ELEMENT and
# the like); Qt's extractor turns each layer's declarations into QML_FOREIGN wrappers that this
# module registers. The extractor leaves the names unqualified, so a script adds our namespace.
function(mivo_register_qml_types layer)
  qt6_extract_metatypes(${layer})
  get_target_property(metatypes ${layer} INTERFACE_QT_META_TYPES_BUILD_FILE)
  set(extracted ${layer}_extracted_qml_types)
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${layer}_qml_types.h)
  add_custom_command(
    OUTPUT ${header}
    COMMAND Qt6::qmltyperegistrar --extract -o ${extracted} ${metatypes}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_BINARY_DIR}/${extracted}.h -DOUT=${header}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/app/qualify_qml_types.cmake
    DEPENDS ${metatypes} Qt6::qmltyperegistrar ${CMAKE_CURRENT_SOURCE_DIR}/app/qualify_qml_types.cmake
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Registering the QML types of ${layer}"
    VERBATIM)
  target_sources(mivo_app PRIVATE ${header})
endfunction()
mivo_register_qml_types(mivo_state)
mivo_register_qml_types(mivo_ui)
