// The report's pictures of a real diagram: a single-trace picture holds only its trace, the
// diagram's visibility and selection come back (also when drawing throws), black and white
// holds only greys, and the markers are drawn only when asked for.

#include <stdexcept>

#include <QImage>
#include <QUrl>

#include "DiagramKit/DkPicture.h"
#include "ReportFixture.h"

using namespace SheetReportTest;

namespace {

constexpr DiagramKit::TColor kRed = 0x0000FF;  // 0x00BBGGRR
constexpr DiagramKit::TColor kBlue = 0xFF0000;

// How many pixels of the image have exactly the colour.
int CountColour(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == colour;
    return n;
}

// The largest difference between two channels of a pixel: 0 for pure greys.
int MaxColourfulness(const QImage& image)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            most = std::max({most, std::abs(c.red() - c.green()), std::abs(c.green() - c.blue()),
                             std::abs(c.red() - c.blue())});
        }
    return most;
}

QImage PictureOf(const Platform::ReportDocument& document, int n)
{
    return document.document()
        .resource(QTextDocument::ImageResource,
                  QUrl(QString::fromStdString("report-picture-" + std::to_string(n) + ".png")))
        .value<QImage>();
}

// Two traces in red and blue, apart on the chart, the second one selected.
struct TwoColours {
    ReportArea a;
    TwoColours()
    {
        CDiagram& d = a.Diagram();
        d.GetTrace(0)->SetColor(kRed);
        d.GetTrace(1)->SetColor(kBlue);
        d.GetTrace(0)->SetScale(0, 5);
        d.GetTrace(1)->SetScale(-40, 5);
        d.SelectTrace(1);
        QTest::qWait(20);
    }
    void ExpectDiagramAsBefore(const char* when)
    {
        CDiagram& d = a.Diagram();
        EXPECT_TRUE(d.GetTrace(0)->GetVisible()) << when;
        EXPECT_TRUE(d.GetTrace(1)->GetVisible()) << when;
        EXPECT_EQ(d.GetSelectedTracesCount(), 1u) << when;
        EXPECT_TRUE(d.TraceIsSelected(d.GetTrace(1))) << when;
        EXPECT_EQ(d.GetTrace(0)->GetColor(), kRed) << when;
    }
};

} // namespace

TEST(ReportPictures, SingleTracePictureHoldsOnlyItsTrace)
{
    TwoColours t;
    auto document = t.a.Build(
        "<band dataset=\"uTraces\"><picture name=\"PicSeries\" width=\"600\" height=\"400\"/>"
        "</band><picture name=\"PicChart\" width=\"600\" height=\"400\"/>");
    ASSERT_EQ(document->pictureNames().size(), 3u);
    const QImage first = PictureOf(*document, 1);
    const QImage second = PictureOf(*document, 2);
    const QImage both = PictureOf(*document, 3);
    ASSERT_EQ(first.size(), QSize(600, 400));
    const QColor red(255, 0, 0), blue(0, 0, 255);
    EXPECT_GT(CountColour(first, red), 100);
    EXPECT_EQ(CountColour(first, blue), 0);
    EXPECT_GT(CountColour(second, blue), 100);
    EXPECT_EQ(CountColour(second, red), 0);
    EXPECT_GT(CountColour(both, red), 100);
    EXPECT_GT(CountColour(both, blue), 100);
    t.ExpectDiagramAsBefore("after the report");
}

TEST(ReportPictures, DiagramRestoredWhenDrawingThrows)
{
    TwoColours t;
    t.a.Build("<text>x</text>");
    SheetReport::CReportManager& b = t.a.Builder();
    int calls = 0;
    b.SetDrawFunction([&](DiagramKit::DiagramInterface& diagram, int w, int h, bool bw,
                          bool markers) -> DiagramKit::TMetafile* {
        ++calls;
        // The picture is drawn (and dropped) with the diagram changed, then drawing fails.
        EXPECT_FALSE(diagram.Trace(1u)->GetVisible());
        std::unique_ptr<DiagramKit::TMetafile> picture(diagram.CreateMetafile(w, h, bw, markers));
        throw std::runtime_error("drawing failed");
    });
    EXPECT_THROW(b.CreateChart(QSize(300, 200), true, 0), std::runtime_error);
    EXPECT_EQ(calls, 1);
    t.ExpectDiagramAsBefore("after the throw");
    // A row past the visible traces draws nothing and changes nothing.
    EXPECT_TRUE(b.CreateChart(QSize(300, 200), true, 2).isNull());
    EXPECT_EQ(calls, 1);
    t.ExpectDiagramAsBefore("after a row past the traces");
}

TEST(ReportPictures, BlackAndWhiteHoldsOnlyGreys)
{
    TwoColours t;
    SheetReport::ReportParams params;
    params.blackAndWhite = true;
    auto document = t.a.Build("<picture name=\"PicChart\" width=\"600\" height=\"400\"/>", params);
    const QImage grey = PictureOf(*document, 1);
    ASSERT_FALSE(grey.isNull());
    EXPECT_LE(MaxColourfulness(grey), 2);
    params.blackAndWhite = false;
    auto colour = t.a.Build("<picture name=\"PicChart\" width=\"600\" height=\"400\"/>", params);
    EXPECT_GT(MaxColourfulness(PictureOf(*colour, 1)), 200);
    t.ExpectDiagramAsBefore("after black and white");
}

TEST(ReportPictures, MarkersDrawnOnlyWhenAskedFor)
{
    ReportArea a(1);
    a.PlaceMarker(0, 0, 13e6);
    const std::string body = "<picture name=\"PicChart\" width=\"600\" height=\"400\"/>";
    SheetReport::ReportParams params;
    params.drawMarkers = false;
    const QImage without1 = PictureOf(*a.Build(body, params), 1);
    const QImage without2 = PictureOf(*a.Build(body, params), 1);
    params.drawMarkers = true;
    const QImage with = PictureOf(*a.Build(body, params), 1);
    ASSERT_EQ(without1.size(), with.size());
    EXPECT_EQ(without1, without2) << "the same picture twice";
    int differing = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            differing += with.pixel(x, y) != without1.pixel(x, y);
    EXPECT_GT(differing, 100) << "the marker's line and caption";
}
