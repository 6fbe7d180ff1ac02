/*
 * Keeps marked symbols visible to other modules even under a hidden-visibility build.
 */
#pragma once

#if defined(PLATFORM_BUILDING)
#define PLATFORM_API __attribute__((visibility("default")))
#else
#define PLATFORM_API __attribute__((visibility("default")))
#endif
