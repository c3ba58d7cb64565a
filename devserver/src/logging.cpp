/*
 * Defines the logging category, which lets warnings and above through by default.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcDevServer, "mivo.devserver", QtWarningMsg)
