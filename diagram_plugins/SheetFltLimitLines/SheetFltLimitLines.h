#pragma once
// The page "Limiting": the limit-line filters of the selected traces. Two boxes switch the
// display of the lines and the limit test; two buttons open floating windows, one for the
// upper and one for the lower line of the selected trace, each with a matrix editor frame whose
// every change goes straight into the trace's filter. The same switches are in a submenu of
// the diagram menu and on a toolbar.
//
// UI thread only.

#include <memory>
#include <string>

#include <QIcon>
#include <QPointer>

#include "DiagramKit/PropPageView.h"
#include "FilterPage.h"
#include "FltLimitLines.h"
#include "MatrixFrame.h"
#include "OrbelanCommon/Matrix.h"

class QAction;
class QCheckBox;

namespace OrbComp {
class TOrbSpeedButton;
}

#define SHEETFLTLIMITLINES_API __attribute__((visibility("default")))

namespace SheetFltLimitLines {

class CSheetFltLimitLines;

// The page's pictures, drawn: 0 the line display, 1 the upper line, 2 the lower line.
class SHEETFLTLIMITLINES_API TLimitLinesDataModule {
public:
    TLimitLinesDataModule();
    QIcon ImageList[3];
};

// The editor of one line ("ltUp" or "ltDown"): a matrix frame in the line's window.
class SHEETFLTLIMITLINES_API CLimitLine {
public:
    CLimitLine(QWidget* parent, CSheetFltLimitLines* page, const std::string& type);
    ~CLimitLine();
    CLimitLine(const CLimitLine&) = delete;
    CLimitLine& operator=(const CLimitLine&) = delete;

    // The frame's OnChange: its table into the page's line.
    void FrameChange(QObject* sender);
    TFrameMatrix* Frame() const { return m_Frame; }

private:
    CSheetFltLimitLines* m_Page;
    std::unique_ptr<PLCore::CSimpleMatrix> m_Table;
    std::string m_Type;
    QPointer<TFrameMatrix> m_Frame; // the window's
};

class SHEETFLTLIMITLINES_API CSheetFltLimitLines : public DiagramKit::CPropPageTrace {
public:
    CSheetFltLimitLines();
    ~CSheetFltLimitLines() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    std::string FilterAttached() override;
    void Update() override;
    void DiagramUpdate() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    void* ToolBar(void* owner, void* parent) override;

    // The trace's limit-line filter, the last one when it has several; none: reported once
    // for the trace, and null.
    DiagramKit::CFltLimitLines* FindFilter(DiagramKit::TraceInterface* trace);
    // The line of the first selected trace's filter.
    void SetUpLine(int count, PLCore::CSimpleMatrix* table);
    void SetDownLine(int count, PLCore::CSimpleMatrix* table);
    void SetActive(bool active);
    void ShowUpLine(bool show);
    void ShowDownLine(bool show);
    void UpLineUpdate();
    void DownLineUpdate();
    // Places a line window beside the page, on the side of the screen with more room.
    void PlaceMatrixKeeper(QWidget* window);
    // The display box or a display item was used (`itemChecked`: what the item shows now).
    void OnShowChanged(QObject* sender, bool itemChecked = false);
    void OnCheckChanged(QObject* sender, bool itemChecked = false);
    // A line button, or an item of tag 1 (upper) or 2 (lower).
    void OnLineClick(QObject* sender, bool itemChecked = false, int tag = 0);
    void LineWindowClose(QObject* sender);

    int ShowState() const { return m_ShowState; }
    int CheckState() const { return m_CheckState; }
    const std::string& LineType() const { return m_LineType; }
    QWidget* UpWindow() const { return m_UpWindow; }
    QWidget* DownWindow() const { return m_DownWindow; }
    TFrameMatrix* UpFrame() const { return m_UpFrame; }
    TFrameMatrix* DownFrame() const { return m_DownFrame; }
    QAction* ShowItem() const { return m_ShowItem; }
    QAction* CheckItem() const { return m_CheckItem; }
    QAction* UpItem() const { return m_UpItem; }
    QAction* DownItem() const { return m_DownItem; }

private:
    void ShowLine(bool upper, bool show);
    void LineUpdate(bool upper);
    void SetLine(bool upper, int count, PLCore::CSimpleMatrix* table);
    bool Disabled() const;

    bool m_Applying = false;
    bool m_Updating = false;
    bool m_ShowChanged = false;
    bool m_CheckChanged = false;
    int m_ShowState = 0;
    int m_CheckState = 0;
    std::string m_LineType;
    QCheckBox* m_ShowBox = nullptr;
    QCheckBox* m_CheckBox = nullptr;
    OrbComp::TOrbSpeedButton* m_DownButton = nullptr;
    OrbComp::TOrbSpeedButton* m_UpButton = nullptr;
    QPointer<QAction> m_DownItem;
    QPointer<QAction> m_ShowItem;
    QPointer<QAction> m_CheckItem;
    QPointer<QAction> m_UpItem;
    std::unique_ptr<TLimitLinesDataModule> m_DataModule;
    std::unique_ptr<CLimitLine> m_DownLineEditor;
    std::unique_ptr<CLimitLine> m_UpLineEditor;
    QPointer<QWidget> m_DownWindow;
    QPointer<QWidget> m_UpWindow;
    QPointer<TFrameMatrix> m_DownFrame;
    QPointer<TFrameMatrix> m_UpFrame;
    FilterPage::CFilterLookup<DiagramKit::CFltLimitLines> m_lookup;
};

} // namespace SheetFltLimitLines
