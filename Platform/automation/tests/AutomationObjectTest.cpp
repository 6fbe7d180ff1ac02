// Objects in one process: calls by DISPID, by name and typed, Variant, errors, QueryInterface,
// connection points, the class registry.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestObjects.h"

using namespace Platform;
using namespace AutomationTest;

namespace {

// The returned pointer holds its own reference, so the object survives when the local one lets go
// at the end of the function.
Ptr<ITestRoot> NewRoot()
{
    Ptr<TestRoot> root = MakeObject<TestRoot>();
    return Ptr<ITestRoot>(root.get());
}

} // namespace

TEST(Guid, ParsesAndPrintsTheBracedForm)
{
    // The constexpr variable makes fromLiteral() run at compile time, while parse() below handles
    // text at run time and reports bad input through an empty optional.
    constexpr Guid g = Guid::fromLiteral("{55BA95E9-27BF-4E53-9BFE-3E716674D148}");
    EXPECT_EQ(g.data1, 0x55BA95E9u);
    EXPECT_EQ(g.data2, 0x27BFu);
    EXPECT_EQ(g.data3, 0x4E53u);
    // The last eight bytes stand in text order: "9BFE" gives data4[0] = 0x9B, and the final "48"
    // gives data4[7].
    EXPECT_EQ(g.data4[0], 0x9Bu);
    EXPECT_EQ(g.data4[7], 0x48u);
    EXPECT_EQ(g.toString(), "{55BA95E9-27BF-4E53-9BFE-3E716674D148}");
    // Lower-case digits are accepted on input, while toString() prints upper case.
    EXPECT_EQ(Guid::parse("{55ba95e9-27bf-4e53-9bfe-3e716674d148}"), g);
    // In order: empty text, no braces, one digit too few, a plus sign where a dash belongs, and a
    // character that is not a hex digit.
    for (const char* bad : {"", "55BA95E9-27BF-4E53-9BFE-3E716674D148", "{55BA95E9-27BF-4E53-9BFE-3E716674D14}",
                            "{55BA95E9-27BF-4E53-9BFE+3E716674D148}", "{55BA95E9-27BF-4E53-9BFE-3E716674D14G}"})
        EXPECT_FALSE(Guid::parse(bad).has_value()) << bad;
}

TEST(Variant, ConvertsAsAutomationDoes)
{
    struct Case {
        Variant from;
        VarType to;
        HRESULT hr;
        Variant expected;
    };
    // The rows fix the less obvious rules. True becomes -1, not 1. Halves round to the even
    // neighbour, so 2.5 gives 2 but 3.5 gives 4. 3e9 is above the Int maximum of 2147483647 and
    // overflows, as does NaN. Text is never parsed, so "12" is a type mismatch. Arrays convert
    // element by element, and one unsuitable element fails the whole conversion.
    const Case cases[] = {
        {Variant(true), VarType::Int, S_OK, Variant(std::int32_t(-1))},
        {Variant(false), VarType::Double, S_OK, Variant(0.0)},
        {Variant(std::int32_t(7)), VarType::Bool, S_OK, Variant::fromVariantBool(VARIANT_TRUE)},
        {Variant(0.0), VarType::Bool, S_OK, Variant::fromVariantBool(VARIANT_FALSE)},
        {Variant(2.5), VarType::Int, S_OK, Variant(std::int32_t(2))},
        {Variant(3.5), VarType::Int, S_OK, Variant(std::int32_t(4))},
        {Variant(-2.5), VarType::Int, S_OK, Variant(std::int32_t(-2))},
        {Variant(-2.6), VarType::Int, S_OK, Variant(std::int32_t(-3))},
        {Variant(3e9), VarType::Int, DISP_E_OVERFLOW, Variant()},
        {Variant(std::numeric_limits<double>::quiet_NaN()), VarType::Int, DISP_E_OVERFLOW, Variant()},
        {Variant(std::int32_t(5)), VarType::Double, S_OK, Variant(5.0)},
        {Variant(), VarType::String, S_OK, Variant("")},
        {Variant(), VarType::Int, S_OK, Variant(std::int32_t(0))},
        {Variant(), VarType::Object, S_OK, Variant(Ptr<IDispatch>())},
        {Variant("12"), VarType::Int, DISP_E_TYPEMISMATCH, Variant()},
        {Variant(1.0), VarType::String, DISP_E_TYPEMISMATCH, Variant()},
        {Variant(std::vector<double>{1, 2}), VarType::VariantArray, S_OK,
         Variant(std::vector<Variant>{Variant(1.0), Variant(2.0)})},
        {Variant(std::vector<Variant>{Variant(std::int32_t(1)), Variant(true)}), VarType::DoubleArray, S_OK,
         Variant(std::vector<double>{1.0, -1.0})},
        {Variant(std::vector<Variant>{Variant("x")}), VarType::DoubleArray, DISP_E_TYPEMISMATCH, Variant()},
    };
    for (const Case& c : cases) {
        Variant out;
        EXPECT_EQ(c.from.changeType(c.to, out), c.hr) << DescribeVariant(c.from) << " to " << VarTypeName(c.to);
        // For failing rows only the code is compared; `expected` is just a filler there.
        if (Succeeded(c.hr)) {
            EXPECT_EQ(out, c.expected) << DescribeVariant(c.from) << " gave " << DescribeVariant(out);
        }
    }
}

TEST(Variant, KeepsTheRawBooleanAndFollowsReferences)
{
    // A member may answer 1 instead of VARIANT_TRUE; the value travels as it is.
    const Variant one = Variant::fromVariantBool(1);
    EXPECT_EQ(one.type(), VarType::Bool);
    EXPECT_EQ(one.boolValue(), 1);
    // Equality compares the raw number, so 1 and VARIANT_TRUE, which is -1, differ although both
    // mean true.
    EXPECT_NE(one, Variant(true));
    EXPECT_EQ(Variant(true).boolValue(), VARIANT_TRUE);

    Variant target(std::int32_t(3));
    const Variant ref = Variant::byRef(target);
    EXPECT_EQ(ref.type(), VarType::ByRef);
    EXPECT_EQ(ref.refTarget(), &target);
    Variant out;
    // The conversion works on the target's value: the Int 3 behind the reference comes out as the
    // Double 3.0.
    ASSERT_EQ(ref.changeType(VarType::Double, out), S_OK);
    EXPECT_EQ(out, Variant(3.0));
    // Reading a value as the wrong type yields zero, with no exception and no conversion, so
    // callers check type() first.
    EXPECT_EQ(Variant("x").intValue(), 0);
}

TEST(Dispatch, CallsByDispidByNameAndTyped)
{
    Ptr<ITestRoot> root = NewRoot();
    Variant result;

    // put by DISPID, get typed; get by name in another letter case.
    std::vector<Variant> args{Variant("renamed")};
    // DISPID 1 is Name. A put has no result and this call wants no error details, so both output
    // pointers may be null.
    ASSERT_EQ(root->Invoke(1, Guid{}, InvokeKind::Put, args, nullptr, nullptr), S_OK);
    std::string name;
    ASSERT_EQ(root->get_Name(&name), S_OK);
    EXPECT_EQ(name, "renamed");
    ASSERT_EQ(InvokeByName(root.get(), "nAmE", InvokeKind::Get, {}, &result), S_OK);
    EXPECT_EQ(result, Variant("renamed"));

    // A scripting client asks for method-or-get.
    ASSERT_EQ(InvokeByName(root.get(), "count", InvokeKind::Method | InvokeKind::Get, {}, &result), S_OK);
    EXPECT_EQ(result, Variant(std::int32_t(1)));

    // Arguments are converted to the parameter types.
    ASSERT_EQ(InvokeByName(root.get(), "Add", InvokeKind::Method, {Variant(std::int32_t(2)), Variant(0.5)}, &result), S_OK);
    EXPECT_EQ(result, Variant(2.5));

    // A property get with an argument returns an object.
    ASSERT_EQ(InvokeByName(root.get(), "Child", InvokeKind::Get, {Variant("a")}, &result), S_OK);
    // Must hold before objectValue() is used below, hence ASSERT: the rest of the test makes no
    // sense without the child.
    ASSERT_EQ(result.type(), VarType::Object);
    Ptr<ITestChild> child;
    ASSERT_EQ(Query(result.objectValue(), child), S_OK);
    std::int32_t reply = 0;
    // The child answers its argument plus one, so 42 shows that the call reached the object and
    // its output came back.
    ASSERT_EQ(child->Ping(41, &reply), S_OK);
    EXPECT_EQ(reply, 42);

    ASSERT_EQ(InvokeByName(root.get(), "Scale", InvokeKind::Method,
                           {Variant(std::vector<double>{1, 2, 3}), Variant(2.0)}, &result), S_OK);
    EXPECT_EQ(result, Variant(std::vector<double>{2, 4, 6}));

    // VARIANT_BOOL in and out, the raw value kept.
    ASSERT_EQ(InvokeByName(root.get(), "Flag", InvokeKind::Put, {Variant::fromVariantBool(1)}), S_OK);
    VARIANT_BOOL flag = 0;
    // Reads the property through the typed interface, so a put that normalized 1 to VARIANT_TRUE
    // would show up here as -1.
    ASSERT_EQ(root->get_Flag(&flag), S_OK);
    EXPECT_EQ(flag, 1);
}

TEST(Dispatch, InOutArgumentsReachTheCallersVariants)
{
    Ptr<ITestRoot> root = NewRoot();
    Variant a(std::int32_t(1)), b(std::int32_t(2));
    std::vector<Variant> args{Variant::byRef(a), Variant::byRef(b)};
    // DISPID 4 swaps its two arguments: 1 and 2 become 2 and 1 in the caller's own variants, not
    // in `args`.
    ASSERT_EQ(root->Invoke(4, Guid{}, InvokeKind::Method, args, nullptr, nullptr), S_OK);
    EXPECT_EQ(a, Variant(std::int32_t(2)));
    EXPECT_EQ(b, Variant(std::int32_t(1)));
    // Passed by value an in/out argument is read, and the caller's copy stays as it was.
    std::vector<Variant> byValue{Variant(std::int32_t(5)), Variant::byRef(b)};
    // Here b holds 1 from the first swap. The by-value 5 reaches b, but the 1 meant for the first
    // place is dropped, so byValue[0] remains 5.
    ASSERT_EQ(root->Invoke(4, Guid{}, InvokeKind::Method, byValue, nullptr, nullptr), S_OK);
    EXPECT_EQ(byValue[0], Variant(std::int32_t(5)));
    EXPECT_EQ(b, Variant(std::int32_t(5)));
}

TEST(Dispatch, RefusesWhatTheDescriptionDoesNotAllow)
{
    Ptr<ITestRoot> root = NewRoot();
    struct Case {
        const char* what;
        DISPID id;
        InvokeKind kind;
        std::vector<Variant> args;
        HRESULT hr;
    };
    // Each row breaks one rule and names the code expected for it. DISPID 2 is a read-only
    // property without arguments, 3 takes two numbers, 10 takes one number that must fit its
    // range, and 5 looks up a child by name.
    const Case cases[] = {
        {"unknown DISPID", 99, InvokeKind::Method, {}, DISP_E_MEMBERNOTFOUND},
        {"put of a read-only property", 2, InvokeKind::Put, {Variant(std::int32_t(1))}, DISP_E_MEMBERNOTFOUND},
        {"property called as a method", 2, InvokeKind::Method, {}, DISP_E_MEMBERNOTFOUND},
        {"too few arguments", 3, InvokeKind::Method, {Variant(1.0)}, DISP_E_BADPARAMCOUNT},
        {"too many arguments", 2, InvokeKind::Get, {Variant(1.0)}, DISP_E_BADPARAMCOUNT},
        {"text for a number", 3, InvokeKind::Method, {Variant("x"), Variant(1.0)}, DISP_E_TYPEMISMATCH},
        {"number out of range", 10, InvokeKind::Method, {Variant(1e12)}, DISP_E_OVERFLOW},
        {"unknown child", 5, InvokeKind::Get, {Variant("zz")}, E_INVALIDARG},
        {"child without object", 5, InvokeKind::Get, {Variant("")}, E_NOTIMPL},
    };
    // Each case is copied, so a call works on its own argument vector and the table stays as
    // written.
    for (Case c : cases) {
        // Starts with a recognizable value, so the check below can tell that a failed call did not
        // write to its result.
        Variant result("untouched");
        ErrorInfo error;
        EXPECT_EQ(root->Invoke(c.id, Guid{}, c.kind, c.args, &result, &error), c.hr) << c.what;
        EXPECT_EQ(result, Variant("untouched")) << c.what;
        // An ordinary failure code comes without error information; only an exception fills it, as
        // the next test shows.
        EXPECT_EQ(error, ErrorInfo{}) << c.what;
    }
    DISPID id = 0;
    EXPECT_EQ(root->GetIDsOfNames(Guid{}, "NoSuchMember", &id), DISP_E_UNKNOWNNAME);
    // Ping does exist in ITestChild, but the root does not implement that interface, so the
    // interface id is reported and not the name.
    EXPECT_EQ(root->GetIDsOfNames(ITestChild::iid, "Ping", &id), DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, ExceptionBecomesDispExceptionWithErrorInfo)
{
    Ptr<ITestRoot> root = NewRoot();
    ErrorInfo error;
    std::vector<Variant> args{Variant("it broke")};
    // DISPID 9 throws inside the member. Invoke turns that into a return code and puts the
    // interface id, the source and the message into `error`.
    EXPECT_EQ(root->Invoke(9, Guid{}, InvokeKind::Method, args, nullptr, &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error, (ErrorInfo{ITestRoot::iid, kRootProgId, "it broke"}));

    // A typed call leaves it for the calling thread; taking it clears it.
    EXPECT_EQ(root->Fail("typed"), DISP_E_EXCEPTION);
    ErrorInfo typed;
    ASSERT_TRUE(GetErrorInfo(typed));
    EXPECT_EQ(typed, (ErrorInfo{ITestRoot::iid, kRootProgId, "typed"}));
    // The first GetErrorInfo() emptied the slot, so the second finds nothing.
    EXPECT_FALSE(GetErrorInfo(typed));

    // Information left by an earlier failure does not stick to a later one.
    EXPECT_EQ(root->Fail("stale"), DISP_E_EXCEPTION);
    std::vector<Variant> unknown{Variant("zz")};
    ErrorInfo none;
    // The "stale" text is still waiting on the thread when this call fails for another reason;
    // Invoke must return empty details instead of picking it up.
    EXPECT_EQ(root->Invoke(5, Guid{}, InvokeKind::Get, unknown, nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(none, ErrorInfo{});
}

TEST(Dispatch, QueryInterfaceAnswersTheImplementedInterfaces)
{
    Ptr<ITestRoot> root = NewRoot();
    Ptr<IUnknown> u1, u2;
    ASSERT_EQ(Query(root, u1), S_OK);
    // Asks through a different interface pointer of the same object. COM requires IUnknown to come
    // out identical each time, which is how two pointers are recognized as one object.
    ASSERT_EQ(Query(Ptr<IDispatch>(root.get()), u2), S_OK);
    EXPECT_EQ(u1, u2);  // one identity
    Ptr<IDispatch> d;
    EXPECT_EQ(Query(u1, d), S_OK);
    Ptr<ITestRoot> again;
    EXPECT_EQ(Query(d, again), S_OK);
    EXPECT_EQ(again, root);
    Ptr<IConnectionPointContainer> points;
    EXPECT_EQ(Query(root, points), S_OK);
    Ptr<ITestChild> notThere;
    EXPECT_EQ(Query(root, notThere), E_NOINTERFACE);
    EXPECT_FALSE(notThere);
    // Starts non-null, so the null found after the failed query proves that QueryInterface cleared
    // the output itself.
    void* raw = &raw;
    EXPECT_EQ(root->QueryInterface(ITestEvents::iid, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    // A null output pointer is refused even for an interface the object does have.
    EXPECT_EQ(root->QueryInterface(IDispatch::iid, nullptr), E_POINTER);

    // An object without connection points has no container.
    Ptr<TestChild> child = MakeObject<TestChild>("c");
    EXPECT_EQ(child->QueryInterface(IConnectionPointContainer::iid, &raw), E_NOINTERFACE);
}

namespace {
// An object with two interfaces: DISPID 1 means a different member in each.
class TwoFaced final : public DispatchObject<ITestChild, ITestEvents> {
public:
    HRESULT get_Name(std::string* v) override
    {
        *v = "two";
        return S_OK;
    }
    HRESULT Ping(std::int32_t v, std::int32_t* r) override
    {
        *r = v;
        return S_OK;
    }
    HRESULT Notify(std::int32_t index) override
    {
        notified = index;
        return S_OK;
    }
    // Public so that the test can see which index last arrived through Notify().
    std::int32_t notified = 0;
};
} // namespace

TEST(Dispatch, InterfaceIdSelectsTheMemberTable)
{
    Ptr<TwoFaced> obj = MakeObject<TwoFaced>();
    Variant result;
    std::vector<Variant> none;
    // A null interface id selects the first interface in the template list, ITestChild, where
    // DISPID 1 is the Name property.
    ASSERT_EQ(obj->Invoke(1, Guid{}, InvokeKind::Get, none, &result, nullptr), S_OK);
    EXPECT_EQ(result, Variant("two"));
    std::vector<Variant> index{Variant(std::int32_t(7))};
    // The same DISPID with the events id reaches Notify() instead, so 7 lands in `notified`.
    ASSERT_EQ(obj->Invoke(1, ITestEvents::iid, InvokeKind::Method, index, nullptr, nullptr), S_OK);
    EXPECT_EQ(obj->notified, 7);
    Ptr<ITestEvents> events;
    ASSERT_EQ(Query(Ptr<IDispatch>(obj->dispatch()), events), S_OK);
    // The interface obtained by Query belongs to the same object, so the typed call changes the
    // same field from 7 to 8.
    ASSERT_EQ(events->Notify(8), S_OK);
    EXPECT_EQ(obj->notified, 8);
}

TEST(ConnectionPoints, AdviseUpToTheLimitFireUnadvise)
{
    // Counted before the inner scope opens, so that the comparison at the end detects any
    // reference left behind by the root or a sink.
    const int before = LiveObjects();
    {
        Ptr<ITestRoot> root = NewRoot();
        Ptr<IConnectionPointContainer> points;
        ASSERT_EQ(Query(root, points), S_OK);
        Ptr<RecordingSink> s1 = MakeObject<RecordingSink>(), s2 = MakeObject<RecordingSink>(),
                           s3 = MakeObject<RecordingSink>();
        std::uint32_t c1 = 0, c2 = 0, c3 = 0;
        ASSERT_EQ(points->Advise(ITestEvents::iid, s1->dispatch(), &c1), S_OK);
        ASSERT_EQ(points->Advise(ITestEvents::iid, s2->dispatch(), &c2), S_OK);
        EXPECT_NE(c1, c2);
        // The root takes two sinks for its events; the third gets the limit error while the first
        // two stay connected.
        EXPECT_EQ(points->Advise(ITestEvents::iid, s3->dispatch(), &c3), CONNECT_E_ADVISELIMIT);
        // The root implements no events of this interface, and that is reported with a different
        // code from a full list.
        EXPECT_EQ(points->Advise(ITestChild::iid, s3->dispatch(), &c3), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(points->Advise(ITestEvents::iid, nullptr, &c3), E_POINTER);

        // Delivery is synchronous: both sinks have recorded the 5 by the time Fire() returns.
        ASSERT_EQ(root->Fire(5), S_OK);
        EXPECT_EQ(s1->received(), std::vector<std::int32_t>{5});
        EXPECT_EQ(s2->received(), std::vector<std::int32_t>{5});

        ASSERT_EQ(points->Unadvise(ITestEvents::iid, c1), S_OK);
        // A cookie is good for one Unadvise; using it again is an error.
        EXPECT_EQ(points->Unadvise(ITestEvents::iid, c1), CONNECT_E_NOCONNECTION);
        // Only s2 is still connected, so it holds 5 and 6 while s1 stays at 5.
        ASSERT_EQ(root->Fire(6), S_OK);
        EXPECT_EQ(s1->received(), std::vector<std::int32_t>{5});
        EXPECT_EQ(s2->received(), (std::vector<std::int32_t>{5, 6}));
        // The freed place takes another sink.
        EXPECT_EQ(points->Advise(ITestEvents::iid, s3->dispatch(), &c3), S_OK);
    }
    // Root and sinks are gone with their last references (the sink still connected included).
    EXPECT_EQ(LiveObjects(), before);
}

TEST(ClassRegistry, CreatesInProcClassesByClassIdAndProgId)
{
    ClassRegistry registry;
    registry.registerInProc(kRootClsid, kRootProgId, RootFactory());
    Guid clsid;
    // The ProgID is found in a different letter case, while the reverse lookup returns the
    // spelling used at registration.
    ASSERT_EQ(registry.clsidFromProgId("plotaratest.ROOT", clsid), S_OK);
    EXPECT_EQ(clsid, kRootClsid);
    std::string progId;
    ASSERT_EQ(registry.progIdFromClsid(kRootClsid, progId), S_OK);
    EXPECT_EQ(progId, kRootProgId);

    Ptr<ITestRoot> a, b;
    ASSERT_EQ(registry.createInstance(kRootProgId, a), S_OK);
    ASSERT_EQ(registry.createInstance(kRootClsid, b), S_OK);
    EXPECT_NE(a, b);  // a new object for each request
    Ptr<ITestChild> wrong;
    // The class exists and can be created, but its object lacks the requested interface, so the
    // caller gets the query's error.
    EXPECT_EQ(registry.createInstance(kRootClsid, wrong), E_NOINTERFACE);
    // An unknown ProgID fails while being translated to a class id; an unknown class id, in the
    // next line, fails at the registry lookup with another code.
    EXPECT_EQ(registry.createInstance("No.Such", a), CO_E_CLASSSTRING);
    EXPECT_EQ(registry.createInstance(ITestRoot::iid, a), REGDB_E_CLASSNOTREG);

    // Registering the same class id again replaces the earlier factory, so the next request runs
    // the one that throws.
    registry.registerInProc(kRootClsid, kRootProgId, [](Ptr<IUnknown>&) -> HRESULT {
        throw std::runtime_error("factory failed");
    });
    // The exception stops at the registry and becomes a return code, with its text left for
    // GetErrorInfo() and the ProgID as the source.
    EXPECT_EQ(registry.createInstance(kRootClsid, a), DISP_E_EXCEPTION);
    ErrorInfo error;
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_EQ(error.description, "factory failed");
    EXPECT_EQ(error.source, kRootProgId);

    registry.unregisterClass(kRootClsid);
    // Removing the class by its id also removes the ProgID that pointed to it.
    EXPECT_EQ(registry.clsidFromProgId(kRootProgId, clsid), CO_E_CLASSSTRING);
}
