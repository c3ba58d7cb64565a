/*
 * Passes each call straight on to Qt's desktop and clipboard services and keeps no state.
 */
#include "system_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace mivo {

bool DesktopUrlOpener::open(const QUrl &url)
{
    // True means the request was handed over, not that the handler managed to show the address.
    return QDesktopServices::openUrl(url);
}

void SystemClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QImage SystemClipboard::image() const
{
    return QGuiApplication::clipboard()->image();
}

QString SystemClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

} // namespace mivo
