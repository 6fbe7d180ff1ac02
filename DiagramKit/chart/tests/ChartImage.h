#pragma once
// Rendering a chart model into an image for the renderer's suites: the offscreen application,
// the image, and where a series' points lie on it.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartPainter.h"
#include "DiagramKit/DkPicture.h"

namespace DiagramKit::ChartTest {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kMagenta = 0xFF00FF;
constexpr TColor kOrange = 0x0080FF;
constexpr TColor kGrey = 0x808080;

inline QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "diagramkit_chart_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process, as the GUI suites keep theirs.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// A suite whose cases paint: the application exists before each case.
class ChartSuite : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

// The chart painted on a white image of that size.
inline QImage Render(ChartPainter& painter, const ChartModel& chart, QSize size)
{
    App();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.Paint(p, chart, size);
    p.end();
    return image;
}

inline QImage Render(const ChartModel& chart, QSize size)
{
    ChartPainter painter;
    return Render(painter, chart, size);
}

// The pixels AxisMapping gives to the series' non-null points on a plot rectangle.
inline std::vector<QPoint> MappedPoints(const ChartModel& chart, const SeriesData& series,
                                        const TRect& plot)
{
    const AxisMapping h(*chart.Axis(series.HorizAxis), plot);
    const AxisMapping v(*chart.Axis(series.VertAxis), plot);
    std::vector<QPoint> points;
    for (std::size_t i = 0; i < series.Count(); ++i)
        if (!series.Null[i])
            points.emplace_back(h.ValueToPixel(series.X[i]), v.ValueToPixel(series.Y[i]));
    return points;
}

inline bool Is(const QImage& image, QPoint p, TColor colour)
{
    return image.rect().contains(p) && image.pixelColor(p) == ToQColor(colour);
}

// The number of pixels of that colour inside the rectangle (the whole image when empty).
inline int CountColour(const QImage& image, TColor colour, QRect area = {})
{
    if (area.isEmpty())
        area = image.rect();
    const QRgb rgb = ToQColor(colour).rgb();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == rgb)
                ++count;
    return count;
}

// The chart recorded and written as an SVG file, read back as text.
inline std::string SvgOf(ChartPainter& painter, const ChartModel& chart, QSize size)
{
    App();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.svg"));
    EXPECT_TRUE(DkPicture::Record(painter, chart, size).WriteSvg(path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

} // namespace DiagramKit::ChartTest
