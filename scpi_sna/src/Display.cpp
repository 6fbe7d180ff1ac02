// The display's own objects: the markers of the active window (CALCulate<n>:MARKer<n>), the
// time-domain and smoothing filters of the selected trace (CALCulate<n>:TRANsform:TIME,
// :SMOothing), math traces (CALCulate<n>:MATH) and the windows with their traces' scales
// (DISPlay).

#include <cmath>
#include <string>
#include <vector>

#include "HandlerKit.h"
#include "ScpiSna/Handlers.h"

namespace ScpiSna {

using Platform::HRESULT;
using Platform::Ptr;
using kit::CalcChannel;
using kit::Control;
using kit::Device;
using kit::DiagramAt;
using kit::Finish;
using kit::FirstParameter;
using kit::AnswerText;
using kit::Guarded;
using kit::QueryOrSet;
using kit::IsOn;
using kit::NameAt;
using kit::QueryOrThrow;
using kit::TraceAt;
using kit::WriteNumber;
using kit::WriteText;

namespace {

// Turns parsed SCPI values into calls on the display's COM objects, and writes the answers or
// reports failures as SCPI codes. A handler checks suffixes and parameters, then runs its work
// under a guard, where a CDevice method looks up the object and leaves it in a member such as
// m_pMarker, m_pTrace or m_pTimeDomain. Later look-ups rebind these shared members, so a raw
// pointer taken from one must be used before the next look-up. Marker commands need
// m_nActiveWindow to name an existing window, while filter and math-expression commands need
// m_sSelectedParameter to name a trace. SCPI numbers count from 1 and display indices from 0; the
// CDevice methods convert between them.
constexpr int kMarkerCount = 30;
// The two ends of the stimulus range a marker may be set to; HandleMarkerX tests them before it
// reaches the marker.
constexpr double kMarkerLow = 1e7;
constexpr double kMarkerHigh = 4e10;
// Passed to CheckLimits with both the marker range and the time-domain limits, so a value outside
// either raises the same questionable bit.
constexpr std::uint16_t kFrequencyBit = 0x20;
// The answer of Stimulus when the marker does not give one.
constexpr double kMarkerStimulusDefault = 1e7;

// Any status but S_OK ends the command (S_FALSE included, which MapResult makes -310).
void Strict(HRESULT hr)
{
    if (hr != Platform::S_OK)
        throw CComError{hr};
}

// The header suffix at `at` (0 when none was typed), or false for one no 32-bit integer holds.
bool SuffixAt(const std::vector<SScpiValue>& values, std::size_t at, std::int32_t& n)
{
    n = 0;
    // A position past the end, or one holding another kind of value, counts as "not typed" and
    // still succeeds with 0. The callers decide what 0 means: the first marker, window 1, trace 1
    // or operand 1.
    if (at >= values.size() || values[at].kind != ScpiCore::kValueSuffix)
        return true;
    return ToInt32(values[at].number, n);
}

// A number parameter; MINimum, MAXimum and DEFault are the plain numbers 0, 1 and 2.
bool NumberAt(const std::vector<SScpiValue>& values, std::size_t at, double& number)
{
    if (at >= values.size())
        return false;
    // A keyword is let through because its position is stored in the same number field. Text and
    // suffix values are refused, and `number` then keeps what the caller put there.
    if (values[at].kind != ScpiCore::kValueNumber && values[at].kind != ScpiCore::kValueKeyword)
        return false;
    number = values[at].number;
    return true;
}

// The first parameter as a keyword position, or -1.
int KeywordAt(const std::vector<SScpiValue>& values)
{
    const std::size_t at = FirstParameter(values);
    // Only a keyword value counts. A plain number gives -1 as well, so callers cannot tell a wrong
    // kind of parameter from an absent one.
    if (at >= values.size() || values[at].kind != ScpiCore::kValueKeyword)
        return -1;
    return int(values[at].number);
}

void WriteOnOff(CGenericDevice* device, bool on)
{
    WriteText(device, on ? "on" : "off");
}

// ---------------------------------------------------------------- markers

// The channel suffix, then SelectMarker with the MARKer suffix, then `work(marker)`.
template <class F>
int OnMarker(const std::vector<SScpiValue>& values, CGenericDevice* device, SScpiResult* result,
             F&& work)
{
    // The channel suffix is tested before the marker suffix, and both before the display is
    // touched, so a bad header changes no member of the device.
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    std::int32_t number = 0;
    if (!SuffixAt(values, 1, number))
        return Finish(-114, result);
    CDevice* d = Device(device);
    // The look-up runs inside the guard along with `work`, because SelectMarker throws on a
    // failing display call as well as returning codes.
    return Guarded(result, [&]() -> int {
        const std::int32_t code = d->SelectMarker(number);
        if (code != 0)
            return Finish(code, result);
        // The raw pointer stays owned by m_pMarker. It is valid for `work` only as long as `work`
        // does not select another marker.
        return work(d->m_pMarker.get());
    });
}

using FlagGet = HRESULT (IMarker_COM::*)(Platform::VARIANT_BOOL*);
using FlagPut = HRESULT (IMarker_COM::*)(Platform::VARIANT_BOOL);
using NumberGet = HRESULT (IMarker_COM::*)(double*);
using NumberPut = HRESULT (IMarker_COM::*)(double);

// STATe, DISCrete and TRACking: "on" or "off"; a setting passes the marker's status on.
int MarkerFlag(const std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
               SScpiResult* result, FlagGet get, FlagPut put)
{
    // Read before the marker is looked up but judged afterwards, so an error in the suffixes or
    // the active window is reported ahead of a missing keyword.
    const int keyword = KeywordAt(values);
    return OnMarker(values, device, result, [&](IMarker_COM* marker) -> int {
        return QueryOrSet(
            query, keyword, result,
            [&]() -> int {
                // The getter's status is not looked at: a getter that fails without writing leaves
                // 0 here and the query answers "off".
                Platform::VARIANT_BOOL flag = 0;
                (marker->*get)(&flag);
                // Only the exact value 1 counts as on, matching the 1 or 0 that the setting
                // writes.
                WriteOnOff(device, flag == 1);
                return 0;
            },
            [&](int on) { return Finish((marker->*put)(IsOn(on) ? 1 : 0), result); });
    });
}

// A number of the marker: the query answers `fallback` when the marker gives none.
int MarkerNumber(const std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
                 SScpiResult* result, NumberGet get, NumberPut put, double fallback)
{
    double number = 0;
    // Only noted here. A missing number becomes -109 after the marker has been found, and a query
    // never needs one.
    const bool present = NumberAt(values, FirstParameter(values), number);
    return OnMarker(values, device, result, [&](IMarker_COM* marker) -> int {
        if (query) {
            double value = 0;
            // Tests for failure and not for S_OK, so a success status such as S_FALSE keeps the
            // value the marker wrote; only a real failure brings in the fallback.
            if (Platform::Failed((marker->*get)(&value)))
                value = fallback;
            WriteNumber(device, value);
            return 0;
        }
        if (!present)
            return Finish(-109, result);
        // The marker's own status goes to Finish unthrown, so a setting the marker refuses becomes
        // the command's result.
        return Finish((marker->*put)(number), result);
    });
}

// ---------------------------------------------------------------- filters

// The channel suffix of a filter setting (queries ignore it).
bool FilterSuffixFails(const std::vector<SScpiValue>& values, bool query)
{
    return !query && CalcChannel(values) < 0;
}

// Looks the filter up again on each call, so it follows a change of the selected parameter. The
// binding's codes are thrown, not returned, which means callers must run under a guard. The
// pointer belongs to m_pTimeDomain and lasts until the next binding.
IFltTimeDomain_COM* TimeDomain(CDevice* d)
{
    const std::int32_t code = d->BindTimeDomainFilter();
    if (code != 0)
        throw CComError{code};
    return d->m_pTimeDomain.get();
}

// The smoothing counterpart of TimeDomain, with the same rules: bound anew on each call, throwing
// on a code, and owned by m_pSmoothing.
IFltSmoothing_COM* Smoothing(CDevice* d)
{
    const std::int32_t code = d->BindSmoothingFilter();
    if (code != 0)
        throw CComError{code};
    return d->m_pSmoothing.get();
}

// The largest magnitude of a time-domain bound depends on the remembered unit: 1e-5 for unit 1 and
// 1.0 for any other value. It comes from m_state, so no display call is made.
double TimeLimit(const CDevice* d)
{
    return d->m_state.m_nTimeUnit == 1 ? 1e-5 : 1.0;
}

// 0 when |value| is within the limit; else -222 with the questionable frequency bit.
int CheckTimeLimit(CDevice* d, double value)
{
    // Taking the magnitude makes one range of 0 to the limit serve both signs: with a limit of
    // 1.0, -0.5 is tested as 0.5 and passes, while -1.5 is tested as 1.5 and fails.
    return CheckLimits(d, std::fabs(value), SLimits{0.0, TimeLimit(d), kFrequencyBit});
}

// Each read binds the filter again through TimeDomain, so it can throw for a missing selection as
// well as for a failing getter.
double Start(CDevice* d)
{
    double v = 0;
    Strict(TimeDomain(d)->get_Start(&v));
    return v;
}

double Stop(CDevice* d)
{
    double v = 0;
    Strict(TimeDomain(d)->get_Stop(&v));
    return v;
}

// The start is put first and each status is checked before going on, so a refused start leaves the
// stop as it was.
void SetRange(CDevice* d, double start, double stop)
{
    Strict(TimeDomain(d)->put_Start(start));
    Strict(TimeDomain(d)->put_Stop(stop));
}

// The settings and queries of STARt and STOP.
int TimeBound(const std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
              SScpiResult* result, bool stop)
{
    if (FilterSuffixFails(values, query))
        return Finish(-114, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        if (query) {
            // Answers the bound as the filter holds it; the limit applies to settings only.
            WriteNumber(device, stop ? Stop(d) : Start(d));
            return 0;
        }
        double x = 0;
        if (!NumberAt(values, FirstParameter(values), x))
            return Finish(-109, result);
        // Checked before the filter is bound, so a value outside the limit is reported even when
        // no trace is selected.
        if (const int code = CheckTimeLimit(d, x))
            return Finish(code, result);
        IFltTimeDomain_COM* filter = TimeDomain(d);
        // Only the named bound is written; the other keeps its value, unlike the centre and span
        // settings, which put both.
        Strict(stop ? filter->put_Stop(x) : filter->put_Start(x));
        return 0;
    });
}

// The filter's on/off switch, its setting and query.
template <class Bind>
int FilterSwitch(const std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
                 SScpiResult* result, Bind bind)
{
    if (FilterSuffixFails(values, query))
        return Finish(-114, result);
    const int keyword = KeywordAt(values);
    CDevice* d = Device(device);
    // `bind` throws when the filter cannot be reached, so it is called only inside the guard, and
    // separately in the query and the setting.
    return Guarded(result, [&]() -> int {
        return QueryOrSet(
            query, keyword, result,
            [&]() -> int {
                Platform::VARIANT_BOOL on = 0;
                // Unlike the marker flags, a status other than S_OK ends the query here instead of
                // being answered as "off".
                Strict(bind(d)->get_Enabled(&on));
                WriteOnOff(device, on == 1);
                return 0;
            },
            [&](int position) -> int {
                Strict(bind(d)->put_Enabled(IsOn(position) ? 1 : 0));
                return 0;
            });
    });
}

using TypeGet = HRESULT (IFltTimeDomain_COM::*)(std::int32_t*);
using TypePut = HRESULT (IFltTimeDomain_COM::*)(std::int32_t);

// A keyword of the time-domain filter (UNIT, WINDow): a setting puts the keyword's position and
// then calls `taken`; the query answers the keyword at `answer`(the property).
template <class Answer, class Taken>
int TimeKeyword(const std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
                SScpiResult* result, const char* path, TypeGet get, TypePut put, Answer answer,
                Taken taken)
{
    if (FilterSuffixFails(values, query))
        return Finish(-114, result);
    const int keyword = KeywordAt(values);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        return QueryOrSet(
            query, keyword, result,
            [&]() -> int {
                std::int32_t value = 0;
                Strict((TimeDomain(d)->*get)(&value));
                // The property's value need not be a keyword position, so `answer` turns it into
                // one before the keyword is looked up under `path`.
                return Finish(kit::AnswerKeyword(device, path, answer(value)), result);
            },
            [&](int position) -> int {
                // The keyword's position is written to the property unchanged, so the keyword
                // order of the command has to match the property's values.
                Strict((TimeDomain(d)->*put)(position));
                // Runs only after the put has succeeded, so a refused setting leaves the
                // remembered state alone.
                taken(d, position);
                return 0;
            });
    });
}

// ---------------------------------------------------------------- windows

// The WINDow<n> (and TRACe<m>) suffix values: none typed means 1.
bool WindowNumbers(const std::vector<SScpiValue>& values, std::int32_t& window, std::int32_t& trace)
{
    // The window suffix sits at position 0 and the trace suffix at 1. For a command without a
    // trace suffix, position 1 is absent or holds another kind of value, which reads as 0 and then
    // becomes 1.
    if (!SuffixAt(values, 0, window) || !SuffixAt(values, 1, trace))
        return false;
    // A typed 0 is treated like no suffix. Negative numbers pass through unchanged and are turned
    // down by the range tests of the device methods.
    if (window == 0)
        window = 1;
    if (trace == 0)
        trace = 1;
    return true;
}

// A DISPlay:WINDow command's work: E_INVALIDARG from the display is -114, any other failure its
// mapped code.
template <class F>
int WindowGuarded(SScpiResult* result, F&& work)
{
    // Only a thrown status is translated here; a code that `work` returns is passed back as it is.
    try {
        return work();
    } catch (const CComError& e) {
        if (e.hr == Platform::E_INVALIDARG)
            return Finish(-114, result);
        return CatchComError(e, result);
    }
}

// FindWindowTrace of the suffixes, then `work(trace)`.
template <class F>
int OnWindowTrace(const std::vector<SScpiValue>& values, CGenericDevice* device,
                  SScpiResult* result, F&& work)
{
    std::int32_t window = 0, trace = 0;
    if (!WindowNumbers(values, window, trace))
        return Finish(-114, result);
    CDevice* d = Device(device);
    return WindowGuarded(result, [&]() -> int {
        // Leaves the trace in m_pTrace, from where it is handed to `work`. A window or trace
        // number that does not exist comes back as -114.
        const std::int32_t code = d->FindWindowTrace(window, trace);
        if (code != 0)
            return Finish(code, result);
        return work(d->m_pTrace.get());
    });
}

// The number of a scale setting (its descriptor's MIN, MAX and DEF as 0, 1 and 2); -131 when the
// setting came without one.
bool ScaleNumber(const std::vector<SScpiValue>& values, double& number)
{
    return NumberAt(values, FirstParameter(values), number);
}

// A scale number of window n's trace m (PDIVision, RLEVel): a setting outside `valid` is -222.
template <class Valid>
int TraceScale(const std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
               SScpiResult* result, HRESULT (ITrace_COM::*get)(double*),
               HRESULT (ITrace_COM::*put)(double), Valid valid)
{
    double number = 0;
    // The parameter is judged before the window is looked up, so a missing or invalid number is
    // reported even if the window does not exist. A query skips this block and needs no number.
    if (!query) {
        if (!ScaleNumber(values, number))
            return Finish(-131, result);
        if (!valid(number))
            return Finish(-222, result);
    }
    // `number` is captured by reference and was filled above whenever this is a setting, so the
    // put below needs no second test.
    return OnWindowTrace(values, device, result, [&](ITrace_COM* trace) -> int {
        if (query) {
            double v = 0;
            CheckCom((trace->*get)(&v));
            WriteNumber(device, v);
            return 0;
        }
        CheckCom((trace->*put)(number));
        return 0;
    });
}

// The selected parameter's filter `name` as I into `out`: -227 without a selection, 223 when
// its trace is not found.
template <class I>
std::int32_t BindFilter(CDevice* d, const char* name, Ptr<I>& out)
{
    // No selection and a selection without a trace get different codes, and the empty name is
    // never searched for.
    if (d->m_sSelectedParameter.empty())
        return -227;
    if (!d->FindSelectedTrace(d->m_sSelectedParameter))
        return 223;
    Ptr<Platform::IDispatch> filter;
    // Relies on FindSelectedTrace having just left the found trace in m_pTrace, so the order of
    // the two calls matters.
    CheckCom(d->m_pTrace->get_Filter(name, &filter));
    // Assigned last: if the look-up or the conversion throws, `out` still holds the filter it had
    // before.
    out = QueryOrThrow<I>(filter);
    return 0;
}

} // namespace

// ---------------------------------------------------------------- device operations

std::int32_t CDevice::SelectMarker(int number)
{
    // The display's marker look-up takes only indices below its marker count.
    if (number < 0 || number > kMarkerCount)
        return -114;
    // The active window is a zero-based index, and a negative one means there is no window to take
    // the marker from.
    const std::int32_t w = m_nActiveWindow;
    if (w < 0)
        return -221;
    // The stored index can be out of date, because RemoveWindow does not change it. With two
    // windows and index 1 active, removing one leaves a count of 1, and the test below then gives
    // -221 instead of asking for a diagram that is gone.
    std::int32_t count = 0;
    CheckCom(Control(this)->get_DiagramCount(&count));
    if (w >= count)
        return -221;
    m_pDiagram = DiagramAt(Control(this), w);
    Ptr<Platform::IDispatch> object;
    // Suffixes 0 and 1 both reach index 0, so MARKer without a number is the first marker;
    // MARKer30 reaches index 29, the last one allowed.
    CheckCom(m_pDiagram->get_Marker(number >= 1 ? number - 1 : 0, &object));
    // Rebinds the shared m_pMarker on success only; m_pDiagram has already moved to the active
    // window by this point.
    m_pMarker = QueryOrThrow<IMarker_COM>(object);
    return 0;
}

// Works on the active window with the same -221 rule as SelectMarker. The status of the reset is
// returned, not checked here, so the handler's Finish decides what the client sees.
std::int32_t CDevice::ResetMarkers()
{
    const std::int32_t w = m_nActiveWindow;
    std::int32_t count = 0;
    CheckCom(Control(this)->get_DiagramCount(&count));
    if (w < 0 || w >= count)
        return -221;
    m_pDiagram = DiagramAt(Control(this), w);
    return m_pDiagram->MarkersReset();
}

// Returns either a SCPI code from the marker selection or the getter's status; both use 0 for
// success, so the caller needs one test. The text is cleared only once the marker has been found.
std::int32_t CDevice::GetMarkerSourceTrace(int number, std::string& text)
{
    const std::int32_t code = SelectMarker(number);
    if (code != 0)
        return code;
    text.clear();
    return m_pMarker->get_SrcTrace(&text);
}

// Stores the filter in m_pTimeDomain. It returns -227 or 223 for a selection problem but throws
// when a display call fails, so callers have to deal with both.
std::int32_t CDevice::BindTimeDomainFilter()
{
    return BindFilter(this, "TIME_DOMAIN", m_pTimeDomain);
}

// Differs from the time-domain binding only in the filter's name and in the member it fills; the
// two can stay bound side by side.
std::int32_t CDevice::BindSmoothingFilter()
{
    return BindFilter(this, "SMOOTHING", m_pSmoothing);
}

// Adds the trace and names it, leaving it in m_pTrace. It does not change m_sSelectedParameter, so
// the new trace must be selected before SetMathFunction or SetMathOperand can work on it.
std::int32_t CDevice::CreateMathTrace(const std::string& name)
{
    std::int32_t count = 0;
    CheckCom(Control(this)->get_DiagramCount(&count));
    if (count == 0)
        return -221;
    // More lenient than the marker look-up: an index that names no window falls back to the first
    // one, so -221 is left for a display without any windows. The fallback is local and does not
    // change the active window.
    std::int32_t w = m_nActiveWindow;
    if (w < 0 || w >= count)
        w = 0;
    m_pDiagram = DiagramAt(Control(this), w);
    Ptr<Platform::IDispatch> object;
    CheckCom(m_pDiagram->AddMathTrace(&object));
    m_pTrace = QueryOrThrow<ITrace_COM>(object);
    CheckCom(m_pTrace->put_Name(name));
    return 0;
}

// Gives -221 both for no selection and for a selection without a trace. The empty test comes first
// so that no search is made for an empty name, and m_pTrace is used only after the search has set
// it.
std::int32_t CDevice::SetMathFunction(const std::string& expression)
{
    if (m_sSelectedParameter.empty() || !FindSelectedTrace(m_sSelectedParameter))
        return -221;
    CheckCom(m_pTrace->put_MathOperation(expression));
    return 0;
}

std::int32_t CDevice::GetMathFunction(std::string& expression)
{
    if (m_sSelectedParameter.empty() || !FindSelectedTrace(m_sSelectedParameter))
        return -221;
    // Cleared after the look-up, so on -221 the caller's string is unchanged.
    expression.clear();
    CheckCom(m_pTrace->get_MathOperation(&expression));
    return 0;
}

// The selection is tested before the operand, so with nothing selected the answer is -221 even for
// a bad operand number.
std::int32_t CDevice::SetMathOperand(int operand, const std::string& name)
{
    if (m_sSelectedParameter.empty())
        return -221;
    if (operand != 1 && operand != 2)
        return -114;
    if (!FindSelectedTrace(m_sSelectedParameter))
        return -221;
    // Operands count from 1 in SCPI and from 0 in the trace: operand 2 becomes source 1.
    CheckCom(m_pTrace->SetMathSource(operand - 1, name));
    return 0;
}

// Mirrors SetMathOperand, with the same order of tests and the same shift of the operand number.
std::int32_t CDevice::GetMathOperand(int operand, std::string& name)
{
    if (m_sSelectedParameter.empty())
        return -221;
    if (operand != 1 && operand != 2)
        return -114;
    if (!FindSelectedTrace(m_sSelectedParameter))
        return -221;
    name.clear();
    CheckCom(m_pTrace->GetMathSource(operand - 1, &name));
    return 0;
}

std::int32_t CDevice::CatalogWindows(std::string& text)
{
    std::int32_t count = 0;
    const HRESULT hr = Control(this)->get_DiagramCount(&count);
    // Returned instead of thrown, and `text` is left untouched in that case.
    if (hr != Platform::S_OK)
        return hr;
    text = "\"";
    // Builds the list from the count alone, since windows are numbered without gaps. Three windows
    // give "1,2,3" inside the quotes, none gives an empty pair of quotes, and twelve stop at 9.
    for (std::int32_t n = 1; n <= count && n <= 9; ++n) {
        if (n > 1)
            text += ',';
        text += std::to_string(n);
    }
    text += '"';
    return 0;
}

// Besides building the list, this selects the window's diagram in the display and rebinds
// m_pDiagram and m_pTrace, the latter to the last trace listed. m_nActiveWindow stays as it was.
std::int32_t CDevice::CatalogWindowTraces(int window, std::string& text)
{
    IDiagramControl_COM* control = Control(this);
    std::int32_t count = 0;
    CheckCom(control->get_DiagramCount(&count));
    if (window <= 0 || count < window)
        return -114;
    CheckCom(control->SelectDiagram(window - 1));
    m_pDiagram = DiagramAt(control, window - 1);
    std::int32_t traces = 0;
    CheckCom(m_pDiagram->get_TraceCount(&traces));
    text = "\"";
    // The comma goes in front of each name but the first: two traces A and B give "A,B" inside one
    // pair of quotes, and a window without traces gives an empty pair.
    for (std::int32_t i = 0; i < traces; ++i) {
        if (i > 0)
            text += ',';
        m_pTrace = TraceAt(m_pDiagram.get(), i);
        std::string name;
        CheckCom(m_pTrace->get_Name(&name));
        // Names are UTF-8, the system's own encoding: written as they are.
        text += name;
    }
    text += '"';
    return 0;
}

// The number only decides whether a window may be added, as AddDiagram takes no position. With
// three windows, 1 to 4 are accepted and 5 is -114, so numbers cannot leave a gap.
std::int32_t CDevice::AddWindow(int window)
{
    IDiagramControl_COM* control = Control(this);
    std::int32_t count = 0;
    CheckCom(control->get_DiagramCount(&count));
    if (window < 1 || window > count + 1)
        return -114;
    Ptr<Platform::IDispatch> object;
    CheckCom(control->AddDiagram(&object));
    // A null object is accepted. Otherwise the conversion is tried only for its status: a missing
    // interface is tolerated, any other failure is thrown, and the pointer itself is dropped.
    if (object) {
        Ptr<IDiagram_COM> diagram;
        const HRESULT hr = Platform::Query(object, diagram);
        if (Platform::Failed(hr) && hr != Platform::E_NOINTERFACE)
            throw CComError{hr};
    }
    return 0;
}

// Only existing windows from 1 to the count are accepted. The stored active index is not adjusted,
// which is why its users compare it with the count again.
std::int32_t CDevice::RemoveWindow(int window)
{
    IDiagramControl_COM* control = Control(this);
    std::int32_t count = 0;
    CheckCom(control->get_DiagramCount(&count));
    if (window < 1 || window > count)
        return -114;
    // The display keeps its last diagram with S_FALSE, which maps to -310.
    return control->RemoveDiagram(window - 1);
}

std::int32_t CDevice::ActivateWindow(int window)
{
    IDiagramControl_COM* control = Control(this);
    std::int32_t count = 0;
    CheckCom(control->get_DiagramCount(&count));
    if (window < 1 || window > count)
        return -114;
    // Must succeed before the index is stored, so that m_nActiveWindow never names a window the
    // display refused to select.
    CheckCom(control->SelectDiagram(window - 1));
    // Stored zero-based: activating WINDow2 stores 1. Marker selection, marker reset and math
    // trace creation read it later.
    m_nActiveWindow = window - 1;
    return 0;
}

// Leaves the window in m_pDiagram and the trace in m_pTrace, without selecting or activating
// anything. Numbers outside the existing windows or traces give -114, and an object the display
// leaves null gives -310.
std::int32_t CDevice::FindWindowTrace(int window, int trace)
{
    if (window <= 0)
        return -114;
    IDiagramControl_COM* control = Control(this);
    std::int32_t count = 0;
    CheckCom(control->get_DiagramCount(&count));
    if (count < window)
        return -114;
    Ptr<Platform::IDispatch> object;
    CheckCom(control->get_Diagram(window - 1, &object));
    if (!object)
        return -310;
    m_pDiagram = QueryOrThrow<IDiagram_COM>(object);
    std::int32_t traces = 0;
    CheckCom(m_pDiagram->get_TraceCount(&traces));
    if (trace <= 0 || traces < trace)
        return -114;
    // The same pointer is reused for the trace. Without the reset, a call that succeeded but wrote
    // nothing would leave the diagram in it, and the null test below would pass.
    object.reset();
    CheckCom(m_pDiagram->get_TraceByIndex(trace - 1, &object));
    if (!object)
        return -310;
    m_pTrace = QueryOrThrow<ITrace_COM>(object);
    return 0;
}

// ---------------------------------------------------------------- marker handlers

int HandleMarkerState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    return MarkerFlag(values, query, device, result, &IMarker_COM::get_Active,
                      &IMarker_COM::put_Active);
}

int HandleMarkerDiscrete(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    return MarkerFlag(values, query, device, result, &IMarker_COM::get_Discrete,
                      &IMarker_COM::put_Discrete);
}

int HandleMarkerTracking(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    return MarkerFlag(values, query, device, result, &IMarker_COM::get_Tracking,
                      &IMarker_COM::put_Tracking);
}

int HandleMarkerType(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    const int keyword = KeywordAt(values);
    return OnMarker(values, device, result, [&](IMarker_COM* marker) -> int {
        if (query) {
            // Starts at 0, so a marker that does not report the property is answered with the
            // keyword at position 0.
            Platform::VARIANT_BOOL fixed = 0;
            marker->get_Fixed(&fixed);
            return Finish(kit::AnswerKeyword(device, "CALCulate<n>:MARKer<n>:TYPE", fixed == 1 ? 1 : 0),
                          result);
        }
        if (keyword < 0)
            return Finish(-109, result);
        // Only position 1 fixes the marker; the other valid position releases it.
        return Finish(marker->put_Fixed(keyword == 1 ? 1 : 0), result);
    });
}

int HandleMarkerX(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                  SScpiResult* result)
{
    if (!query) {
        double x = 0;
        // When the channel or the number is unusable, this block stays silent and lets
        // MarkerNumber report -114 or -109 in its usual order. A usable number is tested here: 5e9
        // lies inside 1e7 to 4e10 and goes on, while 5e6 is rejected.
        if (CalcChannel(values) >= 0 && NumberAt(values, FirstParameter(values), x)) {
            // The range is checked before any marker is reached.
            if (const int code = CheckLimits(Device(device), x,
                                             SLimits{kMarkerLow, kMarkerHigh, kFrequencyBit}))
                return Finish(code, result);
        }
    }
    return MarkerNumber(values, query, device, result, &IMarker_COM::get_Stimulus,
                        &IMarker_COM::put_Stimulus, kMarkerStimulusDefault);
}

int HandleMarkerY(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                  SScpiResult* result)
{
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    // Answers queries only. The channel suffix is tested first, so a setting with a bad channel
    // gets -114 and not -113.
    if (!query)
        return Finish(-113, result);
    std::string name;
    // The query itself carries a parameter: the name that selects which of the marker's values is
    // read.
    if (!NameAt(values, FirstParameter(values), name))
        return Finish(-109, result);
    return OnMarker(values, device, result, [&](IMarker_COM* marker) -> int {
        double value = 0;
        // A value the marker cannot supply is answered as 0, not reported as an error.
        if (Platform::Failed(marker->get_Value(name, &value)))
            value = 0;
        WriteNumber(device, value);
        return 0;
    });
}

int HandleMarkerFunction(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    const int keyword = KeywordAt(values);
    return OnMarker(values, device, result, [&](IMarker_COM* marker) -> int {
        if (query) {
            std::int32_t mode = 0;
            // The status is ignored, so a failed read leaves 0 and answers OFF. The mapping below
            // swaps two numbers: mode 1 answers keyword 2, and setting keyword 2 calls SetOnMin,
            // so an answer sent back as a setting restores the same mode.
            marker->get_Mode(&mode);
            // MarkMode: 1 minimum, 2 maximum, 3 level; keywords OFF, MAXimum, MINimum, TARGet.
            const int answer = mode == 2 ? 1 : mode == 1 ? 2 : mode == 3 ? 3 : 0;
            return Finish(kit::AnswerKeyword(device, "CALCulate<n>:MARKer<n>:FUNCtion", answer),
                          result);
        }
        switch (keyword) {
        case 0:
            return Finish(marker->SetOnFree(), result);
        case 1:
            return Finish(marker->SetOnMax(), result);
        case 2:
            return Finish(marker->SetOnMin(), result);
        case 3:
            return Finish(marker->SetOnLevel(), result);
        // Reached with -1, when the parameter was missing or not a keyword.
        default:
            return Finish(-109, result);
        }
    });
}

int HandleMarkerTrackingSource(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                               SScpiResult* result)
{
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    std::string name;
    // Only a setting needs a name; a query goes on without one.
    if (!query && !NameAt(values, FirstParameter(values), name))
        return Finish(-109, result);
    // The query does not use OnMarker because GetMarkerSourceTrace selects the marker itself. That
    // is why the marker suffix has to be read and tested here.
    if (query) {
        std::int32_t number = 0;
        if (!SuffixAt(values, 1, number))
            return Finish(-114, result);
        return Guarded(result, [&]() -> int {
            std::string text;
            const std::int32_t code = Device(device)->GetMarkerSourceTrace(number, text);
            if (code != 0)
                return Finish(code, result);
            WriteText(device, text);
            return 0;
        });
    }
    return OnMarker(values, device, result, [&](IMarker_COM* marker) -> int {
        return Finish(marker->put_SrcTrace(name), result);
    });
}

int HandleMarkerUserRange(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                          SScpiResult* result)
{
    double number = 0;
    const bool present = NumberAt(values, FirstParameter(values), number);
    return OnMarker(values, device, result, [&](IMarker_COM* marker) -> int {
        if (query) {
            Platform::VARIANT_BOOL full = 0;
            marker->get_FullRange(&full);
            // The sense is reversed between the two sides: 1 means that the user's range applies,
            // which is the marker's full range switched off. A marker that does not report the
            // property leaves 0 and is answered with 1.
            WriteNumber(device, full == 1 ? 0.0 : 1.0);
            return 0;
        }
        if (!present)
            return Finish(-109, result);
        // Setting 0 returns to the full range; any other number, such as 1, switches to the user's
        // range.
        return Finish(marker->put_FullRange(number == 0 ? 1 : 0), result);
    });
}

int HandleMarkerUserStart(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                          SScpiResult* result)
{
    // The bound can be set whatever the state of HandleMarkerUserRange; no switch is tested or
    // changed here.
    return MarkerNumber(values, query, device, result, &IMarker_COM::get_RangeStart,
                        &IMarker_COM::put_RangeStart, 0.0);
}

int HandleMarkerUserStop(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    return MarkerNumber(values, query, device, result, &IMarker_COM::get_RangeStop,
                        &IMarker_COM::put_RangeStop, 0.0);
}

int HandleMarkerTarget(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                       SScpiResult* result)
{
    return MarkerNumber(values, query, device, result, &IMarker_COM::get_TargetLevel,
                        &IMarker_COM::put_TargetLevel, 0.0);
}

int HandleMarkersOff(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    // Takes no account of the typed values, so the command acts on the active window whatever
    // suffix it came with.
    return Guarded(result, [&]() -> int { return Finish(Device(device)->ResetMarkers(), result); });
}

// ---------------------------------------------------------------- time domain and smoothing

int HandleTimeState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result)
{
    return FilterSwitch(values, query, device, result, &TimeDomain);
}

int HandleTimeStart(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result)
{
    return TimeBound(values, query, device, result, false);
}

int HandleTimeStop(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                   SScpiResult* result)
{
    return TimeBound(values, query, device, result, true);
}

int HandleTimeCenter(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    if (FilterSuffixFails(values, query))
        return Finish(-114, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        if (query) {
            const double s = Start(d);
            const double e = Stop(d);
            // The middle of the range: -0.25 to 0.75 gives 1.0 * 0.5 - 0.25 = 0.25.
            WriteNumber(device, (e - s) * 0.5 + s);
            return 0;
        }
        double c = 0;
        if (!NumberAt(values, FirstParameter(values), c))
            return Finish(-109, result);
        // Only the centre itself is tested here. A range that would stick out around a valid
        // centre is shortened below, not refused.
        if (const int code = CheckTimeLimit(d, c))
            return Finish(code, result);
        const double limit = TimeLimit(d);
        const double s = Start(d);
        const double e = Stop(d);
        // Half the present width. With a limit of 1 and h = 0.5, centre 0.8 would end at 1.3, so
        // the range becomes 0.6 to 1. Centre -0.8 would begin at -1.3, so it becomes -1 to -0.6. A
        // centre of 0.2 fits and gives -0.3 to 0.7.
        const double h = (e - s) * 0.5;
        // The centre is kept; the range is cut to end at the limit.
        if (std::fabs(c + h) > limit)
            SetRange(d, 2 * c - limit, limit);
        else if (std::fabs(c - h) > limit)
            SetRange(d, -limit, 2 * c + limit);
        else
            SetRange(d, c - h, c + h);
        return 0;
    });
}

int HandleTimeSpan(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                   SScpiResult* result)
{
    if (FilterSuffixFails(values, query))
        return Finish(-114, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        if (query) {
            const double s = Start(d);
            WriteNumber(device, Stop(d) - s);
            return 0;
        }
        double w = 0;
        if (!NumberAt(values, FirstParameter(values), w))
            return Finish(-109, result);
        // Half the span is tested because the range may reach from -limit to +limit: with a limit
        // of 1, a span of 2 is accepted and 2.2 is not.
        if (const int code = CheckTimeLimit(d, w * 0.5))
            return Finish(code, result);
        const double limit = TimeLimit(d);
        const double s = Start(d);
        const double e = Stop(d);
        // The present middle, kept if the new span fits around it. With a limit of 1 and m = 0.5,
        // a span of 1.6 would end at 1.3, so the range slides to -0.6 to 1. As the span is at most
        // twice the limit, the far end then stays within the limit too.
        const double m = (e - s) * 0.5 + s;
        // The span is kept; the window slides inside the limit.
        if (std::fabs(m + w * 0.5) > limit)
            SetRange(d, limit - w, limit);
        else if (std::fabs(m - w * 0.5) > limit)
            SetRange(d, -limit, -limit + w);
        else
            SetRange(d, m - w * 0.5, m + w * 0.5);
        return 0;
    });
}

int HandleTimeUnit(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                   SScpiResult* result)
{
    // A successful setting also changes the limit used by the bound, centre and span settings.
    // Bounds already in the filter are not converted or tested again here.
    return TimeKeyword(values, query, device, result, "CALCulate<n>:TRANsform:TIME:UNIT",
                       &IFltTimeDomain_COM::get_StimulusType,
                       &IFltTimeDomain_COM::put_StimulusType,
                       [](std::int32_t type) { return type == 1 ? 1 : 0; },
                       // Remembered, not read back: the limit follows the last UNIT command.
                       [](CDevice* d, int keyword) { d->m_state.m_nTimeUnit = keyword; });
}

int HandleTimeWindow(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    // Types 1 and 2 are their own keyword positions, and any other type is answered as position 0.
    // Nothing has to be remembered, hence the empty last function.
    return TimeKeyword(values, query, device, result, "CALCulate<n>:TRANsform:TIME:WINDow",
                       &IFltTimeDomain_COM::get_WindowType, &IFltTimeDomain_COM::put_WindowType,
                       [](std::int32_t type) { return type == 1 || type == 2 ? type : 0; },
                       [](CDevice*, int) {});
}

int HandleSmoothingState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    return FilterSwitch(values, query, device, result, &Smoothing);
}

int HandleSmoothingAperture(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                            SScpiResult* result)
{
    if (FilterSuffixFails(values, query))
        return Finish(-114, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        if (query) {
            std::int32_t percent = 0;
            Strict(Smoothing(d)->get_Bandwidth(&percent));
            // Written as integer text and not through WriteNumber, so the answer has no decimals.
            WriteText(device, std::to_string(percent));
            return 0;
        }
        double number = 0;
        if (!NumberAt(values, FirstParameter(values), number))
            return Finish(-109, result);
        std::int32_t a = 0;
        // Tested before the filter is bound, so a bad number gives -222 even without a selected
        // trace. The aperture may be 1 to 30: 30 is accepted, while 0 and 31 are not.
        if (!ToInt32(number, a) || a < 1 || a > 30)
            return Finish(-222, result);
        Strict(Smoothing(d)->put_Bandwidth(a));
        return 0;
    });
}

// ---------------------------------------------------------------- math traces

int HandleMathCreate(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    // There is nothing to read back, so a query is turned down before the channel or the name is
    // looked at.
    if (query)
        return Finish(-113, result);
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    std::string name;
    if (!NameAt(values, FirstParameter(values), name))
        return Finish(-109, result);
    return Guarded(result,
                   [&]() -> int { return Finish(Device(device)->CreateMathTrace(name), result); });
}

int HandleMathFunction(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                       SScpiResult* result)
{
    CDevice* d = Device(device);
    // The query comes before the channel test, so it answers for the selected trace whatever the
    // channel suffix; only a setting can fail with -114.
    if (query) {
        return Guarded(result, [&]() -> int {
            std::string expression;
            const std::int32_t code = d->GetMathFunction(expression);
            if (code != 0)
                return Finish(code, result);
            WriteText(device, expression);
            return 0;
        });
    }
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    std::string expression;
    if (!NameAt(values, FirstParameter(values), expression))
        return Finish(-109, result);
    return Guarded(result,
                   [&]() -> int { return Finish(d->SetMathFunction(expression), result); });
}

int HandleMathSource(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    // Applies to the query too, unlike in HandleMathFunction.
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    std::int32_t operand = 0;
    // Position 1 holds the operand's suffix. An omitted one reads as 0 and becomes operand 1
    // below; 3 or more is -114 before the device is reached.
    if (!SuffixAt(values, 1, operand) || operand < 0 || operand > 2)
        return Finish(-114, result);
    if (operand == 0)
        operand = 1;
    CDevice* d = Device(device);
    if (query) {
        return Guarded(result, [&]() -> int {
            std::string name;
            const std::int32_t code = d->GetMathOperand(operand, name);
            if (code != 0)
                return Finish(code, result);
            WriteText(device, name);
            return 0;
        });
    }
    std::string name;
    if (!NameAt(values, FirstParameter(values), name))
        return Finish(-109, result);
    return Guarded(result,
                   [&]() -> int { return Finish(d->SetMathOperand(operand, name), result); });
}

// ---------------------------------------------------------------- display

int HandleDisplayCatalog(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    if (!query)
        return Finish(-113, result);
    return Guarded(result, [&]() -> int {
        // CatalogWindows hands back a status, not an exception, when the count cannot be read, so
        // its return value is passed to AnswerText with the text.
        return AnswerText(device, result,
                          [&](std::string& text) { return Device(device)->CatalogWindows(text); });
    });
}

int HandleDisplayVisible(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    CDevice* d = Device(device);
    const int keyword = KeywordAt(values);
    return Guarded(result, [&]() -> int {
        // Visibility belongs to the object in m_pPlotara, while the window handlers below go
        // through the diagram control.
        LauncherControl::IPlotara* plotara = kit::Node(d->m_pPlotara);
        return QueryOrSet(
            query, keyword, result,
            [&]() -> int {
                Platform::VARIANT_BOOL visible = 0;
                CheckCom(plotara->get_Visible(&visible));
                return Finish(
                    kit::AnswerKeyword(device, "DISPlay:VISible", visible == 1 ? 1 : 0), result);
            },
            [&](int position) -> int {
                CheckCom(plotara->put_Visible(IsOn(position) ? 1 : 0));
                return 0;
            });
    });
}

int HandleWindowActivate(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    // WindowNumbers fills both suffixes, so the trace number needs a place to go even though this
    // command has no use for it.
    std::int32_t window = 0, unused = 0;
    if (!WindowNumbers(values, window, unused))
        return Finish(-114, result);
    return WindowGuarded(
        result, [&]() -> int { return Finish(Device(device)->ActivateWindow(window), result); });
}

int HandleWindowCatalog(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    if (!query)
        return Finish(-113, result);
    std::int32_t window = 0, unused = 0;
    if (!WindowNumbers(values, window, unused))
        return Finish(-114, result);
    // WindowGuarded turns an invalid-argument failure from the display into -114, the code
    // CatalogWindowTraces itself returns for a window that does not exist.
    return WindowGuarded(result, [&]() -> int {
        return AnswerText(device, result, [&](std::string& text) {
            return Device(device)->CatalogWindowTraces(window, text);
        });
    });
}

int HandleWindowState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    std::int32_t window = 0, unused = 0;
    if (!WindowNumbers(values, window, unused))
        return Finish(-114, result);
    CDevice* d = Device(device);
    const int keyword = KeywordAt(values);
    return WindowGuarded(result, [&]() -> int {
        return QueryOrSet(
            query, keyword, result,
            [&]() -> int {
                std::int32_t count = 0;
                CheckCom(Control(d)->get_DiagramCount(&count));
                // The state of a window is whether it exists: with two windows, WINDow2 answers 1
                // and WINDow3 answers 0. The answer is a digit, not the on/off text of the marker
                // flags.
                WriteText(device, window >= 1 && window <= count ? "1" : "0");
                return 0;
            },
            [&](int position) {
                // On adds a window and off removes one. With two windows, switching WINDow3 on is
                // allowed but WINDow4 is -114; switching WINDow3 off is -114 as well. Both methods
                // may return a display status, which Finish maps.
                return Finish(IsOn(position) ? d->AddWindow(window) : d->RemoveWindow(window),
                              result);
            });
    });
}

int HandleWindowTraceState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result)
{
    const int keyword = KeywordAt(values);
    // Tested before the look-up, so a setting without a keyword gets -109 even when the window or
    // trace does not exist.
    if (!query && keyword < 0)
        return Finish(-109, result);
    return OnWindowTrace(values, device, result, [&](ITrace_COM* trace) -> int {
        if (query) {
            Platform::VARIANT_BOOL visible = 0;
            CheckCom(trace->get_Visible(&visible));
            WriteText(device, visible == 1 ? "1" : "0");
            return 0;
        }
        CheckCom(trace->put_Visible(IsOn(keyword) ? 1 : 0));
        return 0;
    });
}

int HandleWindowTraceAutoScale(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                               SScpiResult* result)
{
    // Scaling is a one-time action without a state, so there is nothing a query could answer.
    if (query)
        return Finish(-113, result);
    return OnWindowTrace(values, device, result, [&](ITrace_COM* trace) -> int {
        CheckCom(trace->AutoScale());
        return 0;
    });
}

int HandleWindowTraceDivision(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result)
{
    // A scale per division must be greater than 0, so 0 and negative numbers are -222 before the
    // trace is looked up.
    return TraceScale(values, query, device, result, &ITrace_COM::get_ScaleDiv,
                      &ITrace_COM::put_ScaleDiv, [](double v) { return v > 0; });
}

int HandleWindowTraceReference(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                               SScpiResult* result)
{
    // A reference level may have either sign, so the test accepts any number and only a missing
    // one is refused.
    return TraceScale(values, query, device, result, &ITrace_COM::get_ScaleRef,
                      &ITrace_COM::put_ScaleRef, [](double) { return true; });
}

int HandleWindowTracePosition(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result)
{
    std::int32_t position = 0;
    if (!query) {
        double number = 0;
        if (!ScaleNumber(values, number))
            return Finish(-131, result);
        // The position is a whole number from 1 to 10, so 0 and 11 are -222. It is converted
        // before the look-up and captured for the put below.
        if (!ToInt32(number, position) || position < 1 || position > 10)
            return Finish(-222, result);
    }
    return OnWindowTrace(values, device, result, [&](ITrace_COM* trace) -> int {
        if (query) {
            std::int32_t v = 0;
            CheckCom(trace->get_RefPos(&v));
            WriteNumber(device, double(v));
            return 0;
        }
        CheckCom(trace->put_RefPos(position));
        return 0;
    });
}

} // namespace ScpiSna
