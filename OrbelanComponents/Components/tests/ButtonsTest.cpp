/*
 * Checks the look and behaviour of the bitmap and speed buttons, along with the layout arithmetic
 * they rest on. Most tests build buttons in a shown window, send them synthetic mouse, key and
 * hover events, and then ask for the draw state, the picture index or the down state. Where pixels
 * matter, the button is grabbed into an image and its colours or dark columns are examined. The
 * layout test needs no window and calls CalcButtonLayout() directly. The fixture's window owns the
 * buttons, so destroying it ends each test cleanly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <memory>
#include <utility>
#include <vector>

#include "OrbelanComponents/OrbButtons.h"
#include "OrbelanComponents/OrbPageControl.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

namespace {

// Two solid pictures, red (normal) and blue (disabled), on the olive transparent colour.
QPixmap RedBlueGlyph()
{
    // Each picture is 16 wide with a 10 by 10 square, so a fully drawn one shows 100 coloured
    // pixels and the tests' limit of 50 leaves room for differences in painting. The second square
    // starts at 16 + 3 = 19. The bottom-left pixel stays olive, which is what makes olive the
    // transparent colour.
    QPixmap strip(32, 16);
    strip.fill(QColor(0x80, 0x80, 0x00));
    QPainter p(&strip);
    p.fillRect(3, 3, 10, 10, QColor(255, 0, 0));
    p.fillRect(19, 3, 10, 10, QColor(0, 0, 255));
    return strip;
}

int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    // The alpha byte is masked off on both sides, so only red, green and blue have to match; each
    // match adds 1.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

void Enter(QWidget* w)
{
    const QPointF at(5, 5);
    // The hover event is sent straight to the widget, so the result does not depend on where the
    // real pointer is. sendEvent() returns after the widget has handled it, and the caller can
    // check the state at once.
    QEnterEvent e(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

void Key(QWidget* w, QEvent::Type type, int key, bool autoRepeat = false)
{
    // Only the space key carries text; the others are recognised by their key code. autoRepeat
    // imitates a key that is being held.
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(),
                autoRepeat);
    QApplication::sendEvent(w, &e);
}

class ButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made.
        QtTestApp();
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        bit = new TOrbBitBtn(window.get());
        bit->setObjectName(QStringLiteral("BitBtn"));
        bit->setText(QStringLiteral("Применить"));
        bit->setGeometry(10, 10, 120, 30);
        other = new TOrbBitBtn(window.get());
        other->setGeometry(10, 50, 120, 30);
        window->show();
        // Focus changes take effect only in the active window, and the tests read states that
        // depend on focus.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // Deletes both buttons with their parent. The application's style sheet outlives the
        // window and is cleared too, or it would carry over into the next test.
        window.reset();
        qApp->setStyleSheet(QString());
    }

    std::unique_ptr<QWidget> window;
    // Both are owned by the window, so no test may keep them past TearDown().
    TOrbBitBtn* bit = nullptr;
    TOrbBitBtn* other = nullptr;
};

} // namespace

TEST_F(ButtonsTest, BitBtnPressedBySpaceAndEnter)
{
    // Puts the focus elsewhere first; a focused button would report Focused instead of Normal.
    other->setFocus();
    EXPECT_EQ(bit->DrawState(), TButtonDrawState::Normal);
    // Each round starts focused and not pressed, goes through Pressed, and must come back to
    // Focused for the next key.
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        bit->setFocus();
        EXPECT_EQ(bit->DrawState(), TButtonDrawState::Focused);
        Key(bit, QEvent::KeyPress, key);
        EXPECT_TRUE(bit->IsPressed()) << key;
        EXPECT_EQ(bit->DrawState(), TButtonDrawState::Pressed);
        Key(bit, QEvent::KeyPress, key, true);   // held: nothing changes
        EXPECT_TRUE(bit->IsPressed());
        Key(bit, QEvent::KeyRelease, key);
        EXPECT_FALSE(bit->IsPressed()) << key;
        EXPECT_EQ(bit->DrawState(), TButtonDrawState::Focused);
    }
    // A key that does not activate a button must leave it up.
    Key(bit, QEvent::KeyPress, Qt::Key_A);
    EXPECT_FALSE(bit->IsPressed());
}

TEST_F(ButtonsTest, BitBtnHotAndMousePressed)
{
    // Keeps the focus off the tested button, since Focused would win over Hot.
    other->setFocus();
    Enter(bit);
    EXPECT_TRUE(bit->IsHot());
    EXPECT_EQ(bit->DrawState(), TButtonDrawState::Hot);
    QTest::mousePress(bit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    EXPECT_TRUE(bit->IsPressed());
    EXPECT_EQ(bit->DrawState(), TButtonDrawState::Pressed);
    QTest::mouseRelease(bit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    EXPECT_FALSE(bit->IsPressed());
    bit->setFocus();   // a focused button looks defaulted under the mouse too
    EXPECT_EQ(bit->DrawState(), TButtonDrawState::Focused);
    // The order matters: with the focus gone and the pointer gone as well, nothing is left but
    // Normal.
    other->setFocus();
    Leave(bit);
    EXPECT_FALSE(bit->IsHot());
    EXPECT_EQ(bit->DrawState(), TButtonDrawState::Normal);

    // An own mouse-down handler replaces the tracking of mouse presses.
    int downs = 0;
    // The lambda holds a reference to the local counter, so no mouse press may reach this button
    // after the test body ends.
    bit->OnMouseDown = [&](QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        EXPECT_EQ(sender, bit);
        ++downs;
    };
    QTest::mousePress(bit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    EXPECT_EQ(downs, 1);
    EXPECT_FALSE(bit->IsPressed());
    QTest::mouseRelease(bit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
}

TEST_F(ButtonsTest, DisabledBitBtnShowsTheSecondPicture)
{
    bit->SetGlyph(RedBlueGlyph());
    bit->SetNumGlyphs(2);
    other->setFocus();
    // The enabled button takes picture 0, columns 0 to 15 of the strip. No blue shows that the
    // neighbouring picture is not drawn along with it.
    QImage image = bit->grab().toImage();
    EXPECT_GT(CountColour(image, qRgb(255, 0, 0)), 50);
    EXPECT_EQ(CountColour(image, qRgb(0, 0, 255)), 0);
    EXPECT_EQ(CountColour(image, qRgb(0x80, 0x80, 0x00)), 0);   // transparent

    bit->setEnabled(false);
    EXPECT_EQ(bit->DrawState(), TButtonDrawState::Disabled);
    EXPECT_EQ(bit->GlyphPicture(), 1);
    // A new grab is needed, as the earlier image is a copy from before the button was disabled.
    // Now columns 16 to 31 are used, so red must be gone.
    image = bit->grab().toImage();
    EXPECT_EQ(CountColour(image, qRgb(255, 0, 0)), 0);
    EXPECT_GT(CountColour(image, qRgb(0, 0, 255)), 50);

    // One picture: the disabled button shows it.
    bit->SetNumGlyphs(1);
    EXPECT_EQ(bit->GlyphPicture(), 0);
}

TEST_F(ButtonsTest, WithoutThemesTheButtonsPaintAsQtButtons)
{
    bit->SetGlyph(RedBlueGlyph());
    bit->SetNumGlyphs(2);
    EXPECT_TRUE(IsThemesActive());
    // The sheet is set on the application, and that alone switches IsThemesActive() to false. The
    // red count then shows that the glyph survives the other way of painting.
    qApp->setStyleSheet(QStringLiteral("QPushButton { color: black; }"));
    EXPECT_FALSE(IsThemesActive());
    const QImage image = bit->grab().toImage();
    EXPECT_GT(CountColour(image, qRgb(255, 0, 0)), 50);   // the glyph as the button's icon
}

TEST(ButtonLayout, GlyphAndTextPositions)
{
    const QRect client(0, 0, 100, 30);
    const QSize glyph(16, 16);
    const QSize text(40, 14);
    struct Case {
        TButtonLayout layout; int margin; int spacing; bool rtl; QSize text;
        QPoint glyphPos; QPoint textPos;
    };
    // The right-to-left row equals the glyph-right row: the glyph is at 100 - 20 - 16 = 64 and the
    // text at 64 - 4 - 40 = 20. For the top layout, -3 / 2 truncates to -1, so the text lies at -1
    // + 16 + 4 = 19. At the bottom the glyph is at 30 - 2 - 16 = 12 and the text at 12 - 4 - 14 =
    // -6; negative positions are allowed when the pair is higher than the client. An empty caption
    // still gets a position, just right of the glyph at 42 + 16 = 58.
    const Case cases[] = {
        // margin -1, spacing 4: the pair centred, (100 - 60 + 1) / 2 = 20
        {TButtonLayout::blGlyphLeft, -1, 4, false, text, {20, 7}, {40, 8}},
        {TButtonLayout::blGlyphLeft, -1, 4, true, text, {64, 7}, {20, 8}},
        {TButtonLayout::blGlyphRight, -1, 4, false, text, {64, 7}, {20, 8}},
        // both -1: margin = spacing = (100 - 56) / 3 = 14
        {TButtonLayout::blGlyphLeft, -1, -1, false, text, {14, 7}, {44, 8}},
        // spacing -1 alone: (100 - 5 - 16 - 40) / 2 = 19
        {TButtonLayout::blGlyphLeft, 5, -1, false, text, {5, 7}, {40, 8}},
        // top: vertical axis, (30 - 34 + 1) / 2 = -1
        {TButtonLayout::blGlyphTop, -1, 4, false, text, {42, -1}, {30, 19}},
        {TButtonLayout::blGlyphBottom, 2, 4, false, text, {42, 12}, {30, -6}},
        // no caption: no spacing
        {TButtonLayout::blGlyphLeft, -1, 4, false, QSize(0, 0), {42, 7}, {58, 15}},
    };
    for (const Case& c : cases) {
        QPoint glyphPos;
        QRect textBounds;
        CalcButtonLayout(client, glyph, c.text, c.layout, c.margin, c.spacing, c.rtl, glyphPos,
                         textBounds);
        EXPECT_EQ(glyphPos, c.glyphPos) << int(c.layout) << " " << c.margin << " " << c.spacing;
        EXPECT_EQ(textBounds.topLeft(), c.textPos) << int(c.layout) << " " << c.margin;
        EXPECT_EQ(textBounds.size(), c.text);
    }
    // The client's offset moves both.
    QPoint glyphPos;
    QRect textBounds;
    // The first row's glyph at (20, 7) moves by (3, 4) to (23, 11).
    CalcButtonLayout(client.translated(3, 4), glyph, text, TButtonLayout::blGlyphLeft, -1, 4, false,
                     glyphPos, textBounds);
    EXPECT_EQ(glyphPos, QPoint(23, 11));
}

TEST_F(ButtonsTest, SpeedButtonLooksAndGroups)
{
    // The window owns these as well. They are made after it was shown, and a child added to a
    // visible parent stays hidden until show() is called.
    auto* a = new TOrbSpeedButton(window.get());
    auto* b = new TOrbSpeedButton(window.get());
    a->setGeometry(150, 10, 80, 26);
    b->setGeometry(150, 50, 80, 26);
    a->show();
    b->show();

    // Flat: no background at rest, the normal one under the mouse.
    a->SetFlat(true);
    // For a flat button, hovering changes whether a background is drawn, not the draw state. Once
    // the button is no longer flat, the same hover, still in force, reads as Hot.
    EXPECT_FALSE(a->DrawsBackground());
    Enter(a);
    EXPECT_TRUE(a->DrawsBackground());
    EXPECT_EQ(a->DrawState(), TButtonDrawState::Normal);
    a->SetFlat(false);
    EXPECT_EQ(a->DrawState(), TButtonDrawState::Hot);
    Leave(a);

    // Without a group a button does not stay down.
    a->SetDown(true);
    EXPECT_FALSE(a->GetDown());
    // Press and release are sent apart so that the state between them can be checked.
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(a->GetButtonState(), TOrbSpeedButton::TButtonState::bsDown);
    EXPECT_EQ(a->DrawState(), TButtonDrawState::Pressed);
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(a->GetButtonState(), TOrbSpeedButton::TButtonState::bsUp);

    // A group: one down at a time; the down one stays down unless all may be up.
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    // From here on both buttons share group 1, so pushing b down has to release a without any
    // event being sent to a.
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(a->GetDown());
    EXPECT_EQ(a->GetButtonState(), TOrbSpeedButton::TButtonState::bsExclusive);
    EXPECT_EQ(a->DrawState(), TButtonDrawState::Pressed);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(b->GetDown());
    EXPECT_FALSE(a->GetDown());
    // The second click on the button that is already down changes nothing until
    // SetAllowAllUp(true) is set.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(b->GetDown());
    b->SetAllowAllUp(true);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(b->GetDown());

    // The pictures: disabled, held by the mouse, down.
    a->SetGlyph(RedBlueGlyph());
    // Four pictures make every index reachable: 0 up, 1 disabled, 2 held, 3 down. Only the index
    // is tested here, so it does not matter that the strip holds just two drawn squares.
    a->SetNumGlyphs(4);
    EXPECT_EQ(a->GlyphPicture(), 0);
    a->SetDown(true);
    EXPECT_EQ(a->GlyphPicture(), 3);
    // Being held wins over being down, hence 2 and not 3.
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(a->GlyphPicture(), 2);
    // The button is 26 high, so y = 40 lies below it and the release does not complete a click.
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));   // outside
    a->setEnabled(false);
    EXPECT_EQ(a->GlyphPicture(), 1);
    EXPECT_EQ(a->DrawState(), TButtonDrawState::Disabled);
}

// The columns a caption's ink covers: dark pixels on the button's light face.
static std::pair<int, int> InkColumns(const QImage& image)
{
    // Starts with an empty range. An image without dark pixels returns {width, -1}, which callers
    // can tell by last being less than first.
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(ButtonsTest, AnAmpersandMarksTheAccessKeyAndIsNotDrawn)
{
    auto* marked = new TOrbSpeedButton(window.get());
    auto* plain = new TOrbSpeedButton(window.get());
    for (auto* b : {marked, plain}) {
        // The two buttons lie at different heights, so neither covers the other. Being flat, they
        // draw no background whose border could count as ink.
        b->setGeometry(150, b == marked ? 10 : 50, 120, 26);
        b->SetFlat(true);
        b->show();
    }
    marked->setText("&Mode...");
    plain->setText("Mode...");
    const auto [mFirst, mLast] = InkColumns(marked->grab().toImage());
    const auto [pFirst, pLast] = InkColumns(plain->grab().toImage());
    // Two blank captions would have equal extents and pass the comparison below, so the test first
    // makes sure that something was drawn.
    ASSERT_GE(pLast, pFirst) << "the plain caption drew nothing";
    // The same ink but the underline under "M" (a pixel or two wider than the letter): a drawn
    // "&" would widen the caption by its own width, about eight pixels.
    EXPECT_NEAR(mLast - mFirst, pLast - pFirst, 3);
}

TEST_F(ButtonsTest, AToggleClickHandlerSeesTheNewDownState)
{
    // Filter pages read Down in the click handler to switch their filter on or off.
    auto* a = new TOrbSpeedButton(window.get());
    a->setGeometry(150, 10, 80, 26);
    a->show();
    // Only a grouped button can stay down, and it needs AllowAllUp for the second click to bring
    // it up again.
    a->SetGroupIndex(1);
    a->SetAllowAllUp(true);
    std::vector<bool> seen;
    QObject::connect(a, &QAbstractButton::clicked, [a, &seen] { seen.push_back(a->GetDown()); });
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The values were recorded inside the handler, so the order shows that the down state changes
    // before clicked is emitted: true after the first click, false after the second.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(a->GetDown());
}
