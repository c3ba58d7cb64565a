#pragma once

#include <QStringList>

// Ordered schema migrations. Entry N brings a database from user_version N to N + 1; new
// features append an entry and never edit a shipped one.
namespace Schema {
const QList<QStringList> &migrations();
}
