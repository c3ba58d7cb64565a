#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <array>

namespace mivo {

// How an avatar without a picture looks: a colour picked by the name and its first letter.
class AvatarStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr std::array<QRgb, 10> palette = {0xFF1ABC9C, 0xFF2ECC71, 0xFF3498DB, 0xFF9B59B6,
                                                     0xFFE67E22, 0xFFE74C3C, 0xFF34495E, 0xFF16A085,
                                                     0xFF27AE60, 0xFF2980B9};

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
        return QColor::fromRgb(palette[hash % palette.size()]);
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
