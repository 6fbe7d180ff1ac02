#pragma once
// The page "Main": the channel and the measurement that feed the selected traces, chosen on
// the page's toolbar or in the trace menu's "&Измерение" submenu, and the trace commands of
// the menu and the trace list's keys: remember (a memory trace of the selected trace), save
// its points to a file, delete the selected traces. The page has no frame.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QIcon>
#include <QPointer>

#include "DiagramKit/PropPageView.h"

class QComboBox;

namespace SheetTraceCommon {

// The page's actions and pictures.
class TTraceDataModule {
public:
    TTraceDataModule();
    QAction ActionDelete;
    QAction ActionRemember;
    QAction ActionSave;
    // 0 delete, 1 remember, 2 save.
    QIcon ImageList[3];
};

struct SMeasurementEntry {
    std::string name;
    int index = -1; // among the diagram's measurements
    std::string group;
};

struct SChannelEntry {
    std::string name;
    std::vector<SMeasurementEntry> measurements;
};

// The controls SetActive acts on: 0 and 2 both selectors, 1 none, 3 the measurement selector.
enum EActiveControls { acAll = 0, acName = 1, acSelectors = 2, acMeasurement = 3 };

class CSheetTraceCommon : public DiagramKit::CPropPageTrace {
public:
    CSheetTraceCommon();
    ~CSheetTraceCommon() override;

    void Apply() override;
    std::string GetName() override;
    void Update() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    void* ToolBar(void* owner, void* parent) override;
    void KeyDown(void* sender, std::uint16_t& key, unsigned shift) override;

    void SetActive(bool enable, EActiveControls group);
    void OnChannelChange();
    // From the measurement selector (tag < 0) or from a menu item with its tag: the channel in
    // the high 16 bits, the measurement within it in the low ones.
    void OnMeasurementChange(int tag = -1);
    void ResetParamsFlags();
    void SetMeasurementList();
    void RememberTrace();
    void DeleteTraces();
    void SaveDataToFile();

    TTraceDataModule& Module() { return *m_module; }
    const std::vector<SChannelEntry>& Channels() const { return m_channels; }

private:
    // The channel of that name; -1 when none.
    int ChannelIndex(const std::string& name) const;
    // The measurement within channel `channel` named `name`; -1 when none.
    int MeasurementIndex(int channel, const std::string& name) const;
    void AddChannelItems(DiagramKit::IMenuBuilder* parent, int channel);

    bool m_applying = false;
    bool m_updating = false;
    bool m_channelChanged = false;
    bool m_measurementChanged = false;
    bool m_singleUnnamedChannel = false;
    bool m_oneMeasurementPerChannel = true;
    int m_channel = -1;
    int m_measurement = -1;
    std::vector<SChannelEntry> m_channels;

    std::unique_ptr<TTraceDataModule> m_module;
    QPointer<QComboBox> m_channelSelector;
    QPointer<QComboBox> m_measurementSelector;
};

} // namespace SheetTraceCommon
