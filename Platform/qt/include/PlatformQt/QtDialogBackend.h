#pragma once
// Message boxes and file dialogs of GUI programs, shown with QMessageBox and QFileDialog on the
// GUI thread.

#include <memory>

#include "Platform/Dialogs.h"

class QFileDialog;
class QMessageBox;

namespace Platform {

class PLATFORM_API QtDialogBackend : public IDialogBackend {
public:
    MsgResult show(const MessageRequest& request) override;
    std::optional<std::string> chooseFile(const FileDialogRequest& request) override;
    std::optional<std::string> chooseFolder(const FolderDialogRequest& request) override;
};

// The filter in Qt's form: "description (masks)" entries joined by ";;", the masks as written
// ("*.*" as "*"). The file dialog shows the descriptions alone and matches the masks in either
// letter case.
PLATFORM_API std::string QtFileFilter(const std::string& filter);

// The dialog and the box the backend shows for a request, not yet shown (the screenshot views
// show them as the user sees them).
PLATFORM_API std::unique_ptr<QFileDialog> CreateFileDialog(const FileDialogRequest& request);
PLATFORM_API std::unique_ptr<QFileDialog> CreateFolderDialog(const FolderDialogRequest& request);
PLATFORM_API std::unique_ptr<QMessageBox> CreateMessageBox(const MessageRequest& request);

} // namespace Platform
