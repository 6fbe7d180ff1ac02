/*
 * Builds the diagram's menus and carries out the commands chosen in them. PrepareMenu ties each
 * item to a member function, or, for the axis lists, to a numeric tag that BindAxis decodes into a
 * side and a trace. The switching commands flip a stored flag and have the view realign or the
 * chart repaint. Closing, stretching and the property pages only raise events through Fire, so the
 * work is left to whoever handles them.
 */
#include "DiagramKit/Diagram.h"

#include "diagram/DiagramHelpers.h"

namespace DiagramKit {

// ---------------------------------------------------------------- actions and menus

int CDiagram::DiagramCount() const
{
    // Without a control the diagram counts as the only one, so the menu offers creating a diagram
    // (1 < 4) but not closing this one (1 > 1 fails).
    return m_Control ? m_Control->GetDiagramCount() : 1;
}

void CDiagram::DeactivateAll()
{
    for (CTrace* trace : m_Traces)
        trace->Deactivate();
}

void CDiagram::CreateDataTrace()
{
    // Read before the new trace is added, so the settings below come from the trace that was
    // selected when the command was given.
    CTrace* selected = SelectedTrace(0);
    if (!AddDataTrace())
        return;
    // The new trace is taken to be the last in m_Traces. It inherits measurement, scale and
    // quantity from the formerly selected trace; with nothing selected it keeps what AddDataTrace
    // gave it.
    if (m_Traces.size() > 1 && selected) {
        CTrace* trace = m_Traces.back();
        trace->SetMeasurement(selected->Measurement());
        trace->SetScale(selected->GetScaleRef(), selected->GetScaleDiv());
        CFilter* from = selected->GetFilter("QUANTITY");
        CFilter* to = trace->GetFilter("QUANTITY");
        if (from && to) {
            to->Assign(from);
            to->UpdateFilter();
        }
    }
    if (m_Markers)
        m_Markers->ShowTrace(GetTraceCount() - 1);
}

void CDiagram::CreateMathTrace()
{
    AddMathTrace();
}

void CDiagram::CreateDiagram()
{
    DiagramInterface* added = m_Control ? m_Control->AddDiagram() : nullptr;
    if (!added)
        return;
    added->AddDataTrace();
    // Looks for the first unused measurement on a channel that no used measurement occupies. With
    // channel 1 in use, a second measurement on 1 is passed over and a free one on channel 2 is
    // taken. If none qualifies, the new diagram's trace stays as AddDataTrace made it.
    for (unsigned i = 0; i < GetMeasurementCount(); ++i) {
        CMeasurement* m = GetMeasurement(i);
        if (m->GetUsing())
            continue;
        const std::string channel = m->GetParameter("channel");
        bool taken = false;
        for (unsigned j = 0; j < GetMeasurementCount() && !taken; ++j) {
            CMeasurement* other = GetMeasurement(j);
            taken = other->GetUsing() && other->GetParameter("channel") == channel;
        }
        if (taken)
            continue;
        if (auto* first = dynamic_cast<CTrace*>(added->Trace(0u)))
            first->SetMeasurement(m);
        break;
    }
}

void CDiagram::Destroy()
{
    // Nothing of the object is touched after the event, so this function does not depend on the
    // diagram outliving the handler.
    Fire(OnDestroy);
}

void CDiagram::SetMeasurementBarVisibility(bool visible)
{
    m_MeasurementBar = visible;
    // The bar shows the stimulus values in place of the bottom axis' labels.
    m_Chart.Axis(kBottomAxis)->LabelsVisible = !visible;
    // While Deserialize fills the list, only the flag and the label visibility change here; axes
    // and margins wait, as the traces are not yet complete.
    if (!m_ListUpdating) {
        if (m_Selected.size() == 1)
            UpdateAxes(m_Selected.front(), auStimulus);
        SetMargins();
        if (visible)
            DrawMeasurementBar();
    }
    RepaintChart();
}

void CDiagram::DisplayMeasurementInfo()
{
    SetMeasurementBarVisibility(!m_MeasurementBar);
}

void CDiagram::StretchWindow()
{
    Fire(OnStretch);
}

void CDiagram::DisplayHeader()
{
    m_TraceList.ShowHeader(!m_TraceList.HeaderShown());
    if (m_View)
        m_View->Realign();
}

void CDiagram::ShowTraceHeader(bool show)
{
    // DisplayHeader can only toggle, so it is called just when the wanted state differs from the
    // present one.
    if (m_TraceList.HeaderShown() != show)
        DisplayHeader();
}

bool CDiagram::TraceHeaderIsShowing() const
{
    return m_TraceList.HeaderShown();
}

void CDiagram::TraceListAutoSize()
{
    m_TraceList.SetAutoResize(!m_TraceList.AutoResize());
    if (m_View)
        m_View->Realign();
}

void CDiagram::ShowPropPages()
{
    // Flipped before the event, so a handler that reads the flag sees the new state.
    m_PropertiesChecked = !m_PropertiesChecked;
    Fire(OnShowPropPages);
}

void CDiagram::PrepareMenu(IMenuBuilder& menu)
{
    const auto tr = [](const char* text) { return Platform::Translate(DIAGRAMKIT_DOMAIN, text); };
    // An action's item: its caption, image and state; a disabled one has no handler.
    const auto action = [&](IMenuBuilder& to, const char* caption, int image, bool checked,
                            bool enabled, void (CDiagram::*handler)()) {
        IMenuBuilder::Handler call;
        if (enabled)
            call = [this, handler](int) { (this->*handler)(); };
        // The tag is 0 because the handler ignores it; only the axis items below depend on theirs.
        to.AddItem(tr(caption), 0, checked, image, std::move(call));
    };
    const int diagrams = DiagramCount();
    action(menu, "Создать &измерительную трассу", 2, false, true, &CDiagram::CreateDataTrace);
    action(menu, "Создать &математическую трассу", 9, false, true, &CDiagram::CreateMathTrace);
    menu.AddSeparator();
    action(menu, "Создать &диаграмму", 0, false, diagrams < 4, &CDiagram::CreateDiagram);
    action(menu, "&Закрыть диаграмму", 1, false, diagrams > 1, &CDiagram::Destroy);
    menu.AddSeparator();
    if (m_Markers) {
        m_Markers->PrepareMenu(menu.AddSubmenu(tr("Маркеры"), 13));
        menu.AddSeparator();
    }
    menu.AddSeparator();
    const std::string traceKind = tr("Трасса");
    for (int i = 0; i < GetMenuPageCount(); ++i) {
        // The comparison is with the translated word, so GetType has to return the text in the
        // same language for a page to be left out.
        ITraceMenuPage* page = GetMenuPage(i);
        if (page && page->GetType() != traceKind)
            page->PrepareMenu(menu);
    }
    menu.AddSeparator();

    IMenuBuilder* view = menu.AddSubmenu(tr("Вид"), -1);
    // Tags: -1 lets the left axis follow the selection, -2 switches the right axis off, i binds
    // trace i to the left axis and kMaxTraces + i binds it to the right one.
    const auto bind = [this](int tag) { BindAxis(tag); };
    IMenuBuilder* left = view->AddSubmenu(tr("Левая ось"), -1);
    left->AddItem(tr("Выделенная трасса"), -1, !m_Bound[0], -1, bind);
    left->AddSeparator();
    // There may be no more than kMaxTraces traces, or the left tags would run into the range of
    // the right ones.
    for (std::size_t i = 0; i < m_Traces.size(); ++i)
        left->AddItem(m_Traces[i]->GetName(), static_cast<int>(i), m_Traces[i] == m_Bound[0],
                      -1, bind);
    IMenuBuilder* right = view->AddSubmenu(tr("Правая ось"), -1);
    right->AddItem(tr("Выключена"), -2, !m_Bound[1], -1, bind);
    right->AddSeparator();
    for (std::size_t i = 0; i < m_Traces.size(); ++i)
        right->AddItem(m_Traces[i]->GetName(), static_cast<int>(i + kMaxTraces),
                       m_Traces[i] == m_Bound[1], -1, bind);
    // Ticked: the chart's own bottom axis labels are shown, the bar's values are not.
    action(*view, "Подпи&сь нижней оси", -1, !m_MeasurementBar, true,
           &CDiagram::DisplayMeasurementInfo);
    action(*view, "&Развернуть окно", -1, m_Stretched, diagrams > 1, &CDiagram::StretchWindow);
    view->AddSeparator();
    action(*view, "&Заголовки столбцов", -1, m_TraceList.HeaderShown(), true,
           &CDiagram::DisplayHeader);
    action(*view, "&Автовысота списка трасс", -1, m_TraceList.AutoResize(), true,
           &CDiagram::TraceListAutoSize);

    if (!m_PropPagesMenuBlocked) {
        menu.AddSeparator();
        action(menu, "С&войства...", 8, m_PropertiesChecked, true, &CDiagram::ShowPropPages);
    }
}

void CDiagram::PrepareTraceMenu(IMenuBuilder& menu, unsigned row)
{
    // A row beyond the list adds nothing to the menu.
    if (row < m_Traces.size())
        m_Traces[row]->PrepareMenu(menu);
}

void CDiagram::BindAxis(int tag)
{
    if (tag == -1) {
        // With no trace bound the axis already follows the selection, and the active traces are
        // left as they are.
        if (m_Bound[0]) {
            SetBoundTrace(baLeft, nullptr, false);
            DeactivateAll();
            UpdateAxesOnMultiSelect();
        }
        return;
    }
    if (tag == -2) {
        if (m_Bound[1])
            SetBoundTrace(baRight, nullptr, false);
        return;
    }
    if (tag < 0)
        return;
    const auto index = static_cast<unsigned>(tag);
    // The index is checked again when the item is chosen, as the list may have become shorter
    // since the menu was built. An index past the end becomes null, which BindAxisTrace ignores.
    if (index < kMaxTraces)
        BindAxisTrace(baLeft, index < m_Traces.size() ? m_Traces[index] : nullptr);
    else
        BindAxisTrace(baRight,
                      index - kMaxTraces < m_Traces.size() ? m_Traces[index - kMaxTraces] : nullptr);
}

void CDiagram::BindAxisStrip(EBindedAxis side)
{
    BindAxisTrace(side, SelectedTrace(0));
}

void CDiagram::BindAxisTrace(EBindedAxis side, CTrace* trace)
{
    if (!trace)
        return;
    // A trace is bound to one side at most, so it is released from the other axis before it is
    // bound here.
    if (side == baRight) {
        if (m_Bound[0] == trace)
            SetBoundTrace(baLeft, nullptr, false);
        SetBoundTrace(baRight, trace, true);
        if (m_View)
            m_View->Realign();
        return;
    }
    if (m_Bound[1] == trace)
        SetBoundTrace(baRight, nullptr, false);
    SetBoundTrace(baLeft, trace, true);
    // If the left axis is still unbound after the call, it goes back to following the selection,
    // as for tag -1.
    if (!m_Bound[0]) {
        DeactivateAll();
        UpdateAxesOnMultiSelect();
    }
}

void CDiagram::SetExpressionDialog(CTraceMath::ExpressionDialog dialog)
{
    // Stored first and then handed on from the member, because the parameter is empty of use once
    // it has been moved from.
    m_ExpressionDialog = std::move(dialog);
    for (CTrace* trace : m_Traces)
        if (auto* math = dynamic_cast<CTraceMath*>(trace))
            math->SetExpressionDialog(m_ExpressionDialog);
}

} // namespace DiagramKit
