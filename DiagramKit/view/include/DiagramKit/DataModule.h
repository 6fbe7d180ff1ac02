#pragma once
// The pictures every window of the display shares: 14 glyphs of 16 x 16 for the diagram's
// actions and menus, 4 of 8 x 8 for the small buttons on the chart and one of 32 x 32 for the
// measurement bar, and the trace glyph the trace list tints per trace. UI thread only (needs a
// QGuiApplication).

#include <vector>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "DiagramKit/Export.h"

namespace DiagramKit {

class DIAGRAMKIT_API TDiagramDataModule {
public:
    static constexpr int kImageCount = 14;
    static constexpr int kTBImageCount = 4;
    static constexpr int kImage32Count = 1;

    // Image indices the diagram uses.
    static constexpr int kImageCreateDiagram = 0;
    static constexpr int kImageCloseDiagram = 1;
    static constexpr int kImageDataTrace = 2;
    static constexpr int kImageProperties = 8;
    static constexpr int kImageMathTrace = 9;
    static constexpr int kImageMarkers = 13;
    // The small buttons: collapse, stretch, restore from stretched, close.
    static constexpr int kTBCollapse = 0;
    static constexpr int kTBStretch = 1;
    static constexpr int kTBRestore = 2;
    static constexpr int kTBClose = 3;

    TDiagramDataModule();

    const std::vector<QPixmap>& ImageList() const { return m_ImageList; }
    const std::vector<QPixmap>& TBImageList() const { return m_TBImageList; }
    const std::vector<QPixmap>& ImageList32() const { return m_ImageList32; }
    // An empty icon for an index outside the list.
    QIcon Icon(int index) const;
    QIcon TBIcon(int index) const;
    // The 16 x 16 trace glyph: a clFuchsia background (the key colour) round a white sign,
    // ready for ColorizeBitmap.
    static QImage ChannelGlyph();

private:
    std::vector<QPixmap> m_ImageList;
    std::vector<QPixmap> m_TBImageList;
    std::vector<QPixmap> m_ImageList32;
};

} // namespace DiagramKit
