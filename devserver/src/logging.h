#pragma once

#include <QLoggingCategory>

// Debug output is off by default; enable with QT_LOGGING_RULES="mivo.devserver.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcDevServer)
