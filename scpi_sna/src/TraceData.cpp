// Parameters (the display's traces), their data and display format, and the data format of the
// answers: the device operations and the CALCulate and FORMat handlers.

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "HandlerKit.h"
#include "ScpiCore/Number.h"
#include "ScpiSna/Handlers.h"

namespace ScpiSna {

using Platform::HRESULT;
using Platform::Ptr;
using kit::Device;
using kit::Finish;
using kit::FirstParameter;
using kit::Guarded;
using kit::kChannelNames;
using kit::kMeasurements;
using kit::QueryOrThrow;
using kit::WriteText;
using kit::CalcChannel;
using kit::Control;
using kit::DiagramAt;
using kit::NameAt;
using kit::NamedTrace;
using kit::TraceAt;

static_assert(std::endian::native == std::endian::little,
              "block values are written and read as little-endian memory");

namespace {

// The bare forms of the measurement names, by quantity index.
const char* const kQuantities[5] = {"A", "B", "R", "A/R", "B/R"};
// Response quantities by display format (MLINear, MLOGarithmic, SWR, GDELay).
const char* const kResponseQuantities[4] = {"mW", "dBm", "VSWR", "ns"};
// Index of "R" in kQuantities. WriteMemoryData gives it to the memory trace it creates.
constexpr int kQuantityR = 2;

} // namespace

// Builds the answer in `storage` and returns a view of it, valid until the string is next changed.
// The string grows when needed but is not shrunk, so a long trace read repeatedly needs no new
// allocation. Its own size can exceed the answer; use the size of the view.
std::string_view FormatTraceData(const std::vector<double>& values, bool ascii, int length,
                                 std::string& storage)
{
    const std::size_t count = values.size();
    if (ascii) {
        // "%.12g" in the C locale, written in place: room for the longest number and its comma.
        const std::size_t room = count * (ScpiCore::kNumberTextMax + 1);
        if (storage.size() < room)
            storage.resize(room);
        char* const begin = storage.data();
        char* p = begin;
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                *p++ = ',';
            p = ScpiCore::FormatNumberTo(values[i], p);
        }
        return {begin, std::size_t(p - begin)};
    }
    // Definite length block: '#', the number of digits, the byte count, then the data. 201 values
    // of 8 bytes are 1608 bytes, so the header is "#41608", `at` is 6 and the answer has 1614
    // bytes.
    const std::size_t bytes = count * std::size_t(length);
    char header[24];
    // Printed from the third character on, as the two in front are filled in once the number of
    // digits is known.
    const int digits = std::snprintf(header + 2, sizeof header - 2, "%zu", bytes);
    header[0] = '#';
    header[1] = char('0' + digits);
    const std::size_t at = std::size_t(digits) + 2;
    if (storage.size() < at + bytes)
        storage.resize(at + bytes);
    char* const begin = storage.data();
    std::memcpy(begin, header, at);
    char* p = begin + at;
    // Doubles are already in the wanted layout and are copied at once. An empty vector may have a
    // null data pointer, hence the test for 0 bytes.
    if (length == 8) {
        if (bytes > 0)
            std::memcpy(p, values.data(), bytes);
    } else {
        // Any length but 8 is written as 4-byte floats, so `length` must be 4 or 8 for the byte
        // count in the header to be true. The values are rounded to float precision.
        for (double v : values) {
            const float f = float(v);
            std::memcpy(p, &f, sizeof f);
            p += sizeof f;
        }
    }
    return {begin, at + bytes};
}

std::vector<double> ParseBlockValues(const char* data, std::size_t bytes, int length)
{
    // Whole values only: 20 bytes at length 8 give 2 values and the last 4 bytes are ignored. A
    // block shorter than one value gives an empty vector, which the callers turn into -128.
    // `length` must not be 0.
    const std::size_t n = bytes / std::size_t(length);
    std::vector<double> values(n);
    if (n == 0)
        return values;
    if (length == 8) {
        std::memcpy(values.data(), data, n * 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            float f;
            // Copied byte by byte, since the data inside a received message need not be aligned
            // for a float.
            std::memcpy(&f, data + i * 4, sizeof f);
            values[i] = f;
        }
    }
    return values;
}

std::vector<double> StimulusGrid(double start, double stop, std::size_t n)
{
    std::vector<double> stimulus(n);
    if (n == 0)
        return stimulus;
    // The step is rounded down to a whole number and the last point is set to `stop` itself, so
    // the last interval takes up the remainder. From 0 to 10 with 4 points the step is 3 and the
    // grid 0, 3, 6, 10. A single point is placed at `stop`.
    const double step = n > 1 ? std::floor((stop - start) / double(n - 1)) : 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        stimulus[i] = start + double(i) * step;
    stimulus[n - 1] = stop;
    return stimulus;
}

// ---------------------------------------------------------------- device operations

bool CDevice::FindSelectedTrace(const std::string& name)
{
    // Searches the diagrams in order, and the first trace with the name wins. A hit leaves
    // m_pDiagram and m_pTrace on that trace, which the callers then use. After a miss m_pDiagram
    // is the last diagram visited and m_pTrace is unchanged, so neither may be used as a result.
    IDiagramControl_COM* control = Control(this);
    std::int32_t count = 0;
    CheckCom(control->get_DiagramCount(&count));
    for (std::int32_t i = 0; i < count; ++i) {
        m_pDiagram = DiagramAt(control, i);
        if (Ptr<ITrace_COM> trace = NamedTrace(m_pDiagram.get(), name)) {
            m_pTrace = std::move(trace);
            return true;
        }
    }
    return false;
}

std::int32_t CDevice::ReadTraceData(std::vector<double>& values)
{
    // Looked up by name at each read, since the trace may have been deleted or moved after it was
    // selected.
    if (!FindSelectedTrace(m_sSelectedParameter))
        return -227;
    std::vector<double> stimulus;
    values.clear();
    CheckCom(m_pTrace->FetchData(&stimulus, &values));
    // An empty trace is an error, so a successful read has at least one value.
    if (values.empty())
        return Platform::E_FAIL;
    return 0;
}

std::int32_t CDevice::WriteMemoryData(const std::vector<double>& values, int channel)
{
    if (channel < 0 || channel > 3)
        return -114;
    if (values.empty())
        return -128;
    // The target is sought in the first diagram only, unlike in FindSelectedTrace, because
    // DefineParameter creates its traces there as well. If the selected name is not found there,
    // the data goes to the trace "Mem1".
    m_pDiagram = DiagramAt(Control(this), 0);
    Ptr<ITrace_COM> target = NamedTrace(m_pDiagram.get(), m_sSelectedParameter);
    if (!target) {
        const std::int32_t defined = DefineParameter("Mem1", kQuantityR, 0, true);
        if (defined != 0)
            return defined;
        target = NamedTrace(m_pDiagram.get(), "Mem1");
        if (!target)
            return -227;
    }
    m_pTrace = target;
    // The numbers arrive without their stimulus, so a grid is laid over the channel's cached start
    // and stop frequency, with one point per value.
    const std::vector<double> stimulus =
        StimulusGrid(m_state.m_stimulus[std::size_t(channel)].m_dFreqStart,
                     m_state.m_stimulus[std::size_t(channel)].m_dFreqStop, values.size());
    CheckCom(target->SetData(Platform::Variant(stimulus), Platform::Variant(values)));
    CheckCom(target->FixHorizAxis());
    return 0;
}

std::int32_t CDevice::SetDisplayFormat(int format)
{
    if (m_sSelectedParameter.empty())
        return -227;
    if (!FindSelectedTrace(m_sSelectedParameter))
        return -113;
    std::string channel;
    CheckCom(m_pTrace->get_Channel(&channel));
    // Translates the channel name of the trace into an index. The format applies to the trace's
    // own channel, whatever channel the command addressed; a name outside the table gives -221.
    int index = -1;
    for (int c = 0; c < 4; ++c)
        if (channel == kChannelNames[c])
            index = c;
    if (index < 0)
        return -221;
    // Has to precede the use of `format` as an index into kResponseQuantities.
    if (format < 0 || format > 3)
        return -224;
    // Formats 2 and 3, SWR and group delay, are refused while the channel sweeps power.
    if (m_channels[std::size_t(index)].m_bPowerSweep && format >= 2)
        return -224;
    Ptr<Platform::IDispatch> filter;
    CheckCom(m_pTrace->get_Filter("QUANTITY", &filter));
    m_pQuantity = QueryOrThrow<IFltQuantity_COM>(filter);
    m_pQuantity->put_ResponseQuantity(kResponseQuantities[format]);
    return 0;
}

std::int32_t CDevice::DefineParameter(const std::string& name, int quantity, int channel,
                                      bool memory)
{
    // Guards the lookups in kMeasurements and kChannelNames further down.
    if (quantity < 0 || quantity > 4 || channel < 0 || channel > 3)
        return -224;
    m_pDiagram = DiagramAt(Control(this), 0);
    Ptr<Platform::IDispatch> object;
    // A static trace gets its name when it is created, a live one afterwards. In both cases
    // m_pTrace ends on the new trace, but m_sSelectedParameter is not changed: defining a
    // parameter does not select it.
    if (memory) {
        CheckCom(m_pDiagram->AddStaticTrace(name, &object));
        m_pTrace = QueryOrThrow<ITrace_COM>(object);
    } else {
        CheckCom(m_pDiagram->AddTrace(&object));
        m_pTrace = QueryOrThrow<ITrace_COM>(object);
        CheckCom(m_pTrace->put_Name(name));
    }
    CheckCom(m_pTrace->SetMeasurement(kMeasurements[quantity],
                                      Platform::Variant(kChannelNames[channel])));
    return 0;
}

std::int32_t CDevice::CatalogParameters(std::string& text)
{
    IDiagramControl_COM* control = Control(this);
    // Builds one quoted string of name and quantity pairs. Two traces T1 and T2 measuring A and
    // B/R give "T1,A,T2,B/R"; without traces only the two quotes remain. The walk moves m_pDiagram
    // and m_pTrace.
    text = "\"";
    bool first = true;
    std::int32_t count = 0;
    CheckCom(control->get_DiagramCount(&count));
    for (std::int32_t i = 0; i < count; ++i) {
        m_pDiagram = DiagramAt(control, i);
        std::int32_t traces = 0;
        CheckCom(m_pDiagram->get_TraceCount(&traces));
        for (std::int32_t j = 0; j < traces; ++j) {
            m_pTrace = TraceAt(m_pDiagram.get(), j);
            std::string name, measurement;
            CheckCom(m_pTrace->get_Name(&name));
            CheckCom(m_pTrace->get_Measurement(&measurement));
            if (!first)
                text += ',';
            first = false;
            text += name;
            text += ',';
            // Translates the measurement back into its bare form. If it matches none of the five,
            // the place after the comma stays empty.
            for (int q = 0; q < 5; ++q)
                if (measurement == kMeasurements[q])
                    text += kQuantities[q];
        }
    }
    text += '"';
    return 0;
}

std::int32_t CDevice::DeleteParameter(const std::string& name, bool all)
{
    // Sweeps are stopped before the search, so they stop also when the name turns out to be
    // unknown.
    StopSweeps();
    if (!all) {
        if (!FindSelectedTrace(name))
            return -224;
        return m_pDiagram->DeleteTrace(name);
    }
    IDiagramControl_COM* control = Control(this);
    std::int32_t count = 0;
    CheckCom(control->get_DiagramCount(&count));
    for (std::int32_t i = 0; i < count; ++i) {
        m_pDiagram = DiagramAt(control, i);
        std::int32_t traces = 0;
        CheckCom(m_pDiagram->get_TraceCount(&traces));
        // Runs backwards because deleting a trace moves up those behind it; counting up would skip
        // every other one. The first failure ends the loop, with the traces not yet reached still
        // in place.
        for (std::int32_t j = traces - 1; j >= 0; --j) {
            m_pTrace = TraceAt(m_pDiagram.get(), j);
            std::string traceName;
            CheckCom(m_pTrace->get_Name(&traceName));
            const HRESULT hr = m_pDiagram->DeleteTrace(traceName);
            if (hr != 0)
                return hr;
        }
    }
    return 0;
}

std::int32_t CDevice::SelectParameter(const std::string& name)
{
    if (!FindSelectedTrace(name))
        return -113;
    CheckCom(m_pDiagram->SelectTrace(name));
    // Stored last, so an unknown name leaves the previous selection as it was.
    m_sSelectedParameter = name;
    return 0;
}

std::int32_t CDevice::GetSelectedParameter(std::string& text)
{
    if (m_sSelectedParameter.empty()) {
        // "-" is the answer while nothing is selected.
        text = "-";
        return 0;
    }
    // The stored name alone is not enough: if its trace has been deleted since, the answer is
    // -113.
    if (!FindSelectedTrace(m_sSelectedParameter))
        return -113;
    text = m_sSelectedParameter;
    return 0;
}

// ---------------------------------------------------------------- handlers

int HandleCalcData(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                   SScpiResult* result)
{
    CDevice* d = Device(device);
    const int channel = CalcChannel(values);
    if (channel < 0)
        return Finish(-114, result);
    const std::size_t at = FirstParameter(values);
    const bool hasKeyword = at < values.size() && values[at].kind == ScpiCore::kValueKeyword;
    // A missing keyword counts as position 0. A query may therefore leave it out, while writing
    // needs position 1 and has to name it.
    const int keyword = hasKeyword ? int(values[at].number) : 0;
    return Guarded(result, [&]() -> int {
        if (query) {
            if (keyword != 0)
                return Finish(-222, result);
            std::vector<double> data;
            const std::int32_t code = d->ReadTraceData(data);
            if (code != 0)
                return Finish(code, result);
            // The text is built in the device's own buffer, which is reused from one answer to the
            // next. The view must be written out before anything else changes m_sAnswer.
            const std::string_view answer = FormatTraceData(
                data, d->m_state.m_bFormAscii != 0, d->m_state.m_nFormLength, d->m_sAnswer);
            device->Write(answer.data(), answer.size());
            return 0;
        }
        if (keyword != 1)
            return Finish(-222, result);
        std::vector<double> data;
        // The FORMat setting decides what is expected: a list of numbers in ASCii, one block
        // directly after the keyword in REAL.
        if (d->m_state.m_bFormAscii) {
            for (std::size_t i = at + 1; i < values.size(); ++i) {
                if (values[i].kind != ScpiCore::kValueNumber)
                    return Finish(-128, result);
                data.push_back(values[i].number);
            }
        } else {
            if (at + 1 >= values.size() || values[at + 1].kind != ScpiCore::kValueBlock)
                return Finish(-168, result);
            data = ParseBlockValues(values[at + 1].block, std::size_t(values[at + 1].number),
                                    d->m_state.m_nFormLength);
        }
        // A block too short for one whole value holds no numbers, as an ASCii list without any.
        if (data.empty())
            return Finish(-128, result);
        return Finish(d->WriteMemoryData(data, channel), result);
    });
}

int HandleCalcFormat(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    // The suffix is checked for validity but not passed on, as the format is set for the selected
    // trace.
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    if (query)
        return Finish(-113, result);
    const std::size_t at = FirstParameter(values);
    if (at >= values.size() || values[at].kind != ScpiCore::kValueKeyword)
        return Finish(-109, result);
    return Guarded(result, [&]() -> int {
        // The keyword position is the format index that SetDisplayFormat expects.
        return Finish(Device(device)->SetDisplayFormat(int(values[at].number)), result);
    });
}

int HandleCalcParameterDefine(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result)
{
    const int channel = CalcChannel(values);
    if (channel < 0)
        return Finish(-114, result);
    if (query)
        return Finish(-113, result);
    std::string name;
    int quantity = 0;
    if (!kit::NameAndQuantity(values, FirstParameter(values), name, quantity))
        return Finish(-109, result);
    return Guarded(result, [&]() -> int {
        // `false` asks for a live trace; memory traces are created by WriteMemoryData.
        return Finish(Device(device)->DefineParameter(name, quantity, channel, false), result);
    });
}

int HandleCalcParameterCatalog(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                               SScpiResult* result)
{
    if (!query)
        return Finish(-113, result);
    return Guarded(result, [&]() -> int {
        return kit::AnswerText(device, result, [&](std::string& text) {
            return Device(device)->CatalogParameters(text);
        });
    });
}

int HandleCalcParameterDelete(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result)
{
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    if (query)
        return Finish(-113, result);
    std::string name;
    if (!NameAt(values, FirstParameter(values), name))
        return Finish(-109, result);
    return Guarded(result, [&]() -> int {
        return Finish(Device(device)->DeleteParameter(name, false), result);
    });
}

int HandleCalcParameterDeleteAll(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                                 SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    return Guarded(result, [&]() -> int {
        // With `all` set the name is not looked at, so an empty one will do.
        return Finish(Device(device)->DeleteParameter(std::string(), true), result);
    });
}

int HandleCalcParameterSelect(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result)
{
    if (CalcChannel(values) < 0)
        return Finish(-114, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        if (query) {
            std::string text;
            const std::int32_t code = d->GetSelectedParameter(text);
            if (code != 0)
                return Finish(code, result);
            WriteText(device, text);
            return 0;
        }
        std::string name;
        if (!NameAt(values, FirstParameter(values), name))
            return Finish(-109, result);
        return Finish(d->SelectParameter(name), result);
    });
}

int HandleFormat(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                 SScpiResult* result)
{
    SDeviceState& state = Device(device)->m_state;
    if (query) {
        // The length is kept in bytes and answered in bits: REAL with 8 bytes gives "real, 64",
        // and ASCii after its reset to 4 bytes "ascii, 32".
        WriteText(device, std::string(state.m_bFormAscii ? "ascii" : "real") + ", " +
                              ScpiCore::FormatNumber(double(state.m_nFormLength * 8)));
        return 0;
    }
    const std::size_t at = FirstParameter(values);
    if (at >= values.size() || values[at].kind != ScpiCore::kValueKeyword)
        return Finish(-109, result);
    // The optional second parameter is the length in bits, required for REAL and refused for
    // ASCii.
    const bool number = at + 1 < values.size();
    if (values[at].number == 0) {
        state.m_bFormAscii = 1;
        if (number)
            return Finish(-221, result);
        state.m_nFormLength = 4;
        return 0;
    }
    state.m_bFormAscii = 0;
    if (!number)
        return Finish(-109, result);
    std::int32_t bits = 0;
    if (!ToInt32(values[at + 1].number, bits))
        return Finish(-224, result);
    const std::int32_t bytes = bits / 8;
    // 64 bits give 8 bytes and 32 give 4, while 16 give 2 and are refused. FormatTraceData and
    // ParseBlockValues rely on m_nFormLength being 4 or 8.
    if (bytes != 4 && bytes != 8)
        return Finish(-224, result);
    state.m_nFormLength = bytes;
    return 0;
}

} // namespace ScpiSna
