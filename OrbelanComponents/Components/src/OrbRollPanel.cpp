/*
 * Builds a scrolling column of collapsible panels. A roll panel is a header button above a body
 * widget, and a click on the header shows or hides the body. The scroller creates its panels
 * inside one content widget, keeps them in m_panels in order of creation and lays them out by
 * their order number. An index therefore means the place in creation order, not the place on the
 * screen. A panel that is destroyed drops out of the list through its destroyed signal.
 */
#include "OrbelanComponents/OrbRollPanel.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace OrbComp {

// ---------------------------------------------------------------- TOrbRollPanel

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
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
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
    // isHidden tells whether the body itself was hidden. isVisible would also be false while some
    // parent is not shown, and an open panel would then pass for collapsed.
    return m_body->isHidden();
}

void TOrbRollPanel::SetCollapsed(bool collapsed)
{
    m_body->setVisible(!collapsed);
    m_header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    // Only opening a panel with m_single set affects others: its open siblings with the same flag
    // are closed. Those nested calls pass true and return here, so the recursion is one level
    // deep.
    if (collapsed || !m_single || !parentWidget())
        return;
    for (QObject* child : parentWidget()->children()) {
        auto* other = dynamic_cast<TOrbRollPanel*>(child);
        if (other && other != this && other->m_single && !other->Collapsed())
            other->SetCollapsed(true);
    }
}

// ---------------------------------------------------------------- TOrbPageScroller

TOrbPageScroller::TOrbPageScroller(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(QStringLiteral("Panels"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    // The content widget is created without a parent; from here the scroll area owns it.
    setWidget(m_content);
}

TOrbPageScroller::~TOrbPageScroller()
{
    // The panels go with the content widget; none of them needs to be forgotten one by one.
    for (const SPanel& entry : m_panels)
        QObject::disconnect(entry.panel, &QObject::destroyed, this, nullptr);
    m_panels.clear();
}

TOrbRollPanel* TOrbPageScroller::AddRollPanel(int order)
{
    auto* panel = new TOrbRollPanel(m_content);
    m_panels.push_back({panel, order});
    QObject::connect(panel, &QObject::destroyed, this, [this](QObject* gone) { Forget(gone); });
    ArrangePanels();
    return panel;
}

TOrbRollPanel* TOrbPageScroller::GetRollPanel(int index) const
{
    if (index < 0 || index >= GetRollPanelCount())
        return nullptr;
    // The pointer stays owned by the content widget.
    return m_panels[static_cast<std::size_t>(index)].panel;
}

int TOrbPageScroller::GetRollPanelIndex(const TOrbRollPanel* panel) const
{
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        if (panel && m_panels[i].panel == panel)
            return static_cast<int>(i);
    return -1;
}

int TOrbPageScroller::GetRollPanelOrderIndex(int index) const
{
    if (index < 0 || index >= GetRollPanelCount())
        return -1;
    return m_panels[static_cast<std::size_t>(index)].order;
}

void TOrbPageScroller::SetRollPanelOrderIndex(int index, int order)
{
    if (index < 0 || index >= GetRollPanelCount())
        return;
    m_panels[static_cast<std::size_t>(index)].order = order;
    ArrangePanels();
}

void TOrbPageScroller::ArrangePanels()
{
    // A copy is sorted so that indexes into m_panels keep their meaning, and the sort is stable so
    // that equal orders stay in creation order. Orders 5, 1, 5 are shown as panels 1, 0, 2.
    std::vector<SPanel> sorted = m_panels;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SPanel& a, const SPanel& b) { return a.order < b.order; });
    // The stretch at the end keeps the panels at the top.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    for (const SPanel& entry : sorted)
        m_layout->addWidget(entry.panel);
    m_layout->addStretch(1);
    m_layout->activate();
}

void TOrbPageScroller::Forget(QObject* panel)
{
    m_panels.erase(std::remove_if(m_panels.begin(), m_panels.end(),
                                  [panel](const SPanel& entry) {
                                      // destroyed is sent from QObject's destructor, when the roll
                                      // panel part is already gone, so the pointer is only
                                      // compared as an address and never used.
                                      return static_cast<QObject*>(entry.panel) == panel;
                                  }),
                   m_panels.end());
}

} // namespace OrbComp
