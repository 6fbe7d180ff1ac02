#pragma once
// The environment's message box: a box of the dialogs service (Platform/Dialogs.h) described by
// message-box style bits, with its buttons captioned in the interface's language.

#include <string>

#include "OrbelanComponents/Export.h"

namespace OrbComp {

// Shows `text` in a box captioned `caption` and waits for the answer. `type` holds the buttons
// in bits 0-3 (0 OK; 1 OK, Cancel; 2 Abort, Retry, Ignore; 3 Yes, No, Cancel; 4 Yes, No;
// 5 Retry, Cancel; others OK) and the icon in bits 4-7 (0x10 error, 0x20 question, 0x30
// warning, 0x40 information). Yes, No, Cancel, Retry, Abort and Ignore read "Да", "Нет",
// "Отмена", "Повторить", "Прервать" and "Пропустить" through the catalogue "OrbComp"; OK keeps
// its caption. The box stays above other windows, centred on the screen: `owner` is not used.
// Returns the system's answer codes: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No;
// 0 when the caller's worker was asked to stop before an answer. Any thread.
ORBCOMP_API int OrbMessageBox(void* owner, const std::string& text, const std::string& caption,
                              unsigned type);

} // namespace OrbComp
