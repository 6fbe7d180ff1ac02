#pragma once
// The views of the screenshot program. A view builds a widget in a representative state and
// returns its picture (QWidget::grab). Each GUI module adds its views in one function, called
// from main.cpp.

#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

struct View {
    std::string name;   // the file name without ".png"
    std::function<QPixmap()> grab;
};

// The spin edit with units and the keypad (OrbelanComponents).
void AddComponentViews(std::vector<View>& views);
// The framework's window layer: docks, toolbars, tool windows, the view menu, the notifier
// panel and the information button (FlowCoreGui).
void AddDockingViews(std::vector<View>& views);
// The calibration wizard form and its step tree (OrbelanComponents).
void AddWizardViews(std::vector<View>& views);
// The labelled edit, page control, XML memo, splitter, list view and themed buttons
// (OrbelanComponents).
void AddSmallComponentViews(std::vector<View>& views);
// The property tool window with every kind of control, normal, edited and locked
// (FlowCoreGui).
void AddPropertyWindowViews(std::vector<View>& views);
// The Launcher: main window, menus, status panels, profile dialogs, splash and About box.
void AddLauncherViews(std::vector<View>& views);
// The connection dialog of the connection dialog node in its states (Plugins/NodeConnectDialog).
void AddConnectDialogViews(std::vector<View>& views);
// The run wizard node's start controls: toolbar, tool window, group, locked
// (Plugins/NodeRunWizard).
void AddRunWizardViews(std::vector<View>& views);
// The panel area of the panel page node and the file-open node's item (run in schemes).
void AddPanelPageViews(std::vector<View>& views);
// The diagram node's area in the main window, two diagrams fed with a recorded sweep, and its
// page window (run in a scheme).
void AddDiagramNodeViews(std::vector<View>& views);
// The frequency and power bars' tool window, docked, one locked (Plugins/NodeFreq).
void AddFreqBarViews(std::vector<View>& views);
// The matrix keeper's editor in its tool window, in its form, and an ENR table
// (Plugins/NodeMatrixKeeper).
void AddMatrixKeeperViews(std::vector<View>& views);
// The detector manager with four characteristics, the inputs assigned, sorted
// (Plugins/NodeDetector).
void AddDetectorManagerViews(std::vector<View>& views);
// The chart widget: traces on their own axes, a logarithmic chart, a Smith chart, a digital
// read-out and the black-and-white theme (DiagramKit/view).
void AddChartViews(std::vector<View>& views);
// The display's diagrams: traces and their list, four diagrams, the empty caption, the trace
// menu and a zoom band (DiagramKit/view).
void AddDiagramViews(std::vector<View>& views);
// The markers on a diagram's chart: searches on three traces, icons, the black theme and a
// black-and-white picture with marker lines (DiagramKit/view).
void AddMarkerViews(std::vector<View>& views);
// The profile utility's window in its three styles, with profiles and with none, and its
// question before a delete (FlushPLP).
void AddFlushPLPViews(std::vector<View>& views);
// Display filters on real traces: the quantity conversion filter's modes (diagram_plugins).
void AddFilterViews(std::vector<View>& views);
// The filter pages of bin/diagram_plugins on an area fed with a 2.5 ns line: the time-domain
// page in time and in distance mode, two traces that differ, the mode window beside the page.
void AddFilterPageViews(std::vector<View>& views);
// The S-parameter page: its diagram menu items and its forms (diagram_plugins/SheetSParams).
void AddSParamsViews(std::vector<View>& views);
// The report page: its dialog and the previews of the shipped templates.
void AddReportViews(std::vector<View>& views);
// The display-format, smoothing, statistics and accumulation pages: each toolbar under a fed
// area with its trace-menu submenu open (the accumulation page's modes dropped down too).
void AddSmallFilterPageViews(std::vector<View>& views);
// The limit-line page of bin/diagram_plugins: one trace and two that differ, both line windows
// beside the page with three segments each, its toolbar and its submenu.
void AddLimitLinePageViews(std::vector<View>& views);
