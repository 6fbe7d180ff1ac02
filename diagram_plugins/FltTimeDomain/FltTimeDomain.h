#pragma once
// The time-domain filter (plug-in "TIME_DOMAIN", type "FILTER_DYNAMIC"): collects a whole
// frequency sweep, clamps the time window to what the frequency step allows, weights the
// spectrum and evaluates the inverse chirp-Z transform at the requested times, giving the trace
// an impulse or step response over time ("s") or distance ("m"). Low pass adds the value at
// 0 Hz to a harmonic grid (optionally as a step response, optionally in ohms); band pass takes
// any grid.
//
// The class and its methods are exported by name: the time-domain page links this library and
// calls the accessors below, then UpdateFilter. None of the accessors replays the trace's data.
// UI thread only.

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/FilterBase.h"
#include "OrbelanCommon/Fourier.h"
#include "OrbelanCommon/WeightWindow.h"

#define FLTTIMEDOMAIN_API __attribute__((visibility("default")))

namespace DiagramKit {

class MeasurementInterface;
class TFltTimeDomain_COMImpl;
template <class Impl>
class CPluginAutomation;

// The horizontal axis of the result.
enum EStimulusType : std::uint8_t {
    stTime = 0,     // seconds
    stDistance = 1, // metres
};

class FLTTIMEDOMAIN_API CFltTimeDomain : public CDynamicFilter {
public:
    static constexpr double kLightSpeed = 299792458.0;

    CFltTimeDomain();
    ~CFltTimeDomain() override;

    // Sets the not-applicable flag (m_blocked) on a trace the transform cannot serve and then
    // disables the filter. An enabled filter on a channel that has not announced its stimulus
    // units yet (a profile is read before the scheme's first data) is switched on again once
    // they are in hertz, unless its switch was set meanwhile.
    void TraceChanged() override;
    void MeasurementChanged(bool& reprocess, EMeasureParam what) override;
    // All eleven attributes; an unset start or stop is written "NaN".
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    // The settings of another CFltTimeDomain through the setters; any other filter is ignored.
    void Assign(CFilter* source) override;
    // UpdateStatus, then the trace replays its stored data through its filters.
    void UpdateFilter() override;
    // IFltTimeDomain_COM, a new reference of the caller's; the filter keeps its own.
    Platform::IDispatch* GetAutomationInterface() override;
    void ChangedEnabled(bool enabled) override;
    // The switch as the page, a script, a profile or a copy sets it: ends a wait for the
    // stimulus units (TraceChanged), which SetEnabled leaves.
    void Switch(bool on);
    void UpdateStatus() override;
    void ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& X,
                       double*& Y, double*& Z, IPropertiesList* properties) override;

    // The accessors of the time-domain page. Start and stop are shown values: seconds in time
    // mode, metres in distance mode (halved on a reflection).
    PLCore::WeightWindow::EConversionType GetConversionType() const { return m_ConversionType; }
    // A value other than low pass or band pass is ignored.
    void SetConversionType(PLCore::WeightWindow::EConversionType type);
    double GetStart() const;
    double GetStop() const;
    void SetStart(double value);
    void SetStop(double value);
    double GetPermittivity() const { return m_Permittivity; }
    // A permittivity that is not a finite number above 0 is ignored.
    void SetPermittivity(double permittivity);
    EStimulusType GetStimulusType() const { return m_StimulusType; }
    // A value other than time or distance is ignored.
    void SetStimulusType(EStimulusType type);
    PLCore::WeightWindow::ETypeWindow GetWindowType() const { return m_WindowType; }
    // A value other than none, Hamming or Nuttall is ignored.
    void SetWindowType(PLCore::WeightWindow::ETypeWindow type);
    double GetResponseZeroValue() const { return m_ZeroValue; }
    void SetResponseZeroValue(double value) { m_ZeroValue = value; }
    bool IsAutoZeroMode() const { return m_AutoZero; }
    void SetAutoZeroMode(bool on) { m_AutoZero = on; }
    bool IsBlockedLowPass() const { return m_BlockedLowPass; }
    // Asks the host, through the diagram control, for a sweep from stop / N to stop.
    void SetLowPass();
    bool IsStepResponse() const { return m_StepResponse; }
    void UseStepResponse(bool on);
    bool IsStepResponseInOhms() const { return m_StepInOhms; }
    void ShowStepResponseInOhms(bool on);
    // The measurement's response quantity contains "Cmplx".
    bool IsComplexChannel();
    bool IsInComplexMode() const { return m_ComplexMode; }

    // Keeps the trace's units in step with the step response shown in ohms.
    void CheckResponseUnits();
    // Two (three with `complex`) new[] buffers of n doubles; an equal n changes nothing.
    void ResizeBuffer(int n, bool complex);
    // The display start and stop: times, or distances in distance mode.
    void GetHAxisValues(double& start, double& stop) const;

    // For the suites and the page: the window in seconds (NaN when not set) and the rest of
    // the state the transform keeps.
    double GetStartTime() const { return m_Start; }
    double GetStopTime() const { return m_Stop; }
    double GetSpeed() const { return m_Speed; }
    bool IsReflection() const { return m_Reflection; }
    bool IsSettingLowPass() const { return m_SettingLowPass; }
    const std::vector<std::complex<double>>& GetStepTable() const { return m_StepTable; }

private:
    TraceInterface* Trace() const { return m_Trace; }
    MeasurementInterface* Channel() const;
    std::string SourceResponse() const;
    // The reference impedance of the measurement's port, 50 when empty or no number.
    double ReferenceImpedance() const;
    // A failed check, reported once until the filter is switched on again or gets a new
    // measurement (a live trace would otherwise report every sweep).
    void ReportOnce(const char* expression);
    // Drops the piece: arrays released, nothing shown.
    static void DropPiece(int& offset, int& count, double*& X, double*& Y, double*& Z);
    void WriteAxis(IPropertiesList* properties, double start, double stop) const;
    // Step 10: the N points of a complete sweep into the time domain, in place.
    void Transform(int n, const double* X, double* Y, double* Z, bool& changed);

    bool m_ComplexMode = true;
    double* m_x = nullptr;
    double* m_y = nullptr;
    double* m_z = nullptr;
    int m_BufSize = 0;
    int m_BufStart = 0;
    double m_Start;
    double m_Stop;
    double m_Permittivity = 1.0;
    double m_ZeroValue = 0.0;
    double m_Speed = kLightSpeed;
    std::vector<std::complex<double>> m_StepTable;
    PLCore::Fourier::CChirpZTransform m_Czt;
    PLCore::WeightWindow::CWeightWindow m_Window;
    PLCore::WeightWindow::EConversionType m_ConversionType = PLCore::WeightWindow::ctLowPass;
    bool m_AutoZero = true;
    EStimulusType m_StimulusType = stTime;
    PLCore::WeightWindow::ETypeWindow m_WindowType = PLCore::WeightWindow::twNone;
    bool m_StepResponse = false;
    bool m_BlockedLowPass = false;
    bool m_SettingLowPass = false;
    bool m_Reflection = true;
    bool m_StepInOhms = false;
    std::unique_ptr<CPluginAutomation<TFltTimeDomain_COMImpl>> m_Automation;

    PLCore::Fourier::complex_vector m_Input; // the transform's input, kept between sweeps
    bool m_Reported = false;                 // a failed check was reported (ReportOnce)
    bool m_Replaying = false;                // inside the UpdateFilter of a transform
    bool m_EnableWhenAnnounced = false;      // switched off while the stimulus was unannounced
};

} // namespace DiagramKit
