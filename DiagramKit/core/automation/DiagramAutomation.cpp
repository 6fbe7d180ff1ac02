// The display's automation objects: the interfaces' descriptions, the control's and the
// diagram's objects, and the class registration.
#include "automation/AutomationObjects.h"

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PropPageBase.h"

namespace DiagramKit {

using namespace Platform;

// ---------------------------------------------------------------- descriptions

const InterfaceInfo& IDiagramControl_COM::info()
{
    using I = IDiagramControl_COM;
    // Built on the first call and kept for later ones. The numbers are the dispatch ids by which
    // automation clients call the members; clients may have stored them, so an existing number
    // must keep its member.
    static const InterfaceInfo& i = InterfaceBuilder<I>("IDiagramControl_COM")
                                        .get(1, "DiagramCount", &I::get_DiagramCount)
                                        .get(2, "Diagram", &I::get_Diagram)
                                        .get(3, "DiagramByName", &I::get_DiagramByName)
                                        .get(4, "PropPage", &I::get_PropPage)
                                        .method(5, "SelectDiagram", &I::SelectDiagram)
                                        .method(6, "AddDiagram", &I::AddDiagram)
                                        .method(7, "RemoveDiagram", &I::RemoveDiagram)
                                        .build();
    return i;
}

const InterfaceInfo& IDiagramControl_COMEvents::info()
{
    // The event interface has no members, yet it needs a description: the control's object offers
    // a connection point for it.
    static const InterfaceInfo& i =
        InterfaceBuilder<IDiagramControl_COMEvents>("IDiagramControl_COMEvents").build();
    return i;
}

const InterfaceInfo& IDiagram_COM::info()
{
    using I = IDiagram_COM;
    // Property names drop the get_ prefix of the C++ members. Marker, Trace and TraceByIndex are
    // properties that take an argument.
    static const InterfaceInfo& i = InterfaceBuilder<I>("IDiagram_COM")
                                        .get(1, "MarkerCount", &I::get_MarkerCount)
                                        .get(2, "Marker", &I::get_Marker)
                                        .get(3, "Trace", &I::get_Trace)
                                        .method(4, "RememberTrace", &I::RememberTrace)
                                        .method(5, "MarkersReset", &I::MarkersReset)
                                        .method(6, "SelectTrace", &I::SelectTrace)
                                        .get(7, "TraceByIndex", &I::get_TraceByIndex)
                                        .get(8, "TraceCount", &I::get_TraceCount)
                                        .method(9, "DeleteTrace", &I::DeleteTrace)
                                        .method(10, "AddTrace", &I::AddTrace)
                                        .method(11, "AddStaticTrace", &I::AddStaticTrace)
                                        .method(12, "AddMathTrace", &I::AddMathTrace)
                                        .build();
    return i;
}

const InterfaceInfo& IDiagram_COMEvents::info()
{
    static const InterfaceInfo& i =
        InterfaceBuilder<IDiagram_COMEvents>("IDiagram_COMEvents").build();
    return i;
}

const InterfaceInfo& ITrace_COM::info()
{
    using I = ITrace_COM;
    // The ids do not follow the order of the lines: 1 to 18 are all taken, and Visible stands
    // apart at 201. A get and put pair shares one id. The three members marked OutByRef have two
    // or more out pointers each; the others have at most one.
    static const InterfaceInfo& i =
        InterfaceBuilder<I>("ITrace_COM")
            .method(1, "FetchData", &I::FetchData, ResultParam::OutByRef)
            .method(2, "GetData", &I::GetData, ResultParam::OutByRef)
            .method(3, "GetSourceData", &I::GetSourceData, ResultParam::OutByRef)
            .get(5, "Filter", &I::get_Filter)
            .method(4, "FixHorizAxis", &I::FixHorizAxis)
            .method(7, "AutoScale", &I::AutoScale)
            .get(8, "ScaleDiv", &I::get_ScaleDiv)
            .put(8, "ScaleDiv", &I::put_ScaleDiv)
            .get(10, "Name", &I::get_Name)
            .put(10, "Name", &I::put_Name)
            .method(9, "SetMeasurement", &I::SetMeasurement)
            .get(12, "Measurement", &I::get_Measurement)
            .method(11, "SetData", &I::SetData)
            .get(13, "ScaleRef", &I::get_ScaleRef)
            .put(13, "ScaleRef", &I::put_ScaleRef)
            .get(14, "RefPos", &I::get_RefPos)
            .put(14, "RefPos", &I::put_RefPos)
            .get(15, "Type", &I::get_Type)
            .get(201, "Visible", &I::get_Visible)
            .put(201, "Visible", &I::put_Visible)
            .method(6, "SetMathSource", &I::SetMathSource)
            .method(16, "GetMathSource", &I::GetMathSource)
            .get(17, "MathOperation", &I::get_MathOperation)
            .put(17, "MathOperation", &I::put_MathOperation)
            .get(18, "Channel", &I::get_Channel)
            .build();
    return i;
}

const InterfaceInfo& ITrace_COMEvents::info()
{
    // The only event of all these interfaces; the trace's FireSweepEnded sends it to the connected
    // sinks.
    static const InterfaceInfo& i =
        InterfaceBuilder<ITrace_COMEvents>("ITrace_COMEvents")
            .method(1, "SweepEndedEvent", &ITrace_COMEvents::SweepEndedEvent)
            .build();
    return i;
}

const InterfaceInfo& IMarker_COM::info()
{
    using I = IMarker_COM;
    // SrcTrace has id 1 although it is listed last, and 17 and 19 are not used. Mode has only a
    // getter, so a client cannot assign it as a property.
    static const InterfaceInfo& i = InterfaceBuilder<I>("IMarker_COM")
                                        .get(2, "Value", &I::get_Value)
                                        .get(4, "Stimulus", &I::get_Stimulus)
                                        .put(4, "Stimulus", &I::put_Stimulus)
                                        .method(3, "SetOnMax", &I::SetOnMax)
                                        .method(5, "SetOnMin", &I::SetOnMin)
                                        .method(6, "SetOnFree", &I::SetOnFree)
                                        .method(7, "SetOnLevel", &I::SetOnLevel)
                                        .method(8, "SetSeekRange", &I::SetSeekRange)
                                        .method(9, "SetExtremumMode", &I::SetExtremumMode)
                                        .method(10, "SetFlagPos", &I::SetFlagPos)
                                        .get(11, "Active", &I::get_Active)
                                        .put(11, "Active", &I::put_Active)
                                        .get(12, "Discrete", &I::get_Discrete)
                                        .put(12, "Discrete", &I::put_Discrete)
                                        .get(13, "Tracking", &I::get_Tracking)
                                        .put(13, "Tracking", &I::put_Tracking)
                                        .get(14, "RangeStart", &I::get_RangeStart)
                                        .put(14, "RangeStart", &I::put_RangeStart)
                                        .get(15, "RangeStop", &I::get_RangeStop)
                                        .put(15, "RangeStop", &I::put_RangeStop)
                                        .get(16, "FullRange", &I::get_FullRange)
                                        .put(16, "FullRange", &I::put_FullRange)
                                        .get(18, "TargetLevel", &I::get_TargetLevel)
                                        .put(18, "TargetLevel", &I::put_TargetLevel)
                                        .get(20, "Fixed", &I::get_Fixed)
                                        .put(20, "Fixed", &I::put_Fixed)
                                        .get(21, "Mode", &I::get_Mode)
                                        .get(1, "SrcTrace", &I::get_SrcTrace)
                                        .put(1, "SrcTrace", &I::put_SrcTrace)
                                        .build();
    return i;
}

const InterfaceInfo& IMarker_COMEvents::info()
{
    static const InterfaceInfo& i =
        InterfaceBuilder<IMarker_COMEvents>("IMarker_COMEvents").build();
    return i;
}

// ---------------------------------------------------------------- DiagramControl_COM

namespace {

// The wrapped object's automation object (a new reference), or null.
template <class T>
Ptr<IDispatch> ObjectOf(T* wrapped)
{
    // GetAutomationInterface already returns a counted reference, so it is adopted without
    // counting again; otherwise the object would never be released.
    return wrapped ? Ptr<IDispatch>::adopt(wrapped->GetAutomationInterface()) : Ptr<IDispatch>();
}

// Value = the automation object of what was found; E_INVALIDARG when nothing was.
template <class T>
HRESULT ObjectResult(T* found, Ptr<IDispatch>* Value)
{
    // Value is not touched in this case, so callers that promise a null result must clear it
    // beforehand, as Found does. An object that is found but has no automation object gives S_OK
    // with a null Value.
    if (!found)
        return E_INVALIDARG;
    *Value = ObjectOf(found);
    return S_OK;
}

} // namespace

// The target may be null, as it is for objects made through the registry; nothing here uses it.
TDiagramControl_COMImpl::TDiagramControl_COMImpl(DiagramControlInterface* target) : m_target(target)
{
    setErrorSource(kDiagramControlProgId);
    addConnectionPoint(IDiagramControl_COMEvents::iid, kAutomationMaxSinks);
}

HRESULT TDiagramControl_COMImpl::get_DiagramCount(std::int32_t* Value)
{
    // A detached control reports zero diagrams along with the error, so a client that ignores the
    // HRESULT still reads a defined number.
    if (!m_target) {
        if (Value)
            *Value = 0;
        return E_POINTER;
    }
    return guard(IDiagramControl_COM::iid, [&] {
        *Value = m_target->GetDiagramCount();
        return S_OK;
    });
}

// Shared by the getters that look something up. The callbacks use m_target without a test of their
// own, because they run only after the test here.
template <class Find>
HRESULT TDiagramControl_COMImpl::Found(Ptr<IDispatch>* Value, Find find)
{
    // Cleared before anything can fail, so that no error path leaves an old reference in the
    // caller's variable.
    Value->reset();
    if (!m_target)
        return E_POINTER;
    return guard(IDiagramControl_COM::iid, [&] { return ObjectResult(find(), Value); });
}

HRESULT TDiagramControl_COMImpl::get_Diagram(std::int32_t Index, Ptr<IDispatch>* Value)
{
    // The index is handed on without a range test here, and a negative one becomes a large
    // unsigned number. If the control answers null, the client gets E_INVALIDARG.
    return Found(Value, [&] { return m_target->GetDiagram(static_cast<unsigned>(Index)); });
}

HRESULT TDiagramControl_COMImpl::get_DiagramByName(const std::string& Name, Ptr<IDispatch>* Value)
{
    // The return type is spelled out because the lambda returns both a pointer and nullptr, from
    // which no common type can be deduced.
    return Found(Value, [&]() -> DiagramInterface* {
        const int count = m_target->GetDiagramCount();
        for (int i = 0; i < count; ++i) {
            DiagramInterface* diagram = m_target->GetDiagram(static_cast<unsigned>(i));
            // Empty places are skipped, and the first match in index order ends the search.
            if (diagram && diagram->GetName() == Name)
                return diagram;
        }
        return nullptr;
    });
}

HRESULT TDiagramControl_COMImpl::get_PropPage(const std::string& Name, Ptr<IDispatch>* Value)
{
    // A page without an automation object gives null, still S_OK.
    return Found(Value, [&]() -> CPropPageBase* {
        // The same linear search as for diagrams, over the property pages; an unknown name ends in
        // E_INVALIDARG through Found.
        const int count = m_target->GetPropPageCount();
        for (int i = 0; i < count; ++i) {
            CPropPageBase* page = m_target->GetPropPage(static_cast<unsigned>(i));
            if (page && page->GetName() == Name)
                return page;
        }
        return nullptr;
    });
}

HRESULT TDiagramControl_COMImpl::SelectDiagram(std::int32_t nIndex)
{
    if (!m_target)
        return E_POINTER;
    return guard(IDiagramControl_COM::iid, [&] {
        const auto index = static_cast<unsigned>(nIndex);
        // The unsigned comparison rejects both ends at once: -1 becomes 4294967295, which is above
        // any count. With two diagrams only 0 and 1 pass.
        if (index >= static_cast<unsigned>(m_target->GetDiagramCount()))
            return E_INVALIDARG;
        m_target->SetActiveDiagram(index);
        return S_OK;
    });
}

HRESULT TDiagramControl_COMImpl::AddDiagram(Ptr<IDispatch>* Value)
{
    if (!m_target)
        return E_POINTER;
    return guard(IDiagramControl_COM::iid, [&] {
        // A refusal is reported as S_FALSE, which is a success code: a client testing only for
        // failure will not notice it and must compare with S_OK or look at Value.
        DiagramInterface* diagram = m_target->AddDiagram();
        if (!diagram)
            return S_FALSE;
        *Value = ObjectOf(diagram);
        return S_OK;
    });
}

HRESULT TDiagramControl_COMImpl::RemoveDiagram(std::int32_t nIndex)
{
    if (!m_target)
        return E_POINTER;
    return guard(IDiagramControl_COM::iid, [&] {
        const int count = m_target->GetDiagramCount();
        // Tested before the index, so with a single diagram even an index out of range gives
        // S_FALSE and not E_INVALIDARG.
        if (count < 2)
            return S_FALSE;
        const auto index = static_cast<unsigned>(nIndex);
        if (index >= static_cast<unsigned>(count))
            return E_INVALIDARG;
        m_target->RemoveDiagram(index);
        return S_OK;
    });
}

// ---------------------------------------------------------------- Diagram_COM

TDiagram_COMImpl::TDiagram_COMImpl(DiagramInterface* target) : m_target(target)
{
    // Errors raised by this object carry the diagram's ProgID as their source, so clients can tell
    // them from the control's.
    setErrorSource(kDiagramProgId);
    addConnectionPoint(IDiagram_COMEvents::iid, kAutomationMaxSinks);
}

HRESULT TDiagram_COMImpl::get_MarkerCount(std::int32_t* Value)
{
    if (!m_target) {
        *Value = 0;
        return E_POINTER;
    }
    return guard(IDiagram_COM::iid, [&] {
        // The places that hold a marker: the manager's count is its number of places.
        IMarkersManager* markers = m_target->GetMarkers();
        // A diagram without a markers manager counts as one without markers and is no error.
        const int places = markers ? markers->GetMarkerCount() : 0;
        // Only occupied places are counted: with three places and the middle one empty the result
        // is 2, although the highest valid index for get_Marker is 2 as well.
        std::int32_t count = 0;
        for (int i = 0; i < places; ++i)
            if (markers->GetMarker(static_cast<unsigned>(i)))
                ++count;
        *Value = count;
        return S_OK;
    });
}

// The counterpart of the control's Found, differing in the interface id given to guard.
template <class Find>
HRESULT TDiagram_COMImpl::Found(Ptr<IDispatch>* Value, Find find)
{
    // As in the control's object, the result is cleared first, so failures leave it null.
    Value->reset();
    if (!m_target)
        return E_POINTER;
    return guard(IDiagram_COM::iid, [&] { return ObjectResult(find(), Value); });
}

HRESULT TDiagram_COMImpl::get_Marker(std::int32_t Index, Ptr<IDispatch>* Value)
{
    return Found(Value, [&]() -> IMarker* {
        IMarkersManager* markers = m_target->GetMarkers();
        const auto index = static_cast<unsigned>(Index);
        // The manager is tested before its count is read. The count is the number of places, so an
        // index can pass this test and still meet an empty place, which also ends in E_INVALIDARG.
        if (!markers || index >= static_cast<unsigned>(markers->GetMarkerCount()))
            return nullptr;
        return markers->GetMarker(index);
    });
}

HRESULT TDiagram_COMImpl::get_Trace(const std::string& Name, Ptr<IDispatch>* Value)
{
    return Found(Value, [&] { return m_target->Trace(Name.c_str()); });
}

HRESULT TDiagram_COMImpl::RememberTrace(const std::string& sourceName, const std::string& destName)
{
    if (!m_target)
        return E_POINTER;
    return guard(IDiagram_COM::iid, [&] {
        // The source must be found before going on: a null source given to RememberTrace is a
        // request of its own, the one AddStaticTrace makes, and a misspelt name must not turn into
        // it.
        TraceInterface* source = m_target->Trace(sourceName.c_str());
        if (!source)
            return E_INVALIDARG;
        m_target->RememberTrace(source, destName);
        return S_OK;
    });
}

HRESULT TDiagram_COMImpl::MarkersReset()
{
    if (!m_target)
        return E_POINTER;
    return guard(IDiagram_COM::iid, [&] {
        // Without a manager there is nothing to reset, and the call still succeeds.
        if (IMarkersManager* markers = m_target->GetMarkers())
            markers->Reset();
        return S_OK;
    });
}

HRESULT TDiagram_COMImpl::SelectTrace(const std::string& sTraceName)
{
    if (!m_target)
        return E_POINTER;
    return guard(IDiagram_COM::iid, [&] {
        TraceInterface* trace = m_target->Trace(sTraceName.c_str());
        if (!trace)
            return E_INVALIDARG;
        // The diagram selects by index, so the trace found by name is turned back into its
        // position first.
        m_target->SelectTrace(static_cast<unsigned>(m_target->GetTraceIndex(trace)));
        return S_OK;
    });
}

HRESULT TDiagram_COMImpl::get_TraceByIndex(std::int32_t Index, Ptr<IDispatch>* Value)
{
    return Found(Value, [&]() -> TraceInterface* {
        // The diagram's look-up reports an index past its traces; it is not asked for one.
        const auto index = static_cast<unsigned>(Index);
        // With three traces, index 3 or -1 gives null here and so E_INVALIDARG from Found.
        return index < m_target->GetTraceCount() ? m_target->Trace(index) : nullptr;
    });
}

HRESULT TDiagram_COMImpl::get_TraceCount(std::int32_t* Value)
{
    if (!m_target) {
        *Value = 0;
        return E_POINTER;
    }
    return guard(IDiagram_COM::iid, [&] {
        *Value = static_cast<std::int32_t>(m_target->GetTraceCount());
        return S_OK;
    });
}

HRESULT TDiagram_COMImpl::DeleteTrace(const std::string& sTraceName)
{
    if (!m_target)
        return E_POINTER;
    return guard(IDiagram_COM::iid, [&] {
        TraceInterface* trace = m_target->Trace(sTraceName.c_str());
        if (!trace)
            return E_INVALIDARG;
        // DeleteSelectedTraces takes no argument and acts on the selection, so the named trace has
        // to be selected first. The selection the client had before is not restored.
        m_target->SelectTrace(static_cast<unsigned>(m_target->GetTraceIndex(trace)));
        // The trace pointer must not be used after this call.
        m_target->DeleteSelectedTraces();
        return S_OK;
    });
}

// Callers pass the result of the adding call as `added`, so the trace already exists when the
// count is read here. With three traces before, the count is now 4 and index 3 is fetched; this
// relies on the diagram placing new traces at the end. m_target is not tested here, as both
// callers have done so.
HRESULT TDiagram_COMImpl::LastTrace(bool added, Ptr<IDispatch>* Value)
{
    if (!added) {
        // A refused addition clears Value and gives E_FAIL, unlike the control's AddDiagram, which
        // answers S_FALSE and leaves Value alone.
        Value->reset();
        return E_FAIL;
    }
    *Value = ObjectOf(m_target->Trace(m_target->GetTraceCount() - 1));
    return S_OK;
}

HRESULT TDiagram_COMImpl::AddTrace(Ptr<IDispatch>* Value)
{
    if (!m_target)
        return E_POINTER;
    // The trace is added while the arguments are evaluated, before LastTrace begins.
    return guard(IDiagram_COM::iid, [&] { return LastTrace(m_target->AddDataTrace(), Value); });
}

HRESULT TDiagram_COMImpl::AddMathTrace(Ptr<IDispatch>* Value)
{
    if (!m_target)
        return E_POINTER;
    // Differs from AddTrace only in the kind of trace the diagram is asked for.
    return guard(IDiagram_COM::iid, [&] { return LastTrace(m_target->AddMathTrace(), Value); });
}

HRESULT TDiagram_COMImpl::AddStaticTrace(const std::string& sTraceName, Ptr<IDispatch>* Value)
{
    if (!m_target)
        return E_POINTER;
    return guard(IDiagram_COM::iid, [&] {
        // With no source trace, only the name is given. The diagram returns the new trace itself,
        // so there is no need to look for it at the end of the list as LastTrace does.
        TraceInterface* trace = m_target->RememberTrace(nullptr, sTraceName);
        if (!trace) {
            Value->reset();
            return E_FAIL;
        }
        *Value = ObjectOf(trace);
        return S_OK;
    });
}

// ---------------------------------------------------------------- registration

namespace {

// Registers a class whose objects are made with a null target. A client can create one by its
// ProgID, but it is not connected to any display; connected objects are obtained through the
// members of the control and the diagram.
template <class T, class Target>
void RegisterDetached(ClassRegistry& registry, const Guid& clsid, const char* progId)
{
    registry.registerInProc(clsid, progId, [](Ptr<IUnknown>& object) {
        // The cast gives the null pointer the target's type, which the constructor of T expects.
        object = Ptr<IUnknown>(MakeObject<T>(static_cast<Target*>(nullptr))->unknown());
        return S_OK;
    });
}

} // namespace

// The Target in each line must be the type that the class's constructor takes. A new automation
// class needs its own line here to be creatable through the registry.
void RegisterDiagramKitClasses(ClassRegistry& registry)
{
    RegisterDetached<TDiagramControl_COMImpl, DiagramControlInterface>(
        registry, CLSID_DiagramControl_COM, kDiagramControlProgId);
    RegisterDetached<TDiagram_COMImpl, DiagramInterface>(registry, CLSID_Diagram_COM,
                                                         kDiagramProgId);
    RegisterDetached<TTrace_COMImpl, TraceInterface>(registry, CLSID_Trace_COM, kTraceProgId);
    RegisterDetached<TMarker_COMImpl, IMarker>(registry, CLSID_Marker_COM, kMarkerProgId);
}

} // namespace DiagramKit
