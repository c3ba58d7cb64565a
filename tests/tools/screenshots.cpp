// Renders the screens to PNG files for a person to look at. Run under xvfb-run so that Material
// shadows and backgrounds are drawn:  xvfb-run -a mivo-screenshots OUTDIR
#include "demo_accounts.h"
#include "fixture_server.h"
#include "server_process.h"
#include "storage.h"
#include "ui_harness.h"

#include <QDir>
#include <QGuiApplication>

using namespace mivo;
using namespace mivo::test;

namespace {

void save(UiHarness &ui, const QString &dir, const QString &name)
{
    QTest::qWait(400); // let transitions and fonts settle
    const QImage image = ui.window()->grabWindow();
    const QString path = QDir(dir).filePath(name + u".png");
    image.save(path);
    qInfo("%s", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString out = app.arguments().value(1, QStringLiteral("screenshots"));
    QDir().mkpath(out);

    for (const QString language : {u"en"_qs, u"zh"_qs, u"ja"_qs}) {
        UiHarness ui(FixtureServer::closedUrl());
        ui.root().locale().setLocale(language);
        ui.waitForItem(u"loginScreen"_qs);
        save(ui, out, u"login-" + language);
        if (language == u"en") {
            ui.click(ui.find(u"loginButton"_qs));
            ui.waitForItem(u"errorLine"_qs);
            save(ui, out, u"login-error-en"_qs);
            ui.window()->resize(360, 480);
            save(ui, out, u"login-small-en"_qs);
        }
    }

    ServerProcess server;
    if (!server.start())
        return 1;
    UiHarness ui(server.apiUrl(), server.wsBaseUrl(), [](FakePlatform &platform) {
        Storage storage(platform.platform.preferences(), platform.platform.secureStore());
        run(storage.saveLoginPrefs(true, Demo::CountryCode, Demo::Password, Demo::AlicePhone,
                                   true));
    });
    ui.root().locale().setLocale(u"en"_qs);
    ui.waitForItem(u"homeScreen"_qs);
    waitFor([&] { return ui.root().conversations().conversations().size() > 0; });
    save(ui, out, u"home-en"_qs);
    ui.click(ui.find(u"tab_contacts"_qs));
    save(ui, out, u"contacts-en"_qs);
    ui.root().locale().setLocale(u"zh"_qs);
    save(ui, out, u"contacts-zh"_qs);
    ui.click(ui.find(u"tab_chats"_qs));
    save(ui, out, u"home-zh"_qs);
    return 0;
}
