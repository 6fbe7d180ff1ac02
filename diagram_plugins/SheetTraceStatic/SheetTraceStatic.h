#pragma once
// The page "Static trace": the commands of memory traces. It refreshes the selected memory
// traces from the traces they were made from, loads a memory trace's points from a trace file
// or from another trace of the area, and fixes or frees their horizontal axis. Its controls
// are a toolbar button and items of the trace menu; the key Ctrl+U refreshes. No frame.
//
// UI thread only.

#include <memory>
#include <string>

#include <QAction>
#include <QIcon>

#include "DiagramKit/PropPageView.h"

namespace DiagramKit {
class ITraceStatic;
}

namespace SheetTraceStatic {

// The page's actions and pictures.
class TTraceStaticDataModule {
public:
    TTraceStaticDataModule();
    QAction ActionUpdate;
    QAction ActionLoad;
    QAction ActionFix;
    // 0 update, 1 load, 2 fix.
    QIcon ImageList[3];
};

class CSheetTraceStatic : public DiagramKit::CPropPageTrace {
public:
    CSheetTraceStatic();
    ~CSheetTraceStatic() override;

    void Apply() override;
    std::string GetName() override;
    void Update() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    void* ToolBar(void* owner, void* parent) override;
    void KeyDown(void* sender, std::uint16_t& key, unsigned shift) override;

    // The update command (its toolbar button shows it).
    void SetActive(bool enable);
    void OnFixedClick();
    void OnLoadClick();
    // The points of the source (a trace of the area) into the one selected memory trace.
    void OnRewriteClick(DiagramKit::TraceInterface* source);
    void OnUpdateClick();

    TTraceStaticDataModule& Module() { return *m_module; }

private:
    // The memory-trace side of a trace; null for any other trace.
    static DiagramKit::ITraceStatic* Static(DiagramKit::TraceInterface* trace);
    // Whether the trace still belongs to a diagram of the area.
    bool InArea(DiagramKit::TraceInterface* trace) const;
    void AddTraceItem(DiagramKit::IMenuBuilder* menu, DiagramKit::TraceInterface* trace);

    bool m_applying = false;
    bool m_updating = false;
    bool m_fixChanged = false;
    std::unique_ptr<TTraceStaticDataModule> m_module;
};

} // namespace SheetTraceStatic
