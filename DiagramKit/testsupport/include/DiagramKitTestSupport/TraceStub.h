/*
 * Stands in for a trace and for a plain measurement subscriber while a test watches which calls
 * arrive and in what order. Measurement callbacks become text lines in a journal that several
 * subscribers may share, each line led by the subscriber's name. Trace calls go to a separate list
 * inside each stub, so the order between the two records is not kept. Answers are fixed neutral
 * values, apart from the activity flags and the stimulus list, which the test fills in before the
 * code under test asks.
 */
#pragma once
// A trace for the core suites: a measurement subscriber that is a TraceInterface, with stimulus
// values to search and a journal of the calls it gets.

#include <cmath>
#include <string>
#include <vector>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/MeasurementSubscriber.h"

namespace DiagramKitTest {

using namespace DiagramKit;

// Lines such as "A changed 3" or "B data 0 4", in call order, shared by several subscribers.
using Journal = std::vector<std::string>;

// A subscriber that is not a trace (as a diagram is).
class RecordingSubscriber : public CMeasurementSubscriber {
public:
    // The journal is borrowed, not owned, and has to outlive the subscriber's last callback. Null
    // turns the recording off while the flags still answer.
    RecordingSubscriber(std::string name, Journal* journal)
        : m_name(std::move(name)), m_journal(journal)
    {
    }

    // The parameter is written as its enum number, so subscriber A told of value 3 adds "A changed
    // 3".
    void CallbackChanged(CMeasurement*, EMeasureParam what) override
    {
        Log("changed " + std::to_string(what));
    }
    // Only the stimulus values are written, rounded to whole numbers; the other two arrays are
    // ignored. Offset 0, count 2 and x of 1.4 and 2.6 give "A data 0 2 1 3".
    void CallbackData(CMeasurement*, int offset, int count, double* x, double*, double*) override
    {
        std::string line = "data " + std::to_string(offset) + " " + std::to_string(count);
        // A null x ends the loop before its first pass, which leaves a line with just the offset
        // and count, as does a count of zero.
        for (int i = 0; i < count && x; ++i)
            line += " " + std::to_string(static_cast<long long>(std::lround(x[i])));
        Log(line);
    }
    void CallbackDataDone(CMeasurement*) override { Log("done"); }
    bool IsMeasurementActive(CMeasurement*) override { return active; }
    bool IsMeasurementUsed(CMeasurement*) override { return used; }
    // Unlike the two queries above, this one leaves a line, so a test can see when visibility was
    // asked relative to the data callbacks.
    bool IsMeasurementVisible(CMeasurement*) override
    {
        Log("visible?");
        return visible;
    }

    // The test sets these directly; until then the subscriber answers no to all three queries.
    bool active = false;
    bool used = false;
    bool visible = false;

protected:
    void Log(const std::string& text)
    {
        if (m_journal)
            m_journal->push_back(m_name + " " + text);
    }

private:
    std::string m_name;
    Journal* m_journal;
};

// A trace: every TraceInterface slot records its name; Value reads the stimulus list.
class TraceStub : public TraceInterface, public RecordingSubscriber {
public:
    // The counter is optional and must outlive the stub, since the destructor writes to it.
    TraceStub(std::string name, Journal* journal, int* destroyed = nullptr)
        : RecordingSubscriber(std::move(name), journal), m_destroyed(destroyed)
    {
    }
    ~TraceStub() override
    {
        // Adds one rather than setting a flag, so a single counter can serve several stubs and
        // show how many were destroyed.
        if (m_destroyed)
            ++*m_destroyed;
    }

    // Backs Count, SrcSize and Value together, so changing it changes the point count and the
    // values at once.
    std::vector<double> stimuli;
    // Holds bare slot names in call order, without arguments.
    std::vector<std::string> slotCalls;

    // The comma operator runs Slot first, drops its void result and returns the right-hand value.
    // The slots below that return a value use the same form. The name given to the constructor
    // only marks journal lines and is not returned here.
    std::string GetName() override { return Slot("GetName"), "stub"; }
    void SetName(std::string) override { Slot("SetName"); }
    std::string GetTraceType() override { return Slot("GetTraceType"), "?"; }
    double GetScaleRef() override { return Slot("GetScaleRef"), 0; }
    bool IsFixedRef() override { return Slot("IsFixedRef"), false; }
    void SetAutoScale() override { Slot("SetAutoScale"); }
    void SetScaleRef(double) override { Slot("SetScaleRef"); }
    double GetMinScaleDiv() override { return Slot("GetMinScaleDiv"), 0; }
    double GetScaleDiv() override { return Slot("GetScaleDiv"), 0; }
    void SetScaleDiv(double) override { Slot("SetScaleDiv"); }
    void SetScale(double, double) override { Slot("SetScale"); }
    void SetDelayedScale(double, double) override { Slot("SetDelayedScale"); }
    int GetRefPosition() override { return Slot("GetRefPosition"), 0; }
    void SetRefPosition(int) override { Slot("SetRefPosition"); }
    double GetMaximum() override { return Slot("GetMaximum"), 0; }
    double GetMinimum() override { return Slot("GetMinimum"), 0; }
    bool ZeroRange() override { return Slot("ZeroRange"), false; }
    void BindTrace(EBindedAxis, bool) override { Slot("BindTrace"); }
    void SetOwnHorizAxis(bool) override { Slot("SetOwnHorizAxis"); }
    bool GetOwnHorizAxis() override { return Slot("GetOwnHorizAxis"), false; }
    double GetStimulusStart() override { return Slot("GetStimulusStart"), 0; }
    double GetStimulusStop() override { return Slot("GetStimulusStop"), 0; }
    bool GetVisible() override { return Slot("GetVisible"), false; }
    void SetVisible(bool) override { Slot("SetVisible"); }
    void Activate() override { Slot("Activate"); }
    void Deactivate() override { Slot("Deactivate"); }
    bool IsActive() override { return Slot("IsActive"), false; }
    TColor GetColor() override { return Slot("GetColor"), clNone; }
    void SetColor(TColor) override { Slot("SetColor"); }
    int GetLineWidth() override { return Slot("GetLineWidth"), 1; }
    void SetLineWidth(int) override { Slot("SetLineWidth"); }
    TPenStyle GetLineStyle() override { return Slot("GetLineStyle"), psSolid; }
    void SetLineStyle(TPenStyle) override { Slot("SetLineStyle"); }
    ECoorSystemType GetCoorSystemType() override { return Slot("GetCoorSystemType"), cstLinear; }
    bool SetCoorSystemType(ECoorSystemType) override { return Slot("SetCoorSystemType"), false; }
    // Callers get no measurement from the stub, even after AssignMeasurement, which records the
    // call but keeps nothing.
    MeasurementInterface* Measurement() override { return Slot("Measurement"), nullptr; }
    void AssignMeasurement(MeasurementInterface*) override { Slot("AssignMeasurement"); }
    int GetFractionSize(EDataValueType) override { return Slot("GetFractionSize"), 0; }
    std::string GetQuantity(EDataValueType) override { return Slot("GetQuantity"), ""; }
    std::string GetSrcQuantity(EDataValueType) override { return Slot("GetSrcQuantity"), ""; }
    void SetQuantity(EDataValueType, const char*) override { Slot("SetQuantity"); }
    void SetSrcQuantity(EDataValueType, const char*) override { Slot("SetSrcQuantity"); }
    int CalcPosValue(EDataValueType, double) override { return Slot("CalcPosValue"), 0; }
    // The suffix in the recorded name tells this overload from the one above; the two GetFilter
    // overloads are told apart the same way.
    TPoint CalcPosValue(unsigned) override { return Slot("CalcPosValue(index)"), TPoint{}; }
    // Count, GetSrcOffset and SrcSize leave no entry: they are const, and Slot is not. With offset
    // 0 and equal sizes, the trace's points span its whole source.
    unsigned Count() const override { return static_cast<unsigned>(stimuli.size()); }
    int GetSrcOffset() const override { return 0; }
    unsigned SrcSize() const override { return static_cast<unsigned>(stimuli.size()); }
    double SrcValue(EDataValueType, unsigned) override { return Slot("SrcValue"), 0; }
    // Not recorded either. With stimuli of 10 and 20, index 1 gives 20, while index 2, or a kind
    // other than the stimulus, gives NaN.
    double Value(EDataValueType kind, unsigned index, bool) override
    {
        return kind == dvtStimulus && index < stimuli.size() ? stimuli[index] : NAN;
    }
    // The bool pointer is never written, so what it points to keeps the caller's value.
    double ResponseByX(EDataValueType, double, bool, bool*) override
    {
        return Slot("ResponseByX"), 0;
    }
    double XValueMin() override { return Slot("XValueMin"), 0; }
    double XValueMax() override { return Slot("XValueMax"), 0; }
    double CalcValueXPos(int) override { return Slot("CalcValueXPos"), 0; }
    double CalcValueYPos(int) override { return Slot("CalcValueYPos"), 0; }
    double ZeroValue() override { return Slot("ZeroValue"), 0; }
    DiagramInterface* GetDiagram() override { return Slot("GetDiagram"), nullptr; }
    std::string GetStringInfo(int) override { return Slot("GetStringInfo"), ""; }
    unsigned GetFilterCount() override { return Slot("GetFilterCount"), 0; }
    CFilter* GetFilter(unsigned) override { return Slot("GetFilter(index)"), nullptr; }
    CFilter* GetFilter(const char*) override { return Slot("GetFilter(name)"), nullptr; }
    void FilterParametersUpdated(bool) override { Slot("FilterParametersUpdated"); }
    void Repaint() override { Slot("Repaint"); }
    int SaveDataToFile(const char*) override { return Slot("SaveDataToFile"), 0; }
    void Update() override { Slot("Update"); }
    Platform::IDispatch* GetAutomationInterface() override
    {
        return Slot("GetAutomationInterface"), nullptr;
    }

private:
    void Slot(const char* name) { slotCalls.emplace_back(name); }

    int* m_destroyed;
};

} // namespace DiagramKitTest
