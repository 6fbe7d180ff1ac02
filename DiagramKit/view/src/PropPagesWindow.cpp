/*
 * Shows property pages in a tool window, with one outer tab for each page type and inner tabs once
 * a type has two or more pages. The constructor sorts the page frames into groups and records
 * sheets, frames and group numbers in parallel vectors. The frames are only borrowed: the
 * destructor detaches those still alive. Closing hides the window, so the same arrangement can be
 * shown again.
 */
#include "DiagramKit/PropPagesWindow.h"

#include <algorithm>

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DiagramKit/PropPageBase.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

QVBoxLayout* TopLayout(QWidget* sheet)
{
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The frame goes to the top of the sheet (the sheet's layout takes it from any other).
void PlaceFrame(QWidget* frame, QWidget* sheet)
{
    auto* layout = static_cast<QVBoxLayout*>(sheet->layout());
    // setParent() hides a widget, so show() below is needed. Both steps rely on the sheet having
    // got its layout from TopLayout, since the cast is unchecked.
    frame->setParent(sheet);
    layout->insertWidget(0, frame, 1);
    frame->show();
}

} // namespace

PropPagesWindow::PropPagesWindow(const std::vector<CPropPageBase*>& pages, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("PropPagesForm");
    setWindowTitle(QString::fromStdString(Platform::Translate(DIAGRAMKIT_DOMAIN, "Параметры")));
    resize(270, 290);
    m_Outer = new QTabWidget(this);
    m_Outer->setObjectName("PropPagesControl");
    m_Outer->setUsesScrollButtons(false);
    TopLayout(this)->addWidget(m_Outer);

    for (CPropPageBase* page : pages) {
        // Pages that are null or have no frame are skipped and get no sheet, so a PageSheet index
        // can differ from the index in the pages list.
        auto* frame = page ? static_cast<QWidget*>(page->GetFrame()) : nullptr;
        if (!frame)
            continue;
        const QString type = QString::fromStdString(page->GetType());
        auto group = std::find_if(m_Groups.begin(), m_Groups.end(),
                                  [&](const Group& g) { return g.type == type; });
        if (group == m_Groups.end()) {
            // A page whose type would exceed the limit is left out after the assertion, and its
            // frame stays untouched. Pages of types that already have a group are still accepted.
            if (m_Groups.size() >= kMaxGroups) {
                PL_ASSERT_TEXT("page group fits the window");
                continue;
            }
            Group made;
            made.type = type;
            made.sheet = new QWidget;
            made.sheet->setToolTip(QString::fromStdString(page->GetHint()));
            TopLayout(made.sheet);
            m_Outer->addTab(made.sheet, type);
            made.inner = new QTabWidget(made.sheet);
            made.inner->setObjectName("GroupPageControl");
            made.inner->hide();
            made.sheet->layout()->addWidget(made.inner);
            m_Groups.push_back(made);
            // push_back may have moved the elements, so the iterator is taken again.
            group = m_Groups.end() - 1;
        }
        frame->setMinimumWidth(210);
        ++group->count;
        // The sheet is made even for the only page of a group. It stays empty in the hidden inner
        // tabs, ready for the frame if a second page arrives.
        auto* sheet = new QWidget;
        sheet->setToolTip(QString::fromStdString(page->GetHint()));
        TopLayout(sheet);
        group->inner->addTab(sheet, QString::fromStdString(page->GetTitle(true)));
        m_PageSheets.push_back(sheet);
        group->inner->setVisible(group->count >= 2);
        if (group->count >= 2) {
            PlaceFrame(frame, sheet);
        } else {
            PlaceFrame(frame, group->sheet);
        }
        m_PageFrames.push_back(frame);
        m_PageGroups.push_back(static_cast<int>(group - m_Groups.begin()));
        // The second page of a group: the earlier one moves onto its own inner tab.
        if (group->count == 2)
            for (std::size_t k = 0; k + 1 < m_PageSheets.size(); ++k)
                if (m_PageGroups[k] == m_PageGroups.back())
                    PlaceFrame(m_PageFrames[k].data(), m_PageSheets[k]);
    }
}

PropPagesWindow::~PropPagesWindow()
{
    // The frames are the pages': they leave before the tabs go.
    for (const QPointer<QWidget>& frame : m_PageFrames)
        if (frame) {
            frame->hide();
            // Without a parent the frame is no longer deleted along with this window's children,
            // and the page can still use or delete it.
            frame->setParent(nullptr);
        }
}

QTabWidget* PropPagesWindow::InnerTabs(int group) const
{
    return group >= 0 && group < GroupCount() ? m_Groups[static_cast<std::size_t>(group)].inner
                                              : nullptr;
}

// Returns null outside the range, as InnerTabs does for groups.
QWidget* PropPagesWindow::PageSheet(int index) const
{
    return index >= 0 && index < PageSheetCount() ? m_PageSheets[static_cast<std::size_t>(index)]
                                                  : nullptr;
}

void PropPagesWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the pages keep their frames here.
    event->ignore();
    // Hidden before the callback runs, so OnClosed already finds the window closed.
    hide();
    if (OnClosed)
        OnClosed();
}

} // namespace DiagramKit
