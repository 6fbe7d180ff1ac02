// The information button of locked property windows.

#include <QEnterEvent>
#include <QMouseEvent>

#include "FlowCoreGui/CoolButton.h"
#include "TestSupport/QtTestApp.h"

#include <gtest/gtest.h>

using FlowGui::TCoolButton;

namespace {

// Sends enter, press, release and leave events to a TCoolButton and judges the result by the
// pixels of its pixmap as well as by its image index. Shown turns the pixmap into an ARGB image,
// which Opaque and Holds then scan; grey stands for the normal picture and blue for the hot and
// pressed ones. The second test needs its events in sequence, since each step starts from the
// state the last one left.
const QColor kGrey(112, 112, 112);
const QColor kBlue(24, 88, 216);

QImage Shown(const TCoolButton& button)
{
    return button.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The rectangle of the pixels that are not transparent.
QRect Opaque(const QImage& image)
{
    // A default QRect is null and uniting it with a pixel yields just that pixel, so a fully
    // transparent image gives a null box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The colour must match exactly, so blended edge pixels do not count. Transparent pixels are
// skipped because they can still carry colour bits.
bool Holds(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0 && QColor(image.pixel(x, y)).rgb() == color.rgb())
                return true;
    return false;
}

void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButtons buttons)
{
    // The middle of the 24 by 24 button.
    const QPointF at(12, 12);
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(CoolButton, StartsWithoutPictureAndLoadsOneByIndex)
{
    QtTestApp();
    TCoolButton button;
    EXPECT_EQ(button.Images(), nullptr);
    EXPECT_EQ(button.ImageIndex(), 0);
    EXPECT_EQ(button.ImageHotIndex(), 0);
    EXPECT_TRUE(button.pixmap().isNull());

    button.SetImageIndex(0);
    const QImage normal = Shown(button);
    EXPECT_EQ(normal.size(), QSize(24, 24));
    EXPECT_EQ(button.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0);   // the magenta background is transparent
    EXPECT_TRUE(Holds(normal, Qt::white));
    EXPECT_TRUE(Holds(normal, kGrey));
    EXPECT_FALSE(Holds(normal, kBlue));
    button.SetImageHotIndex(1);
    EXPECT_EQ(button.ImageHotIndex(), 1);
    EXPECT_FALSE(Holds(Shown(button), kBlue));   // stored only

    EXPECT_TRUE(TCoolButton::Picture(100).isNull());
    EXPECT_EQ(TCoolButton::Picture(102).size(), QSize(24, 24));
}

TEST(CoolButton, HoverPressAndReleaseChangeThePicture)
{
    QtTestApp();
    QWidget window;
    // Raised above the button so that the button is not the last child; otherwise the check after
    // the hover would pass without any raise.
    auto* below = new QWidget(&window);
    auto* button = new TCoolButton(&window);
    below->raise();
    button->SetImageIndex(0);
    int clicks = 0;
    button->OnClick = [&] { ++clicks; };
    const QRect normalBox = Opaque(Shown(*button));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->ImageIndex(), 1);
    EXPECT_TRUE(Holds(Shown(*button), kBlue));
    EXPECT_FALSE(Holds(Shown(*button), kGrey));
    EXPECT_EQ(window.children().back(), button);   // brought to the front

    Mouse(button, QEvent::MouseButtonPress, Qt::LeftButton);
    const QImage pressed = Shown(*button);
    EXPECT_EQ(pressed.size(), QSize(24, 24));
    EXPECT_TRUE(Holds(pressed, kBlue));
    const QRect pressedBox = Opaque(pressed);
    // The bubble drawn into (2, 2)-(22, 22): 2 pixels in on every side.
    EXPECT_GE(pressedBox.left(), 2);
    EXPECT_GE(pressedBox.top(), 2);
    EXPECT_LE(pressedBox.right(), 21);
    EXPECT_LE(pressedBox.bottom(), 21);
    EXPECT_LT(pressedBox.width(), normalBox.width());
    EXPECT_EQ(clicks, 0);

    Mouse(button, QEvent::MouseButtonRelease, Qt::NoButton);
    // The release returns to the normal picture although no leave event has arrived yet, and only
    // the release counts as the click.
    EXPECT_EQ(button->ImageIndex(), 0);
    EXPECT_TRUE(Holds(Shown(*button), kGrey));
    EXPECT_EQ(clicks, 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->ImageIndex(), 0);
    EXPECT_FALSE(Holds(Shown(*button), kBlue));
}

} // namespace
