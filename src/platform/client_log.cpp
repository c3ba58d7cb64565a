/*
 * Defines the logging category, with debug and info messages off by default.
 */
#include "client_log.h"

Q_LOGGING_CATEGORY(lcClient, "mivo.client", QtWarningMsg)
