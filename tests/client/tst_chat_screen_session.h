// The people and the window of the chat screen tests: Alice signed in with the window open on
// her session, Bob (and whoever else a case needs) scripted with their own REST and realtime
// clients.
#pragma once

#include "chat_view_model.h"
#include "participant.h"
#include "tcp_relay.h"
#include "ui_harness.h"

#include <QTest>

namespace mivo::test {

// Alice signed in with the window on her home screen and her session connected, and Bob online.
struct ChatSession
{
    ChatSession() = default;
    // With the server set up first, e.g. with a lower upload limit.
    explicit ChatSession(const std::function<void(ServerProcess &)> &prepareServer)
        : serverStarted((prepareServer(server), server.start()))
    {
    }

    ServerProcess server;
    // Started here, before the window below is made against its address.
    bool serverStarted = server.start();
    // Alice reaches the server through a network the test can take away.
    TcpRelay network{server.port()};
    UiHarness ui{network.httpUrl(), network.wsUrl()};
    std::unique_ptr<Participant> bob;
    QString aliceId;

    Session *session() const { return ui.root().session(); }

    bool start()
    {
        if (!serverStarted || !ui.waitForItem(u"loginScreen"_qs))
            return false;
        if (!run(ui.root().auth().login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)))
            return false;
        aliceId = ui.root().auth().userId();
        ui.root().beginSession();
        if (!ui.waitForItem(u"homeScreen"_qs) ||
            !waitFor([this] { return session() && session()->connectionId(); }))
            return false;
        bob = std::make_unique<Participant>(server, Demo::BobPhone);
        return true;
    }

    // Alice's direct chat with `other`, named as the conversation list would name it.
    ConversationPtr directWith(const Participant &other, const QString &name)
    {
        auto conversation =
            std::make_shared<Conversation>(run(ui.root().api().createConversation({other.userId})));
        conversation->displayName = name;
        return conversation;
    }
    // The demo accounts' direct chat, which holds some history already.
    ConversationPtr directWithBob() { return directWith(*bob, u"Bob Li"_qs); }
    // Someone Alice has never talked to.
    std::unique_ptr<Participant> newcomer()
    {
        if (server.addUser(u"+1"_qs, u"5550100"_qs, u"newcomer-pw"_qs, u"Dee Tester"_qs).isEmpty())
            return nullptr;
        return std::make_unique<Participant>(server, u"+1"_qs, u"5550100"_qs, u"newcomer-pw"_qs);
    }
    // A group of Alice, Bob and whoever else is given, with no messages yet.
    ConversationPtr groupWithBob(const QString &name, const QStringList &others = {})
    {
        return bob->api.createGroup(name, QStringList{aliceId} + others);
    }

    Message aliceSays(const QString &conversationId, const QString &text)
    {
        return run(ui.root().api().sendMessage(conversationId, text));
    }

    // Opens the chat screen and waits until the store has loaded it.
    QQuickItem *open(const ConversationPtr &conversation)
    {
        // The list holds it the way it holds a chat started from the contacts tab.
        session()->conversations().addConversation(*conversation);
        session()->openChat(conversation->id);
        QQuickItem *screen = ui.waitForItem(u"chatScreen"_qs);
        QQuickItem *navigation = ui.find(u"navigation"_qs);
        if (!screen || !waitFor([&] {
                return ui.root().session()->chat().currentConversationId() == conversation->id &&
                       !ui.root().session()->chat().isLoading() &&
                       !navigation->property("busy").toBool();
            }))
            return nullptr;
        return screen;
    }

    ChatViewModel *viewModel() const
    {
        QQuickItem *screen = ui.find(u"chatScreen"_qs);
        return screen ? screen->findChild<ChatViewModel *>() : nullptr;
    }

    QQuickItem *bubble(const QString &messageId) const { return ui.find(u"message_" + messageId); }
    QQuickItem *part(const QString &messageId, const QString &name) const
    {
        QQuickItem *b = bubble(messageId);
        return b ? b->findChild<QQuickItem *>(name) : nullptr;
    }
    QString status() const
    {
        QQuickItem *line = ui.find(u"chatStatus"_qs);
        return line ? line->property("text").toString() : QString();
    }

    // Waits for the item and clicks it; false when it never shows.
    bool tap(const QString &name) const
    {
        QQuickItem *item = ui.waitForItem(name, 5000);
        if (item)
            ui.click(item);
        return item != nullptr;
    }
    bool rightClick(QQuickItem *item) const
    {
        if (!item)
            return false;
        const QPoint at =
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(ui.window(), Qt::RightButton, Qt::NoModifier, at);
        return true;
    }
    QStringList menuEntries() const
    {
        QStringList entries;
        for (const QString &entry : {u"copy"_qs, u"edit"_qs, u"delete"_qs}) {
            if (ui.find(u"menu_" + entry))
                entries << entry;
        }
        return entries;
    }
    QString noticeText() const
    {
        QQuickItem *notice = ui.find(u"chatNotice"_qs);
        return notice ? notice->findChild<QQuickItem *>(u"chatNoticeText"_qs)
                            ->property("text")
                            .toString()
                      : QString();
    }
};

} // namespace mivo::test
