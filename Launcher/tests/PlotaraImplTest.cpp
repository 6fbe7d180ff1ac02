// The application object in the Launcher's own process: the device words, the main window's
// operations it reaches, and a missing main window.

#include <unistd.h>

#include <QTimer>
#include <filesystem>

#include "Controller/RootSchemeManager.h"
#include "LauncherFixture.h"
#include "PlotaraImpl.h"

using Launcher::TMainForm;
using Launcher::TPlotaraImpl;
using namespace Platform;

namespace {

TEST(BlankSeparatedWordTest, WordsBetweenSingleBlanks)
{
    struct Case {
        const char* text;
        std::size_t index;
        const char* word;
    };
    const Case cases[] = {
        {"SN TYPE", 0, "SN"},     {"SN TYPE", 1, "TYPE"},  {"SN TYPE", 2, ""},
        {"SN", 0, "SN"},          {"SN", 1, ""},           {"", 0, ""},
        {"A  B", 1, ""},          {"A  B", 2, "B"},        {" A", 0, ""},
        {" A", 1, "A"},           {"A B C", 1, "B"},       {"A ", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Launcher::BlankSeparatedWord(c.text, c.index), c.word) << '"' << c.text << "\" " << c.index;
}

TEST_F(LauncherTest, ApplicationObjectActsOnTheMainWindow)
{
    Ptr<TPlotaraImpl> app = MakeObject<TPlotaraImpl>();
    // No main window: the members fail.
    Launcher::SetPlotaraTarget(nullptr);
    std::string text;
    EXPECT_EQ(app->get_DeviceSN(&text), E_FAIL);
    EXPECT_EQ(app->get_OptionList(nullptr), E_POINTER);

    TMainForm& f = Make({"/control"});
    Launcher::SetPlotaraTarget(&f);
    ASSERT_EQ(app->Open(Demo(), 0), S_OK);
    TMainForm::HostCommand(&f, "device_info", " 000123 K4T-20\n");
    EXPECT_EQ(app->get_DeviceSN(&text), S_OK);
    EXPECT_EQ(text, "000123");
    EXPECT_EQ(app->get_DeviceType(&text), S_OK);
    EXPECT_EQ(text, "K4T-20");
    TMainForm::HostCommand(&f, "device_info", "000123");
    EXPECT_EQ(app->get_DeviceType(&text), S_OK);
    EXPECT_EQ(text, "");

    // A scheme that does not open fails (the scheme manager's message is shown).
    EXPECT_EQ(app->Open(home.path() + "/missing.qms", -1), E_FAIL);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(f.SchemeManager(), nullptr);
    boxes.clear();
    ASSERT_EQ(app->Open(Demo(), 0), S_OK);
    TMainForm::HostCommand(&f, "device_info", "000123");

    // Restoring from a client does not ask.
    EXPECT_EQ(app->DefaultProfile(), S_OK);
    EXPECT_TRUE(boxes.shown().empty());
    // A profile that cannot be used fails with the window's message, as from the menu.
    EXPECT_EQ(app->OpenProfile(home.path() + "/none.plp"), E_FAIL);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Ошибка при открытии профиля");

    // Closing through the object leaves the actions as they were.
    EXPECT_EQ(app->CloseScheme(), S_OK);
    EXPECT_EQ(f.SchemeManager(), nullptr);
    EXPECT_TRUE(f.ActionClose.Enabled());
    EXPECT_TRUE(f.ActionProfileSave.Enabled());
    Launcher::SetPlotaraTarget(nullptr);
}

TEST_F(LauncherTest, ClosingWhileClientsHoldObjectsAsks)
{
    TMainForm& f = Make({"/control"});
    f.show();
    Ptr<TPlotaraImpl> app = MakeObject<TPlotaraImpl>();
    // No (also the unattended answer) keeps the program running.
    EXPECT_FALSE(f.close());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_NE(boxes.shown()[0].text.find("Закрыть программу?"), std::string::npos);
    EXPECT_TRUE(f.isVisible());
    boxes.pushAnswer(MsgResult::Yes);
    EXPECT_TRUE(f.close());
    // A controlling program's close request does not ask; neither does a close without clients.
    boxes.clear();
    f.show();
    EXPECT_TRUE(f.CloseRequest(static_cast<std::int32_t>(::getpid())));
    app.reset();
    f.show();
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(LauncherTest, CallsWhileTheSchemeStopsLeaveItAlone)
{
    // The counter waits for five numbers and gets one: the scheme is not ready to finish, so its
    // stop keeps the user-interface loop running, where client calls are served.
    const std::string scheme = home.path() + "/slow.qms";
    WriteFile(scheme,
              "<?xml version=\"1.0\"?>\n<scheme name=\"Slow\" version=\"1\">\n"
              "<node name=\"gen\" class=\"TNodeDemoGenerator\"><parameters count=\"1\"/>"
              "<output name=\"out\"><link node=\"cnt\" linkpoint=\"in\"/></output></node>\n"
              "<node name=\"cnt\" class=\"TNodeDemoCounter\"><parameters expect=\"5\"/></node>\n"
              "</scheme>\n");
    TMainForm& f = Make({"/control"});
    Launcher::SetPlotaraTarget(&f);
    Ptr<TPlotaraImpl> app = MakeObject<TPlotaraImpl>();
    ASSERT_EQ(app->Open(scheme, 0), S_OK);
    f.SchemeManager()->SetReadyFinalizeTimeout(300);

    const std::string profile = home.path() + "/during.plp";
    bool ran = false;
    HRESULT closed = S_OK, opened = S_OK, saved = S_OK, restored = S_OK, profiled = S_OK;
    QTimer::singleShot(0, &f, [&] {
        ran = true;
        closed = app->CloseScheme();
        opened = app->Open(Demo(), 0);
        saved = app->SaveProfile(profile);
        restored = app->DefaultProfile();
        profiled = app->OpenProfile(profile);
    });
    EXPECT_EQ(app->CloseScheme(), S_OK);
    ASSERT_TRUE(ran);
    // Nothing reached the scheme that was stopping, and no other scheme was started meanwhile.
    EXPECT_EQ(closed, E_FAIL);
    EXPECT_EQ(opened, E_FAIL);
    EXPECT_EQ(saved, E_FAIL);
    EXPECT_EQ(restored, E_FAIL);
    EXPECT_EQ(profiled, E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(profile));
    EXPECT_EQ(f.SchemeManager(), nullptr);
    // Afterwards the window takes schemes again.
    EXPECT_EQ(app->Open(Demo(), 0), S_OK);
    EXPECT_NE(f.SchemeManager(), nullptr);
    Launcher::SetPlotaraTarget(nullptr);
}

} // namespace
