/*
 * Shows one measurement bar of a diagram as a Qt widget and passes the mouse to the diagram. The
 * bar object holds the geometry: LayOut gives it the size and the text metrics, and Paint then
 * draws the boxes and texts it has placed, so LayOut has to come before painting. Mouse handlers
 * translate events into calls on the diagram and then notify the owner's callbacks. Bars belong to
 * the diagram and may go away before the widget, so the entry points check Alive first.
 */
#include "DiagramKit/MeasurementBarWidget.h"

#include <algorithm>
#include <map>
#include <memory>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/DataModule.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/MeasurementBar.h"
#include "DiagramKit/QtTextMetrics.h"
#include "DiagramKit/ViewHelpers.h"
#include "OrbelanCommon/GuiLibrary.h"

namespace DiagramKit {

namespace {

constexpr PLCore::TColor kWindowColor = static_cast<PLCore::TColor>(0x80000005); // clWindow

QFont BarFont(int sizePoints, bool bold)
{
    QFont font = ChartFont(kBarFontFace, sizePoints);
    font.setBold(bold);
    return font;
}

// The bar's font (bold or not) at a size in points; heights are the font's line height.
class BarMetrics final : public ITextMetrics {
public:
    // The weight is fixed for the object because the cache below is keyed by size alone.
    explicit BarMetrics(bool bold) : m_Bold(bold) {}
    int TextWidth(const std::string& text, int size) const override
    {
        return Metrics(size).horizontalAdvance(QString::fromStdString(text));
    }
    int TextHeight(const std::string&, int size) const override
    {
        return Metrics(size).height();
    }

private:
    // Builds the metrics of a size on first use and keeps them, as layout asks for the same few
    // sizes repeatedly. The cache is mutable because the interface is const, and references into a
    // std::map stay valid when more sizes are added.
    const QFontMetrics& Metrics(int size) const
    {
        auto at = m_Metrics.find(size);
        if (at == m_Metrics.end())
            at = m_Metrics.emplace(size, QFontMetrics(BarFont(size, m_Bold))).first;
        return at->second;
    }

    bool m_Bold;
    mutable std::map<int, QFontMetrics> m_Metrics;
};

// System colours such as kWindowColor are an index and not a colour, so they are turned into RGB
// before Qt gets them.
QColor Resolved(PLCore::TColor color)
{
    return ToQColor(static_cast<TColor>(PLCore::ColorToRGB(color)));
}

// Text with its top left corner at (x, y).
void TextAt(QPainter& painter, int x, int y, const std::string& text)
{
    // drawText expects the baseline, so the ascent of the painter's font is added; the font must
    // be set before the call.
    painter.drawText(x, y + painter.fontMetrics().ascent(), QString::fromStdString(text));
}

} // namespace

MeasurementBarWidget::MeasurementBarWidget(CDiagram* diagram, TExStatusBar* bar,
                                           const TDiagramDataModule& images, QWidget* parent)
    : QWidget(parent), m_Diagram(diagram), m_Bar(bar), m_Images(images)
{
    setObjectName(bar->Position() == citFirst ? "LowerBar" : "UpperBar");
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without tracking Qt reports moves only while a button is held, and the hints need them all
    // the time.
    setMouseTracking(true);
}

const ITextMetrics& MeasurementBarWidget::NormalMetrics()
{
    // One object serves all the widgets. It is made on the first call, when fonts can already be
    // used, and not at program start.
    static const BarMetrics metrics(false);
    return metrics;
}

const ITextMetrics& MeasurementBarWidget::BoldMetrics()
{
    static const BarMetrics metrics(true);
    return metrics;
}

// Looks for the bar's address among the diagram's current bars without following the pointer, so
// it also works when the bar has been deleted.
bool MeasurementBarWidget::Alive() const
{
    if (!m_Diagram)
        return false;
    const auto holds = [&](const auto& bars) {
        return std::any_of(bars.begin(), bars.end(),
                           [&](const auto& bar) { return bar.get() == m_Bar; });
    };
    return holds(m_Diagram->LowerBars()) || holds(m_Diagram->UpperBars());
}

void MeasurementBarWidget::LayOut(const QRect& bar, const QRect& chart, const TRect& plot)
{
    if (!Alive())
        return;
    m_Bar->SetSize(bar.width(), bar.height());
    // The plot is given relative to the chart, the bar needs it relative to itself. With the bar
    // at x 10 and the chart at x 70, dx is 60 and a plot edge at 5 becomes 65.
    const int dx = chart.x() - bar.x();
    m_Bar->Layout({dx, chart.width(), dx + plot.left, dx + plot.right}, NormalMetrics(),
                  BoldMetrics());
}

// Draws the bar in its own coordinates on the given painter and restores the painter's state at
// the end. It changes nothing in the bar.
void MeasurementBarWidget::Paint(QPainter& painter) const
{
    if (!Alive())
        return;
    const TExStatusBar& bar = *m_Bar;
    const int w = bar.Width();
    const int h = bar.Height();
    const bool active = bar.Active();
    const QColor window = Resolved(kWindowColor);
    const QColor dimWindow = Resolved(PLCore::BrightColor(kWindowColor, -10));
    const QColor fill = ToQColor(active ? bar.ActiveColor() : bar.InactiveColor());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(fill);
    painter.setPen(QPen(window, 1));
    const bool lower = bar.Position() == citFirst;
    // An upper bar is drawn 12 pixels taller than the widget, so its rounded lower corners fall
    // outside and the sides run straight down to the edge. With a height of 40 the shape reaches
    // 52.
    const int bottom = lower || bar.Standalone() ? h : h + 12;
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, bottom - 1), 6, 6);
    if (lower && !bar.Standalone()) {
        // The top left corner continues the column above.
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRect(1, 0, kUpperBarWidth - 2, 12));
        painter.setPen(QPen(window, 1));
        // The rectangle was filled without a pen, so the left border is drawn again, straight up
        // to the top edge.
        painter.drawLine(QPointF(0.5, 0), QPointF(0.5, 12));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (!bar.Standalone()) {
        painter.save();
        painter.setFont(BarFont(kBarCaptionSize, false));
        painter.setPen(active ? window : dimWindow);
        // The origin is moved first and the axes turned after it, so the channel name starts at
        // the caption point and reads upwards. The inner restore brings back upright axes for the
        // rest.
        painter.translate(bar.CaptionX(), bar.CaptionY());
        painter.rotate(-90);
        TextAt(painter, 0, 0, bar.Channel());
        painter.restore();
    }

    // Without a measurement the bar is just its frame and channel name.
    if (bar.Measurement()) {
        if (lower) {
            painter.setFont(BarFont(kBarFontSize + 1, true));
            painter.setPen(Qt::black);
            for (const SStimulusItem& item : bar.StimulusItems())
                if (!item.Text.empty())
                    TextAt(painter, item.Left, item.Top, item.Text);
            painter.setRenderHint(QPainter::Antialiasing, true);
            for (const SBarTraceBox& box : bar.TraceBoxes()) {
                painter.setBrush(ToQColor(box.Color));
                // Inset by half a pixel so that the one pixel outline falls on whole pixels: a box
                // 20 wide at 10 runs from 10.5 to 29.5 and covers pixels 10 to 29.
                painter.drawRoundedRect(QRectF(box.Rect.left + 0.5, box.Rect.top + 0.5,
                                               box.Rect.Width() - 1, box.Rect.Height() - 1),
                                        1.5, 1.5);
            }
        }
        painter.setFont(BarFont(kBarFontSize, false));
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const SBarIndicatorBox& box : bar.IndicatorBoxes()) {
            painter.setBrush(active ? window : dimWindow);
            painter.setPen(ToQColor(active ? bar.ActiveFrameColor() : bar.InactiveFrameColor()));
            painter.drawRoundedRect(QRectF(box.Rect.left + 0.5, box.Rect.top + 0.5,
                                           box.Rect.Width() - 1, box.Rect.Height() - 1),
                                    5, 5);
            const auto& images = m_Images.ImageList32();
            // A negative index means no picture, and an index past the list is skipped as well;
            // the texts are drawn in either case.
            if (box.ImageIndex >= 0 && box.ImageIndex < static_cast<int>(images.size())) {
                // A copy of the picture, so tinting it for an inactive bar leaves the shared list
                // as it is.
                QImage image = images[static_cast<std::size_t>(box.ImageIndex)].toImage();
                if (!active)
                    ColorizeBitmap(image, FromQColor(dimWindow), clBlack);
                painter.drawImage(box.ImageX, box.ImageY, image);
            }
            painter.setPen(Qt::black);
            for (const SBarText& line : box.Lines)
                TextAt(painter, line.X, line.Y, line.Text);
        }
    }
    painter.restore();
}

void MeasurementBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void MeasurementBarWidget::mousePressEvent(QMouseEvent* event)
{
    if (!Alive())
        return;
    const QPoint p = event->position().toPoint();
    m_Diagram->OnBarMouseDown(m_Bar, p.x(), p.y());
    // The diagram has handled the press by now, so the owner's callback sees its new state.
    if (OnPressed)
        OnPressed();
}

void MeasurementBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!Alive())
        return;
    const QPoint p = event->position().toPoint();
    UpdateHint(p.x(), p.y());
    m_Diagram->OnBarMouseMove(m_Bar, p.x(), p.y());
    // Asked after the diagram has processed the move, so the cursor matches the present gesture.
    // mouseReleaseEvent takes it back.
    if (m_Diagram->ZoomTracking() &&
        m_Diagram->ZoomGestureState() == CZoomGesture::EState::StimulusDrag)
        setCursor(Qt::SizeHorCursor);
}

void MeasurementBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!Alive())
        return;
    const QPoint p = event->position().toPoint();
    m_Diagram->OnBarMouseUp(m_Bar, p.x(), p.y());
    unsetCursor();
}

void MeasurementBarWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!Alive())
        return;
    // The element of the first click decides; the second click is a press like any other.
    m_Diagram->OnBarDblClick(m_Bar);
    // Either this callback or the diagram's handler above can lead to the bar being removed, hence
    // the second Alive check below.
    if (OnDoubleClicked)
        OnDoubleClicked();
    if (Alive())
        mousePressEvent(event);
}

// Follows the bar pointer without a check of its own, so the caller must have tested Alive.
void MeasurementBarWidget::UpdateHint(int x, int y)
{
    const SChannelIndicator hit = m_Bar->HitTest(x, y);
    // An element has a text or a picture; a hit with neither means empty space.
    if (hit.Text.empty() && hit.ImageIndex < 0) {
        // Nothing under the mouse: no tip.
        if (!toolTip().isEmpty()) {
            setToolTip({});
            QToolTip::hideText();
        }
        return;
    }
    const QString hint = QString::fromStdString(hit.Hint);
    // Moves within one element keep the same hint and leave a shown tip alone.
    if (hint != toolTip()) {
        setToolTip(hint);
        // The tip shown belongs to another element: the new one shows after the usual delay.
        QToolTip::hideText();
    }
}

} // namespace DiagramKit
