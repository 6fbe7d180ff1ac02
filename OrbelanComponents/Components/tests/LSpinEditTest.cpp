/*
 * Checks the geometry of a captioned spin edit placed in a plain parent window. The edit box keeps
 * a fixed left offset whatever the caption or width, and a change of size brings the control back
 * to filling its parent.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "OrbelanComponents/OrbLSpinEdit.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

TEST(LSpinEdit, EditBoxStartsAt400)
{
    QtTestApp();
    QWidget window;
    window.resize(700, 300);
    auto* edit = new TOrbLSpinEdit(&window);
    edit->SetCaption("Частота:");
    EXPECT_EQ(edit->GetCaption(), "Частота:");
    EXPECT_EQ(edit->Label()->pos(), QPoint(0, 0));
    // Widths 0 and 100 are smaller than the offset itself, so the box must not be pulled left to
    // fit.
    for (int width : {0, 100, 401, 650}) {
        edit->SetBounds(5, 7, width, 30);
        EXPECT_EQ(edit->Edit()->x(), 400) << width;
    }
    edit->SetCaption("Очень длинная подпись, которая шире четырёхсот пикселей по меньшей мере");
    edit->SetWidth(300);
    EXPECT_EQ(edit->Edit()->x(), 400);
}

TEST(LSpinEdit, ResizeFillsTheParent)
{
    QtTestApp();
    QWidget window;
    window.resize(500, 200);
    auto* edit = new TOrbLSpinEdit(&window);
    window.show();
    edit->SetBounds(10, 10, 200, 30);
    EXPECT_EQ(edit->GetAlign(), TAlign::alClient);
    EXPECT_EQ(edit->geometry(), QRect(0, 0, 500, 200));

    // An alignment set afterwards holds until the next resize.
    edit->SetAlign(TAlign::alTop);
    EXPECT_EQ(edit->GetAlign(), TAlign::alTop);
    // Only the parent is resized here; that alone has to replace alTop.
    window.resize(600, 250);
    EXPECT_EQ(edit->GetAlign(), TAlign::alClient);
    EXPECT_EQ(edit->geometry(), QRect(0, 0, 600, 250));
    EXPECT_EQ(edit->Edit()->x(), 400);
}
