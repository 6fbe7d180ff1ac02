// Measurement runs, the preset and the trigger settings: the device operations and the *RST,
// ABORt, INITiate and TRIGger handlers.

#include <chrono>
#include <string>
#include <vector>

#include "HandlerKit.h"
#include "ScpiCore/Number.h"
#include "ScpiSna/Handlers.h"

namespace ScpiSna {

using Platform::HRESULT;
using Platform::Ptr;
using kit::Device;
using kit::Finish;
using kit::AnswerKeyword;
using kit::Guarded;
using kit::IsOn;
using kit::KeywordOf;
using kit::Node;
using kit::QueryOrThrow;
using kit::WriteText;

namespace {

// "SyncOut" output modes by interval position (POINt, SWEep, AUXiliary, PULSe, LOCKpll).
constexpr int kOutputModes[5] = {2, 1, 4, 5, 3};

// Throws instead of returning null, so callers can use the result in a chain. The channel is an
// index from 0, not the number used in a command.
IRunWizard_COM* SweepOf(CDevice* d, int channel)
{
    IRunWizard_COM* sweep = d->m_channels[std::size_t(channel)].m_pSweep.get();
    if (!sweep)
        throw CComError{Platform::E_POINTER};
    return sweep;
}




// Polarity of "SyncIn" or "SyncOut" (index 1): set from the keyword, queried as one.
int Polarity(const Ptr<IValue_COM>& node, const char* path, const std::vector<SScpiValue>& values,
             bool query, CGenericDevice* device, SScpiResult* result)
{
    // Both nodes keep their polarity at index 1 with the keyword position as its value, so one
    // routine serves both and `path` only selects the keywords for the answer.
    return Guarded(result, [&]() -> int {
        if (query) {
            double value = 0;
            CheckCom(Node(node)->get_Value(1, &value));
            std::int32_t position = 0;
            // A value outside the two keywords ends in -310 before any keyword is looked up.
            if (!ToInt32(value, position) || position < 0 || position > 1)
                return Finish(-310, result);
            return Finish(AnswerKeyword(device, path, position), result);
        }
        const int position = KeywordOf(values);
        if (position < 0)
            return Finish(-109, result);
        return Finish(SetNodeValue(Node(node), 1, double(position)), result);
    });
}

} // namespace

// ---------------------------------------------------------------- device operations

bool CDevice::Pause(std::uint32_t ms)
{
    // Waits on the thread's stop event and the cancel event together. True means that the full
    // time passed; the extra look at Cancelled catches a cancel that arrives just as the wait runs
    // out.
    ScpiCore::CEvent* events[2] = {&StopEventOfThread(), &m_hCancelEvent};
    return ScpiCore::WaitForAny(events, 2, ms) == ScpiCore::kWaitTimeout && !Cancelled();
}

// Stops the four channels in order. A failing call throws and a positive code returns at once; in
// both cases the event is not set and the sinks stay attached.
std::int32_t CDevice::StopSweeps()
{
    for (int c = 0; c < 4; ++c) {
        const HRESULT hr = CheckCom(SweepOf(this, c)->Stop());
        if (hr > 0)
            return hr;
    }
    // Releases a waiting *OPC?, since stopped sweeps may send no end event of their own.
    m_hOpcEvent.Set();
    UnadviseSweeps();
    return 0;
}

// Starts one sweep on each of the four channels after attaching the sweep sink to the traces. The
// order matters: old advises go first, the new ones are counted, the event is reset, and only then
// do the sweeps start, so that no end can be missed.
std::int32_t CDevice::RunSingleSweep()
{
    // The count restarts from 0 because the loops below add one for each trace they attach to.
    m_nPendingSweeps.store(0);
    UnadviseSweeps();
    if (!m_pDiagramControl)
        throw CComError{Platform::E_POINTER};
    std::int32_t count = 0;
    CheckCom(m_pDiagramControl->get_DiagramCount(&count));
    for (std::int32_t i = 0; i < count; ++i) {
        Ptr<Platform::IDispatch> object;
        CheckCom(m_pDiagramControl->get_Diagram(i, &object));
        // This is the device's member, not a local, so after the loop the device's current diagram
        // is the last one visited.
        m_pDiagram = QueryOrThrow<IDiagram_COM>(object);
        std::int32_t traces = 0;
        CheckCom(m_pDiagram->get_TraceCount(&traces));
        for (std::int32_t j = 0; j < traces; ++j) {
            Ptr<Platform::IDispatch> t;
            CheckCom(m_pDiagram->get_TraceByIndex(j, &t));
            Ptr<ITrace_COM> trace = QueryOrThrow<ITrace_COM>(t);
            std::int32_t type = 0;
            CheckCom(trace->get_Type(&type));
            // Traces of type 1 get no sink and are not counted, so the run does not wait for them.
            if (type == 1)
                continue;
            Ptr<Platform::IConnectionPointContainer> points = QueryOrThrow<Platform::IConnectionPointContainer>(t);
            std::uint32_t cookie = 0;
            CheckCom(points->Advise(ITrace_COMEvents::iid, m_pSweepSink, &cookie));
            // Ending an advise takes both the source and its cookie, so the two are kept as a
            // pair.
            m_sinkEvents.push_back({cookie, trace});
            m_nPendingSweeps.fetch_add(1);
        }
    }
    // With no trace attached, no end event would come to set it again, so the event is left as it
    // is. Two diagrams with 3 and 2 traces, one of them of type 1, give a count of 4 and a reset.
    if (m_nPendingSweeps.load() > 0)
        m_hOpcEvent.Reset();
    for (int c = 0; c < 4; ++c) {
        const HRESULT hr = CheckCom(SweepOf(this, c)->Sweeps(1));
        if (hr > 0)
            return hr;
    }
    return 0;
}

// Writes the input mode for a source but does not store the source: m_nTrigSource still holds the
// old one here and decides which writes are needed. Callers update it afterwards.
std::int32_t CDevice::SetTriggerInput(int source)
{
    int mode = 0;
    if (source == 1)
        mode = kit::ExternalTriggerMode(m_state.m_nTrigMode);
    IValue_COM* node = Node(m_pSyncIn);
    // Coming from source 1, the input is first put to 0 and then given its new mode, even when the
    // new source is 1 as well. Otherwise a mode of 0 needs no write at all.
    if (m_state.m_nTrigSource == 1) {
        const HRESULT put = node->put_Value(0, 0.0);
        if (Platform::Failed(put))
            return put;
    } else if (mode == 0) {
        return 0;
    }
    return SetNodeValue(node, 0, double(mode));
}

std::int32_t CDevice::SetTriggerOutput(int interval)
{
    // An interval outside the table means output off. Callers pass -1 for that; interval 0 gives
    // mode 2 and interval 3 gives mode 5.
    const int mode = interval >= 0 && interval <= 4 ? kOutputModes[interval] : 0;
    return SetNodeValue(Node(m_pSyncOut), 0, double(mode));
}

// ---------------------------------------------------------------- handlers

int HandlePreset(std::vector<SScpiValue>, bool query, CGenericDevice* device, SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        // Sweeps are stopped and their sinks detached before the default profile is loaded.
        d->StopSweeps();
        if (!d->m_pPlotara)
            throw CComError{Platform::E_POINTER};
        const HRESULT hr = CheckCom(d->m_pPlotara->DefaultProfile());
        // The instrument gets this time to settle before its channels are bound again. A stop or
        // cancel during the wait ends with -365 and skips the binding.
        if (!d->Pause(d->m_nPresetWaitMs))
            return Finish(-365, result);
        // The session's channel objects are fetched anew after the profile change. A positive code
        // from DefaultProfile is reported only once this is done.
        for (int c = 0; c < 4; ++c)
            CheckCom(d->BindChannel(c));
        return Finish(hr, result);
    });
}

int HandleAbort(std::vector<SScpiValue>, bool query, CGenericDevice* device, SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    return Guarded(result, [&]() -> int {
        return Finish(Device(device)->StopSweeps(), result);
    });
}

int HandleInitiate(std::vector<SScpiValue>, bool query, CGenericDevice* device, SScpiResult* result)
{
    if (query)
        return Finish(-108, result);
    CDevice* d = Device(device);
    // A single run is refused while continuous sweeping is on, so it cannot disturb the running
    // sweeps.
    if (d->m_state.m_bContinuous)
        return Finish(-213, result);
    return Guarded(result, [&]() -> int {
        // Stopping sets the event and the new run resets it, so this order is needed for a
        // following *OPC? to wait for the new sweep.
        std::int32_t code = d->StopSweeps();
        if (MapResult(code, result))
            return code;
        return Finish(d->RunSingleSweep(), result);
    });
}

int HandleInitiateContinuous(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result)
{
    CDevice* d = Device(device);
    SDeviceState& state = d->m_state;
    if (query) {
        WriteText(device, state.m_bContinuous ? "on" : "off");
        return 0;
    }
    const int position = KeywordOf(values);
    if (position < 0)
        return Finish(-109, result);
    return Guarded(result, [&]() -> int {
        std::int32_t code = 0;
        if (IsOn(position)) {
            // Read before the flag is overwritten. A repeated ON starts the sweeps again and then
            // still reports -213.
            const bool wasOn = state.m_bContinuous != 0;
            state.m_bContinuous = 1;
            // Continuous sweeping takes the external trigger away from the input but leaves
            // m_nTrigSource at 1. That remembered source lets the OFF branch put the external mode
            // back.
            if (state.m_nTrigSource == 1) {
                code = d->SetTriggerInput(0);
                if (MapResult(code, result))
                    return code;
            }
            // Continuous sweeps are not counted, so a count left by a single run must not remain.
            d->m_nPendingSweeps.store(0);
            for (int c = 0; c < 4; ++c) {
                IRunWizard_COM* sweep = d->m_channels[std::size_t(c)].m_pSweep.get();
                if (!sweep)
                    throw CComError{Platform::E_POINTER};
                code = CheckCom(sweep->Start());
                if (code > 0)
                    return Finish(code, result);
            }
            return wasOn ? Finish(-213, result) : 0;
        }
        // Cleared before the stop, so the session counts as not continuous even if stopping fails.
        state.m_bContinuous = 0;
        code = d->StopSweeps();
        if (MapResult(code, result))
            return code;
        return Finish(d->SetTriggerInput(state.m_nTrigSource), result);
    });
}

int HandleTriggerSource(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        if (query) {
            double mode = 0;
            CheckCom(Node(d->m_pSyncIn)->get_Value(0, &mode));
            // Only a nonzero mode corrects the session. A zero proves nothing, because continuous
            // sweeping writes 0 to the input while the source remains external.
            if (mode != 0)
                d->m_state.m_nTrigSource = 1;
            return Finish(AnswerKeyword(device, "TRIGger:[SEQuence]:SOURce",
                                        d->m_state.m_nTrigSource),
                          result);
        }
        const int source = KeywordOf(values);
        if (source < 0)
            return Finish(-109, result);
        std::int32_t code = d->SetTriggerInput(source);
        if (MapResult(code, result))
            return code;
        // Stored last: SetTriggerInput compares against the previous source, and a refused change
        // must leave that one in place.
        d->m_state.m_nTrigSource = source;
        return 0;
    });
}

int HandleTriggerAux(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    CDevice* d = Device(device);
    if (query) {
        WriteText(device, d->m_state.m_bAuxOutput ? "1" : "0");
        return 0;
    }
    const int position = KeywordOf(values);
    if (position < 0)
        return Finish(-109, result);
    const bool on = IsOn(position);
    return Guarded(result, [&]() -> int {
        // Switching on uses the interval stored by the interval command; switching off passes -1,
        // which becomes mode 0.
        std::int32_t code = d->SetTriggerOutput(on ? d->m_state.m_nAuxInterval : -1);
        if (MapResult(code, result))
            return code;
        d->m_state.m_bAuxOutput = on ? 1 : 0;
        return 0;
    });
}

int HandleTriggerAuxInterval(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result)
{
    CDevice* d = Device(device);
    if (query)
        return Finish(AnswerKeyword(device, "TRIGger:AUXiliary:INTerval", d->m_state.m_nAuxInterval),
                      result);
    const int interval = KeywordOf(values);
    if (interval < 0)
        return Finish(-109, result);
    return Guarded(result, [&]() -> int {
        std::int32_t code = 0;
        // With the output off, the node is kept at off and the interval is only stored for the
        // next switch-on. With it on, position 2 is refused with -113 and the stored interval
        // stays.
        if (!d->m_state.m_bAuxOutput)
            code = d->SetTriggerOutput(-1);
        else if (interval == 2)
            return Finish(-113, result);
        else
            code = d->SetTriggerOutput(interval);
        if (MapResult(code, result))
            return code;
        d->m_state.m_nAuxInterval = interval;
        return 0;
    });
}

int HandleTriggerAuxDuration(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result)
{
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        if (query) {
            // The node keeps seconds, as the setting writes them.
            double seconds = 0;
            CheckCom(Node(d->m_pSyncOut)->get_Value(2, &seconds));
            WriteText(device, ScpiCore::FormatNumber(seconds));
            return 0;
        }
        // A keyword is accepted as well as a number, and its number field is written in the same
        // way. The first value is taken directly, as this command expects no suffix before it.
        if (values.empty() || (values.front().kind != ScpiCore::kValueNumber &&
                               values.front().kind != ScpiCore::kValueKeyword))
            return Finish(-109, result);
        return Finish(SetNodeValue(Node(d->m_pSyncOut), 2, values.front().number), result);
    });
}

int HandleTriggerAuxInputPolarity(std::vector<SScpiValue> values, bool query,
                                  CGenericDevice* device, SScpiResult* result)
{
    return Polarity(Device(device)->m_pSyncIn, "TRIGger:AUXiliary:IPOLarity", values, query,
                    device, result);
}

int HandleTriggerAuxOutputPolarity(std::vector<SScpiValue> values, bool query,
                                   CGenericDevice* device, SScpiResult* result)
{
    return Polarity(Device(device)->m_pSyncOut, "TRIGger:AUXiliary:OPOLarity", values, query,
                    device, result);
}

} // namespace ScpiSna
