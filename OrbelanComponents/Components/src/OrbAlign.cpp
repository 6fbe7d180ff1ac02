/*
 * Docks child widgets against the edges of their parent, keeping each child's alignment in a
 * dynamic property on the child itself. SetAlign stores the value, installs a TOrbAlignLayout if
 * the parent has no layout, and reruns the placement. setGeometry does the placing: it reads the
 * children afresh, and each one docked to an edge cuts its strip from the rectangle left for the
 * next.
 */
#include "OrbelanComponents/OrbAlign.h"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace OrbComp {

namespace {

const char* const kAlignProperty = "orbAlign";

} // namespace

TAlign GetAlign(const QWidget* control)
{
    if (!control)
        return TAlign::alNone;
    const QVariant v = control->property(kAlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : TAlign::alNone;
}

void SetAlign(QWidget* control, TAlign align)
{
    if (!control)
        return;
    control->setProperty(kAlignProperty, static_cast<int>(align));
    QWidget* parent = control->parentWidget();
    if (!parent)
        return;
    // A parent that already has some other layout keeps it; the property is stored, but Realign
    // then finds nothing to run.
    if (!parent->layout() && align != TAlign::alNone)
        new TOrbAlignLayout(parent);
    Realign(parent);
}

void Realign(QWidget* parent)
{
    if (auto* layout = parent ? dynamic_cast<TOrbAlignLayout*>(parent->layout()) : nullptr)
        layout->AlignControls();
}

TOrbAlignLayout::TOrbAlignLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetNoConstraint);
}

TOrbAlignLayout::~TOrbAlignLayout() = default;

void TOrbAlignLayout::addItem(QLayoutItem* item)
{
    // Children are found through the parent, not added as items.
    delete item;
}

void TOrbAlignLayout::EnableAlign()
{
    // Calls nest: from a count of 2 the first call only lowers it to 1, and the second runs the
    // placement.
    if (m_disabled > 0 && --m_disabled == 0)
        AlignControls();
}

void TOrbAlignLayout::AlignControls()
{
    if (QWidget* w = parentWidget())
        setGeometry(w->contentsRect());
}

void TOrbAlignLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    QWidget* parent = parentWidget();
    if (!parent || m_disabled > 0)
        return;
    int left = rect.x();
    int top = rect.y();
    // These edges are one past the last pixel, unlike QRect::right(), so right - left is the width
    // without a + 1.
    int right = rect.x() + rect.width();
    int bottom = rect.y() + rect.height();

    std::vector<QWidget*> children;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && !w->isHidden() && GetAlign(w) != TAlign::alNone)
            children.push_back(w);
    }
    // The order settles the corners: top and bottom strips span the full width, left and right
    // ones get the height between them, and alClient the rest.
    const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                            TAlign::alClient};
    for (TAlign align : order) {
        struct Entry { QWidget* w; int key; int index; };
        std::vector<Entry> list;
        for (size_t i = 0; i < children.size(); ++i) {
            QWidget* w = children[i];
            if (GetAlign(w) != align)
                continue;
            // Sorting by present position keeps neighbours in order from pass to pass. Bottom
            // edges at 300 and 280 give keys -300 and -280, so the lower widget is placed first.
            const QRect g = w->geometry();
            int key = 0;
            int index = static_cast<int>(i);
            switch (align) {
            case TAlign::alTop: key = g.y(); break;
            case TAlign::alLeft: key = g.x(); break;
            // Nearer the far side first; on a tie the upper child of the stack first.
            case TAlign::alBottom: key = -(g.y() + g.height()); index = -index; break;
            case TAlign::alRight: key = -(g.x() + g.width()); index = -index; break;
            default: break;
            }
            list.push_back({w, key, index});
        }
        std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key < b.key : a.index < b.index;
        });
        // In a 200 by 100 area, a top widget 20 high leaves y 20 to 100; a left one 50 wide then
        // gets (0, 20, 50, 80), and alClient (50, 20, 150, 80).
        for (const Entry& e : list) {
            const int w = e.w->width();
            const int h = e.w->height();
            switch (align) {
            case TAlign::alTop:
                e.w->setGeometry(left, top, std::max(0, right - left), h);
                top += h;
                break;
            case TAlign::alBottom:
                e.w->setGeometry(left, bottom - h, std::max(0, right - left), h);
                bottom -= h;
                break;
            case TAlign::alLeft:
                e.w->setGeometry(left, top, w, std::max(0, bottom - top));
                left += w;
                break;
            case TAlign::alRight:
                e.w->setGeometry(right - w, top, w, std::max(0, bottom - top));
                right -= w;
                break;
            default:
                // Nothing is taken off the rectangle here, so several alClient widgets lie on top
                // of each other.
                e.w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
                break;
            }
        }
    }
}

} // namespace OrbComp
