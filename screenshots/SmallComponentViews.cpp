// Views of the small visual components: labelled edit, page control, XML memo, splitter, list
// view and themed buttons.

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "OrbelanComponents/OrbAlign.h"
#include "OrbelanComponents/OrbButtons.h"
#include "OrbelanComponents/OrbLSpinEdit.h"
#include "OrbelanComponents/OrbListView.h"
#include "OrbelanComponents/OrbPageControl.h"
#include "OrbelanComponents/OrbSplitter.h"
#include "OrbelanComponents/XMLMemo.h"
#include "Views.h"

using namespace OrbComp;

namespace {

// Puts each component into a throwaway window with sample content, brings it to the state to be
// shown and grabs it. The common path ends in Shot, which shows the widget and lets pending events
// run so that layout and painting are done before the grab. States that depend on the mouse are
// produced by synthetic events from MouseMove and Enter, so the real pointer is not needed. Such
// states, and those that depend on the final geometry, are set after the window has first been
// shown, since tab rectangles and sizes are not settled earlier.
QPixmap Shot(QWidget& w)
{
    w.show();
    QApplication::processEvents();
    return w.grab();
}

// Delivers a move straight to the widget, with `at` in its own coordinates. No button is given, so
// it reads as hovering and not as dragging. sendEvent handles it before returning.
void MouseMove(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Tells the widget that the pointer has come in at its centre; the real pointer stays where it is.
void Enter(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent e(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

// Two labelled edits, each filling its row.
QPixmap LabelledSpinEdit()
{
    QWidget window;
    window.resize(560, 70);
    auto* column = new QVBoxLayout(&window);
    const char* rows[][2] = {{"Частота генератора, МГц:", "1500"}, {"Число точек:", "201"}};
    for (const auto& row : rows) {
        // The edit is placed by explicit bounds, so it needs a holder that the layout can stretch;
        // the minimum height equals the edit's 26 pixels.
        auto* holder = new QWidget(&window);
        holder->setMinimumHeight(26);
        column->addWidget(holder);
        auto* edit = new TOrbLSpinEdit(holder);
        edit->setObjectName(QStringLiteral("LSpinEdit"));
        edit->SetCaption(row[0]);
        edit->Edit()->setText(QString::fromUtf8(row[1]));
        // 540 of the window's 560 pixels, the rest being left to the layout's margins.
        edit->SetBounds(0, 0, 540, 26);
    }
    return Shot(window);
}

// Four pages, each with a label that names the tab position and the page. The second tab is made
// current; the tab control owns the pages.
TOrbPageControl* MakePages(QWidget* parent, QTabWidget::TabPosition position, const char* title)
{
    auto* pages = new TOrbPageControl(parent);
    pages->setObjectName(QStringLiteral("PageControl"));
    pages->setTabPosition(position);
    for (const char* name : {"Общие", "Каналы", "Маркеры", "Пределы"}) {
        // Both texts go in with one arg() call, so a percent sign inside the first could not be
        // taken for the place of the second.
        auto* page = new QLabel(QStringLiteral("%1\nстраница «%2»")
                                    .arg(QString::fromUtf8(title), QString::fromUtf8(name)));
        page->setAlignment(Qt::AlignCenter);
        pages->addTab(page, QString::fromUtf8(name));
    }
    pages->setCurrentIndex(1);
    return pages;
}

// Tabs in the four positions; the second tab selected, the third under the mouse.
QPixmap PageControlOrientations()
{
    QWidget window;
    window.resize(720, 560);
    auto* grid = new QGridLayout(&window);
    // The upper row holds the tabs above and below, the lower one the tabs at the sides; those run
    // along the height, so that row gets 340 pixels against 180.
    grid->setRowMinimumHeight(0, 180);
    grid->setRowMinimumHeight(1, 340);
    const struct { QTabWidget::TabPosition position; const char* title; } cases[] = {
        {QTabWidget::North, "Ярлыки сверху"},
        {QTabWidget::South, "Ярлыки снизу"},
        {QTabWidget::West, "Ярлыки слева"},
        {QTabWidget::East, "Ярлыки справа"},
    };
    std::vector<TOrbPageControl*> all;
    for (int i = 0; i < 4; ++i) {
        all.push_back(MakePages(&window, cases[i].position, cases[i].title));
        // Fills the grid row by row: case 2 (West) goes to row 2 / 2 = 1, column 2 % 2 = 0.
        grid->addWidget(all.back(), i / 2, i % 2);
    }
    // tabRect() gives usable places only after the layout has run, so the window is shown before
    // the mouse is moved.
    window.show();
    QApplication::processEvents();
    for (TOrbPageControl* pages : all)
        MouseMove(pages->tabBar(), pages->tabBar()->tabRect(2).center());
    return Shot(window);
}

QPixmap XmlMemo()
{
    TXMLMemo memo;
    memo.setObjectName(QStringLiteral("XMLMemo"));
    memo.resize(600, 300);
    // The sample mixes what a highlighter has to tell apart: a declaration, comments at two
    // depths, attributes in double and single quotes, empty elements, plain text and an entity.
    memo.SetText(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
        "<!-- Схема измерения: генератор и анализатор -->\n"
        "<scheme name=\"Измерение S21\" version='2'>\n"
        "  <node class=\"Generator\" id=\"gen\" x=\"40\" y=\"120\">\n"
        "    <param name=\"Частота\" value=\"1500000000\"/>\n"
        "    <param name='Мощность' value='-10,5'/>\n"
        "  </node>\n"
        "  <node class=\"Analyzer\" id=\"an\">\n"
        "    <!-- полоса обзора -->\n"
        "    <span start=\"1e6\" stop=\"3e9\" points=\"201\"/>\n"
        "    <comment>Текст узла &amp; сущность</comment>\n"
        "  </node>\n"
        "  <link from=\"gen.out\" to=\"an.in\"/>\n"
        "</scheme>\n");
    return Shot(memo);
}

// A left panel, a left splitter, and in the rest a top panel with a top splitter under it.
QPixmap SplitterView(bool minimized)
{
    QWidget window;
    window.resize(560, 280);
    window.setAutoFillBackground(true);
    auto* left = new QListWidget(&window);
    left->addItems({"Генератор", "Анализатор", "Фильтр", "Диаграмма"});
    left->resize(150, 100);
    SetAlign(left, TAlign::alLeft);
    // Unlike the horizontal splitter below, this one gets no SetAlign call: it relies on the
    // component's default alignment. It is created after the left panel and so comes next to it.
    auto* vertical = new TOrbSplitter(&window);
    vertical->setObjectName(QStringLiteral("Splitter"));
    auto* rest = new QWidget(&window);
    SetAlign(rest, TAlign::alClient);
    auto* traces = new QListWidget(rest);
    traces->addItems({"Трасса 1: S21, дБ", "Трасса 2: S11, дБ"});
    traces->resize(100, 70);
    SetAlign(traces, TAlign::alTop);
    auto* horizontal = new TOrbSplitter(rest);
    horizontal->setObjectName(QStringLiteral("TraceSplitter"));
    // The 7 pixels of height are the thickness of the bar; the width is taken over by the top
    // alignment.
    horizontal->resize(100, 7);
    horizontal->SetAlign(TAlign::alTop);
    auto* chart = new QLabel(QStringLiteral("Диаграмма"), rest);
    chart->setAlignment(Qt::AlignCenter);
    chart->setAutoFillBackground(true);
    // A label has no background of its own, so a white window colour together with
    // autoFillBackground makes the chart area stand out.
    QPalette white = chart->palette();
    white.setColor(QPalette::Window, Qt::white);
    chart->setPalette(white);
    SetAlign(chart, TAlign::alClient);
    window.show();
    QApplication::processEvents();
    // Minimized after the first layout, when the left panel has its real width to give up.
    if (minimized)
        vertical->Minimize();
    return Shot(window);
}

TOrbListView* MakeList(QWidget* parent)
{
    auto* list = new TOrbListView(parent);
    list->setObjectName(QStringLiteral("ListView"));
    list->setHeaderLabels({"№", "Имя", "Тип", "Частота, МГц"});
    // Names with upper and lower case, a leading Ё and a Latin word make the sort order visible.
    const char* rows[][3] = {
        {"Детектор B", "Амплитудный", "1500"}, {"детектор a", "Фазовый", "250"},
        {"Ёмкостный", "Амплитудный", "3000"},  {"Анализатор", "Векторный", "9000"},
        {"Zeta", "Скалярный", "10"},
    };
    // The empty caption belongs to the first column, "№"; the three texts fill the other columns.
    // The numbers come from the numbering mode that ListView sets.
    for (const auto& r : rows)
        list->AddItem(QString(), {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]),
                                  QString::fromUtf8(r[2])});
    list->resize(480, 160);
    list->setColumnWidth(0, 40);
    list->setColumnWidth(1, 150);
    list->setColumnWidth(2, 130);
    return list;
}

// Numbered rows sorted by name (ascending, arrow up) and by type (descending, arrow down).
QPixmap ListView(int column, bool descending)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = MakeList(&window);
    list->SetSortMode(TSortMode::smFirstColumnNumerate);
    layout->addWidget(list);
    window.resize(500, 180);
    // A click sorts by the column and a second click on the same column turns the order round, so
    // the descending view is made by two clicks, as a user would do it.
    list->ColClick(column);
    if (descending)
        list->ColClick(column);
    return Shot(window);
}

// A check mark and a grey copy for the disabled look, on an olive transparent colour.
QPixmap Glyph(QColor colour)
{
    // Two 16 by 16 pictures side by side, matching SetNumGlyphs(2): the coloured mark at x = 0 and
    // the grey one at x = 16.
    QPixmap strip(32, 16);
    strip.fill(QColor(0x80, 0x80, 0x00));
    QPainter p(&strip);
    // Smoothing would blend the mark's edge with the olive, and the blended pixels, no longer
    // equal to the transparent colour, would stay as a fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 2; ++i) {
        p.setPen(QPen(i == 0 ? colour : QColor(0xa0, 0xa0, 0xa0), 3));
        const int x = 16 * i;
        p.drawLine(x + 2, 8, x + 6, 12);
        p.drawLine(x + 6, 12, x + 13, 3);
    }
    return strip;
}

// Themed buttons in every look.
QPixmap Buttons()
{
    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->setHorizontalSpacing(12);
    const char* heads[] = {"Обычная", "Под мышью", "Нажата", "Недоступна", "С фокусом"};
    for (int i = 0; i < 5; ++i)
        grid->addWidget(new QLabel(QString::fromUtf8(heads[i])), 0, i + 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("TOrbBitBtn")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("TOrbSpeedButton")), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("плоская")), 3, 0);

    std::vector<TOrbBitBtn*> bit;
    // One button per look; the index is the look's place in `heads`, and the state is applied
    // further down once the window is up.
    for (int i = 0; i < 5; ++i) {
        auto* b = new TOrbBitBtn(&window);
        b->setObjectName(QStringLiteral("BitBtn%1").arg(i));
        b->setText(QStringLiteral("Применить"));
        b->SetGlyph(Glyph(QColor(0, 0x90, 0)));
        b->SetNumGlyphs(2);
        b->setMinimumSize(110, 30);
        grid->addWidget(b, 1, i + 1);
        bit.push_back(b);
    }
    std::vector<TOrbSpeedButton*> speed;
    std::vector<TOrbSpeedButton*> flat;
    for (int row = 0; row < 2; ++row) {
        // Four looks and not five: the speed buttons have no focused state here, so the last
        // column stays empty in their rows.
        for (int i = 0; i < 4; ++i) {
            auto* b = new TOrbSpeedButton(&window);
            b->setObjectName(QStringLiteral("SpeedButton%1").arg(row * 4 + i));
            b->setText(QStringLiteral("Фильтр"));
            b->SetGlyph(Glyph(QColor(0, 0x50, 0xc0)));
            b->SetNumGlyphs(2);
            b->SetFlat(row == 1);
            // A group number of its own for each button, 1 to 4 in the first row and 11 to 14 in
            // the flat one, so that pressing one down does not affect another.
            b->SetGroupIndex(row * 10 + i + 1);
            b->setMinimumSize(110, 28);
            grid->addWidget(b, row + 2, i + 1);
            (row == 0 ? speed : flat).push_back(b);
        }
    }
    window.show();
    // A widget shows the keyboard focus in an active window, so the window is activated before
    // bit[4] gets the focus.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    Enter(bit[1]);
    // The press handler is called directly and no release follows, so the button is still down
    // when it is grabbed.
    bit[2]->ButtonMouseDown(bit[2], Qt::LeftButton, Qt::NoModifier, 5, 5);
    bit[3]->setEnabled(false);
    bit[4]->setFocus();
    // The same three states for the raised and the flat row; index 0 is left normal in both.
    for (auto* row : {&speed, &flat}) {
        Enter((*row)[1]);
        (*row)[2]->SetDown(true);
        (*row)[3]->setEnabled(false);
    }
    QApplication::processEvents();
    return Shot(window);
}

} // namespace

// The components with variants are bound through lambdas. Column 1 of the list is the name and
// column 2 the type.
void AddSmallComponentViews(std::vector<View>& views)
{
    views.push_back({"labelled_spin_edit", LabelledSpinEdit});
    views.push_back({"page_control_orientations", PageControlOrientations});
    views.push_back({"xml_memo", XmlMemo});
    views.push_back({"splitter", [] { return SplitterView(false); }});
    views.push_back({"splitter_minimized", [] { return SplitterView(true); }});
    views.push_back({"list_view_sorted", [] { return ListView(1, false); }});
    views.push_back({"list_view_descending", [] { return ListView(2, true); }});
    views.push_back({"buttons", Buttons});
}
