#pragma once

#include "message_files.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

namespace mivo {

// A file message: the icon for its kind, its name, and opening it, which fetches it into the
// cache folder and hands the local file to the system.
class FileContentViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::MessageFiles *files READ files WRITE setFiles NOTIFY inputsChanged)
    Q_PROPERTY(QString mediaUrl READ mediaUrl WRITE setMediaUrl NOTIFY inputsChanged)
    Q_PROPERTY(QString mediaName READ mediaName WRITE setMediaName NOTIFY inputsChanged)
    Q_PROPERTY(QString mediaMime READ mediaMime WRITE setMediaMime NOTIFY inputsChanged)
    Q_PROPERTY(QString iconName READ iconName NOTIFY inputsChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY inputsChanged)
    Q_PROPERTY(bool isOpening READ isOpening NOTIFY openingChanged)

public:
    using QObject::QObject;

    // The icon's name in the icon font, by MIME type first and file name second.
    static QString iconForFile(const QString &mime, const QString &fileName);

    MessageFiles *files() const { return m_files; }
    void setFiles(MessageFiles *files);
    const QString &mediaUrl() const { return m_mediaUrl; }
    void setMediaUrl(const QString &value);
    const QString &mediaName() const { return m_mediaName; }
    void setMediaName(const QString &value);
    const QString &mediaMime() const { return m_mediaMime; }
    void setMediaMime(const QString &value);
    QString iconName() const { return iconForFile(m_mediaMime, m_mediaName); }
    // The file's name, or "File" when it has none.
    QString displayName() const;
    bool isOpening() const { return m_opening; }

    // Without an address, or while a fetch runs, nothing happens. A file the system would run
    // is not opened: its folder is shown instead.
    Q_INVOKABLE void open();

Q_SIGNALS:
    void inputsChanged();
    void openingChanged();
    // The file could not be fetched; `reason` is for the user.
    void openFailed(const QString &reason);

private:
    QCoro::Task<> fetchAndOpen(QUrl url, QString name);

    QPointer<MessageFiles> m_files;
    QString m_mediaUrl;
    QString m_mediaName;
    QString m_mediaMime;
    bool m_opening = false;
};

} // namespace mivo
