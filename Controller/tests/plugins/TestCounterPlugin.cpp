// The test counter node as a plug-in library.
#include "TestNodes.h"

PL_EXPORT_NODE(schemetest::TTestCounter)
