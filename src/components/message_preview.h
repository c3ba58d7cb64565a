#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace mivo {

// One line of a message where a place has room for no more (a list row, a search result):
// the words without the Markdown markers. What is kept stays the source text; only what is
// drawn is stripped.
class MessagePreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A message's text.
    Q_INVOKABLE static QString line(const QString &text);
    // A conversation's kept preview: media marks stay as they are.
    Q_INVOKABLE static QString rowLine(const QString &preview);
};

} // namespace mivo
