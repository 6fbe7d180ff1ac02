#pragma once

// Exported API of the visual component library.
#define ORBCOMP_API __attribute__((visibility("default")))
