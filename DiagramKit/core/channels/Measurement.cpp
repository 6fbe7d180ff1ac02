/*
 * Keeps the state of one measuring channel (stimulus range, quantities, parameters, indicators)
 * and passes changes and data to its subscribers. Setters store the new value before they notify,
 * so a subscriber can read it back during the callback. Sweep limits arrive in the unit of the
 * quantity text and are kept multiplied to the base unit, in ascending order, with the sweep
 * direction held apart. AddData hands a block round, then goes round again to say it is done.
 * While the stimulus is hidden, the getters show point numbers from 1 in its place.
 */
#include "DiagramKit/Measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "DiagramKit/MeasurementSubscriber.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr const char* kUnit = "Measurement";
constexpr int kInfoIndicator = 100;
// Absolute tolerance for stimulus values that were scaled and divided back, where an exact
// comparison could fail by a rounding error.
constexpr double kSameStimulus = 1e-12;

bool IsFrequencyIndicator(const SChannelIndicator& indicator)
{
    return indicator.Key.find("freq") != std::string::npos;
}

// 10^power for the sub-multiples above one; 1 for the others (and for unknown letters).
std::int64_t MultiplierOfPower(int power)
{
    std::int64_t result = 1;
    // A power of 6 gives 1000000, and a power of -3 skips the loop and gives 1. The bound of 18
    // keeps the product within 64 bits, since 10^19 would overflow.
    for (int i = 0; i < power && i < 18; ++i)
        result *= 10;
    return result;
}

} // namespace

CMeasurement::CMeasurement() : m_SweepFirstX(std::numeric_limits<double>::quiet_NaN()) {}

CMeasurement::~CMeasurement()
{
    while (!m_Subscribers.empty()) {
        const std::size_t before = m_Subscribers.size();
        CMeasurementSubscriber* last = m_Subscribers.back();
        if (dynamic_cast<TraceInterface*>(last))
            delete last; // a trace fed by this channel dies with it
        else
            last->RemoveMeasurement(this);
        // A subscriber entered without following the channel is not taken off by either: drop
        // its entry here, so the loop always ends.
        if (m_Subscribers.size() >= before)
            m_Subscribers.pop_back();
    }
}

// ---------------------------------------------------------------- subscribers

void CMeasurement::AddSubscriber(CMeasurementSubscriber* subscriber)
{
    if (!subscriber) {
        PL_ASSERT_TEXT("subscriber != NULL");
        return;
    }
    m_Subscribers.push_back(subscriber);
    subscriber->CallbackChanged(this, mpAll);
}

void CMeasurement::RemoveSubscriber(CMeasurementSubscriber* subscriber)
{
    const auto it = std::find(m_Subscribers.begin(), m_Subscribers.end(), subscriber);
    if (it != m_Subscribers.end())
        m_Subscribers.erase(it);
}

void CMeasurement::NotifySubscribersChange(EMeasureParam what)
{
    // A subscriber may leave while it is told: the index is checked against the list each time.
    for (std::size_t i = m_Subscribers.size(); i-- > 0;) {
        if (i < m_Subscribers.size())
            m_Subscribers[i]->CallbackChanged(this, what);
    }
}

// ---------------------------------------------------------------- host side

void CMeasurement::SetName(const char* name)
{
    const std::string text = name ? name : "";
    if (text == m_Name)
        return;
    m_Name = text;
    NotifySubscribersChange(mpName);
}

void CMeasurement::SetInfo(const char* info)
{
    const std::string text = info ? info : "";
    if (text == m_Info)
        return;
    m_Info = text;
    const std::string hint =
        Platform::Translate(DIAGRAMKIT_DOMAIN, "Параметры измерительного канала");
    // The info text doubles as an indicator of the first list. With image -1 an empty text makes
    // SetIndicator remove that entry, so clearing the info clears the indicator too.
    SetIndicator(citFirst, kInfoIndicator, m_Info.c_str(), hint.c_str(), "", -1);
    NotifySubscribersChange(mpInfo);
}

void CMeasurement::SetStimulusRange(double start, double stop, bool sweep)
{
    const double multiplier = static_cast<double>(m_StimulusMultiplier);
    start *= multiplier;
    stop *= multiplier;
    // Limits are stored ascending and the direction goes into the flag. With a multiplier of
    // 1000000, a sweep from 100 to 10 is kept as 10000000 to 100000000, reversed.
    m_ReversedSweep = start > stop;
    if (m_ReversedSweep)
        std::swap(start, stop);
    // A range given for display only blocks the automatic power range in AddData until a sweep
    // range is set again.
    m_DisplayRangeSet = !sweep;
    if (!sweep) {
        if (m_DisplayStimStart != start || m_DisplayStimStop != stop) {
            m_DisplayStimStart = start;
            m_DisplayStimStop = stop;
            NotifySubscribersChange(mpDisplayRange);
        }
        return;
    }
    m_DisplayStimStart = start;
    m_DisplayStimStop = stop;
    if (start != m_StimulusStart || stop != m_StimulusStop || m_ReversedSweep) {
        // Must be worked out before the old stop is overwritten. It lets AddData recognise the
        // first block of the changed sweep by its stimulus.
        m_AwaitNewSweep = stop != m_StimulusStop;
        m_StimulusStart = start;
        m_StimulusStop = stop;
        NotifySubscribersChange(mpStimulusRange);
    }
}

void CMeasurement::SetStimulusFullRange(double min, double max)
{
    const double multiplier = static_cast<double>(m_StimulusMultiplier);
    // Scaled with the multiplier in force now; SetStimulusQuantity does not rescale these two, so
    // the quantity has to be set first.
    m_StimulusMin = min * multiplier;
    m_StimulusMax = max * multiplier;
}

void CMeasurement::SetStimulusAutoScale(bool autoScale)
{
    m_StimulusAutoScale = autoScale;
}

void CMeasurement::SetStimulusQuantity(const char* quantity)
{
    const std::string text = quantity ? quantity : "";
    if (text == m_StimulusQuantityText)
        return;
    // The range is divided back to the host's own numbers before the multiplier changes. A range
    // of 10 to 100 kept under 1000000 becomes 10 and 100 again and is then scaled anew, so the
    // numbers stay and their unit changes.
    const double oldMultiplier = static_cast<double>(m_StimulusMultiplier);
    const double start = m_StimulusStart / oldMultiplier;
    const double stop = m_StimulusStop / oldMultiplier;
    m_StimulusQuantityText = text;
    m_StimulusQuantity = text;
    m_StimulusMultiplier = 1;
    const std::size_t hz = text.find("Hz");
    if (hz != std::string::npos) {
        m_StimulusMultiplier =
            MultiplierOfPower(PLCore::OrbFactorBySubMultiplyUnit(text.substr(0, hz)));
        if (m_StimulusMultiplier > 1)
            m_StimulusQuantity = text.substr(hz);
    }
    SetStimulusRange(start, stop, true);
    NotifySubscribersChange(mpStimulusQuantity);
}

void CMeasurement::SetResponseQuantity(const char* quantity)
{
    const std::string text = quantity ? quantity : "";
    if (text == m_ResponseQuantity)
        return;
    m_ResponseQuantity = text;
    NotifySubscribersChange(mpResponseQuantity);
}

void CMeasurement::SetPointsCount(int count)
{
    if (count == m_PointsCount)
        return;
    m_PointsCount = count;
    NotifySubscribersChange(mpPointsCount);
}

void CMeasurement::AddData(int offset, int count, double* x, double* y, double* z, bool newSweep)
{
    if (offset < 0 || count < 0) {
        PL_ASSERT_TEXT("offset >= 0 && count >= 0");
        return;
    }
    if (count > 0 && (!y || (!x && !m_StimulusHidden))) {
        PL_ASSERT_TEXT("x != NULL && y != NULL");
        return;
    }
    const double multiplier = static_cast<double>(m_StimulusMultiplier);
    if (!newSweep && offset == 0 && count > 0 && m_AwaitNewSweep && x) {
        // Incoming x is in the host's unit, so the stored limit is divided back: 10000000 under a
        // multiplier of 1000000 is compared as 10. A reversed sweep begins at the upper limit.
        const double first = m_ReversedSweep ? GetStimulusStop() : m_StimulusStart;
        newSweep = std::fabs(x[0] - first / multiplier) < kSameStimulus;
    }
    if (newSweep) {
        m_AwaitNewSweep = false;
        NotifySubscribersChange(mpNewSweep);
    }

    // Only a power sweep with automatic scale and no separate display range is adjusted. It
    // happens before delivery, so subscribers have the new range when the closing block reaches
    // them.
    if (!m_StimulusHidden && GetStimulusQuantity() == "dBm" && !m_DisplayRangeSet &&
        m_StimulusAutoScale)
        AdjustPowerSweepRange(offset, count, x);

    std::vector<double> numbers;
    // Points are numbered from 1 across blocks: offset 100 and count 3 give 101, 102, 103. The
    // vector is declared outside this branch because x points into it until delivery ends.
    if (m_StimulusHidden && count > 0) {
        numbers.resize(static_cast<std::size_t>(count));
        std::iota(numbers.begin(), numbers.end(), static_cast<double>(offset) + 1.0);
        x = numbers.data();
    }
    // A subscriber may leave during its call (a trace deleted once its filters returned): the
    // one that takes its place is called next, not skipped.
    for (std::size_t i = 0; i < m_Subscribers.size();) {
        CMeasurementSubscriber* subscriber = m_Subscribers[i];
        subscriber->CallbackData(this, offset, count, x, y, z);
        if (i < m_Subscribers.size() && m_Subscribers[i] == subscriber)
            ++i;
    }
    // A second pass, so that completion is announced only after the block has gone round the whole
    // list.
    for (std::size_t i = 0; i < m_Subscribers.size(); ++i)
        m_Subscribers[i]->CallbackDataDone(this);
}

// The automatic stimulus range of a power sweep, set when a block ends the sweep: a range that
// shrank by more than a tenth on one side is taken as it is, otherwise the range only grows.
void CMeasurement::AdjustPowerSweepRange(int offset, int count, const double* x)
{
    if (offset == 0 && count > 0 && x)
        m_SweepFirstX = x[0];
    // A final block without points has no stimulus to read.
    if (offset + count != GetPointsCount() || count <= 0 || !x)
        return;
    // In an ascending sweep the remembered first value is the low end and the closing block holds
    // the high end, so the blocks between need not be kept.
    double lo = offset == 0 ? x[0] : m_SweepFirstX;
    if (std::isnan(lo))
        lo = x[0]; // the sweep's first block was never seen
    double hi = x[count - 1];
    for (int i = 0; i < count; ++i) {
        lo = std::min(lo, x[i]);
        hi = std::max(hi, x[i]);
    }
    const bool descending = x[0] > x[count - 1];
    lo = PLCore::round_to(lo, -2, PLCore::drmNearest);
    hi = PLCore::round_to(hi, -2, PLCore::drmNearest);

    const double start = GetStimulusStart();
    const double stop = GetStimulusStop();
    if (std::fabs(start - lo) <= kSameStimulus && std::fabs(stop - hi) <= kSameStimulus &&
        descending == m_ReversedSweep)
        return;
    const double span = stop - start;
    // With a stored range of -20 to 0 the span is 20. If the upper end is unchanged, a new low end
    // of -17 gives 0.15 and is taken as it is, while -19 gives 0.05 and the low end stays at -20.
    // A zero span is tested first, which avoids dividing by it.
    if (!(span == 0 || (lo - start) / span > 0.1 || (stop - hi) / span > 0.1)) {
        lo = std::min(lo, start);
        hi = std::max(hi, stop);
        if (lo == start && hi == stop && descending == m_ReversedSweep)
            return;
    }
    // SetStimulusRange derives the direction from the order of its arguments, so a descending
    // sweep must be passed high end first.
    if (descending)
        std::swap(lo, hi);
    SetStimulusRange(lo, hi, true);
}

void CMeasurement::SetParameter(const char* name, const char* value)
{
    const std::string key = name ? name : "";
    const std::string text = value ? value : "";
    std::string& stored = m_Parameters[key];
    if (stored == text)
        return;
    stored = text;
    // Set before the notice, since mpParameter does not say which parameter changed and
    // subscribers can ask GetLastParameter.
    m_LastParameter = key;
    NotifySubscribersChange(mpParameter);
    if (key == "FrequencyCounter" || key == "SyncOut")
        m_Parameters[key].clear(); // one-shot: the map may have changed under the notice
}

int CMeasurement::SetIndicator(EChannelIndicatorType type, int index, const char* text,
                               const char* hint, const char* key, int imageIndex)
{
    if (type < 0 || type > citSecond)
        return -1;
    const std::string newText = text ? text : "";
    const bool remove = newText.empty() && imageIndex < 0;
    auto& list = m_Indicators[static_cast<std::size_t>(type)];
    // The list is sorted by Index, so the search yields either the entry itself or the place to
    // insert it: with 10 and 100 present, 50 goes in before 100.
    const auto it = std::find_if(list.begin(), list.end(),
                                 [index](const SChannelIndicator& i) { return i.Index >= index; });
    if (it == list.end() || it->Index != index) {
        if (remove)
            return 0;
        list.insert(
            it, SChannelIndicator{index, imageIndex, newText, hint ? hint : "", key ? key : ""});
    } else if (it->Text == newText && it->ImageIndex == imageIndex) {
        return 0;
    } else if (remove) {
        list.erase(it);
    } else {
        it->Text = newText;
        it->Hint = hint ? hint : "";
        it->Key = key ? key : "";
        it->ImageIndex = imageIndex;
    }
    NotifySubscribersChange(mpInfo);
    return 0;
}

void CMeasurement::HideStimulus(bool hide)
{
    m_StimulusHidden = hide;
    // The flag alters the sweep range, the display range and the quantity at once, so each is
    // announced; the stored values are kept for when it is switched off.
    NotifySubscribersChange(mpNewSweep);
    NotifySubscribersChange(mpStimulusRange);
    NotifySubscribersChange(mpDisplayRange);
    NotifySubscribersChange(mpStimulusQuantity);
}

std::string CMeasurement::GetInfo() const
{
    return m_Info;
}

void CMeasurement::OptimalValue(double value, double& scaled, int& power)
{
    if (m_StimulusHidden) {
        scaled = value;
        power = 0;
        return;
    }
    PLCore::CalcOptimalValue(value, scaled, power, GetStimulusQuantity());
}

void CMeasurement::GetOptimalStart(double& value, int& power)
{
    OptimalValue(GetDisplayStimStart(), value, power);
}

void CMeasurement::GetOptimalStop(double& value, int& power)
{
    OptimalValue(GetDisplayStimStop(), value, power);
}

// ---------------------------------------------------------------- MeasurementInterface

int CMeasurement::StoredIndicatorIndex(EChannelIndicatorType type, unsigned index) const
{
    // Translates a position among the visible indicators into one in the stored list. With a
    // hidden stimulus and a frequency entry in front of a power entry, position 0 gives stored
    // index 1.
    const auto& list = m_Indicators[static_cast<std::size_t>(type)];
    unsigned shown = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (m_StimulusHidden && IsFrequencyIndicator(list[i]))
            continue;
        if (shown++ == index)
            return static_cast<int>(i);
    }
    return -1;
}

const SChannelIndicator& CMeasurement::GetIndicator(EChannelIndicatorType type, unsigned index)
{
    m_NoIndicator = SChannelIndicator{};
    if (type < 0 || type > citSecond) {
        PLCore::Assert("vecIndex < 2", kUnit, "CMeasurement::GetIndicator");
        return m_NoIndicator;
    }
    const int stored = StoredIndicatorIndex(type, index);
    if (stored < 0) {
        PLCore::Assert("index < indCount", kUnit, "CMeasurement::GetIndicator");
        return m_NoIndicator;
    }
    return m_Indicators[static_cast<std::size_t>(type)][static_cast<std::size_t>(stored)];
}

int CMeasurement::GetIndicatorCount(EChannelIndicatorType type)
{
    if (type < 0 || type > citSecond) {
        PLCore::Assert("vecIndex < 2", kUnit, "CMeasurement::GetIndicatorCount");
        return 0;
    }
    const auto& list = m_Indicators[static_cast<std::size_t>(type)];
    if (!m_StimulusHidden)
        return static_cast<int>(list.size());
    // Must filter exactly as StoredIndicatorIndex does, or positions below this count would fail
    // in GetIndicator.
    return static_cast<int>(std::count_if(list.begin(), list.end(),
                                          [](const auto& i) { return !IsFrequencyIndicator(i); }));
}

std::string CMeasurement::GetName()
{
    return m_Name;
}

double CMeasurement::GetStimulusMax()
{
    return std::isinf(m_StimulusMax) ? 1e11 : m_StimulusMax;
}

double CMeasurement::GetStimulusMin()
{
    return std::isinf(m_StimulusMin) ? -1e11 : m_StimulusMin;
}

std::int64_t CMeasurement::GetStimulusMultiplier()
{
    return m_StimulusHidden ? 1 : m_StimulusMultiplier;
}

double CMeasurement::GetStimulusStart()
{
    return m_StimulusHidden ? 1.0 : m_StimulusStart;
}

double CMeasurement::LastPointNumber()
{
    // Never below 1, so with 0 or 1 points the hidden-stimulus range is 1 to 1 and its stop does
    // not fall below its start.
    return GetPointsCount() > 1 ? static_cast<double>(GetPointsCount()) : 1.0;
}

double CMeasurement::GetStimulusStop()
{
    return m_StimulusHidden ? LastPointNumber() : m_StimulusStop;
}

double CMeasurement::GetDisplayStimStart()
{
    return m_StimulusHidden ? 1.0 : m_DisplayStimStart;
}

double CMeasurement::GetDisplayStimStop()
{
    return m_StimulusHidden ? LastPointNumber() : m_DisplayStimStop;
}

void CMeasurement::GetOptimalRange(double& start, double& stop, double& centre, int& startPower,
                                   int& stopPower, int& centrePower)
{
    GetOptimalStart(start, startPower);
    GetOptimalStop(stop, stopPower);
    // The middle is taken from the unscaled values, since start and stop may have been given
    // different powers by now.
    OptimalValue((GetDisplayStimStart() + GetDisplayStimStop()) * 0.5, centre, centrePower);
}

std::string CMeasurement::GetStimulusQuantity()
{
    return m_StimulusHidden ? std::string() : m_StimulusQuantity;
}

std::string CMeasurement::GetResponseQuantity()
{
    return m_ResponseQuantity;
}

int CMeasurement::GetPointsCount()
{
    return m_PointsCount;
}

std::string CMeasurement::GetLastParameter()
{
    return m_LastParameter;
}

std::string CMeasurement::GetParameter(const char* name)
{
    // Asking for a name never set adds an empty entry and returns empty text, which is why the
    // method cannot be const.
    return m_Parameters[name ? name : ""];
}

bool CMeasurement::HasReversedSweep()
{
    return m_ReversedSweep;
}

bool CMeasurement::StimulusHidden()
{
    return m_StimulusHidden;
}

bool CMeasurement::AnySubscriberSays(bool (CMeasurementSubscriber::*question)(CMeasurement*))
{
    // Stops at the first yes, so later subscribers may not be asked; with no subscribers the
    // answer is no.
    for (std::size_t i = 0; i < m_Subscribers.size(); ++i)
        if ((m_Subscribers[i]->*question)(this))
            return true;
    return false;
}

bool CMeasurement::GetActive()
{
    return AnySubscriberSays(&CMeasurementSubscriber::IsMeasurementActive);
}

bool CMeasurement::GetUsing()
{
    return AnySubscriberSays(&CMeasurementSubscriber::IsMeasurementUsed);
}

bool CMeasurement::GetVisible()
{
    return AnySubscriberSays(&CMeasurementSubscriber::IsMeasurementVisible);
}

} // namespace DiagramKit
