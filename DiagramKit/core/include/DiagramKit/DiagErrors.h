#pragma once
// The display's result codes and their texts.

#include <string>

#include "DiagramKit/Export.h"

namespace DiagramKit {

inline constexpr int kErrNone = 0;
inline constexpr int kErrPluginNotFound = -2;
inline constexpr int kErrFilterInit = -4;
inline constexpr int kErrTraceNotFound = -10;

// The translated text of a result code (domain "OrbDiagram"); "Неизвестная ошибка" for codes
// the display does not give.
DIAGRAMKIT_API std::string GetErrorDescription(int code);

} // namespace DiagramKit
