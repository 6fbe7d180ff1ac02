#pragma once
// TOrbLSpinEdit: a labelled entry field, a caption label at the top left and a plain edit box
// that always starts at x = 400, whatever the caption. Once resized the control fills its
// parent (client alignment).

#include <QWidget>
#include <string>

#include "OrbelanComponents/Export.h"
#include "OrbelanComponents/OrbAlign.h"

class QLabel;
class QLineEdit;

namespace OrbComp {

class ORBCOMP_API TOrbLSpinEdit : public QWidget {
public:
    // The left edge of the edit box.
    static constexpr int kEditLeft = 400;

    explicit TOrbLSpinEdit(QWidget* parent = nullptr);
    ~TOrbLSpinEdit() override;

    std::string GetCaption() const;
    void SetCaption(const std::string& caption);
    int GetWidth() const { return width(); }
    void SetWidth(int width);
    TAlign GetAlign() const { return OrbComp::GetAlign(this); }
    void SetAlign(TAlign align) { OrbComp::SetAlign(this, align); }
    // Sets the geometry, then puts the edit box at x = 400.
    void SetBounds(int left, int top, int width, int height);

    QLineEdit* Edit() const { return m_edit; }
    QLabel* Label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* m_edit;
    QLabel* m_label;
};

} // namespace OrbComp
