// Views of the matrix keeper's editor: in its floating tool window with a three-column table,
// in the modal form, a noise-source table without information, its open dialog, and its "Clear"
// question over it.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <chrono>
#include <memory>

#include "FlowCoreGui/Docking.h"
#include "MatrixEditorFrame.h"
#include "Platform/UiDispatcher.h"
#include "PlatformQt/QtDialogBackend.h"
#include "TestSupport/TempFolder.h"
#include "Views.h"

using MatrixKeeper::TFrameEditMatrix;

namespace {

// The view functions build real widgets, load them with fixed data, let pending events run and
// return a grabbed picture. AddMatrixKeeperViews only registers them by name, so no widget exists
// until a view is called. Editor data goes through Fill, column by column; it sizes the matrix by
// the first column, so the list needs at least one column and the columns equal lengths. The
// widgets die when a view returns; only the pixmap leaves.
void Fill(TFrameEditMatrix& frame, const std::vector<std::vector<double>>& columns)
{
    // Columns come before rows: the calibration data, three lists of five values, gives SetSize(3,
    // 5).
    frame.Matrix()->SetSize(static_cast<std::uint32_t>(columns.size()),
                            static_cast<std::uint32_t>(columns[0].size()));
    for (std::uint32_t c = 0; c < columns.size(); ++c)
        for (std::uint32_t r = 0; r < columns[c].size(); ++r)
            frame.Matrix()->SetValue(c, r, columns[c][r]);
}

// A calibration table: frequency in MHz (stored in Hz, three decimals), two value columns, the
// info line shown.
void FillCalibration(TFrameEditMatrix& frame)
{
    frame.SetColumnTitles("Частота, МГц\rОслабление, дБ\rФаза, град");
    // One multiplier per column turns stored values into shown ones: 10e6 Hz times 1e-6 reads as
    // 10 MHz.
    frame.SetDispMults({1e-6, 1.0, 1.0});
    // The last frequency scales to 1234.56789, more digits than the three decimals of its column
    // keep.
    frame.SetPrecisions({-3, -2, -1});
    frame.SetViewFlags(MatrixKeeper::vfEditable | MatrixKeeper::vfCenter | MatrixKeeper::vfInfo);
    Fill(frame, {{10e6, 100e6, 500e6, 1000e6, 1234567890},
                 {-0.12, -0.35, -0.81, -1.24, -1.9},
                 {-2.5, -18.4, -92.1, -184.7, -227.3}});
    frame.SetInfo("Калибровка кабеля\r\nПорт 2, 20 °C\r\n#VERSION 3");
    // Qt takes the row first, the reverse of SetValue(c, r) in Fill: this is the third row of the
    // frequency column.
    frame.StringGrid->setCurrentCell(2, 0);
}

// The parent widget main owns the tool window, and through it the layout and the frame, so the raw
// pointers stay valid until the return.
QPixmap ToolWindow()
{
    auto main = std::make_unique<QWidget>();
    main->resize(900, 600);
    auto* window = new FlowGui::TTBXToolWindow(main.get());
    window->SetCaption(QStringLiteral("Калибровочная таблица"));
    window->SetDragHandleStyle(FlowGui::TTBDragHandleStyle::dhSingle);
    auto* layout = new QVBoxLayout(window->Client());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TFrameEditMatrix(window->Client());
    layout->addWidget(frame);
    // Set before FillCalibration, so that a width the editor asks for while it is being filled
    // reaches the window.
    frame->OnWantWidth = [window](int width) { window->SetClientAreaWidth(width); };
    window->SetClientAreaHeight(290);
    window->SetFloating(true);
    FillCalibration(*frame);
    window->SetVisible(true);
    QApplication::processEvents();
    frame->StringGrid->setFocus();
    // A second pass lets the focus change take effect before the grab.
    QApplication::processEvents();
    return window->grab();
}

// The form host as the node makes it, with its frame.
TFrameEditMatrix* HostInForm(QDialog& form)
{
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TFrameEditMatrix(&form);
    layout->addWidget(frame);
    // Only the width follows the editor; the height stays as it is. The reference to the form is
    // good because the frame is the form's child and cannot outlive it.
    frame->OnWantWidth = [&form](int width) { form.resize(width, form.height()); };
    form.resize(443, 290);
    return frame;
}

QPixmap Form()
{
    // The dialog is on the stack and is opened with show(), not exec(), which would block before
    // the grab.
    QDialog form(nullptr, Qt::Tool);
    form.setWindowTitle(QStringLiteral("Калибровочная таблица"));
    FillCalibration(*HostInForm(form));
    form.show();
    QApplication::processEvents();
    return form.grab();
}

QPixmap Enr()
{
    QDialog form(nullptr, Qt::Tool);
    TFrameEditMatrix* frame = HostInForm(form);
    frame->SetColumnTitles("F, ГГц\rENR, дБ");
    // 0.01e9 Hz times 1e-9 gives 0.01 GHz, so the three decimals of the first column still show
    // the lowest point.
    frame->SetDispMults({1e-9, 1.0});
    frame->SetPrecisions({-3, -2});
    frame->SetViewFlags(MatrixKeeper::vfEditable | MatrixKeeper::vfInfo);
    Fill(*frame, {{0.01e9, 1e9, 2e9, 6e9, 18e9}, {15.21, 15.05, 14.88, 14.52, 13.97}});
    frame->SetInfo("Нет информации");
    form.show();
    QApplication::processEvents();
    return form.grab();
}

// The open dialog the editor's "open" shows, over a folder of tables in both letter cases.
QPixmap OpenDialog()
{
    TempFolder folder;
    // Two extensions are in capitals while the filter's patterns are in small letters; the .doc
    // file matches only the second filter.
    for (const char* name : {"Калибровка.txt", "ослабление.CSV", "порт2.TXT", "заметки.doc"})
        WriteFile(folder.path() + "/" + name, "1\t2\r\n");
    Platform::FileDialogRequest request;
    request.initialDir = folder.path();
    request.filter = "Таблицы|*.txt;*.csv|Все файлы(*.*)|*.*";
    const std::unique_ptr<QFileDialog> dialog = Platform::CreateFileDialog(request);
    dialog->resize(760, 420);
    dialog->show();
    // The condition is never true, so this runs events for the full 300 ms, because Qt's file
    // dialog reads the folder in the background.
    Platform::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    // Columns are fitted after the wait, when there are names to measure.
    if (auto* list = dialog->findChild<QTreeView*>())
        list->header()->resizeSections(QHeaderView::ResizeToContents);
    QApplication::processEvents();
    return dialog->grab();
}

// "Очистить весь список?" as the editor's "Clear" asks it, standing over the editor's window.
QPixmap ClearQuestion()
{
    QDialog form(nullptr, Qt::Tool);
    form.setWindowTitle(QStringLiteral("Калибровочная таблица"));
    TFrameEditMatrix* frame = HostInForm(form);
    FillCalibration(*frame);
    form.move(100, 80);
    form.show();
    QApplication::processEvents();
    Platform::MessageRequest request;
    request.owner = frame->window();
    request.caption = "Подтвердите операцию";
    request.text = "Очистить весь список?";
    request.buttons = Platform::MsgButtons::YesNo;
    request.icon = Platform::MsgIcon::Question;
    const std::unique_ptr<QMessageBox> box = Platform::CreateMessageBox(request);
    box->show();
    QApplication::processEvents();
    // The box's own picture painted where it stands over the form.
    QPixmap picture = form.grab();
    // The message box is a window of its own, so the form's grab does not contain it and it has to
    // be painted in.
    QPainter painter(&picture);
    // Both positions are on the screen, so their difference is the place within the form: a box at
    // (250, 180) over a form at (100, 80) lands at (150, 100).
    painter.drawPixmap(box->frameGeometry().topLeft() - form.frameGeometry().topLeft(),
                       box->grab());
    // Ended by hand, because the return value is made before the painter's destructor would run.
    painter.end();
    return picture;
}

} // namespace

void AddMatrixKeeperViews(std::vector<View>& views)
{
    views.push_back({"matrix_keeper_tool_window", ToolWindow});
    views.push_back({"matrix_keeper_form", Form});
    views.push_back({"matrix_keeper_enr", Enr});
    views.push_back({"matrix_keeper_open_dialog", OpenDialog});
    views.push_back({"matrix_keeper_clear_question", ClearQuestion});
}
