/*
 * Builds a small frameless toolbar with three icon actions and returns it with pointers to them.
 * No handlers are connected here, so the caller wires up the actions.
 */
#pragma once
// The three buttons beside a preset list (new, edit, delete an expression), side by side without
// the bar's handle, margins or extension.

#include <QAction>
#include <QStyle>
#include <QToolBar>
#include <QWidget>

#include "ViewText.h"

namespace DiagramKit {

struct PresetToolBar {
    QToolBar* bar = nullptr;
    QAction* add = nullptr;
    QAction* edit = nullptr;
    QAction* remove = nullptr;
};

// The parent must not be null, since its style supplies the icons. The bar is a child of the
// parent and the actions are children of the bar, so the returned struct owns nothing and its
// pointers die with the parent.
inline PresetToolBar MakePresetToolBar(QWidget* parent, const QRect& geometry)
{
    PresetToolBar t;
    t.bar = new QToolBar(parent);
    t.bar->setObjectName("TBXToolbar1");
    t.bar->setGeometry(geometry);
    t.bar->setIconSize(QSize(16, 16));
    t.bar->setStyleSheet("QToolBar { border: 0px; padding: 0px; spacing: 1px; }"
                         "QToolButton { padding: 1px; }");
    // Captures by reference, which is fine because it is only called before this function returns.
    const auto item = [&](const char* name, const char* caption, QStyle::StandardPixmap icon) {
        QAction* action = t.bar->addAction(parent->style()->standardIcon(icon), Tr(caption));
        action->setObjectName(name);
        action->setToolTip(Tr(caption));
        return action;
    };
    t.add = item("TBXItemAdd", "Создать новое выражение", QStyle::SP_FileDialogNewFolder);
    t.edit = item("TBXItemEdit", "Редактировать текущее выражение",
                  QStyle::SP_FileDialogDetailedView);
    t.remove = item("TBXItemDel", "Удалить текущее выражение из списка",
                    QStyle::SP_DialogDiscardButton);
    return t;
}

} // namespace DiagramKit
