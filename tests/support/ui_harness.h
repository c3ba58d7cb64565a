#pragma once

#include "app_settings.h"
#include "application.h"
#include "fake_platform.h"
#include "mivo_app.h"
#include "test_utils.h"

#include <QDir>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

namespace mivo::test {

// The real window with the real QML over fake platform facilities, driven as a user would.
class UiHarness
{
public:
    // With a `historyDir`, the accounts' local history goes there; without, none is kept.
    explicit UiHarness(const QString &apiUrl, const QString &wsUrl = AppSettings::defaultWsUrl,
                       std::function<void(FakePlatform &)> prepare = {},
                       const QString &historyDir = {})
        : UiHarness(AppSettings{apiUrl, wsUrl, historyDir}, std::move(prepare))
    {
    }

    UiHarness(AppSettings settings, std::function<void(FakePlatform &)> prepare)
    {
        if (prepare)
            prepare(m_platform);
        m_application = std::make_unique<Application>(m_platform.platform, std::move(settings));
        m_window = m_application->load();
        if (m_window) {
            // One column unless a test widens it: most screens are driven in that layout.
            m_window->resize(narrowSize);
            m_window->show();
        }
    }

    static constexpr QSize narrowSize{760, 720};
    static constexpr QSize wideSize{1200, 760};

    void resize(QSize size) const
    {
        if (m_window)
            m_window->resize(size);
    }

    FakePlatform &platform() { return m_platform; }
    MivoApp &root() const { return m_application->root(); }
    QQuickWindow *window() const { return m_window; }

    // The visible item with this objectName, searched through items and their QObject children.
    QQuickItem *find(const QString &name) const
    {
        return m_window ? findIn(m_window->contentItem(), name) : nullptr;
    }
    QQuickItem *waitForItem(const QString &name, int timeoutMs = 10000) const
    {
        QQuickItem *item = nullptr;
        waitFor([&] { return (item = find(name)) != nullptr; }, timeoutMs);
        return item;
    }

    // The navigation stack ignores input while it animates from one screen to the next.
    // Pages have stopped moving and every layout has placed its items: an item that has just
    // appeared sits at the origin until its layout's next polish.
    void waitUntilSettled() const
    {
        QObject *navigation =
            m_window ? m_window->findChild<QObject *>(QStringLiteral("navigation")) : nullptr;
        if (navigation)
            waitFor([&] { return !navigation->property("busy").toBool(); });
        if (m_window)
            QQuickTest::qWaitForPolish(m_window);
    }

    void click(QQuickItem *item, QPointF at = {-1, -1}) const
    {
        waitUntilSettled();
        scrollIntoView(item);
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
    }
    // Replaces a field's text by typing (ASCII), the way a user would.
    void type(QQuickItem *field, const QString &text) const
    {
        click(field);
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }
    // Drags with the left button held, in small steps, the way a hand moves.
    void drag(QQuickItem *item, QPointF from, QPointF to) const
    {
        waitUntilSettled();
        const QPoint start = item->mapToScene(from).toPoint();
        const QPoint end = item->mapToScene(to).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, start);
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            const QPointF at = start + (end - start) * (qreal(i) / steps);
            QMouseEvent move(QEvent::MouseMove, at, m_window->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_window, &move);
            QTest::qWait(10);
        }
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, end);
    }
    void pressEnter() const { QTest::keyClick(m_window, Qt::Key_Return); }
    // As a user scrolls a page until what they want is in sight: each flickable around the item
    // moves its content until the item's middle is inside it and inside the window.
    void scrollIntoView(QQuickItem *item) const
    {
        if (!m_window)
            return;
        for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
            if (!view->inherits("QQuickFlickable"))
                continue;
            const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()))
                                     .intersected(QRectF(QPointF(0, 0), m_window->size()));
            const qreal middle = item->mapToScene(QPointF(0, item->height() / 2)).y();
            if (shown.isEmpty() || (middle >= shown.top() && middle <= shown.bottom()))
                continue;
            const qreal top = view->property("originY").toReal();
            const qreal bottom =
                top + std::max(0.0, view->property("contentHeight").toReal() - view->height());
            const qreal wanted = view->property("contentY").toReal() + middle - shown.center().y();
            view->setProperty("contentY", std::clamp(wanted, top, bottom));
            QQuickTest::qWaitForPolish(m_window);
        }
    }

private:
    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }

    FakePlatform m_platform;
    std::unique_ptr<Application> m_application;
    QQuickWindow *m_window = nullptr;
};

// For a person to look at, when MIVO_SCREENSHOT_DIR names a folder (run under xvfb-run).
inline void saveScreenshot(const UiHarness &ui, const QString &name)
{
    const QString dir = qEnvironmentVariable("MIVO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !ui.window())
        return;
    QTest::qWait(400);
    ui.window()->grabWindow().save(QDir(dir).filePath(name + u".png"));
}

} // namespace mivo::test
