#pragma once
// The base of everything that follows measurement channels: traces, diagrams and virtual
// channels. Runs on the UI thread only.

#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

class CMeasurement;

class DIAGRAMKIT_API CMeasurementSubscriber {
public:
    CMeasurementSubscriber() = default;
    // Leaves every followed channel.
    virtual ~CMeasurementSubscriber();
    CMeasurementSubscriber(const CMeasurementSubscriber&) = delete;
    CMeasurementSubscriber& operator=(const CMeasurementSubscriber&) = delete;

    // What changed in a followed channel; called from the last subscriber to the first.
    virtual void CallbackChanged(CMeasurement* measurement, EMeasureParam what);
    // One block of points, x in the unit of the channel's stimulus quantity; z may be null.
    // Called from the first subscriber to the last.
    virtual void CallbackData(CMeasurement* measurement, int offset, int count, double* x,
                              double* y, double* z);
    // Ends every AddData of the channel.
    virtual void CallbackDataDone(CMeasurement* measurement);
    virtual bool IsMeasurementActive(CMeasurement* measurement);
    virtual bool IsMeasurementUsed(CMeasurement* measurement);
    virtual bool IsMeasurementVisible(CMeasurement* measurement);

    // Follows the channel (again, when it is followed already): the channel answers with
    // CallbackChanged(mpAll).
    void AddMeasurement(CMeasurement* measurement);
    // Leaves the first entry of the channel; nothing when it is not followed.
    void RemoveMeasurement(CMeasurement* measurement);
    unsigned GetMeasurementCount() const;
    // Null for an empty list; an index past the end is reported and gives null.
    CMeasurement* GetMeasurement(unsigned index) const;
    // The first followed channel of exactly that name; null when none.
    CMeasurement* GetMeasurement(const std::string& name) const;

private:
    std::vector<CMeasurement*> m_Measurements; // not owned; a channel may appear twice
};

} // namespace DiagramKit
