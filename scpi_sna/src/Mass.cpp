// Files of the analyser scheme loaded and stored through the Launcher and the scheme's nodes
// (MMEMory:LOAD and :STORe, chosen by the kind found in the file name), and memory traces made
// by name (MMEMory:CREate): the device operations and the handlers.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "HandlerKit.h"
#include "ScpiSna/Handlers.h"

namespace ScpiSna {

using Platform::HRESULT;
using kit::Device;
using kit::Finish;
using kit::FirstParameter;
using kit::Guarded;
using kit::kChannelNames;
using kit::kMeasurements;
using kit::NameAt;
using kit::Node;
using kit::QueryOrThrow;

namespace {

// The file kinds a name is searched for, in the order of the search.
enum class EFileKind { Calibration, Profile, Detector, SParameters, Unknown };

// The lambda takes unsigned char because std::toupper has undefined behaviour for negative values
// other than EOF, which a plain char can hold for non-ASCII bytes in a file name.
std::string UpperCase(const std::string& text)
{
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

// The search is case-sensitive, so the text must already have gone through UpperCase and the kind
// must be written in capitals.
bool Holds(const std::string& upper, const char* kind)
{
    return upper.find(kind) != std::string::npos;
}

// The kind found anywhere in the name, whatever follows it ("thru.k4tc.s2p" is a calibration).
EFileKind KindOf(const std::string& name)
{
    const std::string upper = UpperCase(name);
    // The first match wins, so the order of these tests settles names with several markers:
    // "a.det.plp" is a profile because .PLP is tested before .DET. The whole string is searched,
    // folder names included.
    if (Holds(upper, ".K4TC") || Holds(upper, ".K4TDM"))
        return EFileKind::Calibration;
    if (Holds(upper, ".PLP"))
        return EFileKind::Profile;
    if (Holds(upper, ".DET"))
        return EFileKind::Detector;
    if (Holds(upper, ".S1P") || Holds(upper, ".S2P"))
        return EFileKind::SParameters;
    return EFileKind::Unknown;
}

// The command's file name (the first parameter), or false when it was left out.
bool FileName(const std::vector<SScpiValue>& values, std::string& name)
{
    return NameAt(values, FirstParameter(values), name);
}

// A setting that takes the file name and runs `operation(name)`, whose status goes through
// MapResult; the query form is -113.
template <class F>
int OnFile(const std::vector<SScpiValue>& values, bool query, SScpiResult* result, F&& operation)
{
    if (query)
        return Finish(-113, result);
    std::string name;
    // A missing name ends here with -109, before the operation runs.
    if (!FileName(values, name))
        return Finish(-109, result);
    return Guarded(result, [&]() -> int { return Finish(operation(name), result); });
}

// OnFile with the device operation of that name.
template <std::int32_t (CDevice::*Operation)(const std::string&)>
int OnFile(const std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
           SScpiResult* result)
{
    // Device(device) is evaluated inside the lambda, so the conversion happens under Guarded and
    // only after the query and name checks have passed.
    return OnFile(values, query, result,
                  [&](const std::string& name) { return (Device(device)->*Operation)(name); });
}

// Keyword positions of MMEMory:LOAD:DETector (A, B, R, ALL) are the detector manager's inputs.
constexpr std::int32_t kAllInputs = 3;
// The quantity that needs a channel in HandleMassCreate; lower quantities must come without one.
constexpr int kQuantityBR = 4;

} // namespace

// ---------------------------------------------------------------- device operations

std::int32_t CDevice::LoadCalibration(const std::string& name)
{
    return CalibrationFile(name, false);
}

std::int32_t CDevice::StoreCalibration(const std::string& name)
{
    return CalibrationFile(name, true);
}

// Shared body of LoadCalibration and StoreCalibration. The name says nothing about where the
// calibration belongs: the current trace's channel and measurement pick the matrix keeper that
// reads or writes the file. Without a trace it throws E_POINTER, so callers need a guard such as
// the one in OnFile.
std::int32_t CDevice::CalibrationFile(const std::string& name, bool store)
{
    if (!m_pTrace)
        throw CComError{Platform::E_POINTER};
    std::string channel, measurement;
    CheckCom(m_pTrace->get_Channel(&channel));
    CheckCom(m_pTrace->get_Measurement(&measurement));
    // The positions found in the two name tables serve below as indexes into m_channels and
    // m_meas, so the tables and those arrays must keep the same order.
    const auto c = std::find(std::begin(kChannelNames), std::end(kChannelNames), channel);
    const auto q = std::find(std::begin(kMeasurements), std::end(kMeasurements), measurement);
    // A name missing from its table gives the end position, which must not be used as an index.
    if (c == std::end(kChannelNames) || q == std::end(kMeasurements))
        return -221;
    const SChannel& record = m_channels[std::size_t(c - std::begin(kChannelNames))];
    const std::string upper = UpperCase(name);
    // Each sweep mode refuses the other mode's marker: "thru.k4tc" gives -221 on a power sweep
    // channel and "thru.k4tdm" gives -221 on any other. A name with neither marker passes this
    // test.
    if (record.m_bPowerSweep ? Holds(upper, ".K4TC") : Holds(upper, ".K4TDM"))
        return -221;
    IMatrixKeeper_COM* keeper =
        Node(record.m_meas[std::size_t(q - std::begin(kMeasurements))].m_pCalMatrix);
    return store ? keeper->Save(name) : keeper->Load(name);
}

// Sweeps are stopped before the profile is opened, and the channels are bound again only after the
// wait. A CComError from stopping or opening is turned into the returned status; anything thrown
// later goes on to the caller.
std::int32_t CDevice::LoadProfile(const std::string& name)
{
    try {
        StopSweeps();
        CheckCom(Node(m_pPlotara)->OpenProfile(name));
    } catch (const CComError& e) {
        return e.hr;
    }
    // If the wait returns false, the result is -365 and the binding below is skipped, although the
    // profile has already been opened.
    if (!Pause(m_nProfileWaitMs))
        return -365;
    for (int c = 0; c < 4; ++c)
        BindChannel(c);
    return 0;
}

// Unlike LoadProfile, this has no catch of its own, so exceptions reach the caller and are left to
// Guarded.
std::int32_t CDevice::StoreProfile(const std::string& name)
{
    StopSweeps();
    return Node(m_pPlotara)->SaveProfile(name);
}

std::int32_t CDevice::LoadSParameters(const std::string& name)
{
    Platform::Ptr<Platform::IDispatch> page;
    CheckCom(Node(m_pDiagramControl)->get_PropPage("S-parameters", &page));
    // The page's interface is kept in the member before the file is loaded, so it stays set even
    // when LoadS2P returns an error.
    m_pSParams = QueryOrThrow<ISParams_COM>(page);
    return m_pSParams->LoadS2P(name);
}

std::int32_t CDevice::LoadDetector(const std::string& name, std::int32_t input)
{
    return Node(m_pDetectorManager)->SetDetector(name, input);
}

// ---------------------------------------------------------------- handlers

int HandleMassLoad(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                   SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    std::string name;
    if (!FileName(values, name))
        return Finish(-109, result);
    switch (KindOf(name)) {
    case EFileKind::Calibration:
        // The values can be moved because the name and its kind have already been extracted and
        // nothing here reads the values again. The called handler extracts the name anew.
        return HandleMassLoadCorrection(std::move(values), query, device, result);
    case EFileKind::Profile:
        return HandleMassLoadState(std::move(values), query, device, result);
    case EFileKind::Detector:
        return HandleMassLoadDetector(std::move(values), query, device, result);
    case EFileKind::SParameters:
        // This kind has no handler of its own to delegate to, so the device call is guarded here.
        return Guarded(result,
                       [&]() -> int { return Finish(Device(device)->LoadSParameters(name), result); });
    case EFileKind::Unknown:
        break;
    }
    return Finish(kUnknownFileKind, result);
}

int HandleMassStore(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    std::string name;
    if (!FileName(values, name))
        return Finish(-109, result);
    switch (KindOf(name)) {
    case EFileKind::Calibration:
        return HandleMassStoreCorrection(std::move(values), query, device, result);
    case EFileKind::Profile:
        return HandleMassStoreState(std::move(values), query, device, result);
    // Detector and S-parameter files can be loaded but not stored, so a name such as "amp.s2p"
    // ends with the same status as an unknown kind.
    default:
        break;
    }
    return Finish(kUnknownFileKind, result);
}

int HandleMassLoadCorrection(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result)
{
    // KindOf is not consulted on this path, so a name without a calibration marker still reaches
    // the device operation.
    return OnFile<&CDevice::LoadCalibration>(values, query, device, result);
}

int HandleMassStoreCorrection(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result)
{
    return OnFile<&CDevice::StoreCalibration>(values, query, device, result);
}

int HandleMassLoadState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    return OnFile<&CDevice::LoadProfile>(values, query, device, result);
}

int HandleMassStoreState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    return OnFile<&CDevice::StoreProfile>(values, query, device, result);
}

int HandleMassLoadDetector(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result)
{
    // The optional input follows the name. A keyword's number is its zero-based position, so B
    // gives 1; when the value is absent or is not a keyword, input 3 (ALL) is used.
    const std::size_t at = FirstParameter(values) + 1;
    const std::int32_t input = at < values.size() && values[at].kind == ScpiCore::kValueKeyword
                                   ? std::int32_t(values[at].number)
                                   : kAllInputs;
    return OnFile(values, query, result, [&](const std::string& name) {
        return Device(device)->LoadDetector(name, input);
    });
}

int HandleMassCreate(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    const std::size_t at = FirstParameter(values);
    std::string name;
    int quantity = 0;
    if (!kit::NameAndQuantity(values, at, name, quantity))
        return Finish(-109, result);
    std::int32_t channel = 0;
    if (at + 2 < values.size()) {
        // The range is tested before the quantity, so quantity 2 with channel 5 gives -222, while
        // quantity 2 with channel 1 gives -108.
        if (!ToInt32(values[at + 2].number, channel) || (channel != 0 && channel != 1))
            return Finish(-222, result);
        if (quantity < kQuantityBR)
            return Finish(-108, result);
    } else if (quantity == kQuantityBR) {
        // Quantity 4 cannot fall back on a default channel; other quantities without one go on
        // with channel 0.
        return Finish(-109, result);
    }
    return Guarded(result, [&]() -> int {
        return Finish(Device(device)->DefineParameter(name, quantity, channel, true), result);
    });
}

} // namespace ScpiSna
