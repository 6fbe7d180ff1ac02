// The library's three exports for its one node class.
#include "NodeRunWizard.h"

using RunWizard::TNodeRunWizard;
PL_EXPORT_NODE(TNodeRunWizard)
