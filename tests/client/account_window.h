// The window of the profile and bot tests: Alice signed in and connected, on her "Me" tab,
// with every notice the window shows recorded.
#pragma once

#include "participant.h"
#include "ui_harness.h"

#include <QSignalSpy>

namespace mivo::test {

struct AccountWindow
{
    ServerProcess server;
    bool serverStarted = server.start();
    UiHarness ui{server.apiUrl(), server.wsBaseUrl()};
    QStringList notices;

    Session *session() const { return ui.root().session(); }

    bool start()
    {
        if (!serverStarted || !ui.waitForItem(u"loginScreen"_qs))
            return false;
        QObject::connect(&ui.root(), &MivoApp::noticeRequested, &ui.root(),
                         [this](const QString &text) { notices << text; });
        if (!run(ui.root().auth().login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)))
            return false;
        ui.root().beginSession();
        if (!ui.waitForItem(u"homeScreen"_qs) ||
            !waitFor([this] { return session() && session()->connectionId(); }))
            return false;
        ui.click(ui.find(u"tab_me"_qs));
        return ui.waitForItem(u"profileScreen"_qs) != nullptr;
    }

    bool waitForNotice(const QString &text)
    {
        return waitFor([&] { return notices.contains(text); });
    }
    // The text an item shows.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = ui.find(name);
        return item ? item->property("text").toString() : QString();
    }
    // Whether the dialog (a popup, not an item) with this objectName is showing.
    bool dialogShown(const QString &name) const
    {
        const QObject *dialog = ui.window()->contentItem()->findChild<QObject *>(name);
        return dialog && dialog->property("visible").toBool();
    }
    bool waitForDialog(const QString &name) const
    {
        return waitFor([&] { return dialogShown(name); });
    }
    // Clicks the item once it is there; false when it never showed.
    bool clickWhenShown(const QString &name)
    {
        // A page that is leaving still shows its items for a moment: find the one that stays.
        ui.waitUntilSettled();
        QQuickItem *item = ui.waitForItem(name);
        if (!item)
            return false;
        ui.click(item);
        return true;
    }
    // A field's text replaced by typing (ASCII); false when the field never showed or did not
    // take it.
    bool typeInto(const QString &name, const QString &text)
    {
        QQuickItem *field = ui.waitForItem(name);
        if (!field)
            return false;
        // A dialog still growing into place moves its fields under the pointer: click until
        // the field holds the keyboard, and type again should a key have gone elsewhere.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!waitFor([&] {
                    ui.click(field);
                    return field->hasActiveFocus();
                }))
                return false;
            ui.type(field, text);
            const QString shown = field->property("text").toString();
            if (shown == text)
                return true;
            qWarning("typed \"%s\" into %s, which shows \"%s\"", qPrintable(text), qPrintable(name),
                     qPrintable(shown));
        }
        return false;
    }
};

} // namespace mivo::test
