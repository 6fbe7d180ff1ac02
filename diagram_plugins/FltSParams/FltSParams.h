#pragma once
// The end-of-sweep filter (plug-in "SPARAMS", type "FILTER_STATIC"): it tells one owner, the
// S-parameter page's save after each sweep, when a block of new data of its trace has reached
// the sweep's end. A replay of the stored points (a filter's setting changed) is not a sweep
// and raises nothing. Nothing in its XML, no status line, no automation object.
//
// The class is exported by name: the S-parameter page links the library and finds the filter
// by dynamic_cast. UI thread only.

#include "DiagramKit/FilterBase.h"

#define FLTSPARAMS_API __attribute__((visibility("default")))

namespace DiagramKit {

class FLTSPARAMS_API CFilterSParams : public CFilter {
public:
    // A handler and the object it belongs to; the sender is the filter.
    using THandler = void (*)(void* owner, CFilterSParams* sender);

    CFilterSParams();
    // Tells the owner of the hook, when one is set, that the filter is gone.
    ~CFilterSParams() override;

    // Raises the end-of-sweep event for a block of new data (count > 0) that ends the sweep
    // (offset + count = size).
    void Process(bool restart, int size, int offset, int count) override;

    // Hooks the owner: endSweep at every sweep end, destroyed once when the filter is
    // destroyed; either may be null (an owner only watching for the end). A null owner, or no
    // handler at all, clears the hook.
    void SetEndSweepEvent(THandler endSweep, void* owner, THandler destroyed = nullptr);
    void ClearEndSweepEvent() { SetEndSweepEvent(nullptr, nullptr); }
    // An end-of-sweep handler is set.
    bool IsHooked() const { return m_EndSweep != nullptr; }
    void* HookOwner() const { return m_Owner; }

private:
    THandler m_EndSweep = nullptr;
    THandler m_Destroyed = nullptr;
    void* m_Owner = nullptr;
};

} // namespace DiagramKit
