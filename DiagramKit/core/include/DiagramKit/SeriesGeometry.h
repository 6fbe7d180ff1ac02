#pragma once
// Where the display's own series kinds put things on a plot rectangle: the grid of a
// logarithmic stimulus axis, the texts of the digital read-out and the Smith chart's circle and
// points. The renderer draws at these places; markers and read-outs ask the same functions.

#include <string>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

class ITextMetrics;

// ---------------------------------------------------------------- logarithmic grid

// The stimulus values of the grid lines between min and max: every 2..9 times a power of ten
// strictly above min and not above max (the decades themselves are the axis' labels; for a
// min below 1 the decades start at 1). Both bounds must be above 0: otherwise reported, empty.
DIAGRAMKIT_API std::vector<double> LogGridValues(double min, double max);

// ---------------------------------------------------------------- digital read-out

// The font of the read-out's texts.
inline constexpr const char* kDigitFontFace = "Arial";
inline constexpr int kDigitFontSize = 18;

struct SDigitTextPlacement {
    TPoint Stimulus;
    TPoint Response;
    TPoint Extra;
};

// The places of the three texts of a digit series that has `earlierDigitSeries` visible digit
// series before it in the chart: at 5 %, 30 % and 65 % of the plot's width, 10 % of its height
// below the top, each earlier series one line (1.5 text heights) further down.
DIAGRAMKIT_API SDigitTextPlacement DigitTextPlacement(const TRect& plot, int earlierDigitSeries,
                                                      const ITextMetrics* metrics);
// The number of visible digit series before this one in the chart's draw order.
DIAGRAMKIT_API int EarlierDigitSeries(const ChartModel& chart, const SeriesData* series);

// ---------------------------------------------------------------- Smith chart

// The circle of a Smith chart in a plot rectangle: bounds, radii and centre.
struct DIAGRAMKIT_API SmithCircle {
    TRect Rect;
    int RadiusX = 0;
    int RadiusY = 0;
    int Width = 0;
    int Height = 0;
    int CenterX = 0;
    int CenterY = 0;

    // The plot rectangle less 2 pixels on the left and at the top and 1 at the bottom; a
    // circled chart is cut to a square around the middle.
    static SmithCircle CalcCircleRect(const TRect& plot, bool circled);
    // The pixel of the normalised impedance r + jx.
    void ZToPoint(double r, double x, int& px, int& py) const;
    // The pixel of a reflection coefficient given as magnitude and phase in degrees.
    TPoint PointOf(double magnitude, double phase) const;
};

// re = m cos(phase), im = m sin(phase), the phase in degrees.
DIAGRAMKIT_API void ParamsToZ(double magnitude, double phase, double& re, double& im);
// The pixel of point `index` of a Smith series; (0, 0) reported for an index past its points.
DIAGRAMKIT_API TPoint GetPointAtValue(const SeriesData& series, const SmithCircle& circle,
                                      unsigned index);
// The stimulus of a Smith series' point; NaN past its points.
DIAGRAMKIT_API double GetStimulusValue(const SeriesData& series, unsigned index);
// The first visible Smith series of the chart: the one that draws the grid. Null when none.
DIAGRAMKIT_API const SeriesData* SmithGridSeries(const ChartModel& chart);

} // namespace DiagramKit
