// Renders the screens to PNG files for a person to look at. Run under xvfb-run so that Material
// shadows and backgrounds are drawn:  xvfb-run -a mivo-screenshots [OPTIONS] OUTDIR
// It exits with 1 when a screen did not show as it should or a picture was not written.
#include "application_icon.h"
#include "demo_accounts.h"
#include "fixture_server.h"
#include "participant.h"
#include "remembered_login.h"
#include "server_process.h"
#include "storage.h"
#include "tcp_relay.h"
#include "ui_harness.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <algorithm>

using namespace mivo;
using namespace mivo::test;

namespace {

// Steps that did not happen as they should. A run with any fails, so that a broken screen
// cannot hide behind a picture of the wrong thing.
int failedSteps = 0;

bool expect(bool ok, const char *what)
{
    if (!ok) {
        qWarning("screenshots: %s", what);
        ++failedSteps;
    }
    return ok;
}

void save(UiHarness &ui, const QString &dir, const QString &name)
{
    QTest::qWait(400); // let transitions and fonts settle
    const QImage image = ui.window()->grabWindow();
    const QString path = QDir(dir).filePath(name + u".png");
    if (expect(!image.isNull() && image.save(path), "a picture was not written"))
        qInfo("%s", qPrintable(path));
}

// Clicks the item once it shows; a missing one is a failed step, not a crash.
bool clickWhenShown(UiHarness &ui, const QString &name)
{
    QQuickItem *item = ui.waitForItem(name);
    if (!expect(item != nullptr, "an item to click did not show"))
        qWarning("screenshots: missing %s", qPrintable(name));
    else
        ui.click(item);
    return item != nullptr;
}

// The demo chat with Bob, whose history holds Markdown, then a picture and a file from Bob,
// then the picture in the full-window viewer.
void chatMedia(UiHarness &ui, ServerProcess &server, const QString &dir, const QString &language)
{
    ui.root().locale().setLocale(language);
    ui.root().session()->openChat(Demo::AliceBobChat);
    expect(ui.waitForItem(u"chatScreen"_qs), "the chat did not open");
    waitFor([&] { return !ui.root().session()->chat().isLoading(); });
    save(ui, dir, u"chat-markdown-" + language);

    Participant bob(server, Demo::BobPhone);
    QTemporaryDir files;
    QImage photo(1600, 1000, QImage::Format_RGB32);
    photo.fill(QColor(0x4D, 0x90, 0xC8));
    for (int y = 600; y < 1000; ++y)
        for (int x = 0; x < 1600; ++x)
            photo.setPixelColor(x, y, QColor(0x3C, 0x8D, 0x4F));
    photo.save(files.filePath(u"lake.jpg"_qs));
    const UploadResult picture = run(bob.api.uploadFileFromPath(files.filePath(u"lake.jpg"_qs),
                                                                u"lake.jpg"_qs, u"image/jpeg"_qs));
    ApiClient::MediaAttachment pictureMedia{picture.url, picture.name, picture.mime};
    const Message sentPicture =
        run(bob.api.sendMessage(Demo::AliceBobChat, QString(), u"image"_qs, pictureMedia));
    QFile report(files.filePath(u"trip-budget.xlsx"_qs));
    report.open(QIODevice::WriteOnly);
    report.write("budget");
    report.close();
    const UploadResult file = run(bob.api.uploadFileFromPath(
        report.fileName(), u"trip-budget.xlsx"_qs,
        u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_qs));
    ApiClient::MediaAttachment fileMedia{file.url, file.name, file.mime};
    run(bob.api.sendMessage(Demo::AliceBobChat, QString(), u"file"_qs, fileMedia));
    expect(waitFor([&] { return ui.find(u"imagePicture"_qs) && ui.find(u"fileContent"_qs); }),
           "the picture and the file did not show");
    save(ui, dir, u"chat-image-file-" + language);

    QQuickItem *bubble = ui.find(u"message_" + sentPicture.id);
    QQuickItem *shown = bubble ? bubble->findChild<QQuickItem *>(u"imagePicture"_qs) : nullptr;
    if (expect(shown != nullptr, "the picture's bubble did not show"))
        ui.click(shown);
    expect(waitFor([&] { return ui.find(u"viewerPicture"_qs); }), "the viewer did not open");
    save(ui, dir, u"image-viewer-" + language);
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    waitFor([&] { return !ui.find(u"viewerPicture"_qs); });
    clickWhenShown(ui, u"backButton"_qs);
    expect(waitFor([&] { return !ui.find(u"chatScreen"_qs); }), "the chat did not close");
}

// Markdown bubbles on both sides, outside the application, so that the look of every kind of
// block can be checked without a server.
void saveMarkdownBubbles(const QString &dir)
{
    static const char qml[] = R"(
import QtQuick
import Mivo
Rectangle {
    width: 720; height: 1500; color: "white"
    readonly property string sample: "### Release notes\n\nThe **new** build is *ready*; ~~old~~ "
        + "see [the docs](https://example.com) and `make check`.[^1]\n\n"
        + "> Quoted from the review,\n> over two lines.\n\n"
        + "- [x] parser\n- [ ] layout\n- plain bullet\n\n"
        + "1. first\n2. second\n\n"
        + "```\nint main() {\n    return 0;\n}\n```\n\n"
        + "| Name | Qty |\n|:--|--:|\n| apple | 3 |\n| kiwi | 12 |\n\n---\n\n"
        + "[^1]: Footnote text."
    readonly property string edges: "1. # Heading item\n2. item with a nested list\n"
        + "   - inner *one*\n     - innermost\n\n> outer quote\n>> inner quote with `code`\n\n"
        + "averyveryveryverylongwordwithoutanyspacesthatmustbreaksomewhereinsidethebubble\n\n"
        + "| a | b | c | d | e |\n|---|---|---|---|---|\n| one | two | three | four | five |"
    Column {
        Repeater {
            model: [[false, "sample"], [true, "sample"], [true, "edges"], [false, "edges"]]
            MessageBubble {
                required property var modelData
                width: 720; messageId: "m"; senderName: ""; contentType: "text"; mediaName: ""
                mediaUrl: ""; mediaMime: ""; externalMediaUrl: ""; externalMediaHost: ""
                createdAt: 0; isEdited: false; isMe: modelData[0]; isRead: true; canCopy: true
                canEdit: false; content: parent.parent[modelData[1]]
            }
        }
    }
})";
    // The application loads its icon font itself; here no application has started yet.
    QFontDatabase::addApplicationFont(u":/Mivo/components/fonts/MaterialIcons-Regular.ttf"_qs);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_qs);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(u"markdown.qml"_qs));
    std::unique_ptr<QObject> root(component.create());
    if (!expect(root != nullptr, "the Markdown bubbles did not load")) {
        qWarning("%s", qPrintable(component.errorString()));
        return;
    }
    QQuickWindow window;
    window.resize(720, 1500);
    qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
    window.show();
    QTest::qWait(400);
    const QString path = QDir(dir).filePath(u"markdown-bubbles.png"_qs);
    if (expect(window.grabWindow().save(path), "a picture was not written"))
        qInfo("%s", qPrintable(path));
}

// A voice note from `api`'s user in the demo chat of Alice and Bob; the bytes are no sound, the
// players here are fakes.
Message sendVoiceNote(ApiClient &api, const QString &name)
{
    const UploadResult stored = run(api.uploadFile("not sound", name, u"audio/mp4"_qs));
    ApiClient::MediaAttachment media{stored.url, stored.name, stored.mime};
    return run(api.sendMessage(Demo::AliceBobChat, QString(), u"audio"_qs, media));
}

// A modal popup's dimming stays over the window for a moment after the popup has closed, and
// takes the next click; waits until the overlay holds nothing visible.
void waitForOverlayClear(UiHarness &ui)
{
    waitFor([&] {
        for (QQuickItem *top : ui.window()->contentItem()->childItems()) {
            if (!top->inherits("QQuickOverlay"))
                continue;
            const QList<QQuickItem *> layers = top->childItems();
            if (std::any_of(layers.begin(), layers.end(),
                            [](QQuickItem *layer) { return layer->isVisible(); }))
                return false;
        }
        return true;
    });
}

// Starts the voice note's fake player and has it report where it is.
void playVoiceNote(UiHarness &ui, const QString &messageId, qint64 positionMs, qint64 durationMs)
{
    QQuickItem *bubble = ui.waitForItem(u"message_" + messageId);
    QQuickItem *button = bubble ? bubble->findChild<QQuickItem *>(u"voicePlay"_qs) : nullptr;
    if (!expect(button != nullptr, "a voice note did not show"))
        return;
    FakeAudioPlayerFactory &players = *ui.platform().players;
    const qsizetype before = players.made.size();
    ui.click(button);
    if (expect(waitFor([&] { return players.made.size() > before; }), "a voice note did not play"))
        players.made.last()->report(true, positionMs, durationMs);
}

// What the fake camera sees: a lake under hills at midday.
QImage cameraScene()
{
    QImage scene(1280, 960, QImage::Format_RGB32);
    QPainter painter(&scene);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 520);
    sky.setColorAt(0, QColor(0x5B, 0x9B, 0xD5));
    sky.setColorAt(1, QColor(0xCF, 0xE5, 0xF5));
    painter.fillRect(scene.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
    painter.drawEllipse(QPointF(980, 180), 70, 70);
    painter.setBrush(QColor(0x55, 0x8B, 0x2F));
    painter.drawEllipse(QPointF(300, 720), 620, 260);
    painter.setBrush(QColor(0x33, 0x69, 0x1E));
    painter.drawEllipse(QPointF(1050, 760), 560, 300);
    painter.setBrush(QColor(0x3C, 0x7D, 0xB4));
    painter.drawRect(QRectF(0, 760, 1280, 200));
    return scene;
}

// Opens the camera from the attachment choices and shoots its live preview.
void cameraPreview(UiHarness &ui, const QString &dir, const QString &language)
{
    clickWhenShown(ui, u"attachButton"_qs);
    auto *sheet = ui.window()->findChild<QObject *>(u"attachSheet"_qs);
    expect(waitFor([sheet] { return sheet && sheet->property("opened").toBool(); }),
           "the attachment sheet did not open");
    clickWhenShown(ui, u"camera"_qs);
    auto *preview = ui.window()->findChild<QObject *>(u"cameraPreview"_qs);
    expect(waitFor([preview] { return preview && preview->property("opened").toBool(); }),
           "the camera preview did not open");
    QQuickItem *take = ui.waitForItem(u"cameraTake"_qs);
    expect(waitFor([take] { return take && take->isEnabled(); }),
           "the camera preview showed no picture");
    save(ui, dir, u"camera-preview-" + language);
    clickWhenShown(ui, u"cameraCancel"_qs);
    expect(waitFor([preview] { return preview && !preview->property("visible").toBool(); }),
           "the camera preview did not close");
    waitForOverlayClear(ui);
}

// Alice and Bob's chat: voice notes playing on both sides, the attachment choices, the camera's
// preview and the recording bar.
void chatVoice(UiHarness &ui, const ServerProcess &server, const QString &dir)
{
    Participant bob(server, Demo::BobPhone);
    bob.say(Demo::AliceBobChat, u"Listen to this one"_qs);
    const Message fromBob = sendVoiceNote(bob.api, u"voice_1.m4a"_qs);
    const Message fromAlice = sendVoiceNote(ui.root().api(), u"voice_2.m4a"_qs);
    ui.root().session()->openChat(Demo::AliceBobChat);
    expect(ui.waitForItem(u"chatScreen"_qs), "the chat did not open");
    ui.waitUntilSettled();
    playVoiceNote(ui, fromBob.id, 4'000, 11'000);
    playVoiceNote(ui, fromAlice.id, 61'000, 83'000);
    ui.platform().camera->available = true;
    ui.platform().camera->frame = cameraScene();
    // Keys go to the active window only; without a window manager nothing activates it.
    ui.window()->requestActivate();
    expect(QTest::qWaitForWindowActive(ui.window()), "the window did not become active");
    for (const QString &language : {u"en"_qs, u"ja"_qs}) {
        ui.root().locale().setLocale(language);
        save(ui, dir, u"chat-voice-" + language);
        clickWhenShown(ui, u"attachButton"_qs);
        auto *sheet = ui.window()->findChild<QObject *>(u"attachSheet"_qs);
        expect(waitFor([sheet] { return sheet && sheet->property("opened").toBool(); }),
               "the attachment sheet did not open");
        save(ui, dir, u"chat-attach-" + language);
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        expect(waitFor([sheet] { return sheet && !sheet->property("visible").toBool(); }),
               "the attachment sheet did not close on Escape");
        waitForOverlayClear(ui);
        cameraPreview(ui, dir, language);
        clickWhenShown(ui, u"micButton"_qs);
        expect(ui.waitForItem(u"recordingBar"_qs), "the recording bar did not show");
        QTest::qWait(1100);
        save(ui, dir, u"chat-record-" + language);
        clickWhenShown(ui, u"recordCancel"_qs);
        expect(ui.waitForItem(u"micButton"_qs), "the recording was not cancelled");
    }
}

// Alice's "Me" tab with its language and devices dialogs (a second device signed in), then her
// bots: the list, the dialog that makes one, and the Echo Bot's own screen.
void accountScreens(UiHarness &ui, const ServerProcess &server, const QString &dir)
{
    Participant laptop(server, Demo::AlicePhone);
    run(ui.root().api().createBot(u"Weather"_qs, std::nullopt, std::nullopt,
                                  u"http://127.0.0.1:18789/api/hook/mivo-im"_qs));
    auto open = [&](const QString &name) { clickWhenShown(ui, name); };
    open(u"tab_me"_qs);
    for (const QString &language : {u"en"_qs, u"ja"_qs}) {
        ui.root().locale().setLocale(language);
        ui.waitForItem(u"profileScreen"_qs);
        save(ui, dir, u"profile-" + language);
        open(u"languageRow"_qs);
        ui.waitForItem(u"language_en"_qs);
        save(ui, dir, u"profile-language-" + language);
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        waitForOverlayClear(ui);
        open(u"devicesRow"_qs);
        ui.waitForItem(u"deviceRow_"_qs + laptop.ws->connectionId().value_or(QString()));
        save(ui, dir, u"profile-device-" + language);
        open(u"devicesCancel"_qs);
        waitForOverlayClear(ui);

        open(u"botsRow"_qs);
        ui.waitForItem(u"botRow_"_qs + Demo::EchoBot);
        save(ui, dir, u"bot-list-" + language);
        open(u"addBotButton"_qs);
        if (QQuickItem *name = ui.waitForItem(u"botNameFieldInput"_qs))
            ui.type(name, u"Support Desk"_qs);
        save(ui, dir, u"bot-list-create-" + language);
        open(u"createCancel"_qs);
        waitForOverlayClear(ui);
        open(u"botRow_"_qs + Demo::EchoBot);
        ui.waitForItem(u"tokenCommand"_qs);
        // Tall enough for every card, down to the danger zone.
        ui.window()->resize(960, 1040);
        save(ui, dir, u"bot-detail-" + language);
        // Back to one column: the screens after these are shot as they look in it.
        ui.resize(UiHarness::narrowSize);
        // The navigation ignores a click while a page still slides; the list below is found
        // before the detail has gone.
        ui.waitUntilSettled();
        open(u"backButton"_qs);
        ui.waitForItem(u"botListScreen"_qs);
        ui.waitUntilSettled();
        open(u"backButton"_qs);
        ui.waitForItem(u"homeScreen"_qs);
        ui.waitUntilSettled();
    }
}

// The wide window in one theme: two panes with unread badges and a draft row, the quick
// switcher, the connection banner while the network is away and a text that could not be sent.
// Names end in "@<scale>x".
void desktopWindow(const QString &dir, const QString &theme, int scale)
{
    ServerProcess server;
    QString error;
    if (!expect(server.start(&error), "the development server did not start")) {
        qWarning("%s", qPrintable(error));
        return;
    }
    TcpRelay network(server.port());
    UiHarness ui(network.httpUrl(), network.wsUrl(), rememberAlice);
    ui.root().locale().setLocale(u"en"_qs);
    ui.root().appearance().setMode(theme);
    ui.resize(UiHarness::wideSize);
    expect(ui.waitForItem(u"homeScreen"_qs), "the home screen did not show");
    waitFor([&] { return ui.root().session() && ui.root().session()->connectionId(); });
    waitFor([&] { return !ui.root().session()->conversations().isLoading(); });
    ui.window()->requestActivate();
    expect(QTest::qWaitForWindowActive(ui.window()), "the window did not become active");
    expect(qFuzzyCompare(ui.window()->devicePixelRatio(), qreal(scale)),
           "the window is not drawn at the scale its pictures are named for");
    const QString suffix = u'-' + theme + u'@' + QString::number(scale) + u'x';

    Participant bob(server, Demo::BobPhone);
    Participant carol(server, Demo::CarolPhone);
    bob.say(Demo::AliceBobChat, u"Is the **8:10** train still on?"_qs);
    ui.root().session()->openChat(Demo::AliceBobChat);
    expect(ui.waitForItem(u"chatScreen"_qs), "the chat did not open");
    waitFor([&] { return !ui.root().session()->chat().isLoading(); });
    bob.say(Demo::HikeGroup, u"Trail is open again"_qs);
    carol.say(Demo::HikeGroup, u"I'll bring the map"_qs);
    carol.say(Demo::AliceCarolChat, u"Call me when you land"_qs);
    ui.root().session()->saveDraft(Demo::AliceCarolChat, u"See you at 7, I'll bring"_qs);
    expect(waitFor([&] { return ui.root().session()->unreadTotal() == 3; }),
           "the unread messages did not arrive");
    save(ui, dir, u"two-pane-unread-draft" + suffix);

    QTest::keyClick(ui.window(), Qt::Key_K, Qt::ControlModifier);
    if (QQuickItem *field = ui.waitForItem(u"switcherField"_qs)) {
        waitFor([field] { return field->hasActiveFocus(); });
        ui.type(field, u"ca"_qs);
    } else {
        expect(false, "the quick switcher did not open");
    }
    save(ui, dir, u"switcher" + suffix);
    QTest::keyClick(ui.window(), Qt::Key_Escape);
    waitFor([&] { return !ui.find(u"switcherField"_qs); });
    waitForOverlayClear(ui);

    network.setUp(false);
    expect(ui.waitForItem(u"connectionBanner"_qs), "the connection banner did not show");
    QQuickItem *text = ui.find(u"connectionText"_qs);
    waitFor([&] { return text && text->property("text").toString().contains(u"next try"_qs); },
            15000);
    save(ui, dir, u"banner" + suffix);
    if (QQuickItem *field = ui.find(u"messageField"_qs)) {
        ui.click(field);
        ui.type(field, u"On my way, 10 minutes"_qs);
        ui.pressEnter();
    }
    expect(ui.waitForItem(u"unsentWaiting"_qs, 20000), "the text waiting to go out did not show");
    save(ui, dir, u"outbox" + suffix);
    network.setUp(true);
    waitFor([&] { return !ui.find(u"connectionBanner"_qs); }, 20000);
    expect(waitFor([&] { return !ui.find(u"unsentWaiting"_qs); }, 20000),
           "the waiting text did not go out by itself");

    // A text the server will not take (longer than it accepts) waits for the user.
    if (QQuickItem *field = ui.find(u"messageField"_qs)) {
        ui.click(field);
        field->setProperty("text", u"Here are my notes from the meeting. "_qs.repeated(600));
        ui.pressEnter();
    }
    expect(ui.waitForItem(u"unsentRetry"_qs, 20000), "the refused text did not show");
    save(ui, dir, u"not-sent" + suffix);
    clickWhenShown(ui, u"unsentDiscard"_qs);
    clickWhenShown(ui, u"tab_contacts"_qs);
    save(ui, dir, u"contacts" + suffix);
    clickWhenShown(ui, u"tab_me"_qs);
    ui.waitForItem(u"profileScreen"_qs);
    save(ui, dir, u"profile" + suffix);
}

// The desktop set at one scale, in a process of its own (Qt reads the scale once, at start). It
// ends with this one, so a run cut short leaves neither it nor its servers behind. True when
// it ran whole and wrote the set.
bool desktopPass(const QString &dir, int scale)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_SCALE_FACTOR"_qs, QString::number(scale));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithThisProcess(child);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--desktop-pass"_qs, QString::number(scale), dir});
    if (!expect(child.waitForFinished(600'000), "a desktop pass did not finish")) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    const bool ran = expect(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                            "a desktop pass failed");
    const QString last = u"profile-dark@%1x.png"_qs.arg(scale);
    return expect(QFile::exists(QDir(dir).filePath(last)), "a desktop pass wrote no pictures") &&
           ran;
}

// What one run renders, from the command line.
struct Options
{
    QString out;
    bool markdownOnly = false;
    bool accountOnly = false;
    bool desktopOnly = false;
    // Set in a child: the desktop set at this scale, in this process.
    int desktopPassScale = 0;
};

std::optional<Options> parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Renders the screens to PNG files."_qs);
    parser.addHelpOption();
    parser.addPositionalArgument(u"OUTDIR"_qs, u"Folder for the pictures (screenshots)."_qs);
    const QCommandLineOption markdownOnly(u"markdown-only"_qs, u"Just the Markdown bubbles."_qs);
    const QCommandLineOption accountOnly(u"account-only"_qs, u"Just the Me tab and the bots."_qs);
    const QCommandLineOption desktopOnly(u"desktop-only"_qs, u"Just the wide window set."_qs);
    QCommandLineOption desktopPass(u"desktop-pass"_qs, u"(internal)"_qs, u"scale"_qs);
    desktopPass.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({markdownOnly, accountOnly, desktopOnly, desktopPass});
    // Options go before or after the folder alike.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.process(arguments);
    if (parser.positionalArguments().size() > 1) {
        qWarning("one folder only: %s", qPrintable(parser.positionalArguments().join(u' ')));
        return std::nullopt;
    }
    Options options;
    options.out = parser.positionalArguments().value(0, u"screenshots"_qs);
    options.markdownOnly = parser.isSet(markdownOnly);
    options.accountOnly = parser.isSet(accountOnly);
    options.desktopOnly = parser.isSet(desktopOnly);
    if (parser.isSet(desktopPass)) {
        options.desktopPassScale = parser.value(desktopPass).toInt();
        if (options.desktopPassScale < 1)
            return std::nullopt;
    }
    return options;
}

void loginScreens(const QString &out)
{
    for (const QString &language : {u"en"_qs, u"zh"_qs, u"ja"_qs}) {
        UiHarness ui(FixtureServer::closedUrl());
        ui.root().locale().setLocale(language);
        expect(ui.waitForItem(u"loginScreen"_qs), "the login screen did not show");
        save(ui, out, u"login-" + language);
        if (language == u"en") {
            // The error shot also shows a ticked box.
            QQuickItem *remember = ui.waitForItem(u"rememberOption"_qs);
            clickWhenShown(ui, u"rememberOption"_qs);
            expect(remember && waitFor([&] { return remember->property("value").toBool(); }),
                   "the box was not ticked");
            QTest::qWait(200); // the tick grows in
            clickWhenShown(ui, u"loginButton"_qs);
            expect(ui.waitForItem(u"errorLine"_qs), "the login error did not show");
            save(ui, out, u"login-error-en"_qs);
            ui.window()->resize(360, 480);
            save(ui, out, u"login-small-en"_qs);
        }
    }
    // The server choice unfolded under the form, then refusing an address without a scheme.
    for (const QString &language : {u"en"_qs, u"ja"_qs}) {
        UiHarness ui(FixtureServer::closedUrl());
        ui.root().locale().setLocale(language);
        expect(ui.waitForItem(u"loginScreen"_qs), "the login screen did not show");
        clickWhenShown(ui, u"serverToggle"_qs);
        QQuickItem *field = ui.waitForItem(u"serverField"_qs);
        if (!expect(field != nullptr, "the server field did not show"))
            continue;
        const QString suffix = language == u"en" ? QString() : u"-" + language;
        save(ui, out, u"login-server" + suffix);
        ui.type(field, u"chat.example.com"_qs);
        ui.pressEnter();
        expect(ui.waitForItem(u"serverError"_qs), "the server address error did not show");
        save(ui, out, u"login-server-error" + suffix);
    }
}

// The application icon as the window, the tray and a launcher at those sizes show it.
void saveApplicationIcon(const QString &out)
{
    const QIcon icon = applicationIcon();
    for (const int size : {48, 256}) {
        const QString path = QDir(out).filePath(u"icon-%1.png"_qs.arg(size));
        const QPixmap pixmap = icon.pixmap(size, size);
        if (expect(!pixmap.isNull() && pixmap.width() == size && pixmap.save(path),
                   "the application icon was not written"))
            qInfo("%s", qPrintable(path));
    }
}

// Alice signed in on a server of this pass's own: her account screens, then (unless only
// those are wanted) the list, contacts and chats in one column.
void signedInScreens(const QString &out, bool accountOnly)
{
    ServerProcess server;
    QString error;
    if (!expect(server.start(&error), "the development server did not start")) {
        qWarning("%s", qPrintable(error));
        return;
    }
    UiHarness ui(server.apiUrl(), server.wsBaseUrl(), rememberAlice);
    ui.root().locale().setLocale(u"en"_qs);
    expect(ui.waitForItem(u"homeScreen"_qs), "the home screen did not show");
    waitFor([&] { return ui.root().session()->conversations().conversations().size() > 0; });
    // Keys go to the active window only; without a window manager nothing activates it.
    ui.window()->requestActivate();
    expect(QTest::qWaitForWindowActive(ui.window()), "the window did not become active");
    accountScreens(ui, server, out);
    if (accountOnly)
        return;
    ui.root().locale().setLocale(u"en"_qs);
    clickWhenShown(ui, u"tab_chats"_qs);
    save(ui, out, u"home-en"_qs);
    {
        // Unread badges on two rows and the tab, and a draft left in a third chat.
        Participant bob(server, Demo::BobPhone);
        bob.say(Demo::AliceBobChat, u"Are you coming?"_qs);
        bob.say(Demo::AliceBobChat, u"We leave at 8"_qs);
        bob.say(Demo::HikeGroup, u"Trail is open again"_qs);
        ui.root().session()->saveDraft(Demo::AliceCarolChat, u"See you at 7, I'll bring"_qs);
        expect(waitFor([&] { return ui.root().session()->unreadTotal() == 3; }),
               "the unread messages did not arrive");
        save(ui, out, u"home-unread-draft-en"_qs);
    }
    clickWhenShown(ui, u"tab_contacts"_qs);
    save(ui, out, u"contacts-en"_qs);
    ui.root().locale().setLocale(u"zh"_qs);
    save(ui, out, u"contacts-zh"_qs);
    clickWhenShown(ui, u"tab_chats"_qs);
    save(ui, out, u"home-zh"_qs);
    for (const QString &language : {u"en"_qs, u"ja"_qs})
        chatMedia(ui, server, out, language);
    chatVoice(ui, server, out);
}

} // namespace

// A sanitized build checks for leaks at exit. This tool is no leak test, and under X Qt's
// threaded renderer keeps one font engine to the end, which would fail a run that wrote every
// picture. ASAN_OPTIONS in the environment still wins.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments());
    if (!options)
        return 2;
    const QString &out = options->out;
    if (!QDir().mkpath(out)) {
        qWarning("cannot make %s", qPrintable(out));
        return 2;
    }
    // Each pass makes its window and drops it before the next: the application root is one
    // per process at a time.
    if (options->desktopPassScale > 0) {
        for (const QString &theme : {u"light"_qs, u"dark"_qs})
            desktopWindow(out, theme, options->desktopPassScale);
    } else if (options->desktopOnly) {
        for (const int scale : {1, 2})
            desktopPass(out, scale);
    } else {
        saveMarkdownBubbles(out);
        if (!options->markdownOnly) {
            if (!options->accountOnly) {
                saveApplicationIcon(out);
                loginScreens(out);
            }
            signedInScreens(out, options->accountOnly);
            if (!options->accountOnly) {
                for (const int scale : {1, 2})
                    desktopPass(out, scale);
            }
        }
    }
    if (failedSteps > 0)
        qWarning("screenshots: %d step(s) did not go as they should", failedSteps);
    return failedSteps > 0 ? 1 : 0;
}
