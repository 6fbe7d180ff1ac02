/*
 * Puts a caption label and a one-line edit side by side in one widget: the label starts at the
 * left edge, the edit at kEditLeft. A new caption resizes only the label, and a new width goes
 * through SetBounds, which puts the edit back at kEditLeft without changing its size.
 */
#include "OrbelanComponents/OrbLSpinEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace OrbComp {

TOrbLSpinEdit::TOrbLSpinEdit(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_label(new QLabel(this))
{
    m_edit->setObjectName(QStringLiteral("Edit"));
    m_label->setObjectName(QStringLiteral("Label"));
    m_edit->setGeometry(kEditLeft, 0, 121, m_edit->sizeHint().height());
    // The caption's text is centred on the edit box's height.
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->move(0, 0);
}

TOrbLSpinEdit::~TOrbLSpinEdit()
{
    delete m_edit;
    delete m_label;
}

std::string TOrbLSpinEdit::GetCaption() const
{
    return m_label->text().toStdString();
}

void TOrbLSpinEdit::SetCaption(const std::string& caption)
{
    m_label->setText(QString::fromStdString(caption));
    // adjustSize shrinks the label to its text, so the height is raised again to at least that of
    // the edit; otherwise the centred caption would sit too high.
    m_label->adjustSize();
    m_label->resize(m_label->width(), std::max(m_label->height(), m_edit->height()));
}

void TOrbLSpinEdit::SetWidth(int width)
{
    SetBounds(x(), y(), width, height());
}

void TOrbLSpinEdit::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    m_edit->move(kEditLeft, m_edit->y());
}

void TOrbLSpinEdit::resizeEvent(QResizeEvent* event)
{
    OrbComp::SetAlign(this, TAlign::alClient);
    QWidget::resizeEvent(event);
}

} // namespace OrbComp
