// The floor under any Qt Quick start: a bare window with one Rectangle, from main() to its first
// drawn frame. Links Qt Quick alone, so nothing of the application is in the figure.
// Driven by bench/list_start.sh.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication app(argc, argv);

    QQuickWindow window;
    window.resize(960, 720);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"#f4f6f8\" }",
                      QUrl());
    auto *rectangle = qobject_cast<QQuickItem *>(component.create());
    if (!rectangle) {
        std::fprintf(stderr, "frame-floor-probe: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    rectangle->setParentItem(window.contentItem());

    // Taken on whichever thread swaps the frame, as the list probe does.
    std::atomic<qint64> frameMs{-1};
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (frameMs >= 0)
                return;
            frameMs = sinceMain.elapsed();
            QMetaObject::invokeMethod(
                &app,
                [&] {
                    std::printf("first-frame-ms-since-main %lld\n",
                                static_cast<long long>(frameMs.load()));
                    std::fflush(stdout);
                    app.quit();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer::singleShot(30000, &app, [&] { app.exit(1); });
    window.show();
    const int status = app.exec();
    delete rectangle;
    return status;
}
