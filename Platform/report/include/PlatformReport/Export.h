#pragma once
// The report engine library exports its API; everything else stays hidden.
#define PLATFORM_REPORT_API __attribute__((visibility("default")))
