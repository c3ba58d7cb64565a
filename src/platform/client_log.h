#pragma once

#include <QLoggingCategory>

// Failures the client recovers from without telling the user (a dropped event, a name that
// could not be fetched, a page that will be asked for again) are logged here as warnings.
Q_DECLARE_LOGGING_CATEGORY(lcClient)
