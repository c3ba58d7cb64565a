#include "config_command.h"

#include <algorithm>

namespace mivo {

namespace {

// Characters that keep a special meaning inside double quotes in an interactive shell, plus
// what would end the line or confuse the reader of it.
bool plainInDoubleQuotes(QChar c)
{
    switch (c.unicode()) {
    case u'$':
    case u'`':
    case u'\\':
    case u'"':
    case u'!':
    case u'\'':
        return false;
    default:
        return c.category() != QChar::Other_Control;
    }
}

} // namespace

QString shellQuoted(const QString &value)
{
    if (std::all_of(value.cbegin(), value.cend(), plainInDoubleQuotes))
        return u'"' + value + u'"';
    QString escaped = value;
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
}

QString configCommand(const QString &setting, const QString &value)
{
    return QStringLiteral("taskloom config set channels.mivo-im.") + setting + u' ' +
           shellQuoted(value);
}

} // namespace mivo
