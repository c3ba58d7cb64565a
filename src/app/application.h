#pragma once

#include "app_settings.h"
#include "window_placement.h"

#include <QQmlApplicationEngine>
#include <QRect>

#include <memory>
#include <optional>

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

    // Loads the window (hidden), where it was left last time; on a first start at
    // `firstFrame` when one is given. Null when the interface failed to load.
    QQuickWindow *load(std::optional<QRect> firstFrame = std::nullopt);

    MivoApp &root() const { return *m_root; }
    QQmlApplicationEngine &engine() { return m_engine; }

private:
    std::unique_ptr<MivoApp> m_root;
    WindowPlacement m_placement;
    QQmlApplicationEngine m_engine;
};

} // namespace mivo
