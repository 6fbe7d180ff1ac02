#pragma once
// TOrbRollPanel: a collapsible panel of the panel area. A header button with the caption rolls
// the body up and down. The view menu lists roll panels in a submenu of their own; bit 0 of
// the dynamic property "tag" marks a panel as shown in the default layout.

#include <QFrame>
#include <string>

#include "OrbelanComponents/Export.h"

class QToolButton;

namespace OrbComp {

class ORBCOMP_API TOrbRollPanel : public QFrame {
public:
    explicit TOrbRollPanel(QWidget* parent = nullptr);
    ~TOrbRollPanel() override;

    std::string GetCaption() const;
    void SetCaption(const std::string& caption);

    // The widget that holds the panel's controls.
    QWidget* Body() const { return m_body; }

    bool Collapsed() const;
    void SetCollapsed(bool collapsed);

private:
    QToolButton* m_header;
    QWidget* m_body;
};

} // namespace OrbComp
