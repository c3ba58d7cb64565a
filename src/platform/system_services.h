#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

namespace mivo {

// Asks the system to open an address with its default handler.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

// The system clipboard, plain text only.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
    // The picture on the clipboard; null when it holds none.
    virtual QImage image() const = 0;
};

class DesktopUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};

class SystemClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override;
    QString text() const override;
    QImage image() const override;
};

// Stand-ins used when the real facility could not be registered.
class UnavailableUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &) override { return false; }
};

class MemoryClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override
    {
        m_text = text;
        m_image = {};
    }
    QString text() const override { return m_text; }
    void setImage(const QImage &image)
    {
        m_image = image;
        m_text.clear();
    }
    QImage image() const override { return m_image; }

private:
    QString m_text;
    QImage m_image;
};

} // namespace mivo
