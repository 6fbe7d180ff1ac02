#include "FlowCoreGui/Pictures.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "PictureCache.h"
#include "PictureNames.h"

namespace FlowGui {

namespace {

void UseFallbackTheme()
{
    static const bool done = [] {
        // Platforms without a desktop theme (offscreen, a bare X server) search only Qt's own
        // resources: the desktop's icon folders are added.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory))
            if (!paths.contains(folder))
                paths.append(folder);
        QIcon::setThemeSearchPaths(paths);
        const QString fallback = QIcon::fallbackThemeName();
        if (fallback.isEmpty() || fallback == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QLatin1String(kFallbackTheme));
        // Without a desktop there is no theme at all (or only the base theme "hicolor", which
        // every theme inherits): the fallback is the theme.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QLatin1String(kFallbackTheme));
        return true;
    }();
    (void)done;
}

} // namespace

const char* PictureIconName(EPicture picture)
{
    for (const auto& [which, name] : kIconNames)
        if (which == picture)
            return name;
    return "";
}

QIcon PictureIcon(EPicture picture)
{
    UseFallbackTheme();
    const char* name = PictureIconName(picture);
    // The fallback theme's pictures are compiled in: they are drawn without reading files.
    if (QIcon::themeName() == QLatin1String(kCachedPictureTheme) &&
        QIcon::themeName() == QLatin1String(kFallbackTheme))
        if (QIcon cached = CachedPictureIcon(picture, name); !cached.isNull())
            return cached;
    return QIcon::fromTheme(QLatin1String(name));
}

} // namespace FlowGui
