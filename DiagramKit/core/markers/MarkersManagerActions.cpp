// The markers manager's part of the diagram menu ("Маркеры") and its Ctrl keys: template
// files, compact mode, switching all markers on and off, resetting them and the harmonics search.
#include <cmath>
#include <stdexcept>
#include <string>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/InputBox.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/RelationMarker.h"
#include "DiagramKit/PropPageBase.h"
#include "DiagramKit/Seams.h"
#include "Platform/Numbers.h"
#include "common/DiagBox.h"
#include "common/DiagText.h"

namespace DiagramKit {

// The letters shown here are handled in KeyDown, so a command added or moved has to be changed in
// both places. A null builder is ignored.
void CMarkersManager::PrepareMenu(IMenuBuilder* menu)
{
    if (!menu)
        return;
    menu->AddItem(Tr("Загрузить..."), 0, false, 6, [this](int) { OnLoad(); });
    menu->SetLastItemShortcut("Ctrl+L");
    menu->AddItem(Tr("Сохранить..."), 0, false, 7, [this](int) { OnSave(); });
    menu->SetLastItemShortcut("Ctrl+S");
    menu->AddSeparator();
    // The tick reflects the mode at the moment the menu is built.
    menu->AddItem(Tr("Компактный режим отображения"), 0, m_compact, -1,
                  [this](int) { SetMarkersMode(); });
    menu->SetLastItemShortcut("Ctrl+C");
    menu->AddItem(Tr("Активировать/деактивировать все"), 0, false, -1,
                  [this](int) { ToggleMarkersActivity(); });
    menu->SetLastItemShortcut("Ctrl+V");
    menu->AddItem(Tr("Сбросить все"), 0, false, -1, [this](int) { ResetMarkers(); });
    menu->SetLastItemShortcut("Ctrl+X");
    menu->AddSeparator();
    if (HarmonicsSearchAllowed()) {
        menu->AddItem(Tr("Поиск гармоник..."), 0, false, -1, [this](int) { FindExtremums(); });
        menu->SetLastItemShortcut("Ctrl+H");
    }
}

// Ctrl commands return at once and do not reach a marker. Other keys, including Ctrl with a letter
// not listed, go to the selected marker, which gets key by reference and may change it.
void CMarkersManager::KeyDown(int& key, unsigned shift)
{
    if (shift & kShiftCtrl) {
        switch (key) {
        case 'C':
            SetMarkersMode();
            return;
        case 'H':
            // Offered only where the menu offers it; otherwise the key goes to no marker.
            if (HarmonicsSearchAllowed())
                FindExtremums();
            return;
        case 'L':
            OnLoad();
            return;
        case 'S':
            OnSave();
            return;
        case 'V':
            ToggleMarkersActivity();
            return;
        case 'X':
            ResetMarkers();
            return;
        default:
            break;
        }
    }
    for (int i = 0; i < GetMarkerCount(); ++i)
        if (m_markers[i]->IsSelected()) {
            m_markers[i]->KeyDown(key, shift);
            return;
        }
}

// Needs exactly one selected trace, with a measurement whose "reference_level" is not empty.
// FindExtremums takes selected trace 0 without checking, so callers ask here first.
bool CMarkersManager::HarmonicsSearchAllowed()
{
    if (m_diagram->GetSelectedTracesCount() != 1)
        return false;
    TraceInterface* trace = m_diagram->SelectedTrace(0);
    MeasurementInterface* m = trace ? trace->Measurement() : nullptr;
    return m && !m->GetParameter("reference_level").empty();
}

// The flag is flipped first because painting and label text depend on it. Relation markers get
// UpdateValues since their text gains or loses the two marker captions with the mode.
void CMarkersManager::SetMarkersMode()
{
    m_compact = !m_compact;
    for (int i = 0; i < GetMarkerCount(); ++i) {
        CMarker& m = *m_markers[i];
        if (!m.GetActivated())
            continue;
        m.ValidateTracesList(false);
        m.Repaint();
        m.UpdateList();
    }
    for (int k = 0; k < GetRelationCount(); ++k)
        if (m_relationMarkers[k]->GetActivated())
            m_relationMarkers[k]->UpdateValues();
}

// One active marker is enough to make this switch everything off; activation happens only when
// none is active.
void CMarkersManager::ToggleMarkersActivity()
{
    for (int i = 0; i < GetMarkerCount(); ++i)
        if (m_markers[i]->GetActivated()) {
            DeactivateMarkers();
            return;
        }
    ActivateMarkers();
}

void CMarkersManager::DeactivateMarkers()
{
    for (int i = 0; i < GetMarkerCount(); ++i)
        if (m_markers[i]->GetActivated())
            m_markers[i]->Deactivate(true);
}

// Parked markers stay as they are, and so do markers that are not hidden.
void CMarkersManager::ActivateMarkers()
{
    for (int i = 0; i < GetMarkerCount(); ++i) {
        CMarker& m = *m_markers[i];
        if (m.GetHided() && !m.GetActivated() && !m.GetParked())
            m.Activate(true);
    }
}

void CMarkersManager::ResetMarkers()
{
    static_cast<IMarkersManager*>(this)->Reset();
}

// Puts marker i on maximum number i + 1 of the selected trace. With three maxima found, markers 0
// to 2 are placed, the attempt at i = 3 fails, and markers 29 down to 3 are reset.
void CMarkersManager::FindExtremums()
{
    const int traceIndex = m_diagram->GetTraceIndex(m_diagram->SelectedTrace(0));
    const std::optional<std::string> answer =
        InputBox(Tr("Маркеры"), Tr("Введите значение допуска амплитуды для поиска максимумов"),
                 Platform::FloatToStr(m_markers[0]->GetParams().dExcursion));
    // Cancelling leaves the markers untouched, and so does text that is not a number, since both
    // return before the loop.
    if (!answer)
        return;
    double excursion = 0.0;
    try {
        excursion = StrToDouble(answer->c_str());
    } catch (const std::exception&) {
        Platform::MessageRequest box =
            Box(Platform::MsgIcon::Error, Tr("Ошибка"), Tr("Некорректное значение"));
        box.owner = MessageOwner();
        Platform::Dialogs::showMessage(box);
        return;
    }
    // Starts at the marker count, so the last loop resets nothing when every marker finds a
    // maximum.
    int first = GetMarkerCount();
    for (int i = 0; i < GetMarkerCount(); ++i) {
        CMarker& m = *m_markers[i];
        m.LinkToTrace(traceIndex);
        // The marker that fails has already been linked to the trace, so the reset has to begin
        // with it and not with the next one.
        if (!m.SetOnExtremum(mMaxPower, static_cast<unsigned>(i + 1), excursion)) {
            first = i;
            break;
        }
        SMarkParams p = m.GetParams();
        // The label lines start from the defaults, so lines of other traces left from before
        // disappear. Frames alternate between positions 0 and 10, which staggers neighbours.
        p.uLineMask = CMarker::GetDefaultParams().uLineMask;
        SetLineBit(p.uLineMask, traceIndex + 2, true);
        p.dFramePos = i % 2 == 0 ? 0.0 : 10.0;
        m.SetParams(&p);
    }
    for (int i = GetMarkerCount() - 1; i >= first; --i)
        m_markers[i]->Reset(true);
}

// Null when the diagram or its view is missing; the message box then has no owner.
void* CMarkersManager::MessageOwner()
{
    CDiagram* diagram = CDiagram::FromInterface(m_diagram);
    IDiagramView* view = diagram ? diagram->GetView() : nullptr;
    return view ? view->MessageOwner() : nullptr;
}

} // namespace DiagramKit
