#pragma once
// Helpers shared by the handler files (private to the library).

#include <string>
#include <vector>

#include "ScpiCore/GenericDevice.h"
#include "ScpiCore/Number.h"
#include "ScpiSna/Device.h"
#include "ScpiSna/Handlers.h"

namespace ScpiSna::kit {

// The channels' names as traces carry them (UTF-8), by channel index.
inline const char* const kChannelNames[4] = {"Кнл1", "Кнл2", "Кнл3", "Кнл4"};
// The measurement names of a channel's quantities, by slot (A, B, R, A/R, B/R).
inline const char* const kMeasurements[5] = {" A ", " B ", " R ", " A/R ", " B/R "};

inline CDevice* Device(ScpiCore::CGenericDevice* device)
{
    return static_cast<CDevice*>(device);
}

inline void WriteText(ScpiCore::CGenericDevice* device, const std::string& text)
{
    device->Write(text.data(), text.size());
}

// The object as interface I; a failing query throws its status, a missing object E_POINTER.
template <class I>
Platform::Ptr<I> QueryOrThrow(const Platform::Ptr<Platform::IDispatch>& object)
{
    Platform::Ptr<I> typed;
    CheckCom(Platform::Query(object, typed));
    if (!typed)
        throw CComError{Platform::E_POINTER};
    return typed;
}

// A handler's end with `code`: MapResult records it and gives the mapped code.
inline int Finish(std::int32_t code, ScpiCore::SScpiResult* result)
{
    MapResult(code, result);
    return code;
}

// Runs a handler's work; a failing automation call ends it with CatchComError's code.
template <class F>
int Guarded(ScpiCore::SScpiResult* result, F&& work)
{
    try {
        return work();
    } catch (const CComError& e) {
        return CatchComError(e, result);
    }
}

// The query or the setting of a command whose setting takes one keyword: `ask()` answers the
// query, `set(keyword)` makes the setting; a setting without its keyword is -109.
template <class Ask, class Set>
int QueryOrSet(bool query, int keyword, ScpiCore::SScpiResult* result, Ask&& ask, Set&& set)
{
    if (query)
        return ask();
    if (keyword < 0)
        return Finish(-109, result);
    return set(keyword);
}

// A query whose answer is one text: `produce(text)` gives 0 and the text, or the code that ends
// the command (nothing written). A failing call's CComError passes to the caller's guard.
template <class F>
int AnswerText(ScpiCore::CGenericDevice* device, ScpiCore::SScpiResult* result, F&& produce)
{
    std::string text;
    const std::int32_t code = produce(text);
    if (code != 0)
        return Finish(code, result);
    device->Write(text.data(), text.size());
    return 0;
}

// The position of the values' first parameter: after the header suffixes.
inline std::size_t FirstParameter(const std::vector<ScpiCore::SScpiValue>& values)
{
    std::size_t i = 0;
    while (i < values.size() && values[i].kind == ScpiCore::kValueSuffix)
        ++i;
    return i;
}

// The first keyword parameter's position, or -1.
inline int KeywordOf(const std::vector<ScpiCore::SScpiValue>& values)
{
    for (const ScpiCore::SScpiValue& v : values)
        if (v.kind == ScpiCore::kValueKeyword)
            return int(v.number);
    return -1;
}

// OFF, ON, 0, 1: positions 1 and 3 are on.
inline bool IsOn(int position)
{
    return position == 1 || position == 3;
}

// The bound node; a missing one throws E_POINTER.
template <class I>
I* Node(const Platform::Ptr<I>& node)
{
    if (!node)
        throw CComError{Platform::E_POINTER};
    return node.get();
}

// Keyword `index` of the product tree's node at `path` as the answer (WriteKeyword).
inline int AnswerKeyword(ScpiCore::CGenericDevice* device, const char* path, int index)
{
    const ScpiCore::SScpiNode* node = TreeNode(path);
    return node ? WriteKeyword(device, node->params, node->paramCount, index) : -310;
}

inline void WriteNumber(ScpiCore::CGenericDevice* device, double value)
{
    WriteText(device, ScpiCore::FormatNumber(value));
}

// The "SyncIn" mode of an external trigger for a sweep trigger mode (POINt 0 .. NPOInt 4):
// per point 3, per n points 2, per sweep 1.
inline int ExternalTriggerMode(int trigMode)
{
    return trigMode == 0 ? 3 : trigMode == 4 ? 2 : 1;
}

// Value `index` of a frequency or value node; a failing read throws.
template <class I>
double Read(I* node, std::int32_t index)
{
    double value = 0;
    CheckCom(node->get_Value(index, &value));
    return value;
}

// The channel a SENSe or SOURce handler works on, with its stimulus cache.
struct SCall {
    CDevice* d;
    int channel;
    SChannel& node() { return d->m_channels[std::size_t(channel)]; }
    SStimulusState& state() { return d->m_state.m_stimulus[std::size_t(channel)]; }
};

// SelectChannel, then `work(call)`; -114 and failing automation calls end the command.
template <class F>
int OnChannel(const std::vector<ScpiCore::SScpiValue>& values, ScpiCore::CGenericDevice* device,
              ScpiCore::SScpiResult* result, F&& work)
{
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        const int channel = SelectChannel(values, d);
        if (channel < 0)
            return Finish(-114, result);
        SCall call{d, channel};
        return work(call);
    });
}

// ---------------------------------------------------------------- the display's objects

inline IDiagramControl_COM* Control(CDevice* d)
{
    if (!d->m_pDiagramControl)
        throw CComError{Platform::E_POINTER};
    return d->m_pDiagramControl.get();
}

inline Platform::Ptr<IDiagram_COM> DiagramAt(IDiagramControl_COM* control, std::int32_t index)
{
    Platform::Ptr<Platform::IDispatch> object;
    CheckCom(control->get_Diagram(index, &object));
    return QueryOrThrow<IDiagram_COM>(object);
}

inline Platform::Ptr<ITrace_COM> TraceAt(IDiagram_COM* diagram, std::int32_t index)
{
    Platform::Ptr<Platform::IDispatch> object;
    CheckCom(diagram->get_TraceByIndex(index, &object));
    return QueryOrThrow<ITrace_COM>(object);
}

// The diagram's trace of that name, or null when the display answers a failure or nothing.
inline Platform::Ptr<ITrace_COM> NamedTrace(IDiagram_COM* diagram, const std::string& name)
{
    Platform::Ptr<Platform::IDispatch> object;
    if (Platform::Failed(diagram->get_Trace(name, &object)) || !object)
        return {};
    Platform::Ptr<ITrace_COM> trace;
    if (Platform::Failed(Platform::Query(object, trace)))
        return {};
    return trace;
}

// The CALCulate suffix as a channel index 0..3, or -114.
inline int CalcChannel(const std::vector<ScpiCore::SScpiValue>& values)
{
    if (values.empty() || values.front().kind != ScpiCore::kValueSuffix)
        return 0;
    std::int32_t n = 0;
    if (!ToInt32(values.front().number, n) || n < 0 || n > 4)
        return -114;
    return n <= 1 ? 0 : n - 1;
}

// The string parameter at `at`, or false when it was left out.
inline bool NameAt(const std::vector<ScpiCore::SScpiValue>& values, std::size_t at,
                   std::string& name)
{
    if (at >= values.size() || values[at].kind != ScpiCore::kValueNumber || values[at].number != -1)
        return false;
    name = values[at].text;
    return true;
}

// A trace name (string) at `at` and the quantity keyword after it (0 A .. 4 B/R): false when
// either was left out.
inline bool NameAndQuantity(const std::vector<ScpiCore::SScpiValue>& values, std::size_t at,
                            std::string& name, int& quantity)
{
    if (!NameAt(values, at, name) || at + 1 >= values.size() ||
        values[at + 1].kind != ScpiCore::kValueKeyword)
        return false;
    quantity = int(values[at + 1].number);
    return true;
}

} // namespace ScpiSna::kit
