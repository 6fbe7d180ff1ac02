#pragma once
// The QMenu side of IMenuBuilder: the models fill a pop-up menu or a host's submenu through it.
// Menus are built anew on every pop-up. UI thread only.

#include <functional>
#include <memory>
#include <vector>

#include <QIcon>

#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"

class QActionGroup;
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
    // The key text shown beside an item of that caption (empty: none), for items that stand
    // for actions with shortcuts. Submenus made afterwards inherit it.
    void SetShortcutText(std::function<QString(const std::string& caption)> text)
    {
        m_ShortcutText = std::move(text);
    }
    // Runs after every item's handler (the widgets follow what the handler changed).
    void SetAfterHandler(std::function<void()> after) { m_After = std::move(after); }

    // An item carries its tag as the action's data; a checked item is checkable and checked.
    // The handler runs when the item is triggered (a copy lives with the item, so the builder
    // may be gone by then).
    void AddItem(const std::string& caption, int tag, bool checked, int imageIndex,
                 Handler handler) override;
    void AddSeparator() override;
    IMenuBuilder* AddSubmenu(const std::string& caption, int imageIndex) override;
    // Radio items of one menu form one exclusive group; the picture is a const QIcon*; a
    // shortcut text given replaces the one SetShortcutText would show.
    void AddItemEx(const SMenuItem& item) override;
    // The check mark shows on the submenu's item.
    IMenuBuilder* AddSubmenuEx(const std::string& caption, bool checked, bool enabled,
                               Picture picture) override;
    // A QWidgetAction: the caption, then a QLineEdit (object name "MenuEdit") with the text;
    // Enter accepts, runs the after-handler and closes the whole menu.
    void AddEditItem(const std::string& caption, const std::string& text,
                     AcceptHandler accept) override;

    // ---- the markers' slots
    void SetLastItemShortcut(const std::string& keyText) override;
    void SetMenuEnabled(bool enabled) override;
    bool DropIfEmpty() override;

private:
    CQMenuBuilder* NewSubmenu(QMenu* submenu);
    QActionGroup* m_Radio = nullptr;
    QMenu* m_Menu;
    ImageSource m_Images;
    std::function<QString(const std::string&)> m_ShortcutText;
    std::function<void()> m_After;
    std::vector<std::unique_ptr<CQMenuBuilder>> m_Submenus;
};

} // namespace DiagramKit
