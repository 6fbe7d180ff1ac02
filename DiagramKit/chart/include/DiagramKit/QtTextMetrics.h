#pragma once
// Text measurement with Qt's font metrics, in the pixels the chart paints in.

#include <QFont>
#include <QFontMetrics>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"

namespace DiagramKit {

// The face of the axis labels and titles.
inline constexpr const char* kChartFontFace = "Arial";
// The chart paints at 96 pixels per inch whatever the device: sizes in points become pixel
// sizes at that resolution, so a picture, an image and a widget place texts alike.
inline constexpr int kChartDpi = 96;

// The font of a face at a size in points, as the chart paints it.
DIAGRAMKIT_API QFont ChartFont(const std::string& face, int sizePoints);

// ITextMetrics over QFontMetrics for one font face. A text height is the font's line height.
// UI thread only (the metrics of each size and the widths measured are kept).
class DIAGRAMKIT_API QtTextMetrics final : public ITextMetrics {
public:
    explicit QtTextMetrics(std::string face = kChartFontFace);
    int TextWidth(const std::string& text, int fontSizePoints) const override;
    int TextHeight(const std::string& text, int fontSizePoints) const override;
    const std::string& Face() const { return m_Face; }

private:
    struct SSize {
        int points;
        QFontMetrics metrics;
        // Widths measured at this size: the markers' labels show the same texts again and
        // again (a value, then "not available" while a sweep restarts). Emptied when full.
        std::unordered_map<std::string, int> widths;
    };
    // The metrics of the sizes asked for so far (a chart asks for a few).
    SSize& Size(int fontSizePoints) const;

    std::string m_Face;
    mutable std::vector<SSize> m_Sizes;
};

} // namespace DiagramKit
