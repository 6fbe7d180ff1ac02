// A marker's stimulus typed in place: the view's edit laid over the chart beside the frame,
// its events and the value taken from it.
#include <cmath>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/MarkerSearch.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Units.h"

namespace DiagramKit {

namespace {

constexpr int kVkReturn = 13;
constexpr int kVkEscape = 27;

} // namespace

void CMarker::ActivateEdit(IChartEdit* edit)
{
    if (!edit)
        return;
    // A different edit that is still open is closed first, which also releases the lock it held.
    if (m_edit && m_edit != edit)
        DeactivateEdit();
    Lock();
    m_diagram->SetFocus();
    IChartEdit::SSetup setup;
    setup.Left = m_frame->GetLeft() + 2;
    setup.Top = m_frame->GetTop();
    setup.Width = m_frame->GetWidth() + 10;
    setup.AllowStepChange = true;
    setup.Increment = m_params.dStep;
    setup.Value = m_current;
    if (TraceInterface* t = SrcTrace(false)) {
        const std::string quantity = t->GetQuantity(dvtStimulus);
        setup.Units = PLCore::GetUnitsString(quantity);
        setup.Accuracy = -PLCore::GetUnitsFractionSize(quantity);
        setup.MinValue = t->GetStimulusStart();
        setup.MaxValue = t->GetStimulusStop();
        // The sub-multiplier is the multiplier's power of ten: 1000000 gives 6. Zero or less has
        // no logarithm, so the setup's default stands.
        if (MeasurementInterface* m = t->Measurement()) {
            const std::int64_t multiplier = m->GetStimulusMultiplier();
            if (multiplier > 0)
                setup.FixedSubMultiplier =
                    static_cast<int>(std::floor(std::log10(static_cast<double>(multiplier))));
        }
    }
    IChartEdit::SEvents events;
    events.Validate = [this] { EditValidate(); };
    events.KeyFormValidate = [this] { EditKeyFormValidate(); };
    events.KeyDown = [this](int key) { EditKeyDown(key); };
    events.Exit = [this] { EditExit(); };
    // Stored before Open, so that an event raised while opening already finds its edit.
    m_edit = edit;
    edit->Open(setup, std::move(events));
}

void CMarker::DeactivateEdit()
{
    IChartEdit* edit = m_edit;
    if (!edit)
        return;
    // Cleared before Close: should closing raise Exit, EditExit finds no edit and returns instead
    // of taking the value and closing a second time.
    m_edit = nullptr;
    edit->Close();
    m_diagram->SetFocus();
    Unlock();
}

// Returns true only if the value was taken. A value that is not finite turns the text red and
// changes neither the step nor the marker.
bool CMarker::DispatchEditText()
{
    if (!m_edit)
        return false;
    const double value = m_edit->Value();
    if (!std::isfinite(value)) {
        SetEditError();
        return false;
    }
    m_params.dStep = m_edit->Increment();
    // A typed stimulus puts the marker at a given place, so any other mode gives way to
    // mFrequency.
    if (m_params.Mode != mFrequency) {
        m_params.Mode = mFrequency;
        UpdateMarkerIcon();
    }
    m_fixed = false;
    SetOnFreq(value, false, true);
    Update();
    UpdateConnectors();
    return true;
}

void CMarker::SetEditError()
{
    if (m_edit)
        m_edit->SetTextColor(clRed);
}

void CMarker::SetEditNormal()
{
    if (m_edit)
        m_edit->SetTextColor(clBlack);
}

// Escape closes without taking the value. Enter closes only when the value was taken, so a bad one
// stays open in red.
void CMarker::EditKeyDown(int key)
{
    // Goes first, because the validation below may turn the text red again.
    SetEditNormal();
    if (key == kVkEscape)
        DeactivateEdit();
    else if (key == kVkReturn && EditValidate())
        DeactivateEdit();
}

bool CMarker::EditValidate()
{
    const bool taken = DispatchEditText();
    // Taking the value can move the frame, so the edit is set beside it again with the offset used
    // in ActivateEdit.
    if (m_edit)
        m_edit->SetLeft(m_frame->GetLeft() + 2);
    return taken;
}

void CMarker::EditKeyFormValidate()
{
    DeactivateEdit();
}

// Unlike Enter, leaving the edit closes it even when its value was refused.
void CMarker::EditExit()
{
    if (!m_edit)
        return;
    DispatchEditText();
    DeactivateEdit();
}

// ---------------------------------------------------------------- the manager

void CMarkersManager::SetEditHandler(const std::function<void(CMarker*)>& open)
{
    for (int i = 0; i < kMarkers; ++i)
        m_markers[i]->SetEditHandler(open);
}

} // namespace DiagramKit
