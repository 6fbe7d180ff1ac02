#include "OrbelanComponents/OrbRollPanel.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace OrbComp {

TOrbRollPanel::TOrbRollPanel(QWidget* parent)
    : QFrame(parent), m_header(new QToolButton(this)), m_body(new QWidget(this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_header->setObjectName(QStringLiteral("HeaderButton"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::DownArrow);
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_body->setObjectName(QStringLiteral("Body"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
    QObject::connect(m_header, &QToolButton::clicked, this,
                     [this] { SetCollapsed(!Collapsed()); });
}

TOrbRollPanel::~TOrbRollPanel() = default;

std::string TOrbRollPanel::GetCaption() const
{
    return m_header->text().toStdString();
}

void TOrbRollPanel::SetCaption(const std::string& caption)
{
    m_header->setText(QString::fromStdString(caption));
    setWindowTitle(m_header->text());
}

bool TOrbRollPanel::Collapsed() const
{
    return m_body->isHidden();
}

void TOrbRollPanel::SetCollapsed(bool collapsed)
{
    m_body->setVisible(!collapsed);
    m_header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
}

} // namespace OrbComp
