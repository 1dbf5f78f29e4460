// Start-up and shut-down of the program: the ten steps in order, the
// placement and bar state written on close, "Tmp" removed only when empty,
// the settings written back by the application's end, the commands of the
// application and the bus entry, and when a registry change that could not
// be stored is told.
#include "app_ui_test_support.h"

#include "model/tree_text.h"
#include "orvex/document/document.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/laser_para.h"
#include "orvex/shell/window_resources.h"
#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

#include <algorithm>
#include <cstring>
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
            // The geometry kernel first, before anything can open a document.
            EXPECT_EQ(app.m_steps, std::vector<int>({9, 1, 2, 3, 4, 5, 6, 7, 8, 10}));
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

namespace {

CKDoc* activeDocument(CMainFrame* frame)
{
    CMDIChildWnd* child = frame != nullptr ? frame->MDIGetActive() : nullptr;
    return child != nullptr ? dynamic_cast<CKDoc*>(child->GetActiveDocument()) : nullptr;
}

int drawingSize(CKDoc* doc)
{
    CKRootCompound* root = doc != nullptr ? doc->findRootCompound() : nullptr;
    return root != nullptr && root->getChildElementList() != nullptr
               ? static_cast<int>(root->getChildElementList()->GetCount())
               : 0;
}

} // namespace

// A drawing named on the command line, and the most recent file reopened,
// are read with the geometry kernel set up. A document that cannot be
// opened shows its error; the program goes on with an empty document, ends
// normally and writes its settings.
TEST_F(AppUiTest, CommandLineFilesOpenWithTheKernelAndAFailedOneLeavesAnEmptyDocument)
{
    const fs::path folder = home() / "drawings";
    fs::create_directories(folder);
    // A spline through fit points (which takes the kernel) and an ellipse.
    const fs::path dxf = folder / "spline.dxf";
    fs::copy_file(fs::path(ORVEX_TEST_DATA) / "dxf" / "fit_spline_tall_ellipse.dxf", dxf);
    // A document cut off inside its last palette, stored as documents are.
    const fs::path cut = folder / "cut.dru";
    {
        CKDoc whole;
        std::string text = tree_text::toText(whole);
        text.resize(text.size() - 2);
        const char* key = CKScrambleTextFeeder::getDefaultKey();
        for (size_t at = 0; at < text.size(); at += CKScrambleTextFeeder::BLOCK_SIZE) {
            const int n = static_cast<int>(std::min<size_t>(CKScrambleTextFeeder::BLOCK_SIZE, text.size() - at));
            CKScrambleTextFeeder::scrambleBytes(reinterpret_cast<unsigned char*>(&text[at]), n, key,
                                                static_cast<int>(std::strlen(key)));
        }
        std::ofstream(cut, std::ios::binary) << text;
    }
    struct Case {
        const char* name;
        fs::path given;  // empty: no argument, the recent file is reopened
        int drawing;     // elements of the active document
        bool error;      // a message box was shown
    };
    const Case cases[] = {
        {"drawing", dxf, 2, false},
        {"recent file", fs::path(), 2, false},
        {"missing document", folder / "missing.dru", 0, true},
        {"document cut off", cut, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh process: no kernel yet.
        CKKelmBase::cleanUp();
        CKApp app;
        platform::DialogScript script;
        if (!c.given.empty())
            app.SetCommandLine({CString(platform::fromUtf8(c.given.string()).c_str())});
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = mainFrame(app);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->IsWindowVisible());
        CKDoc* doc = activeDocument(frame);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(drawingSize(doc), c.drawing);
        std::vector<CString> boxes;
        for (const auto& e : script.shown())
            if (e.kind == platform::DialogKind::MessageBox)
                boxes.push_back(e.text);
        EXPECT_EQ(boxes.size(), c.error ? 1u : 0u);
        for (const CString& text : boxes)
            EXPECT_EQ(text.Find(L"kernel"), -1) << text.ToUtf8();
        if (c.error) {
            EXPECT_TRUE(doc->GetPathName().IsEmpty()) << "an empty new document";
        }
        // The window works: a new document opens beside it.
        app.OnFileNew();
        EXPECT_NE(activeDocument(frame), doc);
        // After the drawing, the next start reopens it as the recent file.
        app.getSetting()->m_bOpenRecentFile = c.given == dxf;
        script.answerButton(platform::DialogKind::MessageBox, IDNO);
        closeAndExit(app);
        EXPECT_TRUE(fs::exists(home() / "ini" / "Setting" / "Setting.ini"));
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

// A damaged settings file (a device's motor record whose last line lost its
// end) is told once at start-up, in one message box naming it, and the
// program runs on: its main window shows, and the end leaves the file as it
// was.
TEST_F(AppUiTest, ADamagedRecordIsToldOnceAndTheProgramRunsOn)
{
    {
        CKDevice metal(65140000, L"metal");
        ASSERT_TRUE(metal.save(0));
    }
    const fs::path motor = home() / "ini" / "Device" / "0" / "MotorSetting.ini";
    std::string bytes;
    {
        std::ifstream in(motor, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.pop_back();
    std::ofstream(motor, std::ios::binary) << bytes;
    {
        CKApp app;
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDOK);
        ASSERT_TRUE(app.InitInstance());
        std::vector<CString> boxes;
        for (const auto& e : script.shown())
            if (e.kind == platform::DialogKind::MessageBox)
                boxes.push_back(e.text);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].Find(CString::FromUtf8(motor.string().c_str()) + L" are damaged"), -1)
            << boxes[0].ToUtf8();
        CMainFrame* frame = mainFrame(app);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->IsWindowVisible());
        EXPECT_EQ(script.unexpected(), 0u);
        closeAndExit(app);
    }
    std::ifstream in(motor, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
}

// A registry change that cannot be stored (the store made read-only while
// the program runs) is told in one box naming the file, when nothing else is
// up: a change made while a question is up (the close stores the window's
// place before it asks whether to save the drawing) is told once the
// question has been answered, not in a box on top of it that would take the
// answer meant for the question; a change made while nothing is up is told
// at once.
TEST_F(AppUiTest, ARegistryChangeThatCannotBeStoredIsToldWhenNoBoxIsUp)
{
    CKApp app;
    ASSERT_TRUE(app.InitInstance());
    const fs::path registry = platform::registryFilePath();
    app.WriteProfileInt(L"Trial", L"stored", 1);
    ASSERT_TRUE(fs::exists(registry));
    fs::permissions(registry, fs::perms::owner_read | fs::perms::group_read);
    const CString told = CString::FromUtf8(registry.string().c_str());
    platform::DialogScript script;
    size_t doneDuringTheQuestion = 0;
    script.answer(platform::DialogKind::MessageBox, [&](platform::DialogRequest&) {
        app.WriteProfileInt(L"Trial", L"whileAsked", 2);
        pump(200);
        doneDuringTheQuestion = script.shown().size();
        platform::DialogAnswer a;
        a.result = IDNO;
        return a;
    });
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    EXPECT_EQ(AfxMessageBox(L"Save the drawing?", MB_YESNO), IDNO);
    EXPECT_EQ(doneDuringTheQuestion, 0u) << "a box came on top of the question";
    EXPECT_TRUE(pump(5000, [&] { return script.shown().size() >= 2; })) << "the failure was not told";
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    app.WriteProfileInt(L"Trial", L"whileIdle", 3);
    EXPECT_TRUE(pump(5000, [&] { return script.shown().size() >= 3; })) << "the failure was not told";
    pump(100);
    const auto shown = script.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, L"Save the drawing?");
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown[i].text.Find(told), -1) << shown[i].text.ToUtf8();
    EXPECT_EQ(script.unexpected(), 0u);
    fs::permissions(registry, fs::perms::owner_read | fs::perms::owner_write);
    closeAndExit(app);
}
