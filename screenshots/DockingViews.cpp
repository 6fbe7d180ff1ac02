// Views of the framework's window layer: a main window with docked and floating tool windows
// and toolbars, the view menu, the notifier panel and the information button.

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QListWidget>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/CoolButton.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "FlowCoreGui/Pictures.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanComponents/OrbRollPanel.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Views.h"

using namespace FlowGui;

namespace {

// A main window as a scheme with a few nodes leaves it.
class DemoWindow {
public:
    // Builds the window in two stages. Menus, docked bars and tool windows are made first; the
    // frame is then shown and its events processed, and the floating windows follow, since their
    // places are worked out from the main panel's position on the screen.
    DemoWindow()
    {
        frame = std::make_unique<TMainFrame>();
        frame->setWindowTitle(QStringLiteral("Plotara Launcher"));
        frame->setGeometry(60, 60, 980, 640);
        host = std::make_unique<CGuiHost>();
        // The environment is tied to this frame; the destructor replaces it with a null one after
        // the frame is gone.
        FlowCore::CreateEnvironment(AsWinControl(frame.get()));

        TTBCustomItem* root = frame->MainMenu()->Items();
        auto* file = new TTBXSubmenuItem(QStringLiteral("&Файл"));
        root->Add(file);
        file->Add(new TTBXItem(QStringLiteral("&Открыть схему...")));
        file->Add(new TTBXItem(QStringLiteral("&Закрыть схему")));
        file->Add(new TTBXSeparatorItem);
        file->Add(new TTBXItem(QStringLiteral("&Выход")));
        root->Add(new TTBXSubmenuItem(QStringLiteral("&Справка")));

        MainPanelContent();
        Toolbars();
        ToolWindows();
        LockToolBars(frame.get(), false);
        CreateMenuItem(frame.get(), QStringLiteral("&Сервис\\&Калибровка..."), false);
        CreateMenuItem(frame.get(), QStringLiteral("&Сервис\\"), true);
        CreateMenuItem(frame.get(), QStringLiteral("&Сервис\\&Настройки..."), false);

        frame->show();
        // Lets the layout settle, so that Floating() maps its points from the main panel's final
        // place.
        QApplication::processEvents();
        frame->MainPanel()->setFocus();
        Floating();
        QApplication::processEvents();
    }
    // The explicit resets fix the order: frame first, then host, then the environment. Left to the
    // language, members would go in reverse order of declaration, and the host would be destroyed
    // before the frame.
    ~DemoWindow()
    {
        floatingTool = nullptr;
        frame.reset();
        host.reset();
        FlowCore::CreateEnvironment(nullptr);
    }

    // The window with its floating windows painted where they float.
    QPixmap Grab() const
    {
        // Grabbing the frame renders the frame and its child widgets, not separate top-level
        // windows. Those are therefore grabbed on their own and drawn at their offset from the
        // frame: with the frame at (60, 60), a window at (200, 300) lands at (140, 240). Null or
        // hidden ones are skipped.
        QPixmap picture = frame->grab();
        QPainter painter(&picture);
        for (TTBCustomDockableWindow* w : {static_cast<TTBCustomDockableWindow*>(floatingTool),
                                           static_cast<TTBCustomDockableWindow*>(floatingBar)})
            if (w && w->isVisible())
                painter.drawPixmap(w->pos() - frame->pos(), w->grab());
        return picture;
    }

    // Opens `menu` below or beside `anchor` (global) and paints it onto `picture`.
    void PaintMenu(QPixmap& picture, QMenu* menu, const QPoint& global) const
    {
        // popup() returns at once, unlike exec(), so the code can go on to take the picture.
        // Processing events lets the menu appear at its place first. The menu stays open
        // afterwards; the caller hides it.
        menu->popup(global);
        QApplication::processEvents();
        QPainter painter(&picture);
        painter.drawPixmap(menu->pos() - frame->pos(), menu->grab());
    }

    std::unique_ptr<TMainFrame> frame;
    std::unique_ptr<CGuiHost> host;
    // Plain pointers that are filled while the window is built; this class does not delete through
    // them. Floating() sets this one and floatingBar, and Grab() tests both for null.
    TTBXToolWindow* floatingTool = nullptr;
    TTBXToolbar* floatingBar = nullptr;
    TTBXToolbar* sweep = nullptr;

private:
    OrbComp::TOrbSpinEdit* m_span = nullptr;

    void MainPanelContent()
    {
        QWidget* panel = frame->MainPanel();
        // A child widget does not paint its palette's window colour by default; without this the
        // light background set below would not show.
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, QColor(250, 250, 250));
        panel->setPalette(palette);
        auto* layout = new QVBoxLayout(panel);
        auto* label = new QLabel(QStringLiteral("Область диаграммы"), panel);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #909090; font-size: 14pt;"));
        layout->addWidget(label);
    }

    // Adds one item for each caption in the given order. A caption that begins with '-' becomes a
    // separator, so a real caption must not begin with that character. Separators take an index
    // too: in "Пуск", "Стоп", "-", "Одиночный" the last item has index 3.
    static void AddItems(TTBXToolbar* bar, std::initializer_list<const char*> captions)
    {
        for (const char* caption : captions) {
            if (*caption == '-')
                bar->Items()->Add(new TTBXSeparatorItem);
            else
                bar->Items()->Add(new TTBXItem(QString::fromUtf8(caption)));
        }
    }

    void Toolbars()
    {
        ExCreateToolBar(sweep, frame.get(), "Sweep", "DockTop", "Развёртка", 1, true);
        AddItems(sweep, {"Пуск", "Стоп", "-", "Одиночный"});
        // A node's start and stop show their pictures; the single sweep keeps its caption.
        sweep->Items()->Item(0)->SetIcon(PictureIcon(EPicture::Start));
        // Indices 0 and 1 are the start and stop items in the order of the list above; reordering
        // that list would move the pictures to other items.
        sweep->Items()->Item(1)->SetIcon(PictureIcon(EPicture::Stop));
        TTBXToolbar* zoom = nullptr;
        ExCreateToolBar(zoom, frame.get(), "Zoom", "DockTop", "Масштаб", 1, true);
        AddItems(zoom, {"Увеличить", "Уменьшить", "-"});
        // The edit is made without a parent and is put on the bar wrapped in a control item, next
        // to the plain text items.
        auto* span = m_span = new OrbComp::TOrbSpinEdit;
        span->setFixedWidth(130);
        span->SetEnableUnits(true);
        span->SetUnits("Гц");
        span->SetValue(2.5e9);
        zoom->Items()->Add(new TTBControlItem(span));
        zoom->SetDockPos(290);
        TTBXToolbar* markers = nullptr;
        ExCreateToolBar(markers, frame.get(), "MarkerBar", "DockBottom", "Маркеры", 0, true);
        AddItems(markers, {"Маркер 1", "Маркер 2", "Маркер 3", "-", "Убрать все"});
        // A toolbar across a side dock stands upright.
        TTBXToolbar* traces = nullptr;
        ExCreateToolBar(traces, frame.get(), "Traces", "DockLeft", "Графики", 0, true);
        AddItems(traces, {"1", "2", "3", "-", "Σ"});
    }

    // Fills the side docks: measurement parameters and instrument information at the right, and a
    // column of roll panels at the left. The contents are parented to each tool window's client
    // widget, so Qt deletes them together with it.
    void ToolWindows()
    {
        TTBXToolWindow* props = nullptr;
        ExCreateToolWindow(props, frame.get(), "Props", "DockRight", "Параметры измерения", 0,
                           true, "Ctrl+F2");
        props->SetClientAreaHeight(170);
        auto* form = new QFormLayout(props->Client());
        // The values are in the base unit: 1e9 is one gigahertz, 1e3 one kilohertz. The power has
        // another unit and is therefore added separately after the loop.
        const std::pair<const char*, double> values[] = {
            {"Начало:", 1e9}, {"Конец:", 3e9}, {"Полоса ПЧ:", 1e3}};
        for (const auto& [label, value] : values) {
            auto* edit = new OrbComp::TOrbSpinEdit(props->Client());
            edit->SetEnableUnits(true);
            edit->SetUnits("Гц");
            edit->SetValue(value);
            form->addRow(QString::fromUtf8(label), edit);
        }
        auto* power = new OrbComp::TOrbSpinEdit(props->Client());
        power->SetEnableUnits(true);
        power->SetUnits("дБм");
        power->SetValue(-10);
        form->addRow(QStringLiteral("Мощность:"), power);

        TTBXToolWindow* info = nullptr;
        ExCreateToolWindow(info, frame.get(), "Info", "DockRight", "Прибор", 0, true, nullptr);
        info->SetDockPos(300);
        info->SetClientAreaHeight(90);
        auto* infoLayout = new QVBoxLayout(info->Client());
        infoLayout->addWidget(new QLabel(QStringLiteral("Анализатор цепей"), info->Client()));
        infoLayout->addWidget(new QLabel(QStringLiteral("TCPIP0::127.0.0.1::5025::SOCKET"), info->Client()));
        infoLayout->addWidget(new QLabel(QStringLiteral("Связь есть"), info->Client()));
        infoLayout->addStretch(1);
        TTBXToolWindow* panels = nullptr;
        ExCreateToolWindow(panels, frame.get(), "Panels", "DockLeft", "Панели", 1, true, nullptr);
        panels->SetClientAreaWidth(190);
        panels->SetClientAreaHeight(260);
        auto* column = new QVBoxLayout(panels->Client());
        column->setContentsMargins(2, 2, 2, 2);
        // The number is stored as the dynamic property "tag" of the roll panel, before the panel
        // is passed to RegisterTool.
        const std::pair<const char*, int> rolls[] = {
            {"Развёртка", 1}, {"Калибровка", 0}, {"Маркеры", 1}};
        for (const auto& [caption, tag] : rolls) {
            auto* roll = new OrbComp::TOrbRollPanel(panels->Client());
            roll->SetCaption(caption);
            roll->setProperty("tag", tag);
            // The body is expected to have a layout already; the label is added to that one rather
            // than to a new one.
            QLayout* body = roll->Body()->layout();
            body->setContentsMargins(4, 0, 4, 2);
            body->addWidget(new QLabel(QStringLiteral("Настройки панели"), roll->Body()));
            column->addWidget(roll);
            RegisterTool(roll);
        }
        column->addStretch(1);
    }

    // Creates the event log window and the measurement toolbar and takes both out of their docks.
    // It must run after the frame has been shown, because the positions are mapped from the main
    // panel to the screen.
    void Floating()
    {
        ExCreateToolWindow(floatingTool, frame.get(), "Log", "DockRight", "Журнал событий", 1,
                           true, nullptr);
        floatingTool->SetDockMode(TTBDockMode::dmCanFloat);
        floatingTool->SetDragHandleStyle(TTBDragHandleStyle::dhSingle);
        floatingTool->SetClientAreaWidth(260);
        floatingTool->SetClientAreaHeight(110);
        auto* list = new QListWidget(floatingTool->Client());
        list->addItems({QStringLiteral("10:02:11  Схема открыта"),
                        QStringLiteral("10:02:12  Прибор подключён"),
                        QStringLiteral("10:02:15  Калибровка загружена")});
        auto* layout = new QVBoxLayout(floatingTool->Client());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        // The position is given before floating is switched on, so the window has its place from
        // the start. The point (30, 410) counts from the main panel's top left corner, not from
        // the screen's.
        floatingTool->SetFloatingPosition(frame->MainPanel()->mapToGlobal(QPoint(30, 410)));
        floatingTool->SetFloating(true);

        ExCreateToolBar(floatingBar, frame.get(), "Measure", "DockTop", "Измерение", 2, true);
        AddItems(floatingBar, {"S11", "S21", "S12", "S22"});
        floatingBar->SetFloatingPosition(frame->MainPanel()->mapToGlobal(QPoint(120, 60)));
        floatingBar->SetFloating(true);
    }
};

QPixmap MainWindowDocks()
{
    DemoWindow demo;
    return demo.Grab();
}

// The view menu opened from the menu bar, with one of its submenus.
QPixmap ViewMenu(const QString& submenuCaption)
{
    DemoWindow demo;
    QPixmap picture = demo.Grab();
    TTBCustomItem* root = demo.frame->MainMenu()->Items();
    TTBCustomItem* view = nullptr;
    // The view menu is recognised by its caption among the top-level items of the menu bar. If it
    // is not there, the function returns a null picture.
    for (int i = 0; i < root->Count(); ++i)
        if (root->Item(i)->Caption() == ViewMenuCaption())
            view = root->Item(i);
    if (!view)
        return {};
    // One tool window and one roll panel hidden: their check marks are off.
    std::function<void(TTBCustomItem*)> hide = [&](TTBCustomItem* menu) {
        // Walks the whole tree below the given item, as the entries to switch off may lie in
        // submenus. The lambda is held in a std::function because it calls itself.
        for (int i = 0; i < menu->Count(); ++i) {
            TTBCustomItem* item = menu->Item(i);
            if (item->Caption() == QStringLiteral("Прибор") ||
                item->Caption() == QStringLiteral("Калибровка"))
                item->Click();
            hide(item);
        }
    };
    hide(view);
    QApplication::processEvents();
    QToolButton* button = demo.frame->MainMenu()->ButtonOf(view);
    // The menu is opened directly rather than by a click, so the button is set to its pressed look
    // by hand.
    button->setDown(true);
    // Taken anew, because the windows switched off above were still visible in the first picture.
    picture = demo.Grab();
    QMenu* menu = view->Menu();
    demo.PaintMenu(picture, menu, button->mapToGlobal(QPoint(0, button->height())));
    for (int i = 0; i < view->Count(); ++i) {
        TTBCustomItem* item = view->Item(i);
        if (item->Caption() != submenuCaption)
            continue;
        // Makes the entry the current one, so that it is drawn highlighted when the parent menu is
        // grabbed again below.
        menu->setActiveAction(item->Action());
        const QRect at = menu->actionGeometry(item->Action());
        // The submenu starts at the entry's right edge, moved two pixels left and three up so that
        // it slightly overlaps the parent menu.
        demo.PaintMenu(picture, item->Menu(), menu->mapToGlobal(QPoint(at.right() - 2, at.top() - 3)));
        {
            // The highlighted entry of the open submenu.
            QPainter painter(&picture);
            painter.drawPixmap(menu->pos() - demo.frame->pos(), menu->grab());
        }
        item->Menu()->hide();
    }
    menu->hide();
    return picture;
}

// A window too narrow for the zoom toolbar with a channel selector added: its chevron's menu
// holds what was cut off, the span edit and the selector as themselves.
QPixmap ChevronControls()
{
    DemoWindow demo;
    TTBXToolbar* zoom = nullptr;
    // The toolbar is a local variable of Toolbars(), so it is found again by its type and caption
    // among the frame's children.
    for (QWidget* child : demo.frame->findChildren<QWidget*>())
        if (auto* bar = dynamic_cast<TTBXToolbar*>(child);
            bar && bar->Caption() == QStringLiteral("Масштаб"))
            zoom = bar;
    if (!zoom)
        return {};
    auto* channels = new QComboBox;
    channels->addItems({QStringLiteral("Канал 1: S11, S21"), QStringLiteral("Канал 2: S22")});
    // The minimum width makes the added selector too wide for the narrowed window, which pushes
    // controls into the chevron's menu.
    channels->setMinimumWidth(260);
    zoom->Items()->Add(new TTBControlItem(channels));
    demo.frame->resize(500, 420); // held at the window's least width
    QApplication::processEvents();
    QToolButton* chevron = zoom->Chevron();
    // A hidden chevron means that nothing was cut off, so there is no menu to show and the picture
    // is null.
    if (!chevron->isVisible())
        return {};
    chevron->setDown(true);
    // Taken with the chevron pressed but before its menu opens; the menu is painted on top
    // afterwards.
    QPixmap picture = demo.Grab();
    // Opened at the window's right edge, the menu lies inside the window's picture.
    QMenu* menu = chevron->menu();
    menu->popup(chevron->mapToGlobal(QPoint(0, chevron->height())));
    QApplication::processEvents();
    // The menu's width is reliable once it has been shown, hence popup first and move second. The
    // shift lines up the right edges: a chevron 20 pixels wide and a menu 300 wide give an offset
    // of -280.
    menu->move(chevron->mapToGlobal(QPoint(chevron->width() - menu->width(), chevron->height())));
    QApplication::processEvents();
    {
        QPainter painter(&picture);
        painter.drawPixmap(menu->pos() - demo.frame->pos(), menu->grab());
    }
    menu->hide();
    chevron->setDown(false);
    return picture;
}

QPixmap Notifier()
{
    DemoWindow demo;
    // Logged after the main window has been built, and followed by a round of events so that the
    // window can react before it is grabbed.
    PLCore::LogEvent("Связь с прибором установлена", 1);
    QApplication::processEvents();
    return demo.Grab();
}

// Normal, hover and pressed, each with a magnified copy.
QPixmap CoolButtonStates()
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&panel);
    const char* names[] = {"Обычная", "Под мышью", "Нажата"};
    // The states build on one another: state 0 gets no event, state 1 the enter event, state 2 the
    // enter event and then the press.
    for (int state = 0; state < 3; ++state) {
        auto* button = new TCoolButton(&panel);
        button->SetImageIndex(0);
        if (state >= 1) {
            // The events are sent straight to the button, so the picture does not depend on where
            // the real mouse pointer is.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(button, &enter);
        }
        if (state == 2) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 12), QPointF(12, 12),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(button, &press);
        }
        button->setFixedSize(24, 24);
        auto* zoomed = new QLabel(&panel);
        // The pixmap is read after the events, so the copy shows the state they produced. Fast
        // transformation keeps the pixels hard-edged: a 24 by 24 picture becomes 96 by 96, with
        // every pixel drawn as a block of 4 by 4.
        zoomed->setPixmap(button->pixmap().scaled(96, 96, Qt::KeepAspectRatio, Qt::FastTransformation));
        zoomed->setFixedSize(100, 100);
        zoomed->setAlignment(Qt::AlignCenter);
        zoomed->setStyleSheet(QStringLiteral("border: 1px solid #c0c0c0;"));
        grid->addWidget(new QLabel(QString::fromUtf8(names[state]), &panel), 0, state, Qt::AlignCenter);
        grid->addWidget(button, 1, state, Qt::AlignCenter);
        grid->addWidget(zoomed, 2, state, Qt::AlignCenter);
    }
    panel.show();
    QApplication::processEvents();
    return panel.grab();
}

} // namespace

void AddDockingViews(std::vector<View>& views)
{
    views.push_back({"main_window_docks", MainWindowDocks});
    // The lambdas adapt ViewMenu, which takes a caption, to a view without arguments. The caption
    // is asked for when the view is drawn, not when it is registered.
    views.push_back({"view_menu_toolbars", [] { return ViewMenu(ToolbarsMenuCaption()); }});
    views.push_back({"view_menu_panels", [] { return ViewMenu(PanelsMenuCaption()); }});
    views.push_back({"toolbar_chevron_controls", ChevronControls});
    views.push_back({"notifier_panel", Notifier});
    views.push_back({"cool_button_states", CoolButtonStates});
}
