#pragma once
// The quiet NaN the suites feed in and expect back. One definition for every suite, so that
// sources compiled together (unity builds) do not define it twice.

#include <limits>

namespace TestSupport {
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace TestSupport
