#pragma once
// The measuring trace: shows the sweeps of one channel as its blocks arrive.

#include "DiagramKit/TraceMathSource.h"

namespace DiagramKit {

class DIAGRAMKIT_API CTraceData : public CTraceMathSource {
public:
    // Joins the diagram (SetDiagram).
    explicit CTraceData(ITraceHost* diagram);
    ~CTraceData() override;

    // "Measuring".
    std::string GetTraceType() override;
    // The channel has a non-empty parameter "reference_level".
    bool IsFixedRef() override;
    // Joins the diagram; a trace without a name gets a unique "Трс" name of the diagram.
    void SetDiagram(ITraceHost* diagram) override;
    // A new sweep or a new stimulus quantity empties the trace first.
    void CallbackChanged(CMeasurement* measurement, EMeasureParam what) override;
    void PrepareMenu(IMenuBuilder& menu) override;
    // The block, x in base units (times the channel's multiplier), into ProcessData.
    void CallbackData(CMeasurement* measurement, int offset, int count, double* x, double* y,
                      double* z) override;
};

} // namespace DiagramKit
