#pragma once

#include "app_settings.h"
#include "application.h"
#include "fake_platform.h"
#include "mivo_app.h"
#include "test_utils.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace mivo::test {

// The real window with the real QML over fake platform facilities, driven as a user would.
class UiHarness
{
public:
    explicit UiHarness(const QString &apiUrl, const QString &wsUrl = AppSettings::defaultWsUrl,
                       std::function<void(FakePlatform &)> prepare = {})
    {
        if (prepare)
            prepare(m_platform);
        m_application = std::make_unique<Application>(m_platform.platform,
                                                      AppSettings{apiUrl, wsUrl});
        m_window = m_application->load();
        if (m_window) {
            m_window->resize(960, 720);
            m_window->show();
        }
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

    void click(QQuickItem *item, QPointF at = {-1, -1}) const
    {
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
    void pressEnter() const { QTest::keyClick(m_window, Qt::Key_Return); }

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

} // namespace mivo::test
