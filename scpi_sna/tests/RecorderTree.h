#pragma once
// The tree of the test copy: the handlers the driver builds, recorders for the others.

#include "ScpiSna/Tree.h"

namespace ScpiSna {
const CCommandTree& RecorderTree();
} // namespace ScpiSna
