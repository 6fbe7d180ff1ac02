/*
 * Parses the UTF-8 address strictly and passes it to the desktop only when it is valid and names a
 * local file.
 */
#include "PlatformQt/QtHelpViewer.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace Platform {

bool QtHelpViewer::open(const std::string& url)
{
    const QUrl target(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                      QUrl::StrictMode);
    if (!target.isValid() || !target.isLocalFile())
        return false;
    return QDesktopServices::openUrl(target);
}

} // namespace Platform
