/*
 * Paints push buttons from separate parts: a bevel drawn by the widget's style for a given draw
 * state, and a glyph with a caption on top of it. DrawButtonContent() measures the picture and the
 * caption, hands both sizes to CalcButtonLayout() and paints at the positions it returns.
 * DrawThemedBackground() works apart from these two and has to run first, since the bevel would
 * cover the content. Nothing is remembered between calls; all input comes from the arguments and
 * the widget's font, palette, style and direction.
 */
#include "OrbelanComponents/PaintRoutine.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>

namespace OrbComp {

// Centres both parts on the cross axis, then places them along the main one, which is horizontal
// for a glyph at the left or right. A margin of -1 or a negative spacing asks for a computed
// value.
void CalcButtonLayout(const QRect& client, QSize glyphSize, QSize textSize, TButtonLayout layout,
                      int margin, int spacing, bool rightToLeft, QPoint& glyphPos,
                      QRect& textBounds)
{
    // Mirroring comes before any measuring, so the code below needs no right-to-left case; top and
    // bottom layouts are unaffected.
    if (rightToLeft) {
        if (layout == TButtonLayout::blGlyphLeft)
            layout = TButtonLayout::blGlyphRight;
        else if (layout == TButtonLayout::blGlyphRight)
            layout = TButtonLayout::blGlyphLeft;
    }
    const QSize clientSize = client.size();
    QPoint textPos;
    const bool horizontal =
        layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphRight;
    // The cross axis is centred.
    if (horizontal) {
        // The + 1 rounds an odd remainder up: a text 14 high in a height of 29 starts at (29 - 14
        // + 1) / 2 = 8.
        glyphPos.setY((clientSize.height() - glyphSize.height() + 1) / 2);
        textPos.setY((clientSize.height() - textSize.height() + 1) / 2);
    } else {
        glyphPos.setX((clientSize.width() - glyphSize.width() + 1) / 2);
        textPos.setX((clientSize.width() - textSize.width() + 1) / 2);
    }
    // A single part has no gap to keep. Clearing a negative spacing here also makes a margin of -1
    // centre that part instead of splitting the free room in three.
    if (textSize.width() == 0 || glyphSize.width() == 0)
        spacing = 0;
    const int space = horizontal ? clientSize.width() : clientSize.height();
    const int glyph = horizontal ? glyphSize.width() : glyphSize.height();
    const int text = horizontal ? textSize.width() : textSize.height();
    if (margin == -1) {
        if (spacing < 0) {
            // Outer margin, gap and far side share the free room equally; what the division drops
            // stays at the far side.
            margin = (space - (glyph + text)) / 3;
            spacing = margin;
        } else {
            margin = (space - (glyph + spacing + text) + 1) / 2;
        }
    } else if (spacing < 0) {
        // The given margin stands and the text is centred in the room the glyph leaves: width 90,
        // margin 6, glyph 16 and text 40 give (90 - 6 - 16 - 40) / 2 = 14.
        spacing = (space - margin - glyph - text) / 2;
    }
    // The glyph is measured from its edge and the text from the glyph, so glyphPos must be set
    // first in each case.
    switch (layout) {
    case TButtonLayout::blGlyphLeft:
        glyphPos.setX(margin);
        textPos.setX(glyphPos.x() + glyphSize.width() + spacing);
        break;
    case TButtonLayout::blGlyphRight:
        glyphPos.setX(clientSize.width() - margin - glyphSize.width());
        textPos.setX(glyphPos.x() - spacing - textSize.width());
        break;
    case TButtonLayout::blGlyphTop:
        glyphPos.setY(margin);
        textPos.setY(glyphPos.y() + glyphSize.height() + spacing);
        break;
    case TButtonLayout::blGlyphBottom:
        glyphPos.setY(clientSize.height() - margin - glyphSize.height());
        textPos.setY(glyphPos.y() - spacing - textSize.height());
        break;
    }
    // Up to here positions are relative to the client's own corner.
    glyphPos += client.topLeft();
    textBounds = QRect(textPos + client.topLeft(), textSize);
}

void DrawThemedBackground(QPainter& painter, QWidget* button, const QRect& rect,
                          TButtonDrawState state)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = rect;
    option.features = QStyleOptionButton::None;
    // initFrom() copied the widget's live hover and focus. They are cleared so that the state
    // argument decides; only State_Enabled is kept, so a disabled widget looks disabled even when
    // drawn as Normal.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On |
                      QStyle::State_HasFocus);
    option.state |= QStyle::State_Raised;
    switch (state) {
    case TButtonDrawState::Normal:
        break;
    case TButtonDrawState::Hot:
        option.state |= QStyle::State_MouseOver;
        break;
    case TButtonDrawState::Pressed:
        option.state |= QStyle::State_Sunken;
        option.state &= ~QStyle::State_Raised;
        break;
    case TButtonDrawState::Disabled:
        option.state &= ~QStyle::State_Enabled;
        break;
    case TButtonDrawState::Focused:
        option.state |= QStyle::State_HasFocus;
        option.features |= QStyleOptionButton::DefaultButton;
        break;
    }
    // The bevel element leaves out the label, which DrawButtonContent() paints.
    button->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button);
    if (state == TButtonDrawState::Hot) {
        // The style's hover look is faint: a frame in the highlight colour marks the hot button.
        QColor frame = button->palette().color(QPalette::Highlight);
        frame.setAlpha(170);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(frame, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half the 1.5 pen lies outside the path, so an inset of 1.75 leaves the frame 1 pixel
        // inside the rectangle.
        painter.drawRoundedRect(QRectF(rect).adjusted(1.75, 1.75, -1.75, -1.75), 2, 2);
        painter.restore();
    }
}

void DrawButtonContent(QPainter& painter, QWidget* button, const QRect& rect,
                       const TButtonContent& content, TButtonDrawState state)
{
    // At least one picture, so the division below cannot be by zero.
    const int numGlyphs = std::max(1, content.numGlyphs);
    const int pictureWidth = content.glyph.isNull() ? 0 : content.glyph.width() / numGlyphs;
    const QSize glyphSize =
        pictureWidth > 0 ? QSize(pictureWidth, content.glyph.height()) : QSize(0, 0);
    painter.save();
    painter.setFont(button->font());
    const QFontMetrics metrics(button->font());
    QSize textSize(0, 0);
    // Measured with the mnemonic flag, as it is drawn, so that the "&" takes no room in the
    // layout.
    if (!content.caption.isEmpty())
        textSize = metrics.boundingRect(QRect(0, 0, rect.width(), 0),
                                        Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                                        content.caption).size();
    QPoint glyphPos;
    QRect textBounds;
    CalcButtonLayout(rect, glyphSize, textSize, content.layout, content.margin, content.spacing,
                     button->layoutDirection() == Qt::RightToLeft, glyphPos, textBounds);
    if (!content.caption.isEmpty()) {
        painter.setPen(button->palette().color(state == TButtonDrawState::Disabled
                                                   ? QPalette::Disabled
                                                   : QPalette::Active,
                                               state == TButtonDrawState::Disabled
                                                   ? QPalette::Text
                                                   : QPalette::ButtonText));
        // "&" marks the access key, as on Qt's own buttons: underlined, not drawn.
        painter.drawText(textBounds, Qt::AlignCenter | Qt::TextShowMnemonic, content.caption);
    }
    if (pictureWidth > 0) {
        // A picture index beyond the strip falls back to its last picture: 3 of 2 becomes 1.
        const int picture = std::clamp(content.picture, 0, numGlyphs - 1);
        QPixmap source = content.glyph.copy(picture * pictureWidth, 0, pictureWidth,
                                            content.glyph.height());
        // A glyph with an alpha channel keeps its own transparency. Otherwise the colour is read
        // from the whole strip, not from the cut-out picture, so each picture is masked by the
        // same colour.
        if (!source.hasAlphaChannel()) {
            // The transparent colour is the one of the glyph's bottom-left pixel.
            const QImage image = content.glyph.toImage();
            const QColor transparent = image.pixelColor(0, image.height() - 1);
            source.setMask(source.createMaskFromColor(transparent, Qt::MaskInColor));
        }
        painter.drawPixmap(glyphPos, source);
    }
    painter.restore();
}

} // namespace OrbComp
