#pragma once
// TOrbRollPanel: a collapsible panel of the panel area. A header button with the caption rolls
// the body up and down. The view menu lists roll panels in a submenu of their own; bit 0 of
// the dynamic property "tag" marks a panel as shown in the default layout.
//
// TOrbPageScroller: the panel area itself, a scrolling column of roll panels laid out by their
// order numbers (lower first; equal numbers keep the order in which the panels were added).
//
// Single mode: of the panels of one parent that are in single mode, at most one is open;
// opening one (by the header or SetCollapsed) closes the others in single mode.
//
// Everything runs on the user-interface thread.

#include <QFrame>
#include <QScrollArea>
#include <string>
#include <vector>

#include "OrbelanComponents/Export.h"

class QToolButton;
class QVBoxLayout;

namespace OrbComp {

class ORBCOMP_API TOrbRollPanel : public QFrame {
public:
    explicit TOrbRollPanel(QWidget* parent = nullptr);
    ~TOrbRollPanel() override;

    std::string GetCaption() const;
    void SetCaption(const std::string& caption);
    // The header's caption (the same as SetCaption).
    void SetHeaderCaption(const std::string& caption) { SetCaption(caption); }

    // The widget that holds the panel's controls; its vertical layout (no margins) stacks what
    // is added to it and gives the panel its height.
    QWidget* Body() const { return m_body; }

    bool Collapsed() const;
    void SetCollapsed(bool collapsed);

    bool Single() const { return m_single; }
    void SetSingle(bool single) { m_single = single; }

private:
    QToolButton* m_header;
    QWidget* m_body;
    bool m_single = false;
};

class ORBCOMP_API TOrbPageScroller : public QScrollArea {
public:
    explicit TOrbPageScroller(QWidget* parent = nullptr);
    ~TOrbPageScroller() override;

    // A new panel of the scroller (which owns it) with the display order number `order`.
    TOrbRollPanel* AddRollPanel(int order);
    int GetRollPanelCount() const { return static_cast<int>(m_panels.size()); }
    // The panel with that index (in the order of adding), or null.
    TOrbRollPanel* GetRollPanel(int index) const;
    // The panel's index, or -1 when it is not one of this scroller's panels.
    int GetRollPanelIndex(const TOrbRollPanel* panel) const;
    // The order number of the panel with that index; -1 outside the list.
    int GetRollPanelOrderIndex(int index) const;
    // Gives the panel with that index a new order number and lays the panels out again.
    void SetRollPanelOrderIndex(int index, int order);
    // Lays the panels out by their order numbers.
    void ArrangePanels();

private:
    struct SPanel {
        TOrbRollPanel* panel;
        int order;
    };
    void Forget(QObject* panel);

    QWidget* m_content;
    QVBoxLayout* m_layout;
    std::vector<SPanel> m_panels;
};

} // namespace OrbComp
