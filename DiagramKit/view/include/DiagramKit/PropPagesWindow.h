#pragma once
// The floating window of the property pages: a tool window that stays on top ("Параметры",
// 270 x 290) with two levels of tabs. The outer tabs are the page groups (pages whose GetType
// is the same text, at most kMaxGroups); a group with one page shows its frame directly under
// its tab, a group with two or more gives each page an inner tab. Pages without a frame get no
// tab; pages of a group beyond kMaxGroups are left out (reported).
//
// The window is built once from the pages it is given and never rebuilt. Closing it hides it
// and calls OnClosed. The frames stay the pages': the window only parents them.
//
// API used by the diagram area (and the diagram node):
//   PropPagesWindow(pages, parent)    builds the tabs
//   OnClosed                          the user closed the window (it is hidden then)
//   OuterTabs(), InnerTabs(group)     the two levels, for a host or a test
//   PageSheet(i)                      the inner sheet made for the i-th page shown
//
// UI thread only.

#include <functional>
#include <QPointer>
#include <vector>

#include <QWidget>

#include "DiagramKit/Export.h"

class QTabWidget;

namespace DiagramKit {

class CPropPageBase;

class DIAGRAMKIT_API PropPagesWindow : public QWidget {
public:
    static constexpr int kMaxGroups = 3;

    PropPagesWindow(const std::vector<CPropPageBase*>& pages, QWidget* parent = nullptr);
    ~PropPagesWindow() override;

    QTabWidget* OuterTabs() const { return m_Outer; }
    int GroupCount() const { return static_cast<int>(m_Groups.size()); }
    // The inner tabs of a group (hidden while the group has one page); null past the count.
    QTabWidget* InnerTabs(int group) const;
    // The inner sheet of the i-th page shown; null past the count.
    QWidget* PageSheet(int index) const;
    int PageSheetCount() const { return static_cast<int>(m_PageSheets.size()); }

    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Group {
        QWidget* sheet = nullptr;
        QTabWidget* inner = nullptr;
        QString type;
        int count = 0;
    };

    QTabWidget* m_Outer = nullptr;
    std::vector<Group> m_Groups;
    std::vector<QWidget*> m_PageSheets;
    std::vector<QPointer<QWidget>> m_PageFrames; // per page shown
    std::vector<int> m_PageGroups;      // per page shown
};

} // namespace DiagramKit
