// One test page library; the build picks the page: TEST_PAGE_CLASS, TEST_PAGE_NAME.

#include "DiagramKit/PluginExport.h"
#include "DiagramKitTestSupport/TestPages.h"

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, DiagramKitTest::TEST_PAGE_CLASS, TEST_PAGE_NAME,
                         "PROPPAGE")
