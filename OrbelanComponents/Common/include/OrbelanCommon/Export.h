#pragma once

// Exported API of the common library. The same objects are also compiled into programs that
// do not link the shared library; there the attribute is harmless.
#define ORBCOMMON_API __attribute__((visibility("default")))

// Text domain of the common and component libraries.
#define ORBCOMMON_DOMAIN "OrbComp"
