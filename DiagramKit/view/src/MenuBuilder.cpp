/*
 * Fills a QMenu with items, separators, submenus and edit fields through the IMenuBuilder
 * interface. AddItem packs its arguments into an SMenuItem for AddItemEx, which builds the
 * QAction; the submenu methods create a child QMenu and wrap it in a nested builder through
 * NewSubmenu. The after-callback is copied into items and nested builders as they are made, and
 * the shortcut lookup runs while an item is added, so both must be set before the menu is filled.
 * The last methods adjust a menu that already has its content.
 */
#include "DiagramKit/MenuBuilder.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidgetAction>

#include "DiagramKit/ViewHelpers.h"

namespace DiagramKit {

CQMenuBuilder::CQMenuBuilder(QMenu* menu, ImageSource images)
    : m_Menu(menu), m_Images(std::move(images))
{
}

CQMenuBuilder::~CQMenuBuilder() = default;

void CQMenuBuilder::AddItem(const std::string& caption, int tag, bool checked, int imageIndex,
                            Handler handler)
{
    const QIcon picture = imageIndex >= 0 && m_Images ? m_Images(imageIndex) : QIcon();
    SMenuItem item;
    item.caption = caption;
    item.tag = tag;
    item.checked = checked;
    // Points at the local icon, which lives until AddItemEx returns. That is enough because
    // AddItemEx copies the icon into the action and does not keep the pointer.
    item.picture = picture.isNull() ? nullptr : &picture;
    item.handler = std::move(handler);
    AddItemEx(item);
}

void CQMenuBuilder::AddSeparator()
{
    AddMenuSeparator(m_Menu);
}

IMenuBuilder* CQMenuBuilder::AddSubmenu(const std::string& caption, int imageIndex)
{
    auto* submenu = new QMenu(QString::fromStdString(caption), m_Menu);
    if (imageIndex >= 0 && m_Images)
        submenu->setIcon(m_Images(imageIndex));
    AddMenuItem(m_Menu, submenu->menuAction());
    return NewSubmenu(submenu);
}

// The nested builder belongs to m_Submenus. The vector holds unique_ptrs, so a pointer returned
// earlier stays valid when later submenus make the vector grow.
CQMenuBuilder* CQMenuBuilder::NewSubmenu(QMenu* submenu)
{
    m_Submenus.push_back(std::make_unique<CQMenuBuilder>(submenu, m_Images));
    m_Submenus.back()->m_ShortcutText = m_ShortcutText;
    m_Submenus.back()->m_After = m_After;
    return m_Submenus.back().get();
}

void CQMenuBuilder::AddItemEx(const SMenuItem& item)
{
    QString text = QString::fromStdString(item.caption);
    // An explicit shortcut wins over the lookup by caption. The key is joined after a tab, which
    // QMenu draws in its shortcut column: "Open" with "Ctrl+O" becomes "Open\tCtrl+O". This only
    // displays the key and binds nothing.
    const QString key = !item.shortcut.empty() ? QString::fromStdString(item.shortcut)
                        : m_ShortcutText        ? m_ShortcutText(item.caption)
                                                : QString();
    if (!key.isEmpty())
        text += '\t' + key;
    auto* action = new QAction(text, m_Menu);
    action->setData(item.tag);
    if (item.picture)
        action->setIcon(*static_cast<const QIcon*>(item.picture));
    // Radio items of one builder share a single exclusive group, made on first use. They are
    // checkable even while clear, whereas an ordinary item becomes checkable only if it starts
    // checked.
    if (item.radio) {
        if (!m_Radio)
            m_Radio = new QActionGroup(m_Menu);
        action->setCheckable(true);
        m_Radio->addAction(action);
    } else if (item.checked) {
        action->setCheckable(true);
    }
    action->setChecked(item.checked);
    // An item without a handler ends up disabled even if item.enabled is set. The lambda holds its
    // own copies, so it needs neither the SMenuItem nor this builder later.
    if (item.enabled && item.handler)
        QObject::connect(action, &QAction::triggered, action,
                         [handler = item.handler, tag = item.tag, after = m_After] {
                             handler(tag);
                             if (after)
                                 after();
                         });
    else
        action->setEnabled(false);
    AddMenuItem(m_Menu, action);
}

IMenuBuilder* CQMenuBuilder::AddSubmenuEx(const std::string& caption, bool checked, bool enabled,
                                          Picture picture)
{
    auto* submenu = new QMenu(QString::fromStdString(caption), m_Menu);
    if (picture)
        submenu->setIcon(*static_cast<const QIcon*>(picture));
    QAction* item = submenu->menuAction();
    // Checkable only when checked, so that an unchecked submenu shows no empty tick box.
    if (checked) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    item->setEnabled(enabled);
    AddMenuItem(m_Menu, item);
    return NewSubmenu(submenu);
}

void CQMenuBuilder::AddEditItem(const std::string& caption, const std::string& text,
                                AcceptHandler accept)
{
    auto* action = new QWidgetAction(m_Menu);
    auto* host = new QWidget;
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(24, 2, 4, 2);
    layout->addWidget(new QLabel(QString::fromStdString(caption), host));
    auto* edit = new QLineEdit(QString::fromStdString(text), host);
    edit->setObjectName("MenuEdit");
    layout->addWidget(edit);
    action->setDefaultWidget(host);
    action->setText(QString::fromStdString(caption));
    QMenu* menu = m_Menu;
    QObject::connect(edit, &QLineEdit::returnPressed, edit,
                     [edit, menu, accept = std::move(accept), after = m_After] {
                         // Taken before anything closes, so the handler works on a plain string
                         // and not on the edit.
                         const std::string value = edit->text().toStdString();
                         // The whole chain of menus closes first: the handler may rebuild it.
                         for (QWidget* w = menu; w; w = w->parentWidget())
                             if (auto* m = qobject_cast<QMenu*>(w))
                                 m->hide();
                         if (accept)
                             accept(value);
                         if (after)
                             after();
                     });
    AddMenuItem(m_Menu, action);
}

// ---------------------------------------------------------------- the markers' slots

void CQMenuBuilder::SetLastItemShortcut(const std::string& keyText)
{
    const QList<QAction*> actions = m_Menu->actions();
    if (actions.isEmpty() || actions.back()->isSeparator() || actions.back()->menu())
        return;
    QAction* last = actions.back();
    // Keeps only the caption before the first tab, so a new key replaces the old one:
    // "Open\tCtrl+O" with "F3" gives "Open\tF3", and an empty key leaves "Open".
    QString text = last->text().section('\t', 0, 0);
    if (!keyText.empty())
        text += '\t' + QString::fromStdString(keyText);
    last->setText(text);
}

void CQMenuBuilder::SetMenuEnabled(bool enabled)
{
    m_Menu->menuAction()->setEnabled(enabled);
}

// Returns true if the menu had no actions and was taken out of its parent menu. Separators count
// as actions, so a menu holding nothing else is kept. The QMenu itself is not deleted.
bool CQMenuBuilder::DropIfEmpty()
{
    if (!m_Menu->actions().isEmpty())
        return false;
    if (auto* parent = qobject_cast<QMenu*>(m_Menu->parent()))
        parent->removeAction(m_Menu->menuAction());
    m_Menu->menuAction()->setVisible(false);
    return true;
}

} // namespace DiagramKit
