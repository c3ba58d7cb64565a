#include "quick_file_picker.h"

#include "one_shot.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace mivo {

namespace {

// The window the dialog belongs to: the one with the focus, else the first one shown.
QQuickWindow *hostWindow()
{
    if (auto *focused = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow()))
        return focused;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

} // namespace

QCoro::Task<std::optional<PickedFile>> QuickFilePicker::pickImage()
{
    // Both cases: Qt's own dialog, used where the system has none, matches case-sensitively,
    // and cameras name their photos IMG_0001.JPG.
    const QStringList filters{
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.heic *.heif *.bmp "
                       "*.PNG *.JPG *.JPEG *.GIF *.WEBP *.HEIC *.HEIF *.BMP)")};
    co_return co_await pick(filters);
}

QCoro::Task<std::optional<PickedFile>> QuickFilePicker::pickFile()
{
    const QStringList filters{QStringLiteral("All files (*)")};
    co_return co_await pick(filters);
}

QCoro::Task<std::optional<PickedFile>> QuickFilePicker::pick(QStringList nameFilters)
{
    QQuickWindow *window = hostWindow();
    QQmlEngine *engine = window ? qmlEngine(window) : nullptr;
    if (!engine)
        co_return std::nullopt;
    QQmlComponent component(engine);
    component.setData("import QtQuick.Dialogs\nFileDialog { objectName: \"filePickerDialog\" }",
                      QUrl());
    // Owned by the window, so it goes with it; the pointer notices.
    QPointer<QObject> dialog = component.create();
    if (!dialog)
        co_return std::nullopt;
    dialog->setParent(window);
    dialog->setProperty("parentWindow", QVariant::fromValue<QWindow *>(window));
    dialog->setProperty("nameFilters", nameFilters);

    OneShot answered;
    OneShot accepted;
    answered.watch(dialog);
    // QML signals, hence the string-based connections.
    QObject::connect(dialog, SIGNAL(accepted()), &accepted, SLOT(settle()));
    QObject::connect(dialog, SIGNAL(accepted()), &answered, SLOT(settle()));
    QObject::connect(dialog, SIGNAL(rejected()), &answered, SLOT(settle()));
    QMetaObject::invokeMethod(dialog, "open");
    co_await answered.wait();
    if (!dialog)
        co_return std::nullopt;
    const QUrl chosen = dialog->property("selectedFile").toUrl();
    dialog->deleteLater();
    if (!accepted.isSettled() || !chosen.isLocalFile())
        co_return std::nullopt;
    const QString path = chosen.toLocalFile();
    PickedFile picked{path, QFileInfo(path).fileName()};
    co_return picked;
}

} // namespace mivo
