// Views of the matrix keeper's editor: in its floating tool window with a three-column table,
// in the modal form, and a noise-source table without information.

#include <QApplication>
#include <QDialog>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "FlowCoreGui/Docking.h"
#include "MatrixEditorFrame.h"
#include "Views.h"

using MatrixKeeper::TFrameEditMatrix;

namespace {

void Fill(TFrameEditMatrix& frame, const std::vector<std::vector<double>>& columns)
{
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
    frame.SetColumnTitles("F, МГц\rОслабление, дБ\rФаза, град");
    frame.SetDispMults({1e-6, 1.0, 1.0});
    frame.SetPrecisions({-3, -2, -1});
    frame.SetViewFlags(MatrixKeeper::vfEditable | MatrixKeeper::vfCenter | MatrixKeeper::vfInfo);
    Fill(frame, {{10e6, 100e6, 500e6, 1000e6, 1234567890},
                 {-0.12, -0.35, -0.81, -1.24, -1.9},
                 {-2.5, -18.4, -92.1, -184.7, -227.3}});
    frame.SetInfo("Калибровка кабеля\r\nПорт 2, 20 °C\r\n#VERSION 3");
    frame.StringGrid->setCurrentCell(2, 0);
}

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
    frame->OnWantWidth = [window](int width) { window->SetClientAreaWidth(width); };
    window->SetClientAreaHeight(290);
    window->SetFloating(true);
    FillCalibration(*frame);
    window->SetVisible(true);
    QApplication::processEvents();
    frame->StringGrid->setFocus();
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
    frame->OnWantWidth = [&form](int width) { form.resize(width, form.height()); };
    form.resize(443, 290);
    return frame;
}

QPixmap Form()
{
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
    frame->SetDispMults({1e-9, 1.0});
    frame->SetPrecisions({-3, -2});
    frame->SetViewFlags(MatrixKeeper::vfEditable | MatrixKeeper::vfInfo);
    Fill(*frame, {{0.01e9, 1e9, 2e9, 6e9, 18e9}, {15.21, 15.05, 14.88, 14.52, 13.97}});
    frame->SetInfo("Нет информации");
    form.show();
    QApplication::processEvents();
    return form.grab();
}

} // namespace

void AddMatrixKeeperViews(std::vector<View>& views)
{
    views.push_back({"matrix_keeper_tool_window", ToolWindow});
    views.push_back({"matrix_keeper_form", Form});
    views.push_back({"matrix_keeper_enr", Enr});
}
