#pragma once
// What the views of the property pages share: one channel on an area, the first traces scaled
// and selected, a page found by name.

#include <QItemSelectionModel>
#include <string>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"

namespace PageViews {

inline DiagramKit::CMeasurement* OneChannel(DiagramKit::TDiagramKitArea& area, const char* name,
                                            const char* stimulus, double start, double stop,
                                            const char* response, int points)
{
    DiagramKit::CMeasurement* channel = area.CreateMeasurement();
    channel->SetName(name);
    channel->SetStimulusQuantity(stimulus);
    channel->SetStimulusRange(start, stop, true);
    channel->SetResponseQuantity(response);
    channel->SetPointsCount(points);
    return channel;
}

// Every trace scaled to its data; the first `count` selected in the trace list.
inline void ScaleAndSelect(DiagramKit::TDiagramKitArea& area, DiagramKit::CDiagram& diagram,
                           int count)
{
    for (int i = 0; i < diagram.GetTraceCount(); ++i)
        diagram.GetTrace(i)->SetAutoScale();
    DiagramKit::TraceListView* list = area.View(0)->TraceList();
    list->selectionModel()->select(
        QItemSelection(list->model()->index(0, 0), list->model()->index(count - 1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    diagram.FlushSelection();
}

// The area's property page of that name; null without one.
inline DiagramKit::CPropPageView* FindPage(DiagramKit::TDiagramKitArea& area,
                                           const std::string& name)
{
    for (int i = 0; i < area.GetControl()->GetPropPageCount(); ++i)
        if (area.GetControl()->GetPropPage(static_cast<unsigned>(i))->GetName() == name)
            return dynamic_cast<DiagramKit::CPropPageView*>(
                area.GetControl()->GetPropPage(static_cast<unsigned>(i)));
    return nullptr;
}

} // namespace PageViews
