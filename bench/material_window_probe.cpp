// The floor under the client's cold start: a bare Qt Quick Controls window in the Material style,
// the size the client opens at, with one label on it. Links Qt Quick and its controls alone, so
// nothing of the application is in its time or memory. It draws and keeps running until it is
// ended, like the client; bench/cold_start.sh measures both from outside in the same way.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    x: 160; y: 90; width: 960; height: 720
    visible: true
    title: "Bare window"
    Label { anchors.centerIn: parent; text: "Bare window" }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
