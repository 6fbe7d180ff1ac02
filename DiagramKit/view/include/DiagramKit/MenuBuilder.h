#pragma once
// The QMenu side of IMenuBuilder: the models fill a pop-up menu or a host's submenu through it.
// Menus are built anew on every pop-up. UI thread only.

#include <functional>
#include <memory>
#include <vector>

#include <QIcon>

#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"

class QMenu;

namespace DiagramKit {

class DIAGRAMKIT_API CQMenuBuilder : public IMenuBuilder {
public:
    // The picture of an image index (an empty icon for none).
    using ImageSource = std::function<QIcon(int imageIndex)>;

    // The menu is not owned; items and submenus become its children.
    explicit CQMenuBuilder(QMenu* menu, ImageSource images = {});
    ~CQMenuBuilder() override;
    CQMenuBuilder(const CQMenuBuilder&) = delete;
    CQMenuBuilder& operator=(const CQMenuBuilder&) = delete;

    QMenu* Menu() const { return m_Menu; }

    // An item carries its tag as the action's data; a checked item is checkable and checked.
    // The handler runs when the item is triggered (a copy lives with the item, so the builder
    // may be gone by then).
    void AddItem(const std::string& caption, int tag, bool checked, int imageIndex,
                 Handler handler) override;
    void AddSeparator() override;
    IMenuBuilder* AddSubmenu(const std::string& caption, int imageIndex) override;

private:
    QMenu* m_Menu;
    ImageSource m_Images;
    std::vector<std::unique_ptr<CQMenuBuilder>> m_Submenus;
};

} // namespace DiagramKit
