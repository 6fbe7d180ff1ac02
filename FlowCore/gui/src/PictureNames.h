#pragma once
// The freedesktop icon name of every picture, in one table for the library and for the
// generator of its compiled-in picture cache (tools/PictureCacheGen.cpp).

#include <array>
#include <utility>

#include "FlowCoreGui/Pictures.h"

namespace FlowGui {

// The fallback theme the setup installs, used for names the desktop's theme lacks.
inline constexpr const char* kFallbackTheme = "Adwaita";

inline constexpr std::array<std::pair<EPicture, const char*>, 22> kIconNames{{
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

} // namespace FlowGui
