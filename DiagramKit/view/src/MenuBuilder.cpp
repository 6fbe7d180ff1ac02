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
    auto* item = new QAction(QString::fromStdString(caption), m_Menu);
    item->setData(tag);
    if (checked) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    if (imageIndex >= 0 && m_Images)
        item->setIcon(m_Images(imageIndex));
    if (handler)
        QObject::connect(item, &QAction::triggered, item, [handler, tag] { handler(tag); });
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
    return m_Submenus.back().get();
}

} // namespace DiagramKit
