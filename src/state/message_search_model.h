#pragma once

#include "message.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <functional>

namespace mivo {

// Messages a search found, newest first, each with the title of its chat.
class MessageSearchModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that searches")

public:
    enum Role
    {
        MessageIdRole = Qt::UserRole + 1,
        ConversationIdRole,
        ChatTitleRole,
        ContentRole,
        CreatedAtRole,
    };
    using TitleOf = std::function<QString(const QString &conversationId)>;

    explicit MessageSearchModel(TitleOf titleOf, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setResults(QList<Message> results);
    const QList<Message> &results() const { return m_results; }

private:
    TitleOf m_titleOf;
    QList<Message> m_results;
};

} // namespace mivo
