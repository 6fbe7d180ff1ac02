#pragma once
// The automation interfaces of the run wizard node's object RunWizard_COM (ProgID
// "NodeRunWizard.RunWizard_COM"): a controlling program starts and stops the instrument, runs
// a number of sweeps, switches the correction, learns whether the instrument runs, and is told
// when the calibration wizard ends (WizardStopEvent). Clients reach the object through the
// scheme automation object's Plugin property; the class is not registered as a creatable one.

#include <cstdint>

#include "Platform/Automation.h"

namespace RunWizard {

inline constexpr const char* kRunWizardProgId = "NodeRunWizard.RunWizard_COM";
inline constexpr Platform::Guid CLSID_RunWizard_COM =
    Platform::Guid::fromLiteral("{AE8A0041-75EC-4BD8-83A4-3AF5EEA40A90}");
inline constexpr Platform::Guid LIBID_NodeRunWizard =
    Platform::Guid::fromLiteral("{0D52C254-6FCD-4E62-98AD-3734C7F3EA23}");

class IRunWizard_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{696AC126-F2F7-4D82-B697-3F7C69E4FB6C}");
    static const Platform::InterfaceInfo& info()
    {
        static const Platform::InterfaceInfo& i =
            Platform::InterfaceBuilder<IRunWizard_COM>("IRunWizard_COM")
                .method(1, "Start", &IRunWizard_COM::Start, Platform::ResultParam::None)
                .method(2, "Stop", &IRunWizard_COM::Stop, Platform::ResultParam::None)
                .method(3, "Sweep", &IRunWizard_COM::Sweep, Platform::ResultParam::None)
                .method(4, "Sweeps", &IRunWizard_COM::Sweeps, Platform::ResultParam::None)
                .get(5, "Correction", &IRunWizard_COM::get_Correction)
                .put(5, "Correction", &IRunWizard_COM::put_Correction)
                .get(7, "Sweeping", &IRunWizard_COM::get_Sweeping)
                .build();
        return i;
    }

    // 1: an ordinary start (in wizard mode: opens the wizard and returns when it closes);
    // E_FAIL while the node holds an error text.
    virtual Platform::HRESULT Start() = 0;
    // 2: stops the instrument; S_OK also when nothing ran.
    virtual Platform::HRESULT Stop() = 0;
    // 3: one sweep (E_FAIL as Start).
    virtual Platform::HRESULT Sweep() = 0;
    // 4: `sweepCount` sweeps: -1 an ordinary start, 0 to 31 a count (0: a continuous run);
    // any other count gives E_INVALIDARG and sends nothing (E_FAIL as Start).
    virtual Platform::HRESULT Sweeps(std::int32_t sweepCount) = 0;
    // 5: the correction switch, 1 for on (not VARIANT_TRUE); a put is ignored while the
    // node's check box is disabled, and the state is sent anyway.
    virtual Platform::HRESULT get_Correction(Platform::VARIANT_BOOL* Value) = 0;
    virtual Platform::HRESULT put_Correction(Platform::VARIANT_BOOL Value) = 0;
    // 7: whether the instrument runs (in wizard mode: a step that is not final is current),
    // 1 or 0.
    virtual Platform::HRESULT get_Sweeping(Platform::VARIANT_BOOL* Value) = 0;
};

class IRunWizard_COMEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{B1539DEC-B95E-42E3-A550-5AFF9C8BB400}");
    static const Platform::InterfaceInfo& info()
    {
        static const Platform::InterfaceInfo& i =
            Platform::InterfaceBuilder<IRunWizard_COMEvents>("IRunWizard_COMEvents")
                .method(1, "WizardStopEvent", &IRunWizard_COMEvents::WizardStopEvent,
                        Platform::ResultParam::None)
                .build();
        return i;
    }

    // 1: the wizard closed after its last step or was cancelled.
    virtual Platform::HRESULT WizardStopEvent() = 0;
};

} // namespace RunWizard
