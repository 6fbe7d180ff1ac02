// Out-of-line destructors: the key functions that give the interfaces one exported type
// information, so a plug-in's dynamic_cast finds the library's classes.
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/TraceHost.h"

namespace DiagramKit {

MeasurementInterface::~MeasurementInterface() = default;
DiagramInterface::~DiagramInterface() = default;
DiagramControlInterface::~DiagramControlInterface() = default;
IModulesFactory::~IModulesFactory() = default;

IPlotGeometry::~IPlotGeometry() = default;
IChartCanvas::~IChartCanvas() = default;
IDiagramView::~IDiagramView() = default;

TMetafile* IDiagramView::SnapShot(int, int)
{
    return nullptr;
}

void IDiagramView::RepaintBars() {}

void* IDiagramView::MessageOwner()
{
    return nullptr;
}
// The callback is not called by default, so no menu is built.
void IDiagramView::PopupMenu(const std::function<void(IMenuBuilder&)>&) {}
// Null means that the view offers no chart editing; callers have to test for it.
IChartEdit* IDiagramView::ChartEdit()
{
    return nullptr;
}
void IDiagramView::MoveCursor(int, int) {}
IChartEdit::~IChartEdit() = default;
IMenuBuilder::~IMenuBuilder() = default;

// Builders without extended items fall back to AddItem. A disabled item is passed with an empty
// handler, so its caption still appears but there is nothing to run.
void IMenuBuilder::AddItemEx(const SMenuItem& item)
{
    AddItem(item.caption, item.tag, item.checked, -1, item.enabled ? item.handler : Handler());
}

// The default keeps only the caption; both flags and the picture are lost unless a builder
// overrides this.
IMenuBuilder* IMenuBuilder::AddSubmenuEx(const std::string& caption, bool, bool, Picture)
{
    return AddSubmenu(caption, -1);
}

// By default the edit item is left out and its accept handler is never called.
void IMenuBuilder::AddEditItem(const std::string&, const std::string&, AcceptHandler) {}

void IMenuBuilder::SetLastItemShortcut(const std::string&) {}
void IMenuBuilder::SetMenuEnabled(bool) {}
// False tells the caller that the menu was not dropped.
bool IMenuBuilder::DropIfEmpty()
{
    return false;
}
ITextMetrics::~ITextMetrics() = default;
IClock::~IClock() = default;
ITraceMenuPage::~ITraceMenuPage() = default;
ITraceHost::~ITraceHost() = default;

} // namespace DiagramKit
