// The display's automation objects in process: the control's, a diagram's, a trace's and a
// marker's members called typed and by DISPID, the sweep-ended event, the detached state and
// the classes made by ProgID.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace {

using namespace DiagramKit;
using namespace Platform;

// Points per sweep. With the stimulus 1 + 40 * i used below, i runs from 0 to 10 and the stimulus
// from 1 to 401.
constexpr unsigned kPoints = 11;

// Counts the trace's sweep-ended events.
class CountingSink final : public DispatchObject<ITrace_COMEvents> {
public:
    HRESULT SweepEndedEvent() override
    {
        ++count;
        return S_OK;
    }
    // The tests read this directly. It starts at zero, so a sink that was refused can be told from
    // one that was called.
    int count = 0;
};

// Calls a member by DISPID with default arguments of its parameter types.
HRESULT InvokeDefault(IDispatch* object, const Guid& iid, const MemberInfo& member)
{
    // By-reference arguments refer to the elements of this vector, so it gets its full size before
    // the loop. Growing it inside the loop could move the elements and leave earlier arguments
    // dangling.
    std::vector<Variant> storage(member.params.size());
    std::vector<Variant> args;
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        const ParamInfo& p = member.params[i];
        Variant value;
        // A parameter that accepts any type is sent as an empty Variant, the same as a type
        // without a case here.
        switch (p.any ? VarType::Empty : p.type) {
        case VarType::Bool: value = Variant::fromVariantBool(VARIANT_FALSE); break;
        case VarType::Int: value = Variant(std::int32_t{0}); break;
        case VarType::Double: value = Variant(0.0); break;
        case VarType::String: value = Variant(std::string("x")); break;
        case VarType::DoubleArray: value = Variant(std::vector<double>{}); break;
        default: break;
        }
        storage[i] = value;
        // Both forms carry the same default value. The parameter's own byRef flag decides the
        // form, because members that answer through their arguments refuse them by value.
        args.push_back(p.byRef ? Variant::byRef(storage[i]) : value);
    }
    Variant result;
    ErrorInfo error;
    return object->Invoke(member.id, iid, member.kind, args, &result, &error);
}

// Every member of the interface answers E_POINTER.
template <class I>
void ExpectAllDetached(IDispatch* object)
{
    // The member list comes from the type information, so a member added to the interface is
    // checked without a change here. The arguments have the declared types, which keeps a type
    // mismatch from being the answer instead of E_POINTER.
    for (const MemberInfo& m : I::info().members())
        EXPECT_EQ(InvokeDefault(object, I::iid, m), E_POINTER) << I::info().name() << "." << m.name;
}

// This overload adopts the raw pointer, so it fits a call that hands its reference to the caller,
// as GetAutomationInterface is used here. A pointer borrowed with get() must go through the Ptr
// overload instead.
template <class I>
Ptr<I> As(IDispatch* raw)
{
    Ptr<IDispatch> object = Ptr<IDispatch>::adopt(raw);
    Ptr<I> typed;
    EXPECT_EQ(Query(object, typed), S_OK);
    return typed;
}

// The caller's pointer keeps its own reference and the typed one is obtained by Query. The check
// is an EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
template <class I>
Ptr<I> As(const Ptr<IDispatch>& object)
{
    Ptr<I> typed;
    EXPECT_EQ(Query(object, typed), S_OK);
    return typed;
}

class AutomationTest : public ::testing::Test {
protected:
    // The dispatcher and the dialog backend are installed before Make builds the control, so they
    // are in place for whatever the control does while it is constructed.
    void SetUp() override
    {
        UiDispatcher::install(&ui);
        Dialogs::setBackend(&dialogs);
        Make("QUANTITY");
    }
    // The control is dropped first, while the dispatcher and the backend are still installed. The
    // empty factory then undoes the replacement made by the marker test, which would otherwise
    // carry over into the next test of the process.
    void TearDown() override
    {
        Drop();
        SetMarkersManagerFactory({});
        Dialogs::setBackend(nullptr);
        UiDispatcher::install(nullptr);
    }
    // Replaces the control, its S21 measurement and its automation object. A test may call it
    // again to change the filters or to pick up a new markers factory; diagram and trace objects
    // taken earlier belong to the old control, so they have to be fetched again.
    void Make(const std::string& includedFilters)
    {
        Drop();
        control = std::make_unique<CDiagramControl>(800, 600, includedFilters, std::string(),
                                                    std::string(), std::string(),
                                                    DIAGRAMKIT_TEST_PLUGIN_DIR);
        s21 = control->CreateMeasurement();
        DiagramKitTest::SetUpS21(*s21);
        s21->SetPointsCount(kPoints);
        controlObject = As<IDiagramControl_COM>(control->GetAutomationInterface());
    }
    // The measurements are destroyed before the control that made them. A second call finds no
    // control and does nothing, which lets a test drop the control itself before TearDown does.
    // Afterwards s21 dangles until Make sets it, while controlObject still holds the detached
    // automation object.
    void Drop()
    {
        if (control) {
            control->DestroyMeasurements();
            control.reset();
        }
    }
    // Asks the control each time instead of caching, so after Make it returns a diagram of the new
    // control.
    Ptr<IDiagram_COM> FirstDiagram()
    {
        Ptr<IDispatch> d;
        EXPECT_EQ(controlObject->get_Diagram(0, &d), S_OK);
        return As<IDiagram_COM>(d);
    }
    // Adds a data trace, which takes its points from a measurement. Tests that need a memory trace
    // call AddStaticTrace instead.
    Ptr<ITrace_COM> NewTrace(IDiagram_COM& diagram)
    {
        Ptr<IDispatch> t;
        EXPECT_EQ(diagram.AddTrace(&t), S_OK);
        return As<ITrace_COM>(t);
    }
    // One sweep of the channel: y = base + i.
    void Sweep(double base)
    {
        // The arrays are local, so AddData must be done with them when it returns. For example,
        // Sweep(-20) sends the stimulus 1, 41, ... 401 with the responses -20, -19, ... -10.
        std::vector<double> x(kPoints), y(kPoints);
        for (unsigned i = 0; i < kPoints; ++i) {
            x[i] = 1 + 40.0 * i;
            y[i] = base + i;
        }
        s21->AddData(0, kPoints, x.data(), y.data(), nullptr, newSweep);
    }
    // Passed by Sweep as the last argument of AddData. It stays false except in the sweep-ended
    // test, which switches it on halfway to count sweeps sent both ways.
    bool newSweep = false;

    // Members are destroyed in reverse order, so the dispatcher and the backend declared here
    // outlive the control declared after them.
    HeadlessDispatcher ui;
    ScriptedBackend dialogs;
    std::unique_ptr<CDiagramControl> control;
    // Not owned: the control creates it, and DestroyMeasurements in Drop ends its life.
    CMeasurement* s21 = nullptr;
    // A counted reference, separate from the control's own lifetime. It can outlast the control,
    // and the detached-state test relies on that.
    Ptr<IDiagramControl_COM> controlObject;
};

TEST_F(AutomationTest, ControlCountsPicksAddsAndRemovesDiagrams)
{
    // Starts at -1 so that the expected count has to come from the call. A new control already has
    // one diagram.
    std::int32_t count = -1;
    ASSERT_EQ(controlObject->get_DiagramCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    // the same member by DISPID
    std::vector<Variant> none;
    Variant result;
    // A property get by DISPID delivers its value in the result Variant, here as a 32-bit integer,
    // where the typed call uses an out argument.
    ASSERT_EQ(controlObject->Invoke(1, IDiagramControl_COM::iid, InvokeKind::Get, none, &result,
                                    nullptr),
              S_OK);
    EXPECT_EQ(result, Variant(std::int32_t{1}));

    // The control has one diagram, so 0 is the valid index and these are its two neighbours. The
    // out pointer starts out filled to show that a refused call empties it.
    for (const std::int32_t index : {-1, 1}) {
        Ptr<IDispatch> d = Ptr<IDispatch>(controlObject.get()); // must be cleared
        EXPECT_EQ(controlObject->get_Diagram(index, &d), E_INVALIDARG) << index;
        EXPECT_FALSE(d) << index;
    }
    // one object per diagram
    Ptr<IDispatch> first, again;
    ASSERT_EQ(controlObject->get_Diagram(0, &first), S_OK);
    // The name a new control gives its first diagram. Asking by name and asking by index must lead
    // to the same object, hence the comparison of pointers.
    ASSERT_EQ(controlObject->get_DiagramByName("Диаграмма1", &again), S_OK);
    EXPECT_EQ(first.get(), again.get());

    // Three additions take the count from one to four, which is the limit the next call runs into.
    for (int i = 0; i < 3; ++i) {
        Ptr<IDispatch> added;
        ASSERT_EQ(controlObject->AddDiagram(&added), S_OK);
        EXPECT_TRUE(added);
    }
    // At the limit AddDiagram answers S_FALSE and leaves the out pointer as it was. This differs
    // from the E_INVALIDARG answers above, which clear it, so a client has to look at the code and
    // not at the pointer.
    Ptr<IDispatch> untouched = first;
    EXPECT_EQ(controlObject->AddDiagram(&untouched), S_FALSE);
    EXPECT_EQ(untouched.get(), first.get());
    EXPECT_EQ(control->GetDiagramCount(), 4);

    // Four diagrams have the indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(controlObject->SelectDiagram(4), E_INVALIDARG);
    EXPECT_EQ(controlObject->SelectDiagram(2), S_OK);
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 2);
    Ptr<IDispatch> byName = first;
    // The first letter is in lower case here. Diagram names are matched exactly, and the failed
    // lookup clears the pointer.
    EXPECT_EQ(controlObject->get_DiagramByName("диаграмма1", &byName), E_INVALIDARG);
    EXPECT_FALSE(byName);

    EXPECT_EQ(controlObject->RemoveDiagram(5), E_INVALIDARG);
    EXPECT_EQ(controlObject->RemoveDiagram(-1), E_INVALIDARG);
    // Removing index 0 moves the others down, so the same index works each time and the count goes
    // 3, 2, 1. The last diagram cannot be removed: the call answers S_FALSE and the count stays at
    // one.
    for (int left = 3; left >= 1; --left) {
        ASSERT_EQ(controlObject->RemoveDiagram(0), S_OK);
        EXPECT_EQ(control->GetDiagramCount(), left);
    }
    EXPECT_EQ(controlObject->RemoveDiagram(0), S_FALSE);
    EXPECT_EQ(control->GetDiagramCount(), 1);
    // Filled beforehand for the same reason as above: a property page that is not found must leave
    // an empty pointer.
    Ptr<IDispatch> page = first;
    EXPECT_EQ(controlObject->get_PropPage("Scale", &page), E_INVALIDARG);
    EXPECT_FALSE(page);
}

TEST_F(AutomationTest, DiagramFindsAddsSelectsAndDeletesTraces)
{
    Ptr<IDiagram_COM> diagram = FirstDiagram();
    // The model behind the automation object, used to check the effect of a call without going
    // through the interface under test.
    CDiagram* model = control->Diagram(0);
    std::int32_t count = -1;
    ASSERT_EQ(diagram->get_TraceCount(&count), S_OK);
    ASSERT_EQ(count, 0);

    Ptr<ITrace_COM> a = NewTrace(*diagram);
    Ptr<ITrace_COM> b = NewTrace(*diagram);
    // The lookups below go by these names, so they are set before the first search.
    ASSERT_EQ(a->put_Name("A"), S_OK);
    ASSERT_EQ(b->put_Name("B"), S_OK);
    Ptr<IDispatch> found;
    ASSERT_EQ(diagram->get_Trace("B", &found), S_OK);
    EXPECT_EQ(found.get(), As<IDispatch>(b).get());
    // Indexes follow the order of addition: A is 0 and B is 1. That makes -1 and 2 the nearest
    // indexes outside the range.
    ASSERT_EQ(diagram->get_TraceByIndex(0, &found), S_OK);
    EXPECT_EQ(found.get(), As<IDispatch>(a).get());
    for (const std::int32_t index : {-1, 2}) {
        EXPECT_EQ(diagram->get_TraceByIndex(index, &found), E_INVALIDARG) << index;
        EXPECT_FALSE(found);
    }
    // Trace names are matched with case, like diagram names; measurement names are not.
    EXPECT_EQ(diagram->get_Trace("b", &found), E_INVALIDARG);
    EXPECT_FALSE(found);

    Ptr<IDispatch> memory;
    ASSERT_EQ(diagram->AddStaticTrace("M", &memory), S_OK);
    // The two ways of adding give different kinds: AddStaticTrace a memory trace and AddTrace a
    // data trace.
    std::int32_t type = -1;
    ASSERT_EQ(As<ITrace_COM>(memory)->get_Type(&type), S_OK);
    EXPECT_EQ(type, ttMemory);
    ASSERT_EQ(a->get_Type(&type), S_OK);
    EXPECT_EQ(type, ttData);

    // DeleteTrace removes only the named one, whatever was selected.
    model->SelectTrace(0);
    ASSERT_EQ(diagram->SelectTrace("B"), S_OK);
    EXPECT_FALSE(model->TraceIsSelected(model->GetTrace(0)));
    EXPECT_EQ(diagram->SelectTrace("C"), E_INVALIDARG);
    // B is selected at this point and A is deleted by name. Of A, B and M two traces remain, and a
    // second deletion of A finds nothing.
    ASSERT_EQ(diagram->DeleteTrace("A"), S_OK);
    ASSERT_EQ(diagram->get_TraceCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(model->Trace("A"), nullptr);
    EXPECT_EQ(diagram->DeleteTrace("A"), E_INVALIDARG);

    // thirty real markers: places 0 to 29 answer, 30 and -1 do not
    ASSERT_EQ(diagram->get_MarkerCount(&count), S_OK);
    EXPECT_EQ(count, 30);
    for (const std::int32_t index : {0, 29}) {
        Ptr<IDispatch> marker;
        EXPECT_EQ(diagram->get_Marker(index, &marker), S_OK) << index;
        EXPECT_TRUE(marker) << index;
    }
    for (const std::int32_t index : {30, -1}) {
        Ptr<IDispatch> marker = found;
        EXPECT_EQ(diagram->get_Marker(index, &marker), E_INVALIDARG) << index;
        EXPECT_FALSE(marker);
    }
}

TEST_F(AutomationTest, AddTraceFailsAtTheLimitWithNoObject)
{
    Ptr<IDiagram_COM> diagram = FirstDiagram();
    // Fills the diagram to its limit for data traces, so the next AddTrace is the first one too
    // many.
    for (unsigned i = 0; i < CDiagram::kMaxDataTraces; ++i)
        NewTrace(*diagram);
    // Holds an unrelated object beforehand. The refused call must clear it, so that a client
    // cannot take the old pointer for a new trace.
    Ptr<IDispatch> refused = Ptr<IDispatch>(controlObject.get());
    EXPECT_EQ(diagram->AddTrace(&refused), E_FAIL);
    EXPECT_FALSE(refused);
    EXPECT_EQ(control->Diagram(0)->GetTraceCount(), static_cast<int>(CDiagram::kMaxDataTraces));
}

TEST_F(AutomationTest, DataAndSourceDataAreArraysOfTheTracesValues)
{
    Ptr<IDiagram_COM> diagram = FirstDiagram();
    Ptr<ITrace_COM> trace = NewTrace(*diagram);
    CTrace* model = control->Diagram(0)->GetTrace(0);
    Variant stim, resp, re, im;
    // Before the first sweep the source data is an empty array of doubles and not an empty
    // Variant, so a client can read its size without a special case.
    ASSERT_EQ(trace->GetSourceData(&stim, &re, &im), S_OK);
    EXPECT_EQ(stim, Variant(std::vector<double>{}));
    Sweep(-20);
    ASSERT_EQ(model->Count(), kPoints);

    // by DISPID, the arguments by reference
    std::vector<Variant> args{Variant::byRef(stim), Variant::byRef(resp)};
    // Member 2 fills both arguments. They refer to stim and resp, so the arrays can be read from
    // those variables after the call.
    ASSERT_EQ(trace->Invoke(2, ITrace_COM::iid, InvokeKind::Method, args, nullptr, nullptr), S_OK);
    ASSERT_EQ(stim.type(), VarType::DoubleArray);
    ASSERT_EQ(resp.type(), VarType::DoubleArray);
    ASSERT_EQ(stim.doubles().size(), kPoints);
    ASSERT_EQ(resp.doubles().size(), kPoints);
    for (unsigned i = 0; i < kPoints; ++i) {
        EXPECT_EQ(stim.doubles()[i], model->Value(dvtStimulus, i, false)) << i;
        EXPECT_EQ(resp.doubles()[i], model->Value(dvtResponse, i, false)) << i;
    }
    // Point 3 of Sweep(-20) is -20 + 3 = -17, and twice that is -34. The fixed number keeps the
    // test from resting on the model's values alone.
    EXPECT_EQ(resp.doubles()[3], -34.0); // the test "QUANTITY" filter doubles

    // Source data is taken from before the filter, so it is compared with SrcValue and SrcSize.
    // The call overwrites stim; resp still holds the filtered response of the call above.
    ASSERT_EQ(trace->GetSourceData(&stim, &re, &im), S_OK);
    for (const Variant* v : {&stim, &re, &im}) {
        ASSERT_EQ(v->type(), VarType::DoubleArray);
        ASSERT_EQ(v->doubles().size(), model->SrcSize());
    }
    for (unsigned i = 0; i < model->SrcSize(); ++i) {
        EXPECT_EQ(stim.doubles()[i], model->SrcValue(dvtStimulus, i));
        EXPECT_EQ(re.doubles()[i], model->SrcValue(dvtResponse, i));
        EXPECT_EQ(im.doubles()[i], model->SrcValue(dvtExtraResponse, i));
    }
    std::vector<double> x, y;
    ASSERT_EQ(trace->FetchData(&x, &y), S_OK);
    // At this point stim is the source stimulus. Its equality with the fetched x shows that the
    // filter changes the response and leaves the stimulus alone.
    EXPECT_EQ(Variant(x), stim);
    EXPECT_EQ(Variant(y), resp);
}

TEST_F(AutomationTest, SetDataReplacesAMemoryTracesPointsFromTwoArraysOfOneLength)
{
    const std::vector<double> x{1, 2, 3, 4};
    const std::vector<double> y{10, 20, 30, 40};
    const std::vector<double> doubled{20, 40, 60, 80}; // the test "QUANTITY" filter doubles
    // One row per shape of input. A valid pair is two one-dimensional arrays of numbers with the
    // same length; each other row breaks one of these conditions, or sends nothing at all.
    const struct {
        const char* what;
        Variant stim, resp;
        HRESULT expected;
    } cases[] = {
        {"equal lengths", Variant(x), Variant(y), S_OK},
        {"response shorter", Variant(x), Variant(std::vector<double>{10, 20}), E_INVALIDARG},
        {"response longer", Variant(std::vector<double>{1}), Variant(y), E_INVALIDARG},
        {"two-dimensional", Variant(std::vector<Variant>{Variant(x), Variant(x)}), Variant(y),
         E_INVALIDARG},
        {"texts", Variant(x), Variant(std::vector<Variant>{Variant("a"), Variant("b"),
                                                           Variant("c"), Variant("d")}),
         E_INVALIDARG},
        {"a number", Variant(1.0), Variant(y), E_INVALIDARG},
        {"empty", Variant(), Variant(), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        Ptr<IDiagram_COM> diagram = FirstDiagram();
        Ptr<IDispatch> object;
        // Each row gets a memory trace of its own, named after the row, so no points are left over
        // from the row before.
        ASSERT_EQ(diagram->AddStaticTrace(std::string("M") + c.what, &object), S_OK);
        Ptr<ITrace_COM> memory = As<ITrace_COM>(object);
        CTrace* model = control->Diagram(0)->Trace(std::string("M") + c.what);
        ASSERT_NE(model, nullptr);
        // Known points go in first, so that a refused call has something it could damage. The
        // filter doubles the response, so 8 is read back as 16.
        ASSERT_EQ(memory->SetData(Variant(std::vector<double>{7}), Variant(std::vector<double>{8})),
                  S_OK)
            << c.what;
        // by DISPID, as a client sends it
        std::vector<Variant> args{c.stim, c.resp};
        // Member 11 is SetData. Going through Invoke sends the Variants as they are, including the
        // wrong kinds, and the expected code must come back unchanged.
        EXPECT_EQ(memory->Invoke(11, ITrace_COM::iid, InvokeKind::Method, args, nullptr, nullptr),
                  c.expected)
            << c.what;
        std::vector<double> gotX, gotY;
        ASSERT_EQ(memory->FetchData(&gotX, &gotY), S_OK);
        // An accepted call replaces the single seed point with four points. A refused one must
        // leave the seed whole, both stimulus and response, so the check of the input has to come
        // before the first change.
        if (c.expected == S_OK) {
            EXPECT_EQ(gotX, x) << c.what;
            EXPECT_EQ(gotY, doubled) << c.what;
        } else { // nothing changed
            EXPECT_EQ(gotX, std::vector<double>{7}) << c.what;
            EXPECT_EQ(gotY, std::vector<double>{16}) << c.what;
        }
        // Leaves the diagram without traces for the next row.
        ASSERT_EQ(diagram->DeleteTrace(std::string("M") + c.what), S_OK);
    }
}

TEST_F(AutomationTest, SetDataNeedsAMemoryTraceAndTheQuantityFilter)
{
    const Variant x(std::vector<double>{1, 2}), y(std::vector<double>{3, 4});
    Ptr<IDiagram_COM> diagram = FirstDiagram();
    // A data trace gets its points from its measurement, so it refuses arrays from outside, even
    // with the filter present.
    EXPECT_EQ(NewTrace(*diagram)->SetData(x, y), E_FAIL);

    Make(""); // no filters
    // Make has replaced the control, so the diagram is fetched again.
    diagram = FirstDiagram();
    Ptr<IDispatch> object;
    ASSERT_EQ(diagram->AddStaticTrace("M", &object), S_OK);
    Ptr<ITrace_COM> memory = As<ITrace_COM>(object);
    // The trace is now of the right kind and the arrays are valid, so the missing filter is what
    // is left to cause the failure. No points may be stored in that case.
    EXPECT_EQ(memory->SetData(x, y), E_FAIL);
    EXPECT_EQ(control->Diagram(0)->Trace("M")->Count(), 0u);
    // The error says which filter is missing.
    std::vector<Variant> args{x, y};
    ErrorInfo error;
    // The typed call returns just a code. Invoke also fills the error information, where a client
    // finds the name of the filter and the class that raised the error.
    EXPECT_EQ(memory->Invoke(11, ITrace_COM::iid, InvokeKind::Method, args, nullptr, &error),
              E_FAIL);
    EXPECT_NE(error.description.find("\"QUANTITY\""), std::string::npos) << error.description;
    EXPECT_NE(error.description.find("not installed"), std::string::npos) << error.description;
    EXPECT_EQ(error.source, "DiagramKit.Trace_COM");
}

// The display replaces points block by block; readers of the automation objects get whole
// sweeps: the last complete one while the next is partly in.
TEST_F(AutomationTest, DataReadersGetTheLastWholeSweepWhileTheNextIsPartlyIn)
{
    Ptr<ITrace_COM> trace = NewTrace(*FirstDiagram());
    // Gives the points from up to but not including to, so the same helper makes both the blocks
    // and the whole sweep they are compared with.
    const auto sweepValues = [](double base, unsigned from, unsigned to) {
        std::vector<double> x, y;
        for (unsigned i = from; i < to; ++i) {
            x.push_back(1 + 40.0 * i);
            y.push_back(base + i);
        }
        return std::make_pair(x, y);
    };
    const auto block = [&](double base, unsigned from, unsigned to) {
        auto [x, y] = sweepValues(base, from, to);
        // AddData takes a start and a count: block(-20, 5, 11) sends start 5 and count 6. The
        // block that begins at 0 is the one that marks a new sweep.
        s21->AddData(static_cast<int>(from), static_cast<int>(to - from), x.data(), y.data(),
                     nullptr, from == 0);
    };
    // Reads the trace through all three data members and checks that they agree, so each read
    // below covers all of them. It returns the stimulus, the filtered response and the source
    // response.
    const auto read = [&] {
        std::vector<double> x, y;
        EXPECT_EQ(trace->FetchData(&x, &y), S_OK);
        Variant stim, resp, re, im;
        EXPECT_EQ(trace->GetData(&stim, &resp), S_OK);
        EXPECT_EQ(stim, Variant(x));
        EXPECT_EQ(resp, Variant(y));
        EXPECT_EQ(trace->GetSourceData(&stim, &re, &im), S_OK);
        return std::make_tuple(x, y, re.doubles());
    };
    // The first sweep partly in: no whole sweep yet.
    block(-20, 0, 5);
    EXPECT_TRUE(std::get<0>(read()).empty());
    block(-20, 5, kPoints);
    const auto [x0, y0, source0] = read();
    ASSERT_EQ(y0.size(), kPoints);
    // The bases lie far apart, so a mixture of two sweeps would show: responses are 200 to 220
    // after the filter for the first base and 600 to 620 for the second.
    for (const double base : {100.0, 300.0}) {
        const auto previous = read();
        block(base, 0, 4);
        block(base, 4, 8);
        // Eight of the eleven points are already replaced in the display. The comparison covers
        // the source data too, so both the filtered and the unfiltered readers must still return
        // the old sweep.
        EXPECT_EQ(read(), previous) << "the sweep before " << base << ", whole";
        // The last three points complete the sweep, and from here on readers get the new one.
        block(base, 8, kPoints);
        const auto [x, y, source] = read();
        const auto [wantX, wantSource] = sweepValues(base, 0, kPoints);
        EXPECT_EQ(x, wantX);
        EXPECT_EQ(source, wantSource);
        ASSERT_EQ(y.size(), kPoints);
        for (unsigned i = 0; i < kPoints; ++i)
            EXPECT_EQ(y[i], 2 * (base + i)) << i; // the test "QUANTITY" filter doubles
    }
}

// The members that answer through their in/out arguments refuse them by value: a client would
// otherwise get S_OK and no data.
TEST_F(AutomationTest, DataMembersRefuseArgumentsByValueWithAClearError)
{
    Ptr<ITrace_COM> trace = NewTrace(*FirstDiagram());
    Sweep(1);
    // The identifiers and the argument counts come from the type information. The three members
    // are picked by name and the rest are passed over.
    for (const MemberInfo& m : ITrace_COM::info().members()) {
        if (m.name != "GetData" && m.name != "FetchData" && m.name != "GetSourceData")
            continue;
        std::vector<Variant> storage(m.params.size());
        std::vector<Variant> byValue(m.params.size());
        std::vector<Variant> byRef;
        for (Variant& v : storage)
            byRef.push_back(Variant::byRef(v));
        ErrorInfo error;
        EXPECT_EQ(trace->Invoke(m.id, ITrace_COM::iid, InvokeKind::Method, byValue, nullptr,
                                &error),
                  DISP_E_TYPEMISMATCH)
            << m.name;
        // All arguments are wrong here, and the message names the first of them, counted from 1.
        EXPECT_EQ(error.description,
                  m.name + ": argument 1 receives a result and must be passed by reference");
        // One by reference, the other not: refused too.
        std::vector<Variant> mixed = byRef;
        // Just the last argument is by value, so a check that stopped after the first one would
        // let this call through.
        mixed.back() = Variant();
        EXPECT_EQ(trace->Invoke(m.id, ITrace_COM::iid, InvokeKind::Method, mixed, nullptr,
                                nullptr),
                  DISP_E_TYPEMISMATCH)
            << m.name;
        ASSERT_EQ(trace->Invoke(m.id, ITrace_COM::iid, InvokeKind::Method, byRef, nullptr,
                                nullptr),
                  S_OK)
            << m.name;
        // The answer arrives in the storage behind the reference, which shows that the accepted
        // form really delivers a full sweep.
        EXPECT_EQ(storage[0].deref().doubles().size(), kPoints) << m.name;
    }
}

TEST_F(AutomationTest, SweepEndedReachesFiveSinksOncePerSweepAndASixthIsRefused)
{
    Ptr<IDiagram_COM> diagram = FirstDiagram();
    Ptr<ITrace_COM> trace = NewTrace(*diagram);
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(trace, points), S_OK);
    std::vector<Ptr<CountingSink>> sinks;
    // One sink more than a trace accepts. The first five connect, and the sixth gets
    // CONNECT_E_ADVISELIMIT.
    for (int i = 0; i < 6; ++i) {
        sinks.push_back(MakeObject<CountingSink>());
        std::uint32_t cookie = 0;
        EXPECT_EQ(points->Advise(ITrace_COMEvents::iid, sinks.back()->dispatch(), &cookie),
                  i < 5 ? S_OK : CONNECT_E_ADVISELIMIT)
            << i;
    }
    // Four whole sweeps follow, two with the new-sweep flag off and two with it on. The event
    // depends on the sweep being complete, so each connected sink must count four.
    Sweep(0);
    Sweep(1);
    newSweep = true;
    Sweep(2);
    Sweep(3);
    // half a sweep ends none
    std::vector<double> x{1, 41}, y{0, 0};
    // Two of the eleven points start a fifth sweep but do not finish it, so the counts must stay
    // at four.
    s21->AddData(0, 2, x.data(), y.data(), nullptr, true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sinks[static_cast<std::size_t>(i)]->count, 4) << i;
    EXPECT_EQ(sinks[5]->count, 0);
}

TEST_F(AutomationTest, BooleansAreOneAndVisibilityTakesAnyNonZero)
{
    Ptr<ITrace_COM> trace = NewTrace(*FirstDiagram());
    Variant result;
    std::vector<Variant> none;
    ASSERT_EQ(trace->Invoke(201, ITrace_COM::iid, InvokeKind::Get, none, &result, nullptr), S_OK);
    // True is reported as 1, while the usual VARIANT_TRUE is -1. Clients that compare with 1
    // depend on this.
    EXPECT_EQ(result, Variant::fromVariantBool(1));
    ASSERT_EQ(trace->put_Visible(VARIANT_FALSE), S_OK);
    // Neither 0 nor 1, so the getter must have written the value for the check to pass.
    VARIANT_BOOL visible = -5;
    ASSERT_EQ(trace->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 0);
    // VARIANT_TRUE goes in as -1 and comes back as 1: the setter takes the non-zero value as true
    // and the getter gives its own form.
    ASSERT_EQ(trace->put_Visible(VARIANT_TRUE), S_OK);
    ASSERT_EQ(trace->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 1);
}

TEST_F(AutomationTest, MeasurementBindingIgnoresCaseAndAMissingMeasurementIsAnError)
{
    CMeasurement* s11 = control->CreateMeasurement();
    s11->SetName("S11");
    s11->SetParameter("channel", "Ch1");
    Ptr<IDiagram_COM> diagram = FirstDiagram();
    Ptr<ITrace_COM> trace = NewTrace(*diagram);
    CTrace* model = control->Diagram(0)->GetTrace(0);
    // Both the name and the channel differ in case from the stored ones and still match. Reading
    // the channel gives Ch1, the spelling of the measurement and not that of the caller.
    EXPECT_EQ(trace->SetMeasurement("s11", Variant("CH1")), S_OK);
    EXPECT_EQ(model->Measurement(), s11);
    std::string text;
    ASSERT_EQ(trace->get_Channel(&text), S_OK);
    EXPECT_EQ(text, "Ch1");
    // S21 exists, but not in channel Ch1. Name and channel have to match on the same measurement,
    // and a failed call leaves the trace with the one it had.
    EXPECT_EQ(trace->SetMeasurement("S21", Variant("Ch1")), E_INVALIDARG);
    EXPECT_EQ(model->Measurement(), s11);
    // With an empty channel the name alone finds the measurement.
    EXPECT_EQ(trace->SetMeasurement("s21", Variant()), S_OK);
    EXPECT_EQ(model->Measurement(), s21);
    ASSERT_EQ(trace->get_Measurement(&text), S_OK);
    EXPECT_EQ(text, "S21");

    // a trace of a display without channels follows no measurement: an exception with the
    // error information
    {
        CDiagramControl bare(800, 600);
        Ptr<IDispatch> bareDiagram, bareTrace;
        ASSERT_EQ(As<IDiagramControl_COM>(bare.GetAutomationInterface())->get_Diagram(0, &bareDiagram),
                  S_OK);
        ASSERT_EQ(As<IDiagram_COM>(bareDiagram)->AddStaticTrace("M", &bareTrace), S_OK);
        // Two property gets that need a measurement. Without one, Invoke answers DISP_E_EXCEPTION
        // and puts the reason, the source and the interface into the error information.
        for (const DISPID id : {12, 18}) {
            std::vector<Variant> none;
            Variant result;
            ErrorInfo error;
            EXPECT_EQ(bareTrace->Invoke(id, ITrace_COM::iid, InvokeKind::Get, none, &result, &error),
                      DISP_E_EXCEPTION);
            EXPECT_EQ(error.source, kTraceProgId);
            EXPECT_EQ(error.iid, ITrace_COM::iid);
            EXPECT_EQ(error.description, "The trace follows no measurement");
        }
    }
    Ptr<IDispatch> object;
    ASSERT_EQ(diagram->AddStaticTrace("M", &object), S_OK);

    // kind before argument
    Ptr<ITrace_COM> memory = As<ITrace_COM>(object);
    // Index 2 is not a valid source number, yet a memory trace answers E_FAIL: the kind of trace
    // is checked before the arguments. The math trace below gets as far as the index and answers
    // E_INVALIDARG.
    EXPECT_EQ(memory->SetMathSource(2, "x"), E_FAIL);
    // Fixing the axis works the other way round from what a data trace allows: the memory trace
    // accepts it and the data trace refuses.
    EXPECT_EQ(memory->FixHorizAxis(), S_OK);
    EXPECT_EQ(trace->FixHorizAxis(), E_FAIL);
    Ptr<IDispatch> math;
    ASSERT_EQ(diagram->AddMathTrace(&math), S_OK);
    EXPECT_EQ(As<ITrace_COM>(math)->SetMathSource(2, "x"), E_INVALIDARG);
    // Source 0 is accepted with the name of an existing trace, and the same name is read back.
    EXPECT_EQ(As<ITrace_COM>(math)->SetMathSource(0, "M"), S_OK);
    std::string source;
    ASSERT_EQ(As<ITrace_COM>(math)->GetMathSource(0, &source), S_OK);
    EXPECT_EQ(source, "M");
}

TEST_F(AutomationTest, EveryMemberAnswersEPointerOnceItsObjectIsGone)
{
    Ptr<IDispatch> secondDiagram;
    ASSERT_EQ(controlObject->AddDiagram(&secondDiagram), S_OK);
    // Two traces for two ways of losing the object: this one goes with its diagram, and the next
    // is deleted by itself.
    Ptr<ITrace_COM> trace = NewTrace(*As<IDiagram_COM>(secondDiagram));
    Ptr<ITrace_COM> kept = NewTrace(*FirstDiagram());
    ASSERT_EQ(kept->put_Name("K"), S_OK);
    ASSERT_EQ(FirstDiagram()->DeleteTrace("K"), S_OK);
    // The test still holds a reference, so the automation object is alive while its trace is gone.
    // Each member must notice that before it touches the trace.
    ExpectAllDetached<ITrace_COM>(kept.get());

    ASSERT_EQ(controlObject->RemoveDiagram(1), S_OK);
    ExpectAllDetached<IDiagram_COM>(secondDiagram.get());
    // Filled with a value other than zero to show that a getter clears its out argument even when
    // it answers E_POINTER.
    std::int32_t count = 7;
    EXPECT_EQ(As<IDiagram_COM>(secondDiagram)->get_TraceCount(&count), E_POINTER);
    EXPECT_EQ(count, 0);
    ExpectAllDetached<ITrace_COM>(trace.get()); // its trace went with it

    // The object is kept alive by this reference while Drop destroys the control. The Drop in
    // TearDown then finds nothing to do.
    Ptr<IDiagramControl_COM> controlKept = controlObject;
    Drop();
    ExpectAllDetached<IDiagramControl_COM>(controlKept.get());
}

TEST_F(AutomationTest, InstancesMadeByProgIdAreNeverAttached)
{
    ClassRegistry registry;
    RegisterDiagramKitClasses(registry);
    // The lookup runs in two steps, from ProgID to class identifier and from there to an instance,
    // and each step is checked against this table.
    const struct {
        const char* progId;
        Guid clsid;
    } classes[] = {{kDiagramControlProgId, CLSID_DiagramControl_COM},
                   {kDiagramProgId, CLSID_Diagram_COM},
                   {kTraceProgId, CLSID_Trace_COM},
                   {kMarkerProgId, CLSID_Marker_COM}};
    for (const auto& c : classes) {
        Guid clsid;
        ASSERT_EQ(registry.clsidFromProgId(c.progId, clsid), S_OK) << c.progId;
        EXPECT_EQ(clsid, c.clsid) << c.progId;
        Ptr<IDispatch> object;
        ASSERT_EQ(registry.createInstance(clsid, object), S_OK) << c.progId;
        // The class decides which interface's member list is walked. An instance made this way has
        // no object behind it, so it must behave like one whose object has gone.
        if (clsid == CLSID_DiagramControl_COM)
            ExpectAllDetached<IDiagramControl_COM>(object.get());
        else if (clsid == CLSID_Diagram_COM)
            ExpectAllDetached<IDiagram_COM>(object.get());
        else if (clsid == CLSID_Trace_COM)
            ExpectAllDetached<ITrace_COM>(object.get());
        else
            ExpectAllDetached<IMarker_COM>(object.get());
    }
}

// ---------------------------------------------------------------- Marker_COM

// A marker that keeps what it is told and serves its automation object.
class FakeMarker : public IMarker {
public:
    // Needs automation to be set, so it must not be called after the test has reset it.
    Platform::IDispatch* GetAutomationInterface() override
    {
        return automation->GetAutomationInterface();
    }
    std::string GetCaption() override { return "M1"; }
    double GetFreq() override { return freq; }
    std::string GetFreqString() override { return {}; }
    double GetHorizontalPosition() override { return 0; }
    SMarkParams GetParams() override { return params; }
    std::string GetTraceValueString(int) override { return {}; }
    // Knows one trace, T1. For other names it sets NaN and returns false, which reaches the client
    // as E_INVALIDARG with the NaN still in the out argument. The kind is kept so the test can
    // check what was asked for.
    bool GetSeriesValue(double& value, const char* traceName, int kind) override
    {
        lastKind = kind;
        if (std::string(traceName) != "T1") {
            value = std::nan("");
            return false;
        }
        value = -3.5;
        return true;
    }
    std::string GetStimulus() override { return "Hz"; }
    bool IsFixed() override { return fixed; }
    bool IsSelected() override { return false; }
    bool IsShowing() override { return active; }
    // Returns 0 for the known trace and -1 otherwise; the client sees these as S_OK and
    // E_INVALIDARG.
    int LinkToTrace(const char* name) override { return std::string(name) == "T1" ? 0 : -1; }
    void ResetSyncPoint() override {}
    void SetOnFreq(double position, bool clamp, bool repaint) override
    {
        freq = position;
        // The two flags are written as digits side by side, so "SetOnFreq 11" means that both
        // clamp and repaint were true.
        calls.push_back("SetOnFreq " + std::to_string(clamp) + std::to_string(repaint));
    }
    void SetActive(bool value) override { active = value; }
    void SetFlagPos(int percent) override { calls.push_back("SetFlagPos " + std::to_string(percent)); }
    void SetFixed(bool value) override { fixed = value; }
    // The mode goes into the parameter record, so it is read back through GetParams. Nothing is
    // added to calls.
    void SetMode(EMarkMode mode) override { params.Mode = mode; }
    bool SetOnExtremum(EMarkMode mode, unsigned extremum, double excursion) override
    {
        // std::to_string writes a double with six decimals, so an excursion of 2.5 is logged as
        // 2.500000. The expected texts depend on this.
        calls.push_back("SetOnExtremum " + std::to_string(mode) + " " + std::to_string(extremum) +
                        " " + std::to_string(excursion));
        return false;
    }
    // Copies the whole record. A setter for one field therefore has to start from the current
    // record, or the other fields would be lost.
    void SetParams(const SMarkParams* p) override { params = *p; }
    void SetSeekRange(bool full, double start, double stop) override
    {
        calls.push_back("SetSeekRange " + std::to_string(full) + " " + std::to_string(start) +
                        " " + std::to_string(stop));
    }
    // No source trace, which the client reads as an empty name.
    TraceInterface* SrcTrace(bool) override { return nullptr; }

    double freq = 0;
    bool active = false;
    bool fixed = false;
    int lastKind = -1;
    SMarkParams params;
    std::vector<std::string> calls;
    // Holds a pointer back to this marker. It is declared last and so destroyed first, while the
    // fields it can reach through that pointer still exist. Resetting it is how the test makes the
    // marker go away for the client.
    std::unique_ptr<CMarkerAutomation> automation = std::make_unique<CMarkerAutomation>(this);
};

// A markers manager whose first place holds the fake marker.
class OneMarkerManager : public CRecordingMarkersManager {
public:
    using CRecordingMarkersManager::CRecordingMarkersManager;
    // The other places are empty, and a null marker is reported to the client as E_INVALIDARG. The
    // marker is a member, so the manager keeps ownership of what it returns.
    IMarker* GetMarker(unsigned index) override { return index == 0 ? &marker : nullptr; }
    FakeMarker marker;
};

TEST_F(AutomationTest, MarkerForwardsToItsMarker)
{
    // The factory is used while diagrams are built, so it has to be set before Make creates a new
    // control.
    SetMarkersManagerFactory(
        [](DiagramInterface* d) { return std::make_unique<OneMarkerManager>(d); });
    Make("QUANTITY");
    Ptr<IDiagram_COM> diagram = FirstDiagram();
    // The cast holds because the factory above is the one that made this diagram's manager.
    FakeMarker& fake = static_cast<OneMarkerManager*>(control->Diagram(0)->Markers())->marker;
    Ptr<IDispatch> object;
    ASSERT_EQ(diagram->get_Marker(0, &object), S_OK);
    Ptr<IDispatch> again;
    ASSERT_EQ(diagram->get_Marker(0, &again), S_OK);
    // Repeated requests give the same automation object, so a client can compare pointers.
    EXPECT_EQ(object.get(), again.get());
    EXPECT_EQ(diagram->get_Marker(1, &again), E_INVALIDARG); // an empty place
    Ptr<IMarker_COM> marker = As<IMarker_COM>(object);

    double value = 0;
    EXPECT_EQ(marker->get_Value("T1", &value), S_OK);
    EXPECT_EQ(value, -3.5);
    EXPECT_EQ(fake.lastKind, 1);
    EXPECT_EQ(marker->get_Value("T9", &value), E_INVALIDARG);
    EXPECT_TRUE(std::isnan(value));

    ASSERT_EQ(marker->put_Stimulus(250.0), S_OK);
    ASSERT_EQ(marker->get_Stimulus(&value), S_OK);
    EXPECT_EQ(value, 250.0);
    // The four mode members share one signature, so a table of member pointers covers them. Each
    // is checked by reading the mode back.
    const struct {
        HRESULT (IMarker_COM::*set)();
        EMarkMode mode;
    } modes[] = {{&IMarker_COM::SetOnMax, mMaxPower},
                 {&IMarker_COM::SetOnMin, mMinPower},
                 {&IMarker_COM::SetOnLevel, mLevelPower},
                 {&IMarker_COM::SetOnFree, mFrequency}};
    for (const auto& m : modes) {
        ASSERT_EQ((marker.get()->*m.set)(), S_OK);
        std::int32_t mode = -1;
        ASSERT_EQ(marker->get_Mode(&mode), S_OK);
        EXPECT_EQ(mode, m.mode);
    }
    // Switching the mode off passes zeros on and drops the 3 and the 2.5, which gives
    // "SetOnExtremum 0 0 0.000000". Switching it on passes them through with mode 2.
    ASSERT_EQ(marker->SetExtremumMode(VARIANT_FALSE, 3, 2.5), S_OK);
    ASSERT_EQ(marker->SetExtremumMode(VARIANT_TRUE, 3, 2.5), S_OK);
    ASSERT_EQ(marker->SetSeekRange(VARIANT_TRUE, 1, 2), S_OK);
    ASSERT_EQ(marker->SetFlagPos(40), S_OK);
    // The whole log is compared, so extra calls would be found as well. Its first entry comes from
    // put_Stimulus above.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{
                              "SetOnFreq 11", "SetOnExtremum 0 0 0.000000",
                              "SetOnExtremum 2 3 2.500000", "SetSeekRange 1 1.000000 2.000000",
                              "SetFlagPos 40"}));

    // -1 and 1 both switch on; the result is 1
    for (const VARIANT_BOOL on : {VARIANT_BOOL{-1}, VARIANT_BOOL{1}}) {
        // Switched off at the start of each round, so the second value cannot pass on the state
        // left by the first.
        ASSERT_EQ(marker->put_Active(VARIANT_FALSE), S_OK);
        ASSERT_EQ(marker->put_Active(on), S_OK);
        VARIANT_BOOL active = 0;
        ASSERT_EQ(marker->get_Active(&active), S_OK);
        EXPECT_EQ(active, 1);
    }
    // the parameter record, field by field
    ASSERT_EQ(marker->put_Discrete(VARIANT_TRUE), S_OK);
    ASSERT_EQ(marker->put_Tracking(VARIANT_FALSE), S_OK);
    ASSERT_EQ(marker->put_FullRange(VARIANT_FALSE), S_OK);
    ASSERT_EQ(marker->put_RangeStart(5), S_OK);
    ASSERT_EQ(marker->put_RangeStop(9), S_OK);
    ASSERT_EQ(marker->put_TargetLevel(-6), S_OK);
    // Checked after all six setters have run, so a setter that overwrote an earlier field would be
    // caught here.
    EXPECT_TRUE(fake.params.bDiscrete);
    EXPECT_FALSE(fake.params.bTracking);
    EXPECT_FALSE(fake.params.bFullRange);
    EXPECT_EQ(fake.params.dRangeStart, 5);
    EXPECT_EQ(fake.params.dRangeStop, 9);
    EXPECT_EQ(fake.params.dTargetLevel, -6);
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(marker->get_Discrete(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(marker->get_Tracking(&flag), S_OK);
    EXPECT_EQ(flag, 0);

    // Filled beforehand, since a marker without a source trace must give an empty name and not
    // leave the old text.
    std::string name = "x";
    ASSERT_EQ(marker->get_SrcTrace(&name), S_OK);
    EXPECT_EQ(name, "");
    EXPECT_EQ(marker->put_SrcTrace("T1"), S_OK);
    EXPECT_EQ(marker->put_SrcTrace("T2"), E_INVALIDARG);

    // Destroys just the automation part that the marker owns. The client's reference keeps the
    // object itself alive, and it must now be detached.
    fake.automation.reset(); // the marker goes
    ExpectAllDetached<IMarker_COM>(object.get());
    ASSERT_EQ(marker->get_Stimulus(&value), E_POINTER);
    // The variable held 250 from the earlier read, so the zero has to come from the failed call.
    EXPECT_EQ(value, 0.0);
}

} // namespace

namespace {

using namespace DiagramKit;
using namespace Platform;

// Real markers of a diagram that is removed at the end; two peaks, at points 2 and 7.
TEST_F(AutomationTest, RealMarkersSearchReportAndDetach)
{
    // A second diagram is used because the last one cannot be removed, and the end of the test
    // removes this one.
    Ptr<IDispatch> added;
    ASSERT_EQ(controlObject->AddDiagram(&added), S_OK);
    Ptr<IDiagram_COM> diagram = As<IDiagram_COM>(added);
    Ptr<ITrace_COM> trace = NewTrace(*diagram);
    ASSERT_EQ(trace->put_Name("T1"), S_OK);
    std::vector<double> x(kPoints), y{0, 5, 10, 5, 0, -10, 0, 8, 0, -5, -5};
    for (unsigned i = 0; i < kPoints; ++i)
        x[i] = 1 + 40.0 * i;
    // All eleven points go in with one call, so the sweep is complete before the markers search
    // it.
    s21->AddData(0, kPoints, x.data(), y.data(), nullptr, true);

    Ptr<IDispatch> object;
    ASSERT_EQ(diagram->get_Marker(0, &object), S_OK);
    Ptr<IMarker_COM> marker = As<IMarker_COM>(object);
    EXPECT_EQ(diagram->get_Marker(30, &object), E_INVALIDARG);

    // An unknown name is refused, and the known one is then linked and read back.
    EXPECT_EQ(marker->put_SrcTrace("nope"), E_INVALIDARG);
    ASSERT_EQ(marker->put_SrcTrace("T1"), S_OK);
    std::string name;
    ASSERT_EQ(marker->get_SrcTrace(&name), S_OK);
    EXPECT_EQ(name, "T1");
    ASSERT_EQ(marker->put_Active(VARIANT_TRUE), S_OK);

    ASSERT_EQ(marker->SetOnMax(), S_OK);
    std::int32_t mode = -1;
    ASSERT_EQ(marker->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, 2);
    double stimulus = 0, value = 0;
    ASSERT_EQ(marker->get_Stimulus(&stimulus), S_OK);
    // Point 2 has the highest response, 10, and its stimulus is 1 + 40 * 2 = 81.
    EXPECT_EQ(stimulus, x[2]);
    ASSERT_EQ(marker->get_Value("T1", &value), S_OK);
    // the trace's own response at the peak (the trace may convert the channel's values)
    EXPECT_EQ(value, control->Diagram(1)->GetTrace(0)->Value(dvtResponse, 2, false));
    EXPECT_FALSE(std::isnan(value));
    // The variable holds a real value from the read above. An unknown trace must replace it with
    // NaN, so the old number cannot be taken for an answer.
    EXPECT_EQ(marker->get_Value("T9", &value), E_INVALIDARG);
    EXPECT_TRUE(std::isnan(value));

    // flags and fields round trip; booleans read back as 1
    struct Flag {
        HRESULT (IMarker_COM::*put)(VARIANT_BOOL);
        HRESULT (IMarker_COM::*get)(VARIANT_BOOL*);
    } flags[] = {{&IMarker_COM::put_Discrete, &IMarker_COM::get_Discrete},
                 {&IMarker_COM::put_Tracking, &IMarker_COM::get_Tracking}};
    for (const Flag& f : flags) {
        VARIANT_BOOL b = 0;
        // Sends -1 and expects 1 back, the same form of true as for the other booleans.
        ASSERT_EQ(((*marker).*f.put)(-1), S_OK);
        ASSERT_EQ(((*marker).*f.get)(&b), S_OK);
        EXPECT_EQ(b, 1);
    }
    ASSERT_EQ(marker->put_TargetLevel(-3.25), S_OK);
    double level = 0;
    ASSERT_EQ(marker->get_TargetLevel(&level), S_OK);
    EXPECT_EQ(level, -3.25);
    ASSERT_EQ(marker->put_Discrete(VARIANT_FALSE), S_OK);

    // Asks for the second peak with an excursion of 3. Point 7, with a response of 8, is second
    // both by height and from the left; its stimulus is 1 + 40 * 7 = 281.
    ASSERT_EQ(marker->SetExtremumMode(VARIANT_TRUE, 2, 3.0), S_OK);
    ASSERT_EQ(marker->get_Stimulus(&stimulus), S_OK);
    EXPECT_EQ(stimulus, x[7]);

    // The marker belongs to the removed diagram and goes with it. Both a getter and a command must
    // then answer E_POINTER through the reference the test still holds.
    ASSERT_EQ(controlObject->RemoveDiagram(1), S_OK);
    EXPECT_EQ(marker->get_Stimulus(&stimulus), E_POINTER);
    EXPECT_EQ(marker->SetOnMax(), E_POINTER);
}

} // namespace
