#include "FlowCoreGui/Pictures.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>

namespace FlowGui {

namespace {

// The fallback theme the setup installs, used for names the desktop's theme lacks.
constexpr const char* kFallbackTheme = "Adwaita";

constexpr std::array<std::pair<EPicture, const char*>, 22> kIconNames{{
    {EPicture::Open, "document-open"},
    {EPicture::Save, "document-save"},
    {EPicture::SaveAs, "document-save-as"},
    {EPicture::Restore, "document-revert"},
    {EPicture::Help, "help-contents"},
    {EPicture::About, "help-about"},
    {EPicture::Start, "media-playback-start"},
    {EPicture::Stop, "process-stop"},
    {EPicture::Pause, "media-playback-pause"},
    {EPicture::Add, "list-add"},
    {EPicture::Delete, "list-remove"},
    {EPicture::Edit, "document-properties"},
    {EPicture::Refresh, "view-refresh"},
    {EPicture::Connect, "network-wired"},
    {EPicture::Disconnect, "network-offline"},
    {EPicture::Collapse, "view-restore"},
    {EPicture::Stretch, "view-fullscreen"},
    {EPicture::Close, "window-close"},
    {EPicture::MoveUp, "go-up"},
    {EPicture::MoveDown, "go-down"},
    {EPicture::ClearAll, "edit-clear-all"},
    {EPicture::Center, "mark-location"},
}};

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
        // Without a desktop there is no theme at all: the fallback is the theme.
        if (QIcon::themeName().isEmpty())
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
    return QIcon::fromTheme(QLatin1String(PictureIconName(picture)));
}

} // namespace FlowGui
