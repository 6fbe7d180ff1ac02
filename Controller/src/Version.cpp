/*
 * Gives the library's name as a string with static lifetime.
 */
#include "Controller/Export.h"

namespace Controller {
CONTROLLER_API const char* LibraryName() { return "Controller"; }
} // namespace Controller
