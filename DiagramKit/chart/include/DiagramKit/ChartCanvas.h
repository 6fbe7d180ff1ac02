#pragma once
// The canvas the chart's hooks (filters, grids, captions) draw on: IChartCanvas over the
// QPainter of one paint. ChartPainter makes it for the paint and detaches it at the end; a
// detached canvas ignores every call (text sizes are then 0).

#include <QColor>
#include <QFont>
#include <QPoint>
#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Types.h"

class QPainter;

namespace DiagramKit {

// The colour of a TColor (0x00BBGGRR). clNone and clDefault give an invalid QColor.
DIAGRAMKIT_API QColor ToQColor(TColor color);

class DIAGRAMKIT_API ChartCanvas final : public IChartCanvas {
public:
    explicit ChartCanvas(QPainter& painter);
    ChartCanvas(const ChartCanvas&) = delete;
    ChartCanvas& operator=(const ChartCanvas&) = delete;

    // The paint is over: later calls do nothing.
    void Detach() { m_Painter = nullptr; }
    bool IsActive() const { return m_Painter != nullptr; }

    void SetPen(TColor color, int width, TPenStyle style) override;
    void SetBrush(TColor color) override;
    void SetFont(const std::string& face, int sizePoints, TColor color) override;
    void MoveTo(int x, int y) override;
    // A line from the current position to (x, y), both end pixels drawn; (x, y) becomes the
    // current position. The gaps of a broken pen show the brush (none without a brush).
    void LineTo(int x, int y) override;
    // Filled with the brush inside left..right - 1, top..bottom - 1, outlined with the pen on
    // those pixels.
    void Rectangle(const TRect& rect) override;
    // The text with its top left corner at (x, y), in the font's colour, on the brush's colour
    // (the text's width and height) when a brush is set, else without background.
    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;
    void SetClipRect(const TRect& rect) override;

private:
    QPainter* m_Painter;
    QPoint m_Position;
    QFont m_Font;
    QColor m_FontColor;
};

} // namespace DiagramKit
