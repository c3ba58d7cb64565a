#pragma once

#include "app_settings.h"
#include "window_placement.h"

#include <QQmlApplicationEngine>

#include <memory>

class QQuickWindow;

namespace mivo {

class MivoApp;
class Platform;

// The application library's entry: the root with its stores, and the QML engine that draws it.
class Application
{
public:
    Application(Platform &platform, AppSettings settings);
    ~Application();

    // Loads the window (hidden); null when the interface failed to load.
    QQuickWindow *load();

    MivoApp &root() const { return *m_root; }
    QQmlApplicationEngine &engine() { return m_engine; }

private:
    std::unique_ptr<MivoApp> m_root;
    WindowPlacement m_placement;
    QQmlApplicationEngine m_engine;
};

} // namespace mivo
