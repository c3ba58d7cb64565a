#pragma once

#include "palette.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

namespace mivo {

// One message of the chat list as the user sees it: which side, which colours, whether the
// sender's name shows, the footer (time, edit mark, read ticks) and the entries of its menu.
// The chat screen sets the inputs; the bubble acts on nothing itself, it only asks for copy,
// edit and delete.
class MessageBubbleViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(bool isMe READ isMe WRITE setIsMe NOTIFY inputsChanged)
    Q_PROPERTY(bool isGroup READ isGroup WRITE setIsGroup NOTIFY inputsChanged)
    Q_PROPERTY(bool isRead READ isRead WRITE setIsRead NOTIFY inputsChanged)
    // The dark theme: others' bubbles turn dark grey with light text.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputsChanged)
    Q_PROPERTY(QString senderName READ senderName WRITE setSenderName NOTIFY inputsChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY inputsChanged)
    Q_PROPERTY(QString contentType READ contentType WRITE setContentType NOTIFY inputsChanged)
    Q_PROPERTY(qint64 createdAt READ createdAt WRITE setCreatedAt NOTIFY inputsChanged)
    Q_PROPERTY(bool isEdited READ isEdited WRITE setIsEdited NOTIFY inputsChanged)
    Q_PROPERTY(bool canCopy READ canCopy WRITE setCanCopy NOTIFY inputsChanged)
    Q_PROPERTY(bool canEdit READ canEdit WRITE setCanEdit NOTIFY inputsChanged)
    // What the bubble draws.
    Q_PROPERTY(bool showsSenderName READ showsSenderName NOTIFY inputsChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY inputsChanged)
    Q_PROPERTY(int tickCount READ tickCount NOTIFY inputsChanged)
    Q_PROPERTY(QString contentKind READ contentKind NOTIFY inputsChanged)
    // A text so long that it fills the widest bubble whatever its lines: its unwrapped width is
    // not worth laying the whole text out a second time to find.
    Q_PROPERTY(bool fillsWidth READ fillsWidth NOTIFY inputsChanged)
    Q_PROPERTY(QStringList menuEntries READ menuEntries NOTIFY inputsChanged)
    Q_PROPERTY(QColor background READ background NOTIFY inputsChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor footerColor READ footerColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor tickColor READ tickColor NOTIFY inputsChanged)
    Q_PROPERTY(qreal maxWidthShare READ maxWidthShare CONSTANT)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(qreal tailRadius READ tailRadius CONSTANT)

public:
    static constexpr qreal maxWidthShareOfWindow = 0.72;
    static constexpr qreal roundCorner = Palette::sizes.bubbleRadius;
    // The bottom corner on the sender's side.
    static constexpr qreal tailCorner = Palette::sizes.bubbleTailRadius;

    using QObject::QObject;

    // Whether a text looks like Markdown, by a fixed pattern test; texts that do are drawn by
    // the Markdown renderer, all others as typed.
    static bool containsMarkdown(const QString &text);
    // "HH:mm" of a time given in milliseconds since the epoch, in local time.
    static QString formatTime(qint64 msecsSinceEpoch);

    bool isMe() const { return m_isMe; }
    bool isGroup() const { return m_isGroup; }
    bool isRead() const { return m_isRead; }
    bool dark() const { return m_dark; }
    const QString &senderName() const { return m_senderName; }
    const QString &content() const { return m_content; }
    const QString &contentType() const { return m_contentType; }
    qint64 createdAt() const { return m_createdAt; }
    bool isEdited() const { return m_isEdited; }
    bool canCopy() const { return m_canCopy; }
    bool canEdit() const { return m_canEdit; }
    void setIsMe(bool value) { assign(m_isMe, value); }
    void setIsGroup(bool value) { assign(m_isGroup, value); }
    void setIsRead(bool value) { assign(m_isRead, value); }
    void setDark(bool value) { assign(m_dark, value); }
    void setSenderName(const QString &value) { assign(m_senderName, value); }
    void setContent(const QString &value) { assign(m_content, value); }
    void setContentType(const QString &value) { assign(m_contentType, value); }
    void setCreatedAt(qint64 value) { assign(m_createdAt, value); }
    void setIsEdited(bool value) { assign(m_isEdited, value); }
    void setCanCopy(bool value) { assign(m_canCopy, value); }
    void setCanEdit(bool value) { assign(m_canEdit, value); }

    // Only others' messages in a group carry a name, and only when the server gave one.
    bool showsSenderName() const { return m_isGroup && !m_isMe && !m_senderName.isEmpty(); }
    QString timeText() const { return formatTime(m_createdAt); }
    // 0 on others' messages; on own ones 1 until read, then 2.
    int tickCount() const { return m_isMe ? (m_isRead ? 2 : 1) : 0; }
    // "image", "audio", "file", "markdown" or "text".
    QString contentKind() const;
    bool fillsWidth() const { return m_content.size() > longTextLength; }
    static constexpr qsizetype longTextLength = 2000;
    // "copy", "edit", "delete", in this order, for the actions that were given.
    QStringList menuEntries() const;
    QColor background() const;
    QColor textColor() const;
    QColor footerColor() const;
    QColor tickColor() const;
    static qreal maxWidthShare() { return maxWidthShareOfWindow; }
    static qreal cornerRadius() { return roundCorner; }
    static qreal tailRadius() { return tailCorner; }

    // The user picked an entry of the menu.
    Q_INVOKABLE void choose(const QString &entry);

Q_SIGNALS:
    void inputsChanged();
    void copyRequested();
    void editRequested();
    void deleteRequested();

private:
    template<typename T> void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT inputsChanged();
    }

    bool m_isMe = false;
    bool m_isGroup = false;
    bool m_isRead = false;
    bool m_dark = false;
    QString m_senderName;
    QString m_content;
    QString m_contentType = QStringLiteral("text");
    qint64 m_createdAt = 0;
    bool m_isEdited = false;
    bool m_canCopy = false;
    bool m_canEdit = false;
};

} // namespace mivo
