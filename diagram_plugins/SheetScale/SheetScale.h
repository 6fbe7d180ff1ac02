#pragma once
// The page "Scale": the vertical scale of the selected traces, as reference level, units per
// division and reference position, or in the min/max mode as the upper and lower bound of the
// display and the reference position; and the automatic scale of the selected traces. The
// controls are a frame and a toolbar; the menu has the automatic scale, the key A runs it.
//
// UI thread only.

#include <memory>
#include <string>

#include <QAction>
#include <QIcon>
#include <QPointer>

#include "DiagramKit/PropPageView.h"

class QLabel;
class QPushButton;

namespace OrbComp {
class TOrbSpinEdit;
}

namespace SheetScale {

// The page's actions and pictures.
class TScaleDataModule {
public:
    TScaleDataModule();
    QAction ActionAutoScale;
    QAction ActionScaleType;
    // 0 auto scale, 1 and 2 the two states of the scale-type button.
    QIcon ImageList[3];
};

// Display bounds of a trace with reference level L, scale S and reference position P; a bound
// whose magnitude is below 1e-12 is 0.
double UpperBound(double level, double scale, double position);
double LowerBound(double level, double scale, double position);

class CSheetScale : public DiagramKit::CPropPageTrace {
public:
    CSheetScale();
    ~CSheetScale() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    void Update() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    void* ToolBar(void* owner, void* parent) override;
    void KeyDown(void* sender, std::uint16_t& key, unsigned shift) override;
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;

    void SetActive(bool enable, int group);
    void OnLevelChange(QObject* sender);
    void OnScaleChange(QObject* sender);
    void OnPosChange(QObject* sender);
    void OnValidate(QObject* sender);
    void ResetParamsFlags();
    void SetAutoScale();
    void MinMaxClick();
    void OnSetIncrement(QObject* sender);
    void SetMinMax(bool on);

    bool MinMax() const { return m_minMax; }
    TScaleDataModule& Module() { return *m_module; }

private:
    // The value an editor gives; NaN when it reads none.
    static double EditorValue(QObject* sender);
    void ShowValues();

    bool m_applying = false;
    bool m_updating = false;
    bool m_levelChanged = false;
    bool m_scaleChanged = false;
    bool m_positionChanged = false;
    bool m_minChanged = false;
    bool m_maxChanged = false;
    bool m_minMax = false;
    double m_level;
    double m_scaleDiv;
    double m_position;
    double m_min;
    double m_max;
    double m_lastMin;
    double m_lastMax;
    std::string m_units;

    std::unique_ptr<TScaleDataModule> m_module;
    QLabel* m_levelLabel = nullptr;
    QLabel* m_scaleLabel = nullptr;
    OrbComp::TOrbSpinEdit* m_levelEdit = nullptr;
    OrbComp::TOrbSpinEdit* m_scaleEdit = nullptr;
    OrbComp::TOrbSpinEdit* m_positionEdit = nullptr;
    QPushButton* m_autoButton = nullptr;
    QPushButton* m_minMaxButton = nullptr;
    QPointer<OrbComp::TOrbSpinEdit> m_levelItem;
    QPointer<OrbComp::TOrbSpinEdit> m_scaleItem;
    QPointer<OrbComp::TOrbSpinEdit> m_positionItem;
};

} // namespace SheetScale
