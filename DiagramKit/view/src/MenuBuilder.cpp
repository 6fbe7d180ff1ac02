#include "DiagramKit/MenuBuilder.h"

#include <QAction>
#include <QMenu>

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
    QString text = QString::fromStdString(caption);
    if (m_ShortcutText) {
        const QString key = m_ShortcutText(caption);
        if (!key.isEmpty())
            text += '\t' + key;
    }
    auto* item = new QAction(text, m_Menu);
    item->setData(tag);
    if (checked) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    if (imageIndex >= 0 && m_Images)
        item->setIcon(m_Images(imageIndex));
    if (handler)
        QObject::connect(item, &QAction::triggered, item, [handler, tag, after = m_After] {
            handler(tag);
            if (after)
                after();
        });
    else
        item->setEnabled(false);
    AddMenuItem(m_Menu, item);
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
    m_Submenus.push_back(std::make_unique<CQMenuBuilder>(submenu, m_Images));
    m_Submenus.back()->m_ShortcutText = m_ShortcutText;
    m_Submenus.back()->m_After = m_After;
    return m_Submenus.back().get();
}

// ---------------------------------------------------------------- the markers' slots

void CQMenuBuilder::SetLastItemShortcut(const std::string& keyText)
{
    const QList<QAction*> actions = m_Menu->actions();
    if (actions.isEmpty() || actions.back()->isSeparator() || actions.back()->menu())
        return;
    QAction* last = actions.back();
    QString text = last->text().section('\t', 0, 0);
    if (!keyText.empty())
        text += '\t' + QString::fromStdString(keyText);
    last->setText(text);
}

void CQMenuBuilder::SetMenuEnabled(bool enabled)
{
    m_Menu->menuAction()->setEnabled(enabled);
}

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
