#pragma once
// Message boxes of GUI programs, shown with QMessageBox on the GUI thread.

#include "Platform/Dialogs.h"

namespace Platform {

class PLATFORM_API QtDialogBackend : public IDialogBackend {
public:
    MsgResult show(const MessageRequest& request) override;
};

} // namespace Platform
