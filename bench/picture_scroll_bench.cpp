// The real window, offscreen, against the development server, signed in as Alice: a chat of
// 500 photos of 2000 x 1500 pixels, scrolled from the newest to the oldest. Reports
// resident memory before the chat opens, after the first screen and after the whole scroll.
// Run by bench/picture_scroll.sh.
#include "bench_support.h"
#include "participant.h"
#include "ui_harness.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace mivo;
using namespace mivo::test;
using mivo::bench::rememberAlice;
using mivo::bench::residentKiB;

namespace {

QString photo(const QTemporaryDir &dir)
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 2000, 1500);
    sky.setColorAt(0, QColor(0x4D, 0x90, 0xC8));
    sky.setColorAt(1, QColor(0x3C, 0x8D, 0x4F));
    painter.fillRect(image.rect(), sky);
    painter.end();
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    image.save(path, "JPEG", 85);
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    ServerProcess server;
    if (!server.start())
        return 1;
    QTemporaryDir dir;
    const QString path = photo(dir);

    ScriptApi bob(server.apiUrl());
    const LoginResult bobLogin = run(bob.login(Demo::CountryCode, Demo::BobPhone, Demo::Password));
    bob.setToken(bobLogin.token);
    std::fprintf(stderr, "uploading 500 photos...\n");
    const QString chat =
        bob.createGroup(QStringLiteral("Holiday photos"), {Demo::Alice, bobLogin.user.id})->id;
    for (int i = 0; i < 500; ++i) {
        // Each its own upload, so each has its own address and nothing is shared by cache.
        const UploadResult stored = run(bob.uploadFileFromPath(
            path, u"photo-" + QString::number(i) + u".jpg", QStringLiteral("image/jpeg")));
        ApiClient::MediaAttachment media{stored.url, stored.name, stored.mime};
        run(bob.sendMessage(chat, QString(), QStringLiteral("image"), media));
    }

    UiHarness ui(server.apiUrl(), server.wsBaseUrl(), rememberAlice);
    MivoApp &root = ui.root();
    waitFor(
        [&] {
            return ui.find(QStringLiteral("homeScreen")) && root.session() &&
                   root.session()->connectionId();
        },
        30000);
    QTest::qWait(500);
    const long before = residentKiB();

    root.session()->openChat(chat);
    waitFor(
        [&] {
            return ui.find(QStringLiteral("messageList")) && !root.session()->chat().isLoading();
        },
        20000);
    QTest::qWait(1500);
    const long firstScreen = residentKiB();

    // Towards the oldest, a screen at a time, letting the pictures of each screen load.
    auto *list = ui.find(QStringLiteral("messageList"));
    int screens = 0;
    while (root.session()->chat().messages().size() < 500 ||
           !list->property("atYBeginning").toBool()) {
        const qreal y = list->property("contentY").toReal();
        list->setProperty("contentY", y - list->height());
        QTest::qWait(120);
        if (++screens > 2000)
            break;
    }
    QTest::qWait(1000);
    const long scrolled = residentKiB();

    std::printf("resident memory, signed in, chat closed: %.1f MiB\n", before / 1024.0);
    std::printf("after opening a chat of 500 photos (2000 x 1500): %.1f MiB\n",
                firstScreen / 1024.0);
    std::printf("after scrolling it to the oldest (%d screens, %lld messages loaded): %.1f MiB\n",
                screens, static_cast<long long>(root.session()->chat().messages().size()),
                scrolled / 1024.0);
    return 0;
}
