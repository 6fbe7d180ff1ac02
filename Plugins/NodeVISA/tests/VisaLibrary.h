#pragma once
// The VISA node's suites bind the project's VISA library: the variable is set before main(),
// so before any scheme loads the node.

#include <cstdlib>

namespace visatest {
inline const bool kLibrarySet = [] {
    ::setenv("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY, 1);
    return true;
}();
} // namespace visatest
