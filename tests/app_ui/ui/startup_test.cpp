// Start-up and shut-down of the program: the ten steps in order, the
// placement and bar state written on close, "Tmp" removed only when empty,
// the settings written back by the application's end, the commands of the
// application and the bus entry.
#include "app_ui_test_support.h"

#include "orvex/app/device.h"
#include "orvex/document/energy.h"
#include "orvex/machine/laser_para.h"
#include "orvex/res/window_resources.h"

#include <fstream>

using apptest::AppUiTest;
using apptest::SharedApp;
using apptest::SharedAppTest;
using apptest::home;
namespace fs = std::filesystem;

TEST_F(AppUiTest, StartsInTenStepsAndExitWritesEverythingBack)
{
    for (bool tmpHoldsAFile : {false, true}) {
        SetUp();
        fs::create_directories(home() / "Tmp");
        if (tmpHoldsAFile)
            std::ofstream(home() / "Tmp" / "left.txt") << "x";
        {
            CKApp app;
            platform::DialogScript script;
            ASSERT_TRUE(app.InitInstance());
            EXPECT_EQ(app.m_steps, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
            CMainFrame* frame = mainFrame(app);
            ASSERT_NE(frame, nullptr);
            EXPECT_TRUE(frame->IsWindowVisible());
            EXPECT_EQ(app.getSubscriberCount() >= 1, true) << "the frame is the first subscriber";
            closeAndExit(app);
            EXPECT_EQ(app.m_pMainWnd, nullptr);
            EXPECT_NE(app.GetProfileString(L"BarState", L"Layout", L""), L"");
            EXPECT_NE(app.GetProfileInt(L"winpos", L"right", -1), static_cast<UINT>(-1));
        }
        EXPECT_EQ(fs::exists(home() / "Tmp"), tmpHoldsAFile);
        EXPECT_TRUE(fs::exists(home() / "ini" / "Setting" / "Setting.ini")) << "written by the application's end";
    }
}

TEST_F(SharedAppTest, PublishFiltersNumbersAndAboutShowsOurTexts)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    CKMessage odd(1129, L"");
    EXPECT_FALSE(app.publishMessage(&odd, nullptr, 0));
    ASSERT_FALSE(script.shown().empty());
    EXPECT_EQ(script.shown().back().text, L"No handle message");
    // 1130 reaches the frame, which hands it to the Console bar.
    CKMessage changed(KM_SYSTEM_CHANGED, L"");
    EXPECT_TRUE(app.publishMessage(&changed, nullptr, 0));
    EXPECT_EQ(mainFrame(app)->m_wndConsoleBar.getReceived().back(), KM_SYSTEM_CHANGED);
    CString texts[5];
    script.answer(platform::DialogKind::Modal, [&texts](platform::DialogRequest& r) {
        for (int i = 0; i < 5; ++i)
            r.dialog->GetDlgItemText(1652 + i, texts[i]);
        r.dialog->ClickButton(IDOK);
        return platform::DialogAnswer{};
    });
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(57664, 0), 0);
    EXPECT_EQ(texts[0], L"Orvex");
    EXPECT_EQ(texts[1], L"Orvex developers");
    EXPECT_FALSE(texts[4].IsEmpty());
}

// (F1 and the manual: window_behaviour_test.cpp.)
TEST_F(SharedAppTest, OpenUsesTheProgramsFilter)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::FileOpen, IDCANCEL);
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(57601, 0), 0);
    auto shown = script.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().kind, platform::DialogKind::FileOpen);
    EXPECT_EQ(shown.back().filter, L"Orvex(*.dru)|*.dru|OrvexLGP(*.lgp)|*.lgp|AllFiles (*.*)|*.*||");
    EXPECT_EQ(shown.back().defaultExt, L".dru");
}

// The layer records' power limit maps through the program's current device
// while the program runs, and through none after it.
TEST_F(AppUiTest, LayerPowerMapsThroughTheCurrentDeviceOfTheProgram)
{
    {
        CKApp app;
        CKEnergyTable doubling;
        for (int i = 0; i < CKEnergyTable::POINTS; ++i)
            doubling.values[i] = 10 * i;  // 5 % steps map to 10 % steps
        auto* rd = new CKDevice(58220000, L"rd");
        ASSERT_TRUE(rd->isRdController());
        rd->getLaserPara()->m_EnergyTables = {doubling};
        ASSERT_TRUE(app.getSetting()->setCurrentDevice(app.getSetting()->addDevice(rd)));
        EXPECT_FLOAT_EQ(clampEnergy(20.0f, 100.0f, 1), 40.0f);
        EXPECT_FLOAT_EQ(clampEnergy(80.0f, 60.0f, 1), 60.0f);
    }
    EXPECT_FLOAT_EQ(clampEnergy(20.0f, 100.0f, 1), 20.0f);
}
