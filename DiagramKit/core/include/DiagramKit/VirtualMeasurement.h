#pragma once

#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/MeasurementSubscriber.h"

namespace DiagramKit {

// Where a virtual measurement finds its source channel by name (the diagram control).
class DIAGRAMKIT_API IMeasurementLookup {
public:
    virtual ~IMeasurementLookup();
    virtual CMeasurement* GetMeasurement(const char* name) = 0;
};

// A channel computed from an S channel: "Z11".."Z22" and "Y11".."Y22" point by point from the
// S parameter of the same indices and the ports' reference impedances. It follows the source
// and hands every converted block to its own subscribers at once.
class DIAGRAMKIT_API CVirtualMeasurement : public CMeasurement, public CMeasurementSubscriber {
public:
    CVirtualMeasurement(const char* name, IMeasurementLookup* control);
    ~CVirtualMeasurement() override;

    const SChannelIndicator& GetIndicator(EChannelIndicatorType type, unsigned index) override;
    int GetIndicatorCount(EChannelIndicatorType type) override;

    void CallbackChanged(CMeasurement* source, EMeasureParam what) override;
    void CallbackData(CMeasurement* source, int offset, int count, double* x, double* y,
                      double* z) override;
    void CallbackDataDone(CMeasurement* source) override;
    bool IsMeasurementActive(CMeasurement* measurement) override;
    bool IsMeasurementUsed(CMeasurement* measurement) override;
    bool IsMeasurementVisible(CMeasurement* measurement) override;
    // The argument is not used: the quantity follows from the name and the source.
    void SetResponseQuantity(const char* quantity);

    const std::string& GetVirtualName() const { return m_VirtualName; }

private:
    bool Follows(CMeasurement* measurement) const;
    CMeasurement* Source() const;

    std::string m_VirtualName;
};

// True for the eight names a virtual measurement converts.
DIAGRAMKIT_API bool IsVirtualMeasurementName(const std::string& name);

} // namespace DiagramKit
