#pragma once
// The page "S-parameters": no frame and no toolbar. It loads Touchstone, calibration (".k6tc")
// and trace files into memory traces of its diagram, bound to the measurements that deliver the
// same quantities, and writes the S-parameter traces as Touchstone files. It acts through two
// items of the diagram menu, Ctrl+Y and Ctrl+T, its dialogs and its automation object
// (ISParams_COM).
//
// UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/PropPageView.h"
#include "OrbelanCommon/Matrix.h"

class QObject;
class QWidget;

// The page's classes and functions are exported by name, for its suites and the automation
// object.
#ifndef SHEETSPARAMS_API
#define SHEETSPARAMS_API __attribute__((visibility("default")))
#endif

namespace DiagramKit {
template <class Impl>
class CPluginAutomation;
class CFilterSParams;
class DiagramControlInterface;
class MeasurementInterface;
class TraceInterface;
} // namespace DiagramKit

namespace SheetSParams {

class TFormChQuery;
class TProgressMessageForm;
class TSaveAfterSweepForm;
class TSelectForm;
class TSParamsDataModule;
class TSParams_COMImpl;

// Replaces "%0" .. "%4" by the texts.
SHEETSPARAMS_API std::string FormatArgs(const std::string& fmt, const std::string& a0 = {},
                       const std::string& a1 = {}, const std::string& a2 = {},
                       const std::string& a3 = {}, const std::string& a4 = {});

// The name with ".s<ports>p" appended when its file name (after the last folder separator)
// has no extension; a dot in a folder does not count.
SHEETSPARAMS_API std::string WithTouchstoneExtension(const std::string& fileName, int ports);

// The name of the n-th file of a series (n from 1): the folder, "/", the prefix and n padded
// with zeros to five digits (more digits unpadded); no extension.
SHEETSPARAMS_API std::string SeriesFileName(const std::string& path, const std::string& baseName,
                                            int n);

// A trace's points taken when a save starts; owns its arrays, never the trace.
struct CTraceShot {
    int count = 0;
    std::array<std::unique_ptr<double[]>, 3> data; // stimulus, response, extra response
    DiagramKit::TraceInterface* trace = nullptr;   // null once the trace has vanished
    std::uint8_t sPosition = 0; // 1 S11, 2 S21, 3 S12, 4 S22, 5 noise figure, 0 not usable
    std::uint8_t forFile = 0;
    std::uint8_t forSweep = 0;
};

class SHEETSPARAMS_API CPropPageSParameters : public DiagramKit::CPropPageView {
public:
    CPropPageSParameters();
    ~CPropPageSParameters() override;

    std::string GetName() override;
    std::string GetType() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    void* ToolBar(void* owner, void* parent) override;
    void KeyDown(void* sender, std::uint16_t& key, unsigned shift) override;
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    Platform::IDispatch* GetAutomationInterface() override;

    // Snapshots of the traces: complex ones of every diagram, scalar ones of the page's own.
    // True when one of them can be saved.
    bool CreateTraceVectors();

    // ---- loading
    void LoadButtonClick();
    // The Touchstone reader's code when it failed, else 0. A silent load (the automation
    // object's) asks for no channel (the measurements of every channel are candidates) and
    // shows no box.
    int LoadDataFromFile(const std::string& fileName, bool silent);
    void DataToTrace(PLCore::ICustomMatrix<double>* data, PLCore::ICustomMatrix<double>* noise,
                     const std::vector<std::string>& traceNames,
                     const std::vector<std::string>& sNames, const std::string& channel);
    // Null when the diagram is full.
    DiagramKit::TraceInterface* CreateStaticTrace(unsigned measurement, unsigned pair,
                                                  unsigned rows,
                                                  PLCore::ICustomMatrix<double>* matrix,
                                                  bool complexSource, const std::string& name,
                                                  const std::string& quantity);
    void DataToTraceTRC(const std::string& fileName);

    // ---- saving
    void SaveButtonClick();
    bool SelectTraceFrameCall(std::string& comment);
    void SelectTraceFrameOKClick();
    void SetTraceUsing(int index, bool use, bool forSweep);
    bool TraceCheck(QWidget* ownerWindow);
    // The writer's result: 0 written; 1 nothing to write (no data shot used); the Touchstone
    // writer's code when it failed.
    int TracesToFile(const std::string& fileName, const std::string& comment, bool onePort,
                     bool afterSweep, bool quiet);

    // ---- save after each sweep
    // The trace's end-of-sweep filter, the last in its list first; null when it has none.
    static DiagramKit::CFilterSParams* FindSParamsFilter(DiagramKit::TraceInterface* trace);
    // The menu command: choice, settings, hooks on the chosen measuring traces, progress.
    void SaveAfterSweepButtonClick();
    // A hooked trace ended a sweep; once all have, the next file of the run is written.
    void EndSweep(void* sender);
    // Unhooks every filter still hooked and resets the counters.
    void ClearFilters();
    // Whether every trace chosen for the run still exists; else false, its shot forgets the
    // trace and the error box is queued on the UI loop.
    bool CheckTraceExist();
    int HookCount() const { return m_hookCount; }
    int SavedCount() const { return m_savedCount; }
    TProgressMessageForm* ProgressForm() const { return m_progressForm.get(); }

    // ---- state the dialogs and tests read
    const std::vector<std::unique_ptr<CTraceShot>>& Shots() const { return m_shots; }
    TSelectForm* SelectForm() const { return m_selectForm.get(); }
    TSaveAfterSweepForm* SaveAfterSweepForm() const { return m_saveAfterSweepForm.get(); }
    TSParamsDataModule& DataModule() const { return *m_dataModule; }
    const std::string& ReflectionTrace() const { return m_reflectionTrace; }
    const std::string& TransmissionTrace() const { return m_transmissionTrace; }
    int SaveMode() const { return m_saveMode; }
    int SweepCount() const { return m_sweepCount; }
    const std::string& BaseName() const { return m_baseName; }
    const std::string& Path() const { return m_path; }
    // The owner of the page's boxes: the window of the diagram's chart; null without one.
    QWidget* ChartWindow() const;

    // The file dialogs as they stand between calls.
    struct SFileDialog {
        std::string filter;
        int filterIndex = 1;
        std::string initialDir;
        std::string defaultExt;
    };
    const SFileDialog& OpenDialog() const { return m_openDialog; }
    const SFileDialog& SaveDialog() const { return m_saveDialog; }

private:
    DiagramKit::DiagramControlInterface* Control() const;
    // The save commands' first step: snapshots, or the warning and false.
    bool TakeSnapshots();
    // The run is over: hooks cleared, the progress window freed.
    void EndRun();
    // Shows an error box of the run (caption translated) from the UI loop, later: its owner,
    // held weakly, may be gone by then (the box is then shown without one).
    static void QueueBox(QWidget* owner, const char* caption, const std::string& text);
    static void OnEndSweep(void* owner, DiagramKit::CFilterSParams* sender);
    static void OnFilterDestroyed(void* owner, DiagramKit::CFilterSParams* sender);

    // A filter the page hooked and the trace it belongs to (a measuring trace hooked for the
    // sweep ends, or a chosen memory trace watched only for its end).
    struct SHook {
        DiagramKit::CFilterSParams* filter = nullptr;
        DiagramKit::TraceInterface* trace = nullptr;
        bool measuring = false; // counted in m_hookCount
    };
    std::vector<SHook> m_hooks;
    int m_hookCount = 0;
    int m_savedCount = 0;
    int m_endSweepCalls = 0;
    // A chosen trace's filter was destroyed: the run ends at the next sweep end.
    bool m_traceLost = false;
    // Lives as long as the page: what is queued on it never reaches a destroyed page.
    std::unique_ptr<QObject> m_queue;

    std::unique_ptr<TSParamsDataModule> m_dataModule;
    int m_saveMode = 0;
    std::string m_comment;
    std::string m_baseName = "Data";
    std::string m_reflectionTrace;
    std::string m_transmissionTrace;
    std::string m_path;
    int m_sweepCount = 64;
    bool m_forSweep = false;
    // Set during a silent load: its boxes are not shown.
    bool m_silent = false;
    TSParams_COMImpl* m_automationObject = nullptr;
    std::unique_ptr<TSelectForm> m_selectForm;
    SFileDialog m_openDialog;
    SFileDialog m_saveDialog;
    std::unique_ptr<TSaveAfterSweepForm> m_saveAfterSweepForm;
    std::unique_ptr<TProgressMessageForm> m_progressForm;
    std::vector<std::unique_ptr<CTraceShot>> m_shots;
};

} // namespace SheetSParams
