/*
 * Keeps the list of measurements an object listens to and registers that object with each of them,
 * so both ends are joined and parted in one call. The callbacks do nothing and the activity
 * queries answer false by default; CVirtualMeasurement supplies its own. Nothing here deletes a
 * measurement, and each must still be alive when it is removed.
 */
#include "DiagramKit/MeasurementSubscriber.h"

#include <algorithm>

#include "DiagramKit/Measurement.h"
#include "OrbelanCommon/Diagnostics.h"

namespace DiagramKit {

CMeasurementSubscriber::~CMeasurementSubscriber()
{
    // Ends because RemoveMeasurement erases the entry it finds.
    while (!m_Measurements.empty())
        RemoveMeasurement(m_Measurements.front());
}

void CMeasurementSubscriber::CallbackChanged(CMeasurement*, EMeasureParam) {}

void CMeasurementSubscriber::CallbackData(CMeasurement*, int, int, double*, double*, double*) {}

void CMeasurementSubscriber::CallbackDataDone(CMeasurement*) {}

bool CMeasurementSubscriber::IsMeasurementActive(CMeasurement*)
{
    return false;
}

bool CMeasurementSubscriber::IsMeasurementUsed(CMeasurement*)
{
    return false;
}

bool CMeasurementSubscriber::IsMeasurementVisible(CMeasurement*)
{
    return false;
}

void CMeasurementSubscriber::AddMeasurement(CMeasurement* measurement)
{
    if (!measurement) {
        PL_ASSERT_TEXT("measurement != NULL");
        return;
    }
    m_Measurements.push_back(measurement);
    measurement->AddSubscriber(this);
}

void CMeasurementSubscriber::RemoveMeasurement(CMeasurement* measurement)
{
    const auto it = std::find(m_Measurements.begin(), m_Measurements.end(), measurement);
    if (it == m_Measurements.end())
        return;
    // Erased before the call below, so a nested removal of the same pointer no longer meets this
    // entry.
    m_Measurements.erase(it);
    measurement->RemoveSubscriber(this);
}

unsigned CMeasurementSubscriber::GetMeasurementCount() const
{
    return static_cast<unsigned>(m_Measurements.size());
}

CMeasurement* CMeasurementSubscriber::GetMeasurement(unsigned index) const
{
    // An empty list gives null without an assertion; a bad index into a filled list asserts.
    if (m_Measurements.empty())
        return nullptr;
    if (index >= m_Measurements.size()) {
        PL_ASSERT_TEXT("index < GetMeasurementCount()");
        return nullptr;
    }
    return m_Measurements[index];
}

CMeasurement* CMeasurementSubscriber::GetMeasurement(const std::string& name) const
{
    for (CMeasurement* m : m_Measurements)
        if (m->GetName() == name)
            return m;
    return nullptr;
}

} // namespace DiagramKit
