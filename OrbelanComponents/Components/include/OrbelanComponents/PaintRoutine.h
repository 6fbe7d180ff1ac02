#pragma once
// The drawing shared by the themed buttons (TOrbBitBtn, TOrbSpeedButton): the push-button
// background of the widget style in one of five looks, and the glyph and caption laid out by
// the bitmap-button rules.

#include <QPixmap>
#include <QRect>
#include <QString>

#include "OrbelanComponents/Export.h"

class QPainter;
class QWidget;

namespace OrbComp {

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// The look of a button.
enum class TButtonDrawState { Normal = 0, Hot = 1, Pressed = 2, Disabled = 3, Focused = 4 };

// The content of a button: a glyph strip of NumGlyphs pictures side by side, the caption and
// how they are laid out (Margin and Spacing -1: spread the free space).
struct TButtonContent {
    QPixmap glyph;
    int numGlyphs = 1;
    int picture = 0;   // which picture of the strip
    QString caption;
    TButtonLayout layout = TButtonLayout::blGlyphLeft;
    int margin = -1;
    int spacing = 4;
};

// Where glyph and text go within `client`; right-to-left swaps glyph-left and glyph-right.
ORBCOMP_API void CalcButtonLayout(const QRect& client, QSize glyphSize, QSize textSize,
                                  TButtonLayout layout, int margin, int spacing, bool rightToLeft,
                                  QPoint& glyphPos, QRect& textBounds);

// The style's push-button background in the given look.
ORBCOMP_API void DrawThemedBackground(QPainter& painter, QWidget* button, const QRect& rect,
                                      TButtonDrawState state);

// Glyph and caption; the text grey when disabled. A glyph without alpha channel is transparent
// where it has the colour of its bottom-left pixel.
ORBCOMP_API void DrawButtonContent(QPainter& painter, QWidget* button, const QRect& rect,
                                   const TButtonContent& content, TButtonDrawState state);

} // namespace OrbComp
