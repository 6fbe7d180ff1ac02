// Trace_COM and Marker_COM: a trace's data, scale, name, measurement, math sources and filters,
// its sweep-ended event; a marker's position, search function and search parameters.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "automation/AutomationObjects.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceMath.h"
#include "DiagramKit/TraceStatic.h"
#include "Platform/Text.h"

namespace DiagramKit {

using namespace Platform;

namespace {

constexpr VARIANT_BOOL kTrue = 1; // what clients compare results with, not VARIANT_TRUE

// VARIANT_TRUE is -1, while these objects answer 1; the setters here test their flags with != 0,
// so a client may pass either.
VARIANT_BOOL Bool(bool value)
{
    return value ? kTrue : VARIANT_FALSE;
}

// A one-dimensional array of doubles, or null.
const std::vector<double>* DoublesOf(const Variant& argument)
{
    // A by-reference argument is followed to its target before the type test. The result points at
    // the variant's own array, so a caller that hands the values on must copy them, as SetData
    // does.
    const Variant& value = argument.deref();
    return value.type() == VarType::DoubleArray ? &value.doubles() : nullptr;
}

// Arrays handed to the processing, which may free them and hand back others (new[] arrays
// either way): whatever they hold last is freed.
struct BlockArrays {
    // Null is a valid state for the three: delete[] ignores it, so an array that was never
    // supplied needs no test in the destructor.
    double* x = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    BlockArrays() = default;
    BlockArrays(const BlockArrays&) = delete;
    BlockArrays& operator=(const BlockArrays&) = delete;
    ~BlockArrays()
    {
        delete[] x;
        delete[] y;
        delete[] z;
    }
};

// Allocated with new[] to match the delete[] in BlockArrays. An empty vector still yields a
// non-null pointer, which must be freed like the others.
double* CopyOf(const std::vector<double>& values)
{
    double* copy = new double[values.size()];
    std::copy(values.begin(), values.end(), copy);
    return copy;
}

// The trace as a math trace, or null for another kind.
IMathTrace* MathOf(TraceInterface& t)
{
    return t.GetTraceType() == "Math" ? dynamic_cast<IMathTrace*>(&t) : nullptr;
}

// The trace as a memory trace, or null for another kind.
ITraceStatic* MemoryOf(TraceInterface& t)
{
    return t.GetTraceType() == "Memory" ? dynamic_cast<ITraceStatic*>(&t) : nullptr;
}

bool OutsideSourceRange(std::int32_t sourceNum)
{
    return sourceNum < 0 || sourceNum > 1;
}

} // namespace

// ---------------------------------------------------------------- Trace_COM

TTrace_COMImpl::TTrace_COMImpl(TraceInterface* target) : TTargetDispatch(target)
{
    setErrorSource(kTraceProgId);
    addConnectionPoint(ITrace_COMEvents::iid, kAutomationMaxSinks);
}

void TTrace_COMImpl::FireSweepEnded()
{
    fireEvent(ITrace_COMEvents::iid, 1);
}

HRESULT TTrace_COMImpl::FetchData(std::vector<double>* StimData, std::vector<double>* RespData)
{
    if (!StimData || !RespData)
        return E_POINTER;
    return Call([&](TraceInterface& t) {
        auto* trace = dynamic_cast<CTrace*>(&t);
        if (!trace)
            return E_NOTIMPL;
        // The sweep is collected in locals and moved out at the end, so an exception on the way
        // cannot leave the caller with a stimulus that has no response.
        std::vector<double> x, y;
        trace->WholeSweepValues(x, y);
        *StimData = std::move(x);
        *RespData = std::move(y);
        return S_OK;
    });
}

HRESULT TTrace_COMImpl::GetData(Variant* Stim, Variant* Resp)
{
    if (!Stim || !Resp)
        return E_POINTER;
    return Call([&](TraceInterface&) {
        // FetchData does the work, and its result code is returned only after both variants are
        // set. When the trace is of a kind that cannot supply data, the client therefore gets two
        // empty arrays along with E_NOTIMPL.
        std::vector<double> x, y;
        const HRESULT hr = FetchData(&x, &y);
        *Stim = Variant(std::move(x));
        *Resp = Variant(std::move(y));
        return hr;
    });
}

HRESULT TTrace_COMImpl::GetSourceData(Variant* Stim, Variant* ReResp, Variant* ImResp)
{
    if (!Stim || !ReResp || !ImResp)
        return E_POINTER;
    return Call([&](TraceInterface& t) {
        auto* trace = dynamic_cast<CTrace*>(&t);
        if (!trace)
            return E_NOTIMPL;
        // Splits the source points into three parallel arrays: x goes to Stim, y to ReResp and z
        // to ImResp, so element i of each belongs to the same point. A sweep of 201 points gives
        // three arrays of 201.
        std::vector<double> values[3];
        const std::vector<SDPoint> points = trace->WholeSweepSource();
        for (std::vector<double>& v : values)
            v.reserve(points.size());
        for (const SDPoint& p : points) {
            values[0].push_back(p.x);
            values[1].push_back(p.y);
            values[2].push_back(p.z);
        }
        *Stim = Variant(std::move(values[0]));
        *ReResp = Variant(std::move(values[1]));
        *ImResp = Variant(std::move(values[2]));
        return S_OK;
    });
}

HRESULT TTrace_COMImpl::get_Filter(const std::string& Name, Ptr<IDispatch>* Value)
{
    if (!Value)
        return E_POINTER;
    // A missing target is answered here, ahead of Call, so that the client's pointer is cleared
    // and does not keep an earlier object.
    if (!m_target) {
        Value->reset();
        return E_POINTER;
    }
    return Call([&](TraceInterface& t) {
        // An unknown filter name returns E_INVALIDARG, while a filter that exists but offers no
        // automation object returns E_NOTIMPL, so a client can tell the two apart.
        CFilter* filter = t.GetFilter(Name.c_str());
        if (!filter)
            return E_INVALIDARG;
        *Value = Ptr<IDispatch>::adopt(filter->GetAutomationInterface());
        return *Value ? S_OK : E_NOTIMPL;
    });
}

HRESULT TTrace_COMImpl::FixHorizAxis()
{
    return Call([&](TraceInterface& t) {
        ITraceStatic* memory = MemoryOf(t);
        if (!memory)
            return E_FAIL;
        memory->FixHorizAxis(true);
        return S_OK;
    });
}

HRESULT TTrace_COMImpl::AutoScale()
{
    return Do([&](TraceInterface& t) { t.SetAutoScale(); });
}

HRESULT TTrace_COMImpl::get_ScaleDiv(double* Value)
{
    return Get(Value, [&](TraceInterface& t) { return t.GetScaleDiv(); });
}

HRESULT TTrace_COMImpl::put_ScaleDiv(double Value)
{
    return Do([&](TraceInterface& t) { t.SetScaleDiv(Value); });
}

HRESULT TTrace_COMImpl::get_Name(std::string* Value)
{
    return Get(Value, [&](TraceInterface& t) { return t.GetName(); });
}

HRESULT TTrace_COMImpl::put_Name(const std::string& Value)
{
    return Do([&](TraceInterface& t) { t.SetName(Value); });
}

// Finds the measurement in the trace's diagram by name and channel together and attaches the trace
// to it. Both sides of each comparison are put in upper case, so "s21" finds "S21". The first
// match wins, and with no match the trace keeps its present measurement.
HRESULT TTrace_COMImpl::SetMeasurement(const std::string& sMsrName, const Variant& sChannelName)
{
    return Call([&](TraceInterface& t) {
        Variant channelText;
        const Variant& channelArgument = sChannelName.deref();
        if (!channelArgument.isEmpty() &&
            Failed(channelArgument.changeType(VarType::String, channelText)))
            return E_INVALIDARG;
        const std::string name = Utf8ToUpper(sMsrName);
        const std::string channel = Utf8ToUpper(channelText.stringValue());
        DiagramInterface* diagram = t.GetDiagram();
        if (!diagram)
            return E_INVALIDARG;
        const unsigned count = diagram->MeasurementCount();
        for (unsigned i = 0; i < count; ++i) {
            MeasurementInterface* m = diagram->Measurement(i);
            if (m && Utf8ToUpper(m->GetName()) == name &&
                Utf8ToUpper(m->GetParameter("channel")) == channel) {
                t.AssignMeasurement(m);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    });
}

HRESULT TTrace_COMImpl::get_Measurement(std::string* Value)
{
    return Call([&](TraceInterface& t) {
        // A trace without a measurement leaves by an exception instead of a result code, before
        // Value is written; get_Channel does the same.
        MeasurementInterface* m = t.Measurement();
        if (!m)
            throw std::runtime_error("The trace follows no measurement");
        *Value = m->GetName();
        return S_OK;
    });
}

// Replaces the contents of a memory trace with the client's points by running them through the
// trace's processing as one complete sweep. The checks go from the kind of trace to the arrays and
// then to the filter, and no point is processed until they have passed.
HRESULT TTrace_COMImpl::SetData(const Variant& Stim, const Variant& Resp)
{
    return Call([&](TraceInterface& t) {
        ITraceStatic* memory = MemoryOf(t);
        if (!memory)
            return E_FAIL;
        // The points are copied: the processing may free the arrays it is given (a dynamic
        // filter replaces them), and every response needs its stimulus.
        const std::vector<double>* x = DoublesOf(Stim);
        const std::vector<double>* y = DoublesOf(Resp);
        // The arrays are paired by position, so 201 stimuli need exactly 201 responses. Two empty
        // arrays pass this test and go on as a block of zero points.
        if (!x || !y || x->size() != y->size())
            return E_INVALIDARG;
        // The present response quantity is also made the source quantity, and the filter is
        // updated after that, so the new setting is in place when the points arrive.
        t.SetSrcQuantity(dvtResponse, t.GetQuantity(dvtResponse).c_str());
        CFilter* quantity = t.GetFilter("QUANTITY");
        if (!quantity)
            return ReportError(E_FAIL, ITrace_COM::iid, errorSource(),
                               "SetData needs the display filter \"QUANTITY\", which is not "
                               "installed (no filter plug-in of that name was loaded)");
        quantity->UpdateFilter();
        // The holder exists before the first copy is made: if the second allocation throws, the
        // first array is still freed. It also outlives ProcessDataEx, which may have exchanged the
        // pointers.
        BlockArrays block;
        block.x = CopyOf(*x);
        block.y = CopyOf(*y);
        // One block covers the whole sweep: for 201 points size and count are 201 and offset is 0.
        // z stays null because the client gives no third column.
        bool restart = true;
        int size = static_cast<int>(x->size());
        int offset = 0;
        int count = size;
        memory->ProcessDataEx(restart, size, offset, count, block.x, block.y, block.z);
        return S_OK;
    });
}

HRESULT TTrace_COMImpl::get_ScaleRef(double* Value)
{
    return Get(Value, [&](TraceInterface& t) { return t.GetScaleRef(); });
}

HRESULT TTrace_COMImpl::put_ScaleRef(double Value)
{
    return Do([&](TraceInterface& t) { t.SetScaleRef(Value); });
}

HRESULT TTrace_COMImpl::get_RefPos(std::int32_t* Value)
{
    return Get(Value, [&](TraceInterface& t) { return t.GetRefPosition(); });
}

HRESULT TTrace_COMImpl::put_RefPos(std::int32_t Value)
{
    return Do([&](TraceInterface& t) { t.SetRefPosition(Value); });
}

HRESULT TTrace_COMImpl::get_Type(std::int32_t* Value)
{
    return Call([&](TraceInterface& t) {
        // Only "Memory" and "Math" are told apart by name; whatever else the trace calls itself is
        // reported as ttData.
        const std::string type = t.GetTraceType();
        *Value = type == "Memory" ? ttMemory : type == "Math" ? ttMath : ttData;
        return S_OK;
    });
}

HRESULT TTrace_COMImpl::get_Visible(VARIANT_BOOL* Value)
{
    return Get(Value, [&](TraceInterface& t) { return Bool(t.GetVisible()); });
}

HRESULT TTrace_COMImpl::put_Visible(VARIANT_BOOL Value)
{
    return Do([&](TraceInterface& t) { t.SetVisible(Value != 0); });
}

HRESULT TTrace_COMImpl::SetMathSource(std::int32_t sourceNum, const std::string& sourceName)
{
    return Call([&](TraceInterface& t) {
        // The kind of trace is tested before the number, so a trace that is not a math trace
        // answers E_FAIL even for a bad index.
        IMathTrace* math = MathOf(t);
        if (!math)
            return E_FAIL;
        if (OutsideSourceRange(sourceNum))
            return E_INVALIDARG;
        return math->SetSource(sourceNum, sourceName.c_str()) ? S_OK : E_INVALIDARG;
    });
}

HRESULT TTrace_COMImpl::GetMathSource(std::int32_t sourceNum, std::string* sourceName)
{
    return Call([&](TraceInterface& t) {
        IMathTrace* math = MathOf(t);
        if (!math)
            return E_FAIL;
        if (OutsideSourceRange(sourceNum))
            return E_INVALIDARG;
        *sourceName = math->GetSource(sourceNum);
        return S_OK;
    });
}

HRESULT TTrace_COMImpl::get_MathOperation(std::string* Value)
{
    return Call([&](TraceInterface& t) {
        IMathTrace* math = MathOf(t);
        if (!math)
            return E_FAIL;
        *Value = math->GetOperation();
        return S_OK;
    });
}

HRESULT TTrace_COMImpl::put_MathOperation(const std::string& Value)
{
    return Call([&](TraceInterface& t) {
        IMathTrace* math = MathOf(t);
        if (!math)
            return E_FAIL;
        return math->SetOperation(Value.c_str()) ? S_OK : E_INVALIDARG;
    });
}

HRESULT TTrace_COMImpl::get_Channel(std::string* Value)
{
    return Call([&](TraceInterface& t) {
        // Reads the same "channel" parameter that SetMeasurement compares, so the answers of
        // get_Measurement and get_Channel together can be passed back to SetMeasurement.
        MeasurementInterface* m = t.Measurement();
        if (!m)
            throw std::runtime_error("The trace follows no measurement");
        *Value = m->GetParameter("channel");
        return S_OK;
    });
}

// ---------------------------------------------------------------- Marker_COM

TMarker_COMImpl::TMarker_COMImpl(IMarker* target) : TTargetDispatch(target)
{
    setErrorSource(kMarkerProgId);
    addConnectionPoint(IMarker_COMEvents::iid, kAutomationMaxSinks);
}

CMarkerAutomation::~CMarkerAutomation()
{
    ReleaseAutomation(m_object);
}

IDispatch* CMarkerAutomation::GetAutomationInterface()
{
    return AutomationDispatch(m_object, [this] { return MakeObject<TMarker_COMImpl>(m_marker); });
}

// T is deduced from the field and from Value alike, so the two types have to match. Flags go
// through GetFlag because a bool field has to become a VARIANT_BOOL.
template <class T>
HRESULT TMarker_COMImpl::GetParam(T SMarkParams::*field, T* Value)
{
    return Get(Value, [&](IMarker& m) { return m.GetParams().*field; });
}

// Changes one search parameter by reading the whole set, altering the chosen field in a copy and
// writing the set back, so the other parameters keep their values. Setting RangeStart and then
// RangeStop is therefore two separate SetParams calls, whereas SetSeekRange passes both limits at
// once.
template <class T>
HRESULT TMarker_COMImpl::SetParam(T SMarkParams::*field, T value)
{
    return Call([&](IMarker& m) {
        SMarkParams params = m.GetParams();
        params.*field = value;
        m.SetParams(&params);
        return S_OK;
    });
}

HRESULT TMarker_COMImpl::GetFlag(bool SMarkParams::*field, VARIANT_BOOL* Value)
{
    return Get(Value, [&](IMarker& m) { return Bool(m.GetParams().*field); });
}

HRESULT TMarker_COMImpl::get_Value(const std::string& TraceName, double* Value)
{
    // Without a marker the result is 0.0 with E_POINTER; a marker that has no value for the named
    // trace gives NaN with E_INVALIDARG instead.
    if (!m_target) {
        *Value = 0.0;
        return E_POINTER;
    }
    return Call([&](IMarker& m) {
        double value = std::numeric_limits<double>::quiet_NaN();
        const bool found = m.GetSeriesValue(value, TraceName.c_str(), dvtResponse);
        *Value = found ? value : std::numeric_limits<double>::quiet_NaN();
        return found ? S_OK : E_INVALIDARG;
    });
}

HRESULT TMarker_COMImpl::get_Stimulus(double* Value)
{
    if (!m_target) {
        *Value = 0.0;
        return E_POINTER;
    }
    return Get(Value, [&](IMarker& m) { return m.GetFreq(); });
}

HRESULT TMarker_COMImpl::put_Stimulus(double Value)
{
    return Do([&](IMarker& m) { m.SetOnFreq(Value, true, true); });
}

HRESULT TMarker_COMImpl::SetOnMax()
{
    return Do([&](IMarker& m) { m.SetMode(mMaxPower); });
}

HRESULT TMarker_COMImpl::SetOnMin()
{
    return Do([&](IMarker& m) { m.SetMode(mMinPower); });
}

HRESULT TMarker_COMImpl::SetOnFree()
{
    return Do([&](IMarker& m) { m.SetMode(mFrequency); });
}

HRESULT TMarker_COMImpl::SetOnLevel()
{
    return Do([&](IMarker& m) { m.SetMode(mLevelPower); });
}

HRESULT TMarker_COMImpl::SetSeekRange(VARIANT_BOOL bFullRange, double dStart, double dStop)
{
    return Do([&](IMarker& m) { m.SetSeekRange(bFullRange != 0, dStart, dStop); });
}

HRESULT TMarker_COMImpl::SetExtremumMode(VARIANT_BOOL bValue, std::int32_t nExtremum,
                                         double dExcursion)
{
    // Switching off does not restore the earlier mode: the marker goes to mFrequency, the mode
    // SetOnFree sets, and nExtremum and dExcursion are ignored. Switching on always searches for
    // maxima.
    return Call([&](IMarker& m) {
        if (bValue != 0)
            m.SetOnExtremum(mMaxPower, static_cast<unsigned>(nExtremum), dExcursion);
        else
            m.SetOnExtremum(mFrequency, 0, 0.0);
        return S_OK;
    });
}

HRESULT TMarker_COMImpl::SetFlagPos(std::int32_t percent)
{
    return Do([&](IMarker& m) { m.SetFlagPos(percent); });
}

HRESULT TMarker_COMImpl::get_Active(VARIANT_BOOL* Value)
{
    return Get(Value, [&](IMarker& m) { return Bool(m.IsShowing()); });
}

HRESULT TMarker_COMImpl::put_Active(VARIANT_BOOL Value)
{
    return Do([&](IMarker& m) { m.SetActive(Value != 0); });
}

HRESULT TMarker_COMImpl::get_Discrete(VARIANT_BOOL* Value)
{
    return GetFlag(&SMarkParams::bDiscrete, Value);
}

HRESULT TMarker_COMImpl::put_Discrete(VARIANT_BOOL Value)
{
    // The comparison yields a bool, as bDiscrete is; passing the VARIANT_BOOL itself would give
    // SetParam two different types for T and would not compile.
    return SetParam(&SMarkParams::bDiscrete, Value != 0);
}

HRESULT TMarker_COMImpl::get_Tracking(VARIANT_BOOL* Value)
{
    return GetFlag(&SMarkParams::bTracking, Value);
}

HRESULT TMarker_COMImpl::put_Tracking(VARIANT_BOOL Value)
{
    return SetParam(&SMarkParams::bTracking, Value != 0);
}

HRESULT TMarker_COMImpl::get_RangeStart(double* Value)
{
    return GetParam(&SMarkParams::dRangeStart, Value);
}

HRESULT TMarker_COMImpl::put_RangeStart(double Value)
{
    return SetParam(&SMarkParams::dRangeStart, Value);
}

HRESULT TMarker_COMImpl::get_RangeStop(double* Value)
{
    return GetParam(&SMarkParams::dRangeStop, Value);
}

HRESULT TMarker_COMImpl::put_RangeStop(double Value)
{
    return SetParam(&SMarkParams::dRangeStop, Value);
}

HRESULT TMarker_COMImpl::get_FullRange(VARIANT_BOOL* Value)
{
    return GetFlag(&SMarkParams::bFullRange, Value);
}

HRESULT TMarker_COMImpl::put_FullRange(VARIANT_BOOL Value)
{
    return SetParam(&SMarkParams::bFullRange, Value != 0);
}

HRESULT TMarker_COMImpl::get_TargetLevel(double* Value)
{
    return GetParam(&SMarkParams::dTargetLevel, Value);
}

HRESULT TMarker_COMImpl::put_TargetLevel(double Value)
{
    return SetParam(&SMarkParams::dTargetLevel, Value);
}

HRESULT TMarker_COMImpl::get_Fixed(VARIANT_BOOL* Value)
{
    return Get(Value, [&](IMarker& m) { return Bool(m.IsFixed()); });
}

HRESULT TMarker_COMImpl::put_Fixed(VARIANT_BOOL Value)
{
    return Do([&](IMarker& m) { m.SetFixed(Value != 0); });
}

HRESULT TMarker_COMImpl::get_Mode(std::int32_t* Value)
{
    // The enumerator's number is what clients receive, so renumbering the modes would change the
    // interface.
    return Get(Value, [&](IMarker& m) { return static_cast<std::int32_t>(m.GetParams().Mode); });
}

HRESULT TMarker_COMImpl::get_SrcTrace(std::string* Value)
{
    return Call([&](IMarker& m) {
        // A marker without a source trace answers with an empty name and S_OK, so the client does
        // not see this as an error.
        TraceInterface* trace = m.SrcTrace(false);
        *Value = trace ? trace->GetName() : std::string();
        return S_OK;
    });
}

HRESULT TMarker_COMImpl::put_SrcTrace(const std::string& Value)
{
    // LinkToTrace signals success with 0, the reverse of the bool results of SetSource and
    // SetOperation, so the test must stay == 0.
    return Call([&](IMarker& m) { return m.LinkToTrace(Value.c_str()) == 0 ? S_OK : E_INVALIDARG; });
}

} // namespace DiagramKit
