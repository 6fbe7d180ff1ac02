/*
 * Puts text on the Qt clipboard from whichever thread calls, and tells whether it was placed.
 */
#include "PlatformQt/QtClipboardBackend.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

namespace Platform {

bool QtClipboardBackend::setText(const std::string& text)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto place = [value]() -> bool {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->setText(value);
        return true;
    };
    // A blocking queued call to the caller's own thread would deadlock, so the application's
    // thread places directly; another thread waits until its event loop has run the call.
    if (QThread::currentThread() == app->thread())
        return place();
    bool placed = false;
    if (!QMetaObject::invokeMethod(app, place, Qt::BlockingQueuedConnection, &placed))
        return false;
    return placed;
}

} // namespace Platform
