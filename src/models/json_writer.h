#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <utility>
#include <vector>

namespace mivo {

// A JSON object whose members are written in the order they were added. QJsonObject sorts its
// keys, but request bodies and cached records have a fixed member order.
class OrderedJsonObject
{
public:
    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<std::pair<QString, QJsonValue>> members)
        : m_members(members)
    {
    }

    OrderedJsonObject &add(QString key, QJsonValue value)
    {
        m_members.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    bool isEmpty() const { return m_members.empty(); }
    const std::vector<std::pair<QString, QJsonValue>> &members() const { return m_members; }

    // Compact JSON text, UTF-8.
    QByteArray toJson() const;

private:
    std::vector<std::pair<QString, QJsonValue>> m_members;
};

} // namespace mivo
