#pragma once

#include <QString>

namespace mivo {

// The reverse-DNS id the desktop knows the application by (desktop entry, D-Bus name, icons,
// notifications), and the version. Both are set once, in the build (packaging/identity.cmake
// and the project's version), and compiled into one generated source.
QString applicationId();
QString applicationVersion();

} // namespace mivo
