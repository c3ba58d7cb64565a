#pragma once

#include <QObject>
#include <QQmlEngine>

namespace mivo {

// The signed-in frame: which of the three tabs (chats, contacts, me) is shown.
class HomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)

public:
    static constexpr int tabCount = 3;

    explicit HomeViewModel(QObject *parent = nullptr) : QObject(parent) {}

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab)
    {
        if (tab < 0 || tab >= tabCount || tab == m_selectedTab)
            return;
        m_selectedTab = tab;
        Q_EMIT selectedTabChanged();
    }

Q_SIGNALS:
    void selectedTabChanged();

private:
    int m_selectedTab = 0;
};

} // namespace mivo
