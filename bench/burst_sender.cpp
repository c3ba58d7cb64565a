// Posts messages into one conversation at a steady rate from a process of its own, as another
// person's client would: the window being measured spends none of its own time sending.
// Usage: mivo-burst-sender <port> <token> <conversation id> <count> <per second> <tag>
// Texts are "<tag> #<n>"; prints "sent <count> in <ms> ms" once every message was accepted.
#include "load_support.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <deque>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: mivo-burst-sender port token conversation count rate tag\n");
        return 2;
    }
    const quint16 port = quint16(args.at(1).toUInt());
    const QByteArray token = args.at(2).toUtf8();
    const QByteArray path = "/api/conversations/" + args.at(3).toUtf8() + "/messages";
    const int count = args.at(4).toInt();
    const double perSecond = args.at(5).toDouble();
    const QString tag = args.at(6);

    // A few requests may be in flight, so a slow answer does not hold back the pace.
    std::vector<std::unique_ptr<Load::HttpChannel>> channels;
    for (int i = 0; i < 4; ++i)
        channels.push_back(std::make_unique<Load::HttpChannel>(port));
    std::deque<int> due;
    int scheduled = 0;
    int accepted = 0;
    int failed = 0;
    QElapsedTimer clock;
    clock.start();

    const auto pump = [&] {
        // Messages whose time has come, in order.
        while (scheduled < count && clock.nsecsElapsed() / 1e9 * perSecond >= scheduled)
            due.push_back(scheduled++);
        for (auto &channel : channels) {
            if (due.empty())
                break;
            if (channel->busy())
                continue;
            const int number = due.front();
            due.pop_front();
            const QByteArray body =
                QJsonDocument(QJsonObject{
                                  {u"content"_s, Load::messageText(tag, number)},
                                  {u"contentType"_s, u"text"_s},
                              })
                    .toJson(QJsonDocument::Compact);
            channel->post(path, token, body, [&](int status, const QByteArray &) {
                if (status >= 200 && status < 300)
                    ++accepted;
                else
                    ++failed;
            });
        }
    };
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, pump);
    pace.start();
    Load::waitUntil([&] { return accepted + failed >= count; }, 600000);
    std::printf("sent %d in %.0f ms, %d failed\n", accepted, clock.nsecsElapsed() / 1e6, failed);
    std::fflush(stdout);
    return failed == 0 && accepted == count ? 0 : 1;
}
