// The tool-window switcher without a display: no application object, windows without widgets.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FlowCoreGui/PropertyToolWindow.h"
#include "FlowCoreGui/ToolWinSwitcher.h"

using namespace FlowGui;

namespace {

// Drives the switcher's free functions with plain controllers and recording windows, checking both
// their return values and the refreshes they cause. A registration ties a controller to a window.
// The group text then decides which window a lookup, an activation or a join without a window
// reaches, while removal goes by the controller itself. The switcher calls the window's OnUpdate,
// which queries the switcher back and stores what it saw. Its records outlive a single call and
// hold addresses of test objects, so they must be removed before those objects die.
class CController : public CToolWinController {
public:
    explicit CController(std::string group) : m_group(std::move(group)) {}
    std::string GetGroupText() override { return m_group; }
    double GetControlValue(int) override { return 0; }
    std::string GetStatusString() override { return {}; }
    void Validate(QObject*) override {}

private:
    std::string m_group;
};

// A window that records its refreshes: which controller asked and how many were active.
class CRecordingWindow : public CPropertyToolWindow {
public:
    // The pointer serves only for comparing addresses.
    struct SUpdate {
        CToolWinController* controller;
        int active;
    };
    // Runs inside the switcher call that caused the refresh, so the count is the state at that
    // moment, not after the call returned. That is how the tests see that deactivation comes
    // before the refresh.
    void OnUpdate(CToolWinController* controller) override
    {
        int active = 0;
        // The bound matters: IsActiveController throws for an index outside the window's list.
        for (int i = 0; i < GetControllerCount(this); ++i)
            active += IsActiveController(this, i) != nullptr;
        updates.push_back({controller, active});
    }
    std::vector<SUpdate> updates;
};

// Leaves the switcher empty whatever a test left behind.
class Switcher : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A window comes back only when its last record goes, so this pass can leave records
        // behind. With a, b, a registered, removing a gives null and ends its loop, b gives null
        // too, and one record of a remains.
        for (CController* c : {&a, &b, &c, &other})
            while (UnRegisterController(c)) {
            }
        // Takes whatever is left from the front of the group's window. The lookup goes by group
        // text, so the controller removed need not be the one the loop is at.
        for (CController* c : {&a, &b, &c, &other})
            while (IsRegistered(c) && GetController(GetPropToolWin(c), 0))
                UnRegisterController(GetController(GetPropToolWin(c), 0));
        EXPECT_EQ(QCoreApplication::instance(), nullptr);   // nothing here needs one
    }

    // Three controllers share one group and the fourth has its own, so tests can tell group
    // lookups from controller lookups.
    CController a{"Freq"};
    CController b{"Freq"};
    CController c{"Freq"};
    CController other{"Power"};
    CRecordingWindow window;
    CRecordingWindow second;
};

TEST_F(Switcher, RegistersWithAWindowAndJoinsWithout)
{
    EXPECT_FALSE(IsRegistered(&a));
    EXPECT_EQ(RegisterController(&a, nullptr), -1);   // no window of the group yet
    EXPECT_FALSE(IsRegistered(&a));
    EXPECT_EQ(GetControllerCount(&window), 0);

    EXPECT_NE(RegisterController(&a, &window), -1);
    EXPECT_TRUE(IsRegistered(&a));
    EXPECT_TRUE(IsRegistered(&b));   // the group is registered, not only the controller
    EXPECT_EQ(GetPropToolWin(&a), &window);
    ASSERT_EQ(window.updates.size(), 1u);   // registering deactivates and refreshes
    EXPECT_EQ(window.updates[0].controller, &a);
    EXPECT_EQ(window.updates[0].active, 0);

    // Without a window, b joins the one already registered for its group text.
    EXPECT_NE(RegisterController(&b, nullptr), -1);
    EXPECT_EQ(GetPropToolWin(&b), &window);
    EXPECT_EQ(GetControllerCount(&window), 2);
    EXPECT_EQ(GetController(&window, 0), &a);
    EXPECT_EQ(GetController(&window, 1), &b);
    // GetController answers null for an index outside the list, on either side, where
    // IsActiveController throws.
    EXPECT_EQ(GetController(&window, 2), nullptr);
    EXPECT_EQ(GetController(&window, -1), nullptr);
    EXPECT_EQ(GetController(&second, 0), nullptr);
    EXPECT_EQ(window.updates.size(), 2u);

    EXPECT_EQ(GetPropToolWin(&other), nullptr);
    EXPECT_EQ(RegisterController(&other, nullptr), -1);
    EXPECT_EQ(GetControllerCount(&window), 2);
}

TEST_F(Switcher, GroupTextsCompareExactly)
{
    struct SCase {
        const char* registered;
        const char* joining;
        bool joins;
    };
    // Letter case and a trailing space both make a different group, in Latin and in Cyrillic
    // alike.
    const SCase cases[] = {
        {"Freq", "Freq", true},
        {"Freq", "freq", false},
        {"Freq", "FREQ", false},
        {"Freq", "Freq ", false},
        {"Частота", "Частота", true},
        {"Частота", "частота", false},
        {"", "", true},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(std::string(test.registered) + " / " + test.joining);
        CController first(test.registered);
        CController joining(test.joining);
        // These objects die at the end of each pass and TearDown does not know them, so the pass
        // must unregister both controllers itself.
        CRecordingWindow w;
        RegisterController(&first, &w);
        EXPECT_EQ(RegisterController(&joining, nullptr), test.joins ? 0 : -1);
        EXPECT_EQ(IsRegistered(&joining), test.joins);
        EXPECT_EQ(GetPropToolWin(&joining), test.joins ? &w : nullptr);
        EXPECT_EQ(GetControllerCount(&w), test.joins ? 2 : 1);
        // Null in both kinds of case, for different reasons: a joined controller leaves first
        // behind on the window, and a refused one was never listed.
        EXPECT_EQ(UnRegisterController(&joining), nullptr);
        EXPECT_EQ(UnRegisterController(&first), &w);
    }
}

TEST_F(Switcher, ActivationIsPerControllerAndRefreshesTheWindow)
{
    RegisterController(&a, &window);
    RegisterController(&b, nullptr);
    // Drops the refreshes of the two registrations, so the counts below start from the activation.
    window.updates.clear();

    ActivateController(&b, true);
    ASSERT_EQ(window.updates.size(), 1u);
    EXPECT_EQ(window.updates.back().controller, &b);
    EXPECT_EQ(window.updates.back().active, 1);
    EXPECT_EQ(IsActiveController(&window, 0), nullptr);
    EXPECT_EQ(IsActiveController(&window, 1), &b);
    EXPECT_TRUE(IsActive(&window, &b));
    EXPECT_FALSE(IsActive(&window, &a));
    EXPECT_FALSE(IsActive(&second, &b));

    // Activating a leaves b active: the switcher does not make the choice exclusive, so a caller
    // must deactivate the other one itself.
    ActivateController(&a, true);
    EXPECT_EQ(window.updates.back().active, 2);   // both active: the window is not usable
    ActivateController(&b, false);
    EXPECT_EQ(window.updates.back().active, 1);

    // Refreshes without changing any active flag; -1 means that the group has no window.
    EXPECT_EQ(UpdateToolWin(&b), 0);
    EXPECT_EQ(window.updates.back().controller, &b);
    EXPECT_EQ(UpdateToolWin(&other), -1);
    // Kept to show that the throwing calls below cause no refresh.
    const std::size_t refreshes = window.updates.size();

    // The limits the callers keep: nothing changes.
    EXPECT_THROW(ActivateController(&other, true), std::out_of_range);
    EXPECT_THROW(IsActiveController(&window, 2), std::out_of_range);
    EXPECT_THROW(IsActiveController(&window, -1), std::out_of_range);
    EXPECT_EQ(IsActiveController(&second, 0), nullptr);   // a window not registered
    EXPECT_EQ(window.updates.size(), refreshes);
    EXPECT_EQ(IsActiveController(&window, 0), &a);
}

TEST_F(Switcher, TheLastUnregisterReturnsTheWindow)
{
    RegisterController(&a, &window);
    RegisterController(&b, nullptr);
    ActivateController(&a, true);
    window.updates.clear();

    EXPECT_EQ(UnRegisterController(&other), nullptr);   // never registered
    EXPECT_TRUE(window.updates.empty());

    // Null here means that the window still has a controller, b. It is the same answer as for a
    // controller never registered, so the result alone does not tell them apart.
    EXPECT_EQ(UnRegisterController(&a), nullptr);
    ASSERT_EQ(window.updates.size(), 1u);   // deactivated (and refreshed) before it goes
    EXPECT_EQ(window.updates[0].controller, &a);
    EXPECT_EQ(window.updates[0].active, 0);
    EXPECT_EQ(GetControllerCount(&window), 1);
    EXPECT_EQ(GetController(&window, 0), &b);
    // The group now is b's: a controller of it still finds the window.
    EXPECT_TRUE(IsRegistered(&a));

    // The records are now empty, so the window is handed back and the group is gone: lookups for
    // a, which shares the text, fail as well.
    EXPECT_EQ(UnRegisterController(&b), &window);
    EXPECT_FALSE(IsRegistered(&b));
    EXPECT_EQ(GetPropToolWin(&a), nullptr);
    EXPECT_EQ(GetControllerCount(&window), 0);
    EXPECT_EQ(UpdateToolWin(&b), -1);
    EXPECT_EQ(UnRegisterController(&b), nullptr);
}

TEST_F(Switcher, AControllerRegisteredTwiceIsListedTwice)
{
    RegisterController(&a, &window);
    RegisterController(&b, nullptr);
    RegisterController(&a, nullptr);
    // The list is a, b, a, so the two records of a are at indexes 0 and 2.
    ASSERT_EQ(GetControllerCount(&window), 3);
    ActivateController(&a, true);   // every record of it
    EXPECT_EQ(IsActiveController(&window, 0), &a);
    EXPECT_EQ(IsActiveController(&window, 2), &a);

    // The last record goes first.
    EXPECT_EQ(UnRegisterController(&a), nullptr);
    ASSERT_EQ(GetControllerCount(&window), 2);
    EXPECT_EQ(GetController(&window, 0), &a);
    EXPECT_EQ(GetController(&window, 1), &b);
    // Leaves b alone on the window, so the window is not returned until the next call.
    EXPECT_EQ(UnRegisterController(&a), nullptr);
    EXPECT_EQ(UnRegisterController(&b), &window);
}

TEST_F(Switcher, ASecondWindowOfAGroupIsListedButLookupsFindTheFirst)
{
    RegisterController(&a, &window);
    RegisterController(&b, &second);
    EXPECT_EQ(GetControllerCount(&second), 1);
    // The lookup matches the group text and stops at the window registered first, although b
    // itself is listed on the other one.
    EXPECT_EQ(GetPropToolWin(&b), &window);
    RegisterController(&c, nullptr);
    EXPECT_EQ(GetController(&window, 1), &c);

    // b's records are on the second window; activating b looks up its group's window.
    window.updates.clear();
    second.updates.clear();
    ActivateController(&b, true);
    EXPECT_EQ(window.updates.size(), 1u);
    EXPECT_TRUE(second.updates.empty());
    // The window that was refreshed has no record of b, and the one that has it was not touched,
    // so b stays inactive.
    EXPECT_FALSE(IsActive(&second, &b));

    // Removal searches for the controller's own record, so unlike activation it does reach the
    // second window.
    EXPECT_EQ(UnRegisterController(&b), &second);
    EXPECT_EQ(UnRegisterController(&c), nullptr);
    EXPECT_EQ(UnRegisterController(&a), &window);
}

} // namespace
