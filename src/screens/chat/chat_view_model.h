#pragma once

#include <QObject>
#include <QQmlEngine>

namespace mivo {

class ChatViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;
};

} // namespace mivo
