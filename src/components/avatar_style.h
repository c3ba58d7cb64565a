#pragma once

#include "palette.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace mivo {

// How an avatar without a picture looks: a colour picked by the name and its first letter.
class AvatarStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The colours it picks from.
    static constexpr const auto &palette = Palette::avatarColours;

    using QObject::QObject;

    // The same name gives the same colour on every screen and every run.
    Q_INVOKABLE static QColor colorFor(const QString &name)
    {
        // FNV-1a over the UTF-16 code units: depends on the characters only.
        quint32 hash = 2166136261u;
        for (const QChar c : name) {
            hash ^= c.unicode();
            hash *= 16777619u;
        }
        return QColor(palette[hash % palette.size()]);
    }
    Q_INVOKABLE static QString letterFor(const QString &name)
    {
        if (name.isEmpty())
            return QStringLiteral("?");
        // A letter outside the basic plane is two code units; keep them together.
        const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
        return name.left(length).toUpper();
    }
};

} // namespace mivo
