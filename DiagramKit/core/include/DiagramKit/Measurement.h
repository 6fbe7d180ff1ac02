#pragma once
// A measurement channel: the host hands measured sweeps to the display through it, and every
// subscriber (traces, diagrams, virtual channels) follows it.
//
// Runs on the UI thread only; every callback runs synchronously inside the setter or AddData
// that caused it. Change notices go from the last subscriber to the first, data blocks and the
// questions GetActive / GetUsing / GetVisible from the first to the last.
//
// Stimulus values are stored in base units: the range the host gives is multiplied by the
// multiplier of its stimulus quantity (1e9 for "GHz"); x values of data blocks stay in the
// host's unit and subscribers scale them with GetStimulusMultiplier.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

class CMeasurementSubscriber;

class DIAGRAMKIT_API CMeasurement : public MeasurementInterface {
public:
    CMeasurement();
    // While subscribers remain, takes the last one: a trace is deleted (it leaves the channel
    // as it dies), any other subscriber is told to leave.
    ~CMeasurement() override;
    CMeasurement(const CMeasurement&) = delete;
    CMeasurement& operator=(const CMeasurement&) = delete;

    // ---------------------------------------------------------------- subscribers
    // Appends the subscriber (no duplicate check) and tells it CallbackChanged(mpAll).
    // Subscribers join through CMeasurementSubscriber::AddMeasurement.
    void AddSubscriber(CMeasurementSubscriber* subscriber);
    // Erases the first entry of the subscriber; no callback.
    void RemoveSubscriber(CMeasurementSubscriber* subscriber);
    void NotifySubscribersChange(EMeasureParam what);

    // ---------------------------------------------------------------- host side
    // Each setter notifies only when the value changed.
    void SetName(const char* name);
    // Also sets indicator 100 of the first list (an empty info removes it).
    void SetInfo(const char* info);
    // start and stop in the unit of the stimulus quantity. `sweep` false changes only the
    // displayed range (the zoom); start above stop is a reversed sweep.
    void SetStimulusRange(double start, double stop, bool sweep);
    void SetStimulusFullRange(double min, double max);
    void SetStimulusAutoScale(bool autoScale);
    // A quantity with a sub-multiple of "Hz" ("GHz") sets the multiplier; the range keeps its
    // numbers, read in the new unit.
    void SetStimulusQuantity(const char* quantity);
    void SetResponseQuantity(const char* quantity);
    void SetPointsCount(int count);
    // A block of points: x in the unit of the stimulus quantity, z may be null. newSweep
    // announces a new sweep; the channel also finds one itself.
    void AddData(int offset, int count, double* x, double* y, double* z, bool newSweep);
    // "FrequencyCounter" and "SyncOut" are one-shot: emptied again after their notice.
    void SetParameter(const char* name, const char* value);
    // 0, or -1 for a type above 1. An empty text with imageIndex < 0 removes the indicator.
    int SetIndicator(EChannelIndicatorType type, int index, const char* text, const char* hint,
                     const char* key, int imageIndex);
    // Points are numbered 1, 2, 3 ... instead of their stimulus while hidden.
    void HideStimulus(bool hide);
    std::string GetInfo() const;
    void GetOptimalStart(double& value, int& power);
    void GetOptimalStop(double& value, int& power);

    // ---------------------------------------------------------------- MeasurementInterface
    // A bad type or index is reported and gives an empty indicator.
    const SChannelIndicator& GetIndicator(EChannelIndicatorType type, unsigned index) override;
    int GetIndicatorCount(EChannelIndicatorType type) override;
    std::string GetName() override;
    double GetStimulusMax() override;
    double GetStimulusMin() override;
    std::int64_t GetStimulusMultiplier() override;
    double GetStimulusStart() override;
    double GetStimulusStop() override;
    double GetDisplayStimStart() override;
    double GetDisplayStimStop() override;
    void GetOptimalRange(double& start, double& stop, double& centre, int& startPower,
                         int& stopPower, int& centrePower) override;
    std::string GetStimulusQuantity() override;
    std::string GetResponseQuantity() override;
    int GetPointsCount() override;
    std::string GetLastParameter() override;
    // A name never set is entered with an empty value.
    std::string GetParameter(const char* name) override;
    bool HasReversedSweep() override;
    bool StimulusHidden() override;
    bool GetActive() override;
    bool GetUsing() override;
    bool GetVisible() override;

private:
    // Index into the list of that type counting only the indicators shown; -1 when none.
    int StoredIndicatorIndex(EChannelIndicatorType type, unsigned index) const;
    void AdjustPowerSweepRange(int offset, int count, const double* x);
    // The stop shown while the stimulus is hidden: the number of the last point.
    double LastPointNumber();
    // The value in the sub-multiple it is best shown with; plain while the stimulus is hidden.
    void OptimalValue(double value, double& scaled, int& power);
    // True as soon as one subscriber, asked from the first to the last, answers true.
    bool AnySubscriberSays(bool (CMeasurementSubscriber::*question)(CMeasurement*));

    std::vector<CMeasurementSubscriber*> m_Subscribers; // not owned; may hold one twice
    double m_StimulusMin = -1.7e308;
    double m_StimulusStart = 10.0;
    double m_DisplayStimStart = 10.0;
    double m_StimulusMax = 1.7e308;
    double m_StimulusStop = 10.0;
    double m_DisplayStimStop = 10.0;
    std::int64_t m_StimulusMultiplier = 1;
    bool m_AwaitNewSweep = false;
    std::string m_Name;
    std::string m_Info;
    std::string m_StimulusQuantityText; // as the host set it
    std::string m_StimulusQuantity;     // without the sub-multiple ("Hz" for "GHz")
    std::string m_ResponseQuantity;
    int m_PointsCount = 0;
    std::array<std::vector<SChannelIndicator>, 3> m_Indicators; // sorted by Index
    bool m_StimulusAutoScale = true;
    double m_SweepFirstX;
    bool m_DisplayRangeSet = false;
    bool m_ReversedSweep = false;
    std::map<std::string, std::string> m_Parameters;
    std::string m_LastParameter;
    bool m_StimulusHidden = false;
    SChannelIndicator m_NoIndicator; // handed out after a reported bad index
};

} // namespace DiagramKit
