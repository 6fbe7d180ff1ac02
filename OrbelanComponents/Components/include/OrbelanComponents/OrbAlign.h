#pragma once
// Alignment of child controls: a child aligned to a side of its parent takes the whole length
// of that side and keeps its own width (left, right) or height (top, bottom); a client-aligned
// child fills what is left. The parent's TOrbAlignLayout places them: tops first, then bottoms,
// lefts, rights and the client. Children on one side keep their order along it; ties go by the
// stacking order (the lower child nearer the side for left and top, farther for right and
// bottom).

#include <QLayout>

#include "OrbelanComponents/Export.h"

namespace OrbComp {

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

ORBCOMP_API TAlign GetAlign(const QWidget* control);
// Sets the alignment and realigns the parent. A parent without a layout gets a TOrbAlignLayout.
ORBCOMP_API void SetAlign(QWidget* control, TAlign align);
// Places the aligned children of `parent` now (when it has a TOrbAlignLayout).
ORBCOMP_API void Realign(QWidget* parent);

// Lays out the aligned children of its widget; children with alNone stay where they are.
class ORBCOMP_API TOrbAlignLayout : public QLayout {
public:
    explicit TOrbAlignLayout(QWidget* parent);
    ~TOrbAlignLayout() override;

    // Suspends and resumes the alignment; the last resume realigns.
    void DisableAlign() { ++m_disabled; }
    void EnableAlign();
    void AlignControls();

    void addItem(QLayoutItem* item) override;
    int count() const override { return 0; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    QSize sizeHint() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    int m_disabled = 0;
};

} // namespace OrbComp
