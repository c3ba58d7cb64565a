#include "json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mivo {

namespace {

// Encodes one JSON value with Qt's own escaping by wrapping it in a one-element array.
QByteArray encodeValue(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto &[key, value] : m_members) {
        if (!first)
            out += ',';
        first = false;
        out += encodeValue(key);
        out += ':';
        out += encodeValue(value);
    }
    out += '}';
    return out;
}

} // namespace mivo
