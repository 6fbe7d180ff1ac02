/*
 * Describes the automation interfaces at run time and supplies the client side of calls to them.
 * An info() function ties member pointers to the numbers and names by which the members are known,
 * and, except for the two event interfaces, registers a proxy class. A proxy override passes its
 * own member pointer and its arguments to TypedProxy's forward; that same pointer stands in the
 * description, which links the typed call to its entry. A new member therefore needs both an
 * override and a builder line. Descriptions are built on first use and kept, and ClientInterfaces
 * gathers them into one list.
 */
#include "ScpiSna/Interfaces.h"

namespace ScpiSna {

using Platform::InterfaceBuilder;
using Platform::ResultParam;
using Platform::TypedProxy;

namespace {

// ---------------------------------------------------------------- typed proxies

class SchemeManagerProxy final : public TypedProxy<ISchemeManager> {
public:
    using TypedProxy::TypedProxy;
    using I = ISchemeManager;
    // The proxies add no data of their own and inherit their constructors from TypedProxy. An
    // override only hands on the pointer and arguments and returns forward's HRESULT unchanged, so
    // callers must test it, usually with CheckCom.
    HRESULT get_Description(std::string* v) override { return forward(&I::get_Description, v); }
    // A property with an argument: the name goes in first and the object comes out last. It
    // arrives as a plain IDispatch, so the caller still has to query it for the interface it
    // wants.
    HRESULT get_Plugin(const std::string& n, Ptr<IDispatch>* v) override { return forward(&I::get_Plugin, n, v); }
    HRESULT get_Version(std::int32_t* v) override { return forward(&I::get_Version, v); }
};

// The override keyword makes the compiler reject a signature that drifts from the interface, but
// it can't notice a wrong member pointer of the same type passed to forward. Compare the two names
// when adding a line.
class VisaProxy final : public TypedProxy<IVISA_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IVISA_COM;
    // The status pointer stands between the two inputs instead of last. The order must stay a, s,
    // t, as the interface declares it.
    HRESULT Connect(const std::string& a, std::int32_t* s, std::int32_t t) override { return forward(&I::Connect, a, s, t); }
    // VARIANT_BOOL is COM's boolean, in which true is -1. Test the result against 0 rather than
    // comparing it with 1.
    HRESULT GetConnected(VARIANT_BOOL* s) override { return forward(&I::GetConnected, s); }
};

// Value is an indexed property: one node holds several numbers, and SetSpan uses index 0 for the
// start and 1 for the stop.
class ValueProxy final : public TypedProxy<IValue_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IValue_COM;
    HRESULT get_Value(std::int32_t i, double* v) override { return forward(&I::get_Value, i, v); }
    HRESULT put_Value(std::int32_t i, double v) override { return forward(&I::put_Value, i, v); }
    // Two results come back: the HRESULT for the call itself and `r` for the outcome of the check.
    // A succeeded call can still carry a refusal in `r`.
    HRESULT Validate(std::int32_t* r) override { return forward(&I::Validate, r); }
};

// Its first three members have the same shape as ValueProxy's. That is what lets templates such as
// SetSpan and kit::Read work on either node, so a change of signature has to be made in both.
class FreqProxy final : public TypedProxy<IFreq_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IFreq_COM;
    HRESULT get_Value(std::int32_t i, double* v) override { return forward(&I::get_Value, i, v); }
    HRESULT put_Value(std::int32_t i, double v) override { return forward(&I::put_Value, i, v); }
    HRESULT Validate(std::int32_t* r) override { return forward(&I::Validate, r); }
    // Unlike Value, the limits take no index and have no setter, so one pair applies to the node
    // as a whole and can only be read.
    HRESULT get_MinValue(double* v) override { return forward(&I::get_MinValue, v); }
    HRESULT get_MaxValue(double* v) override { return forward(&I::get_MaxValue, v); }
};

// The Variant arguments are taken by const reference and passed on as they are. No shape or length
// is checked at this level, so a mismatch between the two arrays of SetData can show only in the
// HRESULT.
class MatrixKeeperProxy final : public TypedProxy<IMatrixKeeper_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IMatrixKeeper_COM;
    HRESULT Load(const std::string& f) override { return forward(&I::Load, f); }
    HRESULT SetData(const Variant& a, const Variant& b) override { return forward(&I::SetData, a, b); }
    HRESULT SetArray(const Variant& a) override { return forward(&I::SetArray, a); }
    HRESULT get_RowCount(std::int32_t* v) override { return forward(&I::get_RowCount, v); }
    HRESULT Save(const std::string& f) override { return forward(&I::Save, f); }
};

// Start, Stop and Sweep carry no arguments or results, so the HRESULT is their sole feedback.
// Whether a sweep is still running has to be asked separately through get_Sweeping.
class RunWizardProxy final : public TypedProxy<IRunWizard_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IRunWizard_COM;
    HRESULT Start() override { return forward(&I::Start); }
    HRESULT Stop() override { return forward(&I::Stop); }
    HRESULT Sweep() override { return forward(&I::Sweep); }
    HRESULT Sweeps(std::int32_t n) override { return forward(&I::Sweeps, n); }
    HRESULT get_Correction(VARIANT_BOOL* v) override { return forward(&I::get_Correction, v); }
    HRESULT put_Correction(VARIANT_BOOL v) override { return forward(&I::put_Correction, v); }
    // There is no put_Sweeping: the state is read here and changed by the methods above.
    HRESULT get_Sweeping(VARIANT_BOOL* v) override { return forward(&I::get_Sweeping, v); }
};

// Forwards a string and a number in a single call, so both are delivered together and no half-made
// setting is possible from this side.
class DetectorProxy final : public TypedProxy<IDetector_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IDetector_COM;
    HRESULT SetDetector(const std::string& f, std::int32_t n) override { return forward(&I::SetDetector, f, n); }
};

// Diagrams can be fetched by position or by name, in both cases as an IDispatch that needs a query
// for IDiagram_COM. Positions count from 0 up to one less than DiagramCount, which is how
// FindChannelTrace walks them.
class DiagramControlProxy final : public TypedProxy<IDiagramControl_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IDiagramControl_COM;
    HRESULT get_DiagramCount(std::int32_t* v) override { return forward(&I::get_DiagramCount, v); }
    HRESULT get_Diagram(std::int32_t i, Ptr<IDispatch>* v) override { return forward(&I::get_Diagram, i, v); }
    HRESULT get_DiagramByName(const std::string& n, Ptr<IDispatch>* v) override { return forward(&I::get_DiagramByName, n, v); }
    HRESULT get_PropPage(const std::string& n, Ptr<IDispatch>* v) override { return forward(&I::get_PropPage, n, v); }
    HRESULT SelectDiagram(std::int32_t i) override { return forward(&I::SelectDiagram, i); }
    // The new diagram is handed back directly, so a caller needn't look it up by position
    // afterwards.
    HRESULT AddDiagram(Ptr<IDispatch>* v) override { return forward(&I::AddDiagram, v); }
    HRESULT RemoveDiagram(std::int32_t i) override { return forward(&I::RemoveDiagram, i); }
};

// Two ways of addressing traces live side by side: get_Trace, SelectTrace and DeleteTrace take a
// name, get_TraceByIndex a position. Mixing them up is caught by the compiler, since one is a
// string and the other an integer.
class DiagramProxy final : public TypedProxy<IDiagram_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IDiagram_COM;
    HRESULT get_MarkerCount(std::int32_t* v) override { return forward(&I::get_MarkerCount, v); }
    HRESULT get_Marker(std::int32_t i, Ptr<IDispatch>* v) override { return forward(&I::get_Marker, i, v); }
    HRESULT get_Trace(const std::string& n, Ptr<IDispatch>* v) override { return forward(&I::get_Trace, n, v); }
    // Both arguments are strings, so swapping them would compile. Keep the order s, d.
    HRESULT RememberTrace(const std::string& s, const std::string& d) override { return forward(&I::RememberTrace, s, d); }
    HRESULT MarkersReset() override { return forward(&I::MarkersReset); }
    HRESULT SelectTrace(const std::string& n) override { return forward(&I::SelectTrace, n); }
    HRESULT get_TraceByIndex(std::int32_t i, Ptr<IDispatch>* v) override { return forward(&I::get_TraceByIndex, i, v); }
    HRESULT get_TraceCount(std::int32_t* v) override { return forward(&I::get_TraceCount, v); }
    HRESULT DeleteTrace(const std::string& n) override { return forward(&I::DeleteTrace, n); }
    // AddTrace and AddMathTrace take no name, in contrast to AddStaticTrace; a name can be given
    // afterwards through put_Name on the returned trace.
    HRESULT AddTrace(Ptr<IDispatch>* v) override { return forward(&I::AddTrace, v); }
    HRESULT AddStaticTrace(const std::string& n, Ptr<IDispatch>* v) override { return forward(&I::AddStaticTrace, n, v); }
    HRESULT AddMathTrace(Ptr<IDispatch>* v) override { return forward(&I::AddMathTrace, v); }
};

// The widest mix of calls is here: bulk data, scaling, naming and math sources. The overrides
// needn't follow the interface's declaration order, because they are matched by signature and the
// numbers are set in ITrace_COM::info().
class TraceProxy final : public TypedProxy<ITrace_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = ITrace_COM;
    // The two pointers are both outputs and are filled by one call. FetchData delivers vectors of
    // double, whereas GetData hands the same pair of outputs over as Variants that the caller must
    // unpack.
    HRESULT FetchData(std::vector<double>* s, std::vector<double>* r) override { return forward(&I::FetchData, s, r); }
    HRESULT GetData(Variant* s, Variant* r) override { return forward(&I::GetData, s, r); }
    // Three outputs in a fixed order: s, then re, then im. They share one type, so a swap would go
    // unnoticed by the compiler.
    HRESULT GetSourceData(Variant* s, Variant* re, Variant* im) override { return forward(&I::GetSourceData, s, re, im); }
    HRESULT FixHorizAxis() override { return forward(&I::FixHorizAxis); }
    HRESULT get_Filter(const std::string& n, Ptr<IDispatch>* v) override { return forward(&I::get_Filter, n, v); }
    // Index first, name second, as in GetMathSource, where the name is an output instead.
    HRESULT SetMathSource(std::int32_t i, const std::string& n) override { return forward(&I::SetMathSource, i, n); }
    HRESULT AutoScale() override { return forward(&I::AutoScale); }
    HRESULT get_ScaleDiv(double* v) override { return forward(&I::get_ScaleDiv, v); }
    HRESULT put_ScaleDiv(double v) override { return forward(&I::put_ScaleDiv, v); }
    HRESULT SetMeasurement(const std::string& m, const Variant& c) override { return forward(&I::SetMeasurement, m, c); }
    HRESULT get_Name(std::string* v) override { return forward(&I::get_Name, v); }
    HRESULT put_Name(const std::string& v) override { return forward(&I::put_Name, v); }
    HRESULT SetData(const Variant& s, const Variant& r) override { return forward(&I::SetData, s, r); }
    HRESULT get_Measurement(std::string* v) override { return forward(&I::get_Measurement, v); }
    HRESULT get_ScaleRef(double* v) override { return forward(&I::get_ScaleRef, v); }
    HRESULT put_ScaleRef(double v) override { return forward(&I::put_ScaleRef, v); }
    // An integer, while ScaleRef and ScaleDiv are doubles; a fractional position would be cut when
    // passed to put_RefPos.
    HRESULT get_RefPos(std::int32_t* v) override { return forward(&I::get_RefPos, v); }
    HRESULT put_RefPos(std::int32_t v) override { return forward(&I::put_RefPos, v); }
    HRESULT get_Type(std::int32_t* v) override { return forward(&I::get_Type, v); }
    HRESULT GetMathSource(std::int32_t i, std::string* n) override { return forward(&I::GetMathSource, i, n); }
    HRESULT get_MathOperation(std::string* v) override { return forward(&I::get_MathOperation, v); }
    HRESULT put_MathOperation(const std::string& v) override { return forward(&I::put_MathOperation, v); }
    // Read only. FindChannelTrace compares this text with kChannelNames to decide which channel a
    // trace belongs to.
    HRESULT get_Channel(std::string* v) override { return forward(&I::get_Channel, v); }
    HRESULT get_Visible(VARIANT_BOOL* v) override { return forward(&I::get_Visible, v); }
    HRESULT put_Visible(VARIANT_BOOL v) override { return forward(&I::put_Visible, v); }
};

// Passes on marker placement and search settings without relating them to one another: nothing at
// this level checks, for instance, that RangeStart lies below RangeStop. Such rules have to be
// kept by the callers or the object behind the proxy.
class MarkerProxy final : public TypedProxy<IMarker_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IMarker_COM;
    HRESULT get_SrcTrace(std::string* v) override { return forward(&I::get_SrcTrace, v); }
    HRESULT put_SrcTrace(const std::string& v) override { return forward(&I::put_SrcTrace, v); }
    // Unlike the Value of IValue_COM and IFreq_COM, this one is selected by a text and not by an
    // index, and it has no setter.
    HRESULT get_Value(const std::string& t, double* v) override { return forward(&I::get_Value, t, v); }
    HRESULT SetOnMax() override { return forward(&I::SetOnMax); }
    HRESULT get_Stimulus(double* v) override { return forward(&I::get_Stimulus, v); }
    HRESULT put_Stimulus(double v) override { return forward(&I::put_Stimulus, v); }
    HRESULT SetOnMin() override { return forward(&I::SetOnMin); }
    HRESULT SetOnFree() override { return forward(&I::SetOnFree); }
    HRESULT SetOnLevel() override { return forward(&I::SetOnLevel); }
    // The flag comes before the two limits. Since numbers and booleans convert to each other
    // silently in C++, a wrong order may still compile.
    HRESULT SetSeekRange(VARIANT_BOOL f, double a, double b) override { return forward(&I::SetSeekRange, f, a, b); }
    // The arguments are of three kinds, flag, integer and double, and implicit conversion can hide
    // a swap here as well.
    HRESULT SetExtremumMode(VARIANT_BOOL f, std::int32_t n, double e) override { return forward(&I::SetExtremumMode, f, n, e); }
    HRESULT SetFlagPos(std::int32_t p) override { return forward(&I::SetFlagPos, p); }
    HRESULT get_Active(VARIANT_BOOL* v) override { return forward(&I::get_Active, v); }
    HRESULT put_Active(VARIANT_BOOL v) override { return forward(&I::put_Active, v); }
    HRESULT get_Discrete(VARIANT_BOOL* v) override { return forward(&I::get_Discrete, v); }
    HRESULT put_Discrete(VARIANT_BOOL v) override { return forward(&I::put_Discrete, v); }
    HRESULT get_Tracking(VARIANT_BOOL* v) override { return forward(&I::get_Tracking, v); }
    HRESULT put_Tracking(VARIANT_BOOL v) override { return forward(&I::put_Tracking, v); }
    HRESULT get_RangeStart(double* v) override { return forward(&I::get_RangeStart, v); }
    HRESULT put_RangeStart(double v) override { return forward(&I::put_RangeStart, v); }
    HRESULT get_RangeStop(double* v) override { return forward(&I::get_RangeStop, v); }
    HRESULT put_RangeStop(double v) override { return forward(&I::put_RangeStop, v); }
    HRESULT get_FullRange(VARIANT_BOOL* v) override { return forward(&I::get_FullRange, v); }
    HRESULT put_FullRange(VARIANT_BOOL v) override { return forward(&I::put_FullRange, v); }
    HRESULT get_TargetLevel(double* v) override { return forward(&I::get_TargetLevel, v); }
    HRESULT put_TargetLevel(double v) override { return forward(&I::put_TargetLevel, v); }
    HRESULT get_Fixed(VARIANT_BOOL* v) override { return forward(&I::get_Fixed, v); }
    HRESULT put_Fixed(VARIANT_BOOL v) override { return forward(&I::put_Fixed, v); }
    // There is no put_Mode: this member can only report, and the SetOn methods take no arguments
    // to choose from.
    HRESULT get_Mode(std::int32_t* v) override { return forward(&I::get_Mode, v); }
};

// SetMode takes two strings in the order s, d, whereas ResponseQuantity is a single text that can
// be read back. SetMode has no reading counterpart in this interface.
class QuantityProxy final : public TypedProxy<IFltQuantity_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IFltQuantity_COM;
    HRESULT SetMode(const std::string& s, const std::string& d) override { return forward(&I::SetMode, s, d); }
    HRESULT get_ResponseQuantity(std::string* v) override { return forward(&I::get_ResponseQuantity, v); }
    HRESULT put_ResponseQuantity(const std::string& v) override { return forward(&I::put_ResponseQuantity, v); }
};

// Apart from SetLowPass these are read and write pairs. ConversionType, StimulusType and
// WindowType travel as bare integers, so a value outside the range the other side understands
// isn't stopped here.
class TimeDomainProxy final : public TypedProxy<IFltTimeDomain_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IFltTimeDomain_COM;
    HRESULT SetLowPass() override { return forward(&I::SetLowPass); }
    HRESULT get_ConversionType(std::int32_t* v) override { return forward(&I::get_ConversionType, v); }
    HRESULT put_ConversionType(std::int32_t v) override { return forward(&I::put_ConversionType, v); }
    HRESULT get_Enabled(VARIANT_BOOL* v) override { return forward(&I::get_Enabled, v); }
    HRESULT put_Enabled(VARIANT_BOOL v) override { return forward(&I::put_Enabled, v); }
    // Start and Stop are written by separate calls, so changing both passes through a state with
    // one old and one new end. If the second call fails, the first change remains.
    HRESULT get_Start(double* v) override { return forward(&I::get_Start, v); }
    HRESULT put_Start(double v) override { return forward(&I::put_Start, v); }
    HRESULT get_StimulusType(std::int32_t* v) override { return forward(&I::get_StimulusType, v); }
    HRESULT put_StimulusType(std::int32_t v) override { return forward(&I::put_StimulusType, v); }
    HRESULT get_Stop(double* v) override { return forward(&I::get_Stop, v); }
    HRESULT put_Stop(double v) override { return forward(&I::put_Stop, v); }
    HRESULT get_WindowType(std::int32_t* v) override { return forward(&I::get_WindowType, v); }
    HRESULT put_WindowType(std::int32_t v) override { return forward(&I::put_WindowType, v); }
    HRESULT get_StepResponse(VARIANT_BOOL* v) override { return forward(&I::get_StepResponse, v); }
    HRESULT put_StepResponse(VARIANT_BOOL v) override { return forward(&I::put_StepResponse, v); }
    HRESULT get_AutoZeroMode(VARIANT_BOOL* v) override { return forward(&I::get_AutoZeroMode, v); }
    HRESULT put_AutoZeroMode(VARIANT_BOOL v) override { return forward(&I::put_AutoZeroMode, v); }
    HRESULT get_ResponseZeroValue(double* v) override { return forward(&I::get_ResponseZeroValue, v); }
    HRESULT put_ResponseZeroValue(double v) override { return forward(&I::put_ResponseZeroValue, v); }
};

// Bandwidth is a whole number here, so a caller that holds a double has to decide how to round
// before it calls put_Bandwidth.
class SmoothingProxy final : public TypedProxy<IFltSmoothing_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = IFltSmoothing_COM;
    HRESULT get_Enabled(VARIANT_BOOL* v) override { return forward(&I::get_Enabled, v); }
    HRESULT put_Enabled(VARIANT_BOOL v) override { return forward(&I::put_Enabled, v); }
    HRESULT get_Bandwidth(std::int32_t* v) override { return forward(&I::get_Bandwidth, v); }
    HRESULT put_Bandwidth(std::int32_t v) override { return forward(&I::put_Bandwidth, v); }
};

// SaveS2P takes two strings and LoadS2P one. The two of SaveS2P could be swapped without a compile
// error, so keep f before c.
class SParamsProxy final : public TypedProxy<ISParams_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = ISParams_COM;
    HRESULT SaveS2P(const std::string& f, const std::string& c) override { return forward(&I::SaveS2P, f, c); }
    HRESULT LoadS2P(const std::string& f) override { return forward(&I::LoadS2P, f); }
};

// Initiate, NextStep and Abort are forwarded without any record of the current step. The proxy
// therefore doesn't notice a NextStep that has no Initiate before it; only the returned HRESULT
// can tell.
class CalibrationProxy final : public TypedProxy<ICalibration_COM> {
public:
    using TypedProxy::TypedProxy;
    using I = ICalibration_COM;
    HRESULT Initiate(std::int32_t k) override { return forward(&I::Initiate, k); }
    HRESULT NextStep() override { return forward(&I::NextStep); }
    HRESULT Abort() override { return forward(&I::Abort); }
    HRESULT get_StepCount(std::int32_t* v) override { return forward(&I::get_StepCount, v); }
    HRESULT get_ClassCatalog(std::string* v) override { return forward(&I::get_ClassCatalog, v); }
    HRESULT get_StepDescription(std::string* v) override { return forward(&I::get_StepDescription, v); }
};

} // namespace

// ---------------------------------------------------------------- descriptions

const InterfaceInfo& ISchemeManager::info()
{
    using I = ISchemeManager;
    // A function-local static is set up once, on the first call, even when several threads arrive
    // together, and doesn't depend on the initialisation order of other source files. The proxy
    // class has to be defined above this point, since the template needs the complete type.
    static const InterfaceInfo& i = InterfaceBuilder<I>("ISchemeManager")
                                        .get(1, "Description", &I::get_Description)
                                        .get(2, "Plugin", &I::get_Plugin)
                                        .get(3, "Version", &I::get_Version)
                                        .proxy<SchemeManagerProxy>()
                                        .build();
    // The reference stays valid until the program's statics are destroyed, so callers may keep the
    // address but must not delete it.
    return i;
}

// Connect is marked ResultParam::None because its output pointer isn't a return value: it sits in
// the middle of the arguments. GetConnected, whose sole parameter is the output, keeps the
// builder's default.
const InterfaceInfo& IVISA_COM::info()
{
    using I = IVISA_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IVISA_COM")
                                        .method(1, "Connect", &I::Connect, ResultParam::None)
                                        .method(2, "GetConnected", &I::GetConnected)
                                        .proxy<VisaProxy>()
                                        .build();
    return i;
}

// The getter and the setter of Value share number 1, as COM properties do; the kind of access
// tells them apart. Giving the setter a number of its own would make it a different member.
const InterfaceInfo& IValue_COM::info()
{
    using I = IValue_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IValue_COM")
                                        .get(1, "Value", &I::get_Value)
                                        .put(1, "Value", &I::put_Value)
                                        .method(2, "Validate", &I::Validate)
                                        .proxy<ValueProxy>()
                                        .build();
    return i;
}

// Numbers 1 and 2 carry the same members as in IValue_COM. Numbers count only within one
// interface, so 3 and 4 here have no bearing on other descriptions.
const InterfaceInfo& IFreq_COM::info()
{
    using I = IFreq_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IFreq_COM")
                                        .get(1, "Value", &I::get_Value)
                                        .put(1, "Value", &I::put_Value)
                                        .method(2, "Validate", &I::Validate)
                                        .get(3, "MinValue", &I::get_MinValue)
                                        .get(4, "MaxValue", &I::get_MaxValue)
                                        .proxy<FreqProxy>()
                                        .build();
    return i;
}

// SetArray with number 4 is listed before RowCount with number 3. The number given in the call is
// what identifies a member, not its place in the chain, so lines may be moved but not renumbered.
const InterfaceInfo& IMatrixKeeper_COM::info()
{
    using I = IMatrixKeeper_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IMatrixKeeper_COM")
                                        .method(1, "Load", &I::Load)
                                        .method(2, "SetData", &I::SetData)
                                        .method(4, "SetArray", &I::SetArray)
                                        .get(3, "RowCount", &I::get_RowCount)
                                        .method(5, "Save", &I::Save)
                                        .proxy<MatrixKeeperProxy>()
                                        .build();
    return i;
}

// The four run methods have no output and say so with ResultParam::None. Correction uses 5 for
// both directions and Sweeping follows with 7; the numbers aren't consecutive, so don't close the
// gap when editing.
const InterfaceInfo& IRunWizard_COM::info()
{
    using I = IRunWizard_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IRunWizard_COM")
                                        .method(1, "Start", &I::Start, ResultParam::None)
                                        .method(2, "Stop", &I::Stop, ResultParam::None)
                                        .method(3, "Sweep", &I::Sweep, ResultParam::None)
                                        .method(4, "Sweeps", &I::Sweeps, ResultParam::None)
                                        .get(5, "Correction", &I::get_Correction)
                                        .put(5, "Correction", &I::put_Correction)
                                        .get(7, "Sweeping", &I::get_Sweeping)
                                        .proxy<RunWizardProxy>()
                                        .build();
    return i;
}

// The name string is part of the description and is separate from the C++ identifier. Renaming the
// C++ method doesn't change it, and a typing error in it isn't caught by the compiler.
const InterfaceInfo& IDetector_COM::info()
{
    using I = IDetector_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IDetector_COM")
                                        .method(1, "SetDetector", &I::SetDetector)
                                        .proxy<DetectorProxy>()
                                        .build();
    return i;
}

// Diagram and DiagramByName are properties with an argument and so are declared with get, although
// they read like lookups. AddDiagram also returns an object but is declared as a method, because
// it changes the control.
const InterfaceInfo& IDiagramControl_COM::info()
{
    using I = IDiagramControl_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IDiagramControl_COM")
                                        .get(1, "DiagramCount", &I::get_DiagramCount)
                                        .get(2, "Diagram", &I::get_Diagram)
                                        .get(3, "DiagramByName", &I::get_DiagramByName)
                                        .get(4, "PropPage", &I::get_PropPage)
                                        .method(5, "SelectDiagram", &I::SelectDiagram)
                                        .method(6, "AddDiagram", &I::AddDiagram)
                                        .method(7, "RemoveDiagram", &I::RemoveDiagram)
                                        .proxy<DiagramControlProxy>()
                                        .build();
    return i;
}

// Trace (3) and TraceByIndex (7) are separate members because their arguments differ in type. The
// numbers run from 1 to 12 without a gap, so an added member must take one not used in this chain.
const InterfaceInfo& IDiagram_COM::info()
{
    using I = IDiagram_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IDiagram_COM")
                                        .get(1, "MarkerCount", &I::get_MarkerCount)
                                        .get(2, "Marker", &I::get_Marker)
                                        .get(3, "Trace", &I::get_Trace)
                                        .method(4, "RememberTrace", &I::RememberTrace)
                                        .method(5, "MarkersReset", &I::MarkersReset)
                                        .method(6, "SelectTrace", &I::SelectTrace)
                                        .get(7, "TraceByIndex", &I::get_TraceByIndex)
                                        .get(8, "TraceCount", &I::get_TraceCount)
                                        .method(9, "DeleteTrace", &I::DeleteTrace)
                                        .method(10, "AddTrace", &I::AddTrace)
                                        .method(11, "AddStaticTrace", &I::AddStaticTrace)
                                        .method(12, "AddMathTrace", &I::AddMathTrace)
                                        .proxy<DiagramProxy>()
                                        .build();
    return i;
}

// The three calls that fill several outputs are marked ResultParam::OutByRef: an automation call
// has one return value, which can't hold two or three results, so they go back through the
// arguments. GetMathSource has one output and needs no mark. The chain isn't sorted, and Visible
// sits apart at 201, so search the whole chain before choosing a new number.
const InterfaceInfo& ITrace_COM::info()
{
    using I = ITrace_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("ITrace_COM")
                                        .method(1, "FetchData", &I::FetchData, ResultParam::OutByRef)
                                        .method(2, "GetData", &I::GetData, ResultParam::OutByRef)
                                        .method(3, "GetSourceData", &I::GetSourceData, ResultParam::OutByRef)
                                        .get(5, "Filter", &I::get_Filter)
                                        .method(4, "FixHorizAxis", &I::FixHorizAxis)
                                        .method(7, "AutoScale", &I::AutoScale)
                                        .get(8, "ScaleDiv", &I::get_ScaleDiv)
                                        .put(8, "ScaleDiv", &I::put_ScaleDiv)
                                        .get(10, "Name", &I::get_Name)
                                        .put(10, "Name", &I::put_Name)
                                        .method(9, "SetMeasurement", &I::SetMeasurement)
                                        .get(12, "Measurement", &I::get_Measurement)
                                        .method(11, "SetData", &I::SetData)
                                        .get(13, "ScaleRef", &I::get_ScaleRef)
                                        .put(13, "ScaleRef", &I::put_ScaleRef)
                                        .get(14, "RefPos", &I::get_RefPos)
                                        .put(14, "RefPos", &I::put_RefPos)
                                        .get(15, "Type", &I::get_Type)
                                        .get(201, "Visible", &I::get_Visible)
                                        .put(201, "Visible", &I::put_Visible)
                                        .method(6, "SetMathSource", &I::SetMathSource)
                                        .method(16, "GetMathSource", &I::GetMathSource)
                                        .get(17, "MathOperation", &I::get_MathOperation)
                                        .put(17, "MathOperation", &I::put_MathOperation)
                                        .get(18, "Channel", &I::get_Channel)
                                        .proxy<TraceProxy>()
                                        .build();
    return i;
}

// No proxy is registered. Events run the other way, from the object to a receiver on this side, so
// the description serves to match the incoming number 1 to SweepEndedEvent.
const InterfaceInfo& ITrace_COMEvents::info()
{
    using I = ITrace_COMEvents;
    static const InterfaceInfo& i = InterfaceBuilder<I>("ITrace_COMEvents")
                                        .method(1, "SweepEndedEvent", &I::SweepEndedEvent)
                                        .build();
    return i;
}

// SrcTrace has number 1 though it comes last in the chain, and 17 and 19 don't occur. Getter and
// setter lines must agree in number and name, as RangeStart does with 14 twice; a slip in one of
// them would split the property in two.
const InterfaceInfo& IMarker_COM::info()
{
    using I = IMarker_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IMarker_COM")
                                        .get(2, "Value", &I::get_Value)
                                        .get(4, "Stimulus", &I::get_Stimulus)
                                        .put(4, "Stimulus", &I::put_Stimulus)
                                        .method(3, "SetOnMax", &I::SetOnMax)
                                        .method(5, "SetOnMin", &I::SetOnMin)
                                        .method(6, "SetOnFree", &I::SetOnFree)
                                        .method(7, "SetOnLevel", &I::SetOnLevel)
                                        .method(8, "SetSeekRange", &I::SetSeekRange)
                                        .method(9, "SetExtremumMode", &I::SetExtremumMode)
                                        .method(10, "SetFlagPos", &I::SetFlagPos)
                                        .get(11, "Active", &I::get_Active)
                                        .put(11, "Active", &I::put_Active)
                                        .get(12, "Discrete", &I::get_Discrete)
                                        .put(12, "Discrete", &I::put_Discrete)
                                        .get(13, "Tracking", &I::get_Tracking)
                                        .put(13, "Tracking", &I::put_Tracking)
                                        .get(14, "RangeStart", &I::get_RangeStart)
                                        .put(14, "RangeStart", &I::put_RangeStart)
                                        .get(15, "RangeStop", &I::get_RangeStop)
                                        .put(15, "RangeStop", &I::put_RangeStop)
                                        .get(16, "FullRange", &I::get_FullRange)
                                        .put(16, "FullRange", &I::put_FullRange)
                                        .get(18, "TargetLevel", &I::get_TargetLevel)
                                        .put(18, "TargetLevel", &I::put_TargetLevel)
                                        .get(20, "Fixed", &I::get_Fixed)
                                        .put(20, "Fixed", &I::put_Fixed)
                                        .get(21, "Mode", &I::get_Mode)
                                        .get(1, "SrcTrace", &I::get_SrcTrace)
                                        .put(1, "SrcTrace", &I::put_SrcTrace)
                                        .proxy<MarkerProxy>()
                                        .build();
    return i;
}

// ResponseQuantity is declared twice under number 2, once per direction. Leaving out the put line
// would still compile, but put_ResponseQuantity would then have no entry behind the pointer it
// forwards.
const InterfaceInfo& IFltQuantity_COM::info()
{
    using I = IFltQuantity_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IFltQuantity_COM")
                                        .method(1, "SetMode", &I::SetMode)
                                        .get(2, "ResponseQuantity", &I::get_ResponseQuantity)
                                        .put(2, "ResponseQuantity", &I::put_ResponseQuantity)
                                        .proxy<QuantityProxy>()
                                        .build();
    return i;
}

// Nine properties fill the numbers 2 to 10 with a get and a put line each, next to the method
// SetLowPass at 1. Start (4) and Stop (6) aren't neighbours: StimulusType lies between them at 5.
const InterfaceInfo& IFltTimeDomain_COM::info()
{
    using I = IFltTimeDomain_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IFltTimeDomain_COM")
                                        .method(1, "SetLowPass", &I::SetLowPass)
                                        .get(2, "ConversionType", &I::get_ConversionType)
                                        .put(2, "ConversionType", &I::put_ConversionType)
                                        .get(3, "Enabled", &I::get_Enabled)
                                        .put(3, "Enabled", &I::put_Enabled)
                                        .get(4, "Start", &I::get_Start)
                                        .put(4, "Start", &I::put_Start)
                                        .get(5, "StimulusType", &I::get_StimulusType)
                                        .put(5, "StimulusType", &I::put_StimulusType)
                                        .get(6, "Stop", &I::get_Stop)
                                        .put(6, "Stop", &I::put_Stop)
                                        .get(7, "WindowType", &I::get_WindowType)
                                        .put(7, "WindowType", &I::put_WindowType)
                                        .get(8, "StepResponse", &I::get_StepResponse)
                                        .put(8, "StepResponse", &I::put_StepResponse)
                                        .get(9, "AutoZeroMode", &I::get_AutoZeroMode)
                                        .put(9, "AutoZeroMode", &I::put_AutoZeroMode)
                                        .get(10, "ResponseZeroValue", &I::get_ResponseZeroValue)
                                        .put(10, "ResponseZeroValue", &I::put_ResponseZeroValue)
                                        .proxy<TimeDomainProxy>()
                                        .build();
    return i;
}

// The name "Enabled" and its accessors occur in IFltTimeDomain_COM too, but with number 3 instead
// of 1. A number must therefore never be carried over from one filter interface to another.
const InterfaceInfo& IFltSmoothing_COM::info()
{
    using I = IFltSmoothing_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IFltSmoothing_COM")
                                        .get(1, "Enabled", &I::get_Enabled)
                                        .put(1, "Enabled", &I::put_Enabled)
                                        .get(2, "Bandwidth", &I::get_Bandwidth)
                                        .put(2, "Bandwidth", &I::put_Bandwidth)
                                        .proxy<SmoothingProxy>()
                                        .build();
    return i;
}

// Both members are plain methods without outputs, so a failed save or load can be recognised only
// by the HRESULT.
const InterfaceInfo& ISParams_COM::info()
{
    using I = ISParams_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("ISParams_COM")
                                        .method(1, "SaveS2P", &I::SaveS2P)
                                        .method(2, "LoadS2P", &I::LoadS2P)
                                        .proxy<SParamsProxy>()
                                        .build();
    return i;
}

// The numbers 9, 14 to 16, 25 and 27 leave wide gaps. They are the identity under which the calls
// are made, so they must not be renumbered into a sequence.
const InterfaceInfo& ICalibration_COM::info()
{
    using I = ICalibration_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("ICalibration_COM")
                                        .method(9, "Initiate", &I::Initiate)
                                        .method(14, "NextStep", &I::NextStep)
                                        .method(15, "Abort", &I::Abort)
                                        .get(16, "StepCount", &I::get_StepCount)
                                        .get(25, "ClassCatalog", &I::get_ClassCatalog)
                                        .get(27, "StepDescription", &I::get_StepDescription)
                                        .proxy<CalibrationProxy>()
                                        .build();
    return i;
}

// Like ITrace_COMEvents it has no proxy, as StepDone is received here and not called. Its number 1
// doesn't clash with other interfaces, since numbers are looked up per interface.
const InterfaceInfo& ICalibration_COMEvents::info()
{
    using I = ICalibration_COMEvents;
    static const InterfaceInfo& i = InterfaceBuilder<I>("ICalibration_COMEvents")
                                        .method(1, "StepDone", &I::StepDone)
                                        .build();
    return i;
}

// The list is kept by hand: an interface that gets an info() but no line here is missing from the
// result. The event interfaces belong in it too, although they have no proxy.
const std::vector<const InterfaceInfo*>& ClientInterfaces()
{
    // Filling the list calls the info() functions and so builds whichever descriptions don't exist
    // yet. The pointers don't own anything; they refer to statics that were completed before this
    // vector and are therefore destroyed after it.
    static const std::vector<const InterfaceInfo*> all = {
        &ISchemeManager::info(),     &IVISA_COM::info(),          &IValue_COM::info(),
        &IFreq_COM::info(),          &IMatrixKeeper_COM::info(),  &IRunWizard_COM::info(),
        &IDetector_COM::info(),      &IDiagramControl_COM::info(), &IDiagram_COM::info(),
        &ITrace_COM::info(),         &ITrace_COMEvents::info(),   &IMarker_COM::info(),
        &IFltQuantity_COM::info(),   &IFltTimeDomain_COM::info(), &IFltSmoothing_COM::info(),
        &ISParams_COM::info(),       &ICalibration_COM::info(),   &ICalibration_COMEvents::info()};
    // Returned by reference to const, so callers share one list and can't add to it at run time.
    return all;
}

} // namespace ScpiSna
