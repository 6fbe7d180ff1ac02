#include "FlowCore/Export.h"

namespace FlowCore {
// Anchors the library; module information is added with the program information support.
FLOWCORE_API const char* LibraryName() { return "FlowCore"; }
} // namespace FlowCore
