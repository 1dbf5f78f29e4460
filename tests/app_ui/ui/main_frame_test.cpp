// The main frame's bars: the creation layout, toggles and their check
// marks, the vision bar on 1130, the bar state over two runs (and a stale
// one ignored), the placement rules, the preview-speed slider's formulas,
// and a screenshot whose parts lie where they belong.
#include "app_ui_test_support.h"

#include "orvex/res/toolbar_pictures.h"
#include "orvex/settings/device.h"
#include "orvex/shell/window_resources.h"

#include "platform/codepage.h"
#include "platform/profile_ini.h"
#include "platform/resources.h"
#include "platform/ui/face_bitmap.h"
#include "platform/ui/wx_support.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <set>

using apptest::AppUiTest;
using apptest::SharedApp;
using apptest::SharedAppTest;
namespace fs = std::filesystem;

TEST_F(SharedAppTest, BarsAtCreationAndTheirToggles)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    CMainFrame* f = mainFrame(app);
    struct Bar {
        CControlBar* bar;
        UINT control;
        bool shown;
        UINT toggle;
    };
    const Bar bars[] = {
        {&f->m_wndToolBar, 59392, true, 59392},
        {&f->m_wndDrawBar, 108, true, ID_VIEW_DRAW_BAR},
        {&f->m_wndNodeBar, 109, false, ID_VIEW_NODE_BAR},
        {&f->m_wndAlignBar, 106, false, ID_VIEW_ALIGN_BAR},
        {&f->m_wndLgpBar, 103, false, 0},
        {&f->m_wndRunBar, 107, false, 0},
        {&f->m_wndEngraveBar, 114, true, ID_VIEW_ENGRAVE_BAR},
        {&f->m_wndBridgeBar, 112, false, ID_VIEW_BRIDGE_BAR},
        {&f->m_wndVisionBar, 169, false, 0},
        {&f->m_wndColorBar, 110, true, ID_VIEW_COLOR_BAR},
        {&f->m_wndBitmapBar, 115, false, ID_VIEW_BITMAP_BAR},
        {&f->m_wndConsoleBar, 113, true, ID_VIEW_CONSOLE},
        {&f->m_wndAttributeBar, 279, true, ID_VIEW_ATTRIBUTE_BAR},
        {&f->m_wndStatusBar, 59393, true, 59393},
    };
    for (const Bar& b : bars) {
        EXPECT_EQ(f->GetControlBar(b.control), b.bar) << b.control;
        EXPECT_EQ(b.bar->IsVisible() != FALSE, b.shown) << b.control;
        if (b.toggle == 0)
            continue;
        f->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(b.toggle), 0), 0);
        EXPECT_EQ(b.bar->IsVisible() != FALSE, !b.shown) << b.control;
        CCmdUI ui;
        f->UpdateCommandUI(b.toggle, ui);
        EXPECT_EQ(ui.m_nCheck, b.shown ? 0 : 1) << b.control;
        f->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(b.toggle), 0), 0);
        EXPECT_EQ(b.bar->IsVisible() != FALSE, b.shown) << b.control;
    }
    // The check marks reach the menu.
    f->UpdateMenusAndBars();
    EXPECT_EQ(f->GetMenu()->GetMenuState(ID_VIEW_DRAW_BAR, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(f->GetMenu()->GetMenuState(ID_VIEW_NODE_BAR, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // The Console item, in the View and in the Machine menu, shows whether
    // the bar shows.
    for (bool shown : {true, false, true}) {
        f->ShowControlBar(&f->m_wndConsoleBar, shown, FALSE);
        f->UpdateMenusAndBars();
        int items = 0;
        wxMenuBar* menus = f->GetMenu()->GetWxBar();
        for (size_t i = 0; i < menus->GetMenuCount(); ++i)
            if (wxMenuItem* item = menus->GetMenu(i)->FindItem(platform::ui::toWxId(ID_VIEW_CONSOLE))) {
                ++items;
                EXPECT_EQ(item->IsChecked(), shown) << menus->GetMenuLabelText(i);
            }
        EXPECT_EQ(items, 2);
    }
    // The main toolbar's buttons as given, the slider in its place.
    const std::vector<UINT>& buttons = mainToolbarButtons();
    ASSERT_EQ(f->m_wndToolBar.GetCount(), static_cast<int>(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(f->m_wndToolBar.GetItemID(static_cast<int>(i)), buttons[i]) << i;
    // Every button of the eleven toolbars has a tooltip and a status-bar
    // prompt, and every command of the menu a prompt.
    for (const Bar& b : bars) {
        auto* tools = dynamic_cast<CToolBar*>(b.bar);
        if (tools == nullptr)
            continue;
        wxToolBar* wx = tools->GetWxToolBar();
        for (int i = 0; i < tools->GetCount(); ++i) {
            UINT id = tools->GetItemID(i);
            if (id == 0 || id == ID_PREVIEW_SLIDER)
                continue;
            wxToolBarToolBase* tool = wx->FindById(platform::ui::toWxId(id));
            ASSERT_NE(tool, nullptr) << id;
            EXPECT_FALSE(tool->GetShortHelp().empty()) << "tooltip of " << id;
            EXPECT_FALSE(tool->GetLongHelp().empty()) << "prompt of " << id;
        }
    }
    std::function<void(const platform::MenuTemplate&)> walk = [&](const platform::MenuTemplate& item) {
        for (const platform::MenuTemplate& child : item.items) {
            walk(child);
            if (child.items.empty() && child.id != 0) {
                wxMenuItem* menuItem = f->GetMenu()->GetWxBar()->FindItem(platform::ui::toWxId(child.id));
                ASSERT_NE(menuItem, nullptr) << child.id;
                EXPECT_FALSE(menuItem->GetHelp().empty()) << "prompt of menu command " << child.id;
            }
        }
    };
    walk(*platform::findMenuTemplate(IDR_MAINFRAME));
}

TEST_F(SharedAppTest, VisionBarStaysOnlyForTheVisionMachine)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    CMainFrame* f = mainFrame(app);
    // Hidden at creation; the toggle's handler shows it (its item is grayed
    // without the vision machine, so the menu would not run it), 1130 hides
    // it again when the current machine is not the vision model.
    f->OnCmdMsg(ID_VIEW_VISION_BAR, CN_COMMAND, nullptr, nullptr);
    EXPECT_TRUE(f->m_wndVisionBar.IsVisible());
    CKDevice* device = app.getSetting()->getCurrentDevice();
    ASSERT_TRUE(device == nullptr || !device->isWTorqOx());
    CKMessage changed(KM_SYSTEM_CHANGED, L"");
    app.publishMessage(&changed, nullptr, 0);
    EXPECT_FALSE(f->m_wndVisionBar.IsVisible());
    CCmdUI ui;
    f->UpdateCommandUI(ID_VIEW_VISION_BAR, ui);
    EXPECT_FALSE(ui.m_bEnabled);
}

TEST_F(AppUiTest, BarStateOverTwoRunsAndStaleStateIgnored)
{
    {
        CKApp app;
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* f = mainFrame(app);
        f->ShowControlBar(&f->m_wndConsoleBar, FALSE, FALSE);
        f->ShowControlBar(&f->m_wndNodeBar, TRUE, FALSE);
        closeAndExit(app);
    }
    {
        CKApp app;
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* f = mainFrame(app);
        EXPECT_FALSE(f->m_wndConsoleBar.IsVisible()) << "as saved";
        EXPECT_TRUE(f->m_wndNodeBar.IsVisible()) << "as saved";
        // A state that names a bar this frame does not have.
        CString layout = app.GetProfileString(L"BarState", L"Layout", L"");
        layout.Replace(L"name=bar113;", L"name=bar4242;");
        f->m_bAutoDelete = TRUE;
        app.m_pMainWnd->SendMessage(WM_CLOSE);
        app.WriteProfileString(L"BarState", L"Layout", layout);
        app.ExitInstance();
    }
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* f = mainFrame(app);
    EXPECT_TRUE(f->m_wndConsoleBar.IsVisible()) << "the creation layout stays";
    EXPECT_FALSE(f->m_wndNodeBar.IsVisible());
    closeAndExit(app);
}

TEST_F(AppUiTest, PlacementRules)
{
    {
        // Closed while minimised; the next start is maximised.
        CKApp app;
        app.SetRegistryKey(L"Local AppWizard-Generated Applications");
        app.WriteProfileInt(L"winpos", L"showCmd", SW_SHOWMINIMIZED);
        app.WriteProfileInt(L"winpos", L"left", 10);
        app.WriteProfileInt(L"winpos", L"top", 20);
        app.WriteProfileInt(L"winpos", L"right", 810);
        app.WriteProfileInt(L"winpos", L"bottom", 620);
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        WINDOWPLACEMENT wp;
        pump(30000, [&] {
            return mainFrame(app)->GetWindowPlacement(&wp) && wp.showCmd == static_cast<UINT>(SW_SHOWMAXIMIZED);
        });
        ASSERT_TRUE(mainFrame(app)->GetWindowPlacement(&wp));
        EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
        closeAndExit(app);
    }
    // A place on no display comes back onto the primary one.
    CKApp app;
    app.SetRegistryKey(L"Local AppWizard-Generated Applications");
    app.WriteProfileInt(L"winpos", L"showCmd", SW_SHOWNORMAL);
    app.WriteProfileInt(L"winpos", L"left", 9000);
    app.WriteProfileInt(L"winpos", L"top", 9000);
    app.WriteProfileInt(L"winpos", L"right", 9800);
    app.WriteProfileInt(L"winpos", L"bottom", 9600);
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    pump(50);
    CRect r;
    mainFrame(app)->GetWindowRect(&r);
    EXPECT_NE(MonitorFromRect(&r, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_LT(r.left, GetSystemMetrics(SM_CXSCREEN));
    closeAndExit(app);
}

TEST_F(SharedAppTest, PreviewSpeedSliderFormulas)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    // The program started on the default preview speed (1000): the slider
    // stands at 18, and its first drawing sets the speed from it (982).
    CMainFrame* f = mainFrame(app);
    EXPECT_EQ(f->m_wndSlider.GetPos(), 18);
    EXPECT_TRUE(pump(30000, [&app] { return app.getSetting()->m_iPreviewSpeedSet == 1; }));
    const int speed = app.getSetting()->m_iPreviewSpeedS;
    const int speedSet = app.getSetting()->m_iPreviewSpeedSet;
    EXPECT_EQ(speed, 982);
    struct Case {
        int pos;
        int speed;
        int set;
    };
    for (const Case& c : {Case{100, 5000, 0}, Case{0, 100, 1}, Case{18, 982, 1}, Case{50, 2550, 1}}) {
        f->m_wndSlider.SetPos(c.pos);
        f->m_wndSlider.NotifyDrawn();
        EXPECT_EQ(app.getSetting()->m_iPreviewSpeedS, c.speed) << c.pos;
        EXPECT_EQ(app.getSetting()->m_iPreviewSpeedSet, c.set) << c.pos;
    }
    f->m_wndSlider.SetPos(18);
    app.getSetting()->m_iPreviewSpeedS = speed;
    app.getSetting()->m_iPreviewSpeedSet = speedSet;
}

// The real frame, shown and left to its event loop: the slider's first
// drawing sets the preview speed from it, and the exit writes that to
// Setting.ini. Nothing here reports a drawing by hand.
TEST_F(AppUiTest, PreviewSliderFirstDrawingReachesSettingIni)
{
    {
        CKApp app;
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.getSetting()->m_iPreviewSpeedSet, 0);
        EXPECT_TRUE(pump(30000, [&app] { return app.getSetting()->m_iPreviewSpeedSet == 1; }))
            << "the slider's first drawing never reached the frame";
        closeAndExit(app);
    }
    const std::string ini = (apptest::home() / "ini" / "Setting" / "Setting.ini").string();
    wchar_t value[64] = {};
    GetPrivateProfileStringW(L"PREVIEW", L"PreviewSpeedSet", L"", value, 64, platform::fromUtf8(ini).c_str());
    EXPECT_EQ(std::wstring(value), L"1");
    GetPrivateProfileStringW(L"PREVIEW", L"PreviewSpeedS", L"", value, 64, platform::fromUtf8(ini).c_str());
    EXPECT_EQ(std::wstring(value), L"982") << "slider 18: 18 * 4900 / 100 + 100";
}

TEST_F(SharedAppTest, ScreenshotShowsTheMainWindowsParts)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    CMainFrame* f = mainFrame(app);
    f->ShowWindow(SW_RESTORE);
    CRect placed;
    f->GetWindowRect(&placed);
    f->MoveWindow(0, 0, 1200, 900);
    pump(400);
    CRect frame, menuBar, toolbar, drawBar, console, status;
    f->GetWindowRect(&frame);
    f->m_wndToolBar.GetWindowRect(&toolbar);
    f->m_wndDrawBar.GetWindowRect(&drawBar);
    f->m_wndConsoleBar.GetWindowRect(&console);
    f->m_wndStatusBar.GetWindowRect(&status);
    ASSERT_GT(frame.Width(), 600);
    int midX = frame.left + frame.Width() / 2;
    int midY = frame.top + frame.Height() / 2;
    // Menu bar and main toolbar at the top, docked tools at the left, the
    // Console bar at the right, the status bar at the bottom.
    EXPECT_LT(toolbar.top, frame.top + 120) << "main toolbar at the top";
    EXPECT_LT(drawBar.right, midX) << "drawing toolbar at the left";
    EXPECT_GT(drawBar.bottom, toolbar.bottom);
    EXPECT_GT(console.left, midX) << "Console bar at the right";
    EXPECT_GT(status.top, midY) << "status bar at the bottom";
    EXPECT_GE(status.bottom, frame.bottom - 40);
    ASSERT_NE(f->GetMenu(), nullptr);
    // File, Edit, View, Draw, Process, Layer, Machine, Setting, Help.
    EXPECT_EQ(f->GetMenu()->GetMenuItemCount(), 9);

    // The whole main toolbar fits a window of common width: its last place,
    // the slider, lies inside the toolbar and the window.
    CRect slider;
    f->m_wndSlider.GetWindowRect(&slider);
    EXPECT_GT(slider.Width(), 50);
    EXPECT_GE(slider.left, toolbar.left);
    EXPECT_LE(slider.right, std::min(toolbar.right, frame.right)) << "the main toolbar is cut off";
    // The picture itself, saved for people to look at.
    wxScreenDC screen;
    wxBitmap shot(frame.Width(), frame.Height());
    {
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, frame.Width(), frame.Height(), &screen, frame.left, frame.top);
    }
    wxImage image = shot.ConvertToImage();
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    fs::path out = fs::path(ORVEX_BIN_DIR).parent_path() / "screenshots";
    fs::create_directories(out);
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8((out / "main_window.png").string()), wxBITMAP_TYPE_PNG));
    // The toolbar row and the status bar are drawn (not one flat colour
    // over the whole window).
    auto distinct = [&image](int x0, int y0, int x1, int y1) {
        std::set<unsigned> colours;
        for (int y = std::max(0, y0); y < std::min(image.GetHeight(), y1); y += 2)
            for (int x = std::max(0, x0); x < std::min(image.GetWidth(), x1); x += 2)
                colours.insert(image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y));
        return colours.size();
    };
    EXPECT_GT(distinct(toolbar.left - frame.left, toolbar.top - frame.top, toolbar.right - frame.left,
                       toolbar.bottom - frame.top),
              3u);
    EXPECT_GT(distinct(0, 0, image.GetWidth(), image.GetHeight()), 5u);
    f->MoveWindow(placed.left, placed.top, placed.Width(), placed.Height());
}

// Every drawn toolbar picture is drawn at 16 and at 24 pixels with ink
// inside the picture (not empty, not a filled square); the main window's
// toolbars show pictures of their size.
TEST_F(SharedAppTest, ToolbarPicturesAreDrawnAt16And24Pixels)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    for (const CommandPicture& c : commandPictures()) {
        const wxBitmapBundle bundle = platform::ui::buttonPicture(c.command, CString());
        ASSERT_TRUE(bundle.IsOk()) << c.picture;
        for (int size : {16, 24}) {
            const wxImage image = bundle.GetBitmap(wxSize(size, size)).ConvertToImage();
            ASSERT_EQ(image.GetWidth(), size) << c.picture;
            ASSERT_TRUE(image.HasAlpha()) << c.picture;
            int inked = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    inked += image.GetAlpha(x, y) > 64 ? 1 : 0;
            EXPECT_GT(inked, size * size / 20) << c.picture << " at " << size;
            EXPECT_LT(inked, size * size * 9 / 10) << c.picture << " at " << size;
        }
    }
    CMainFrame* f = mainFrame(app);
    for (CToolBar* bar : {&f->m_wndToolBar, &f->m_wndDrawBar, &f->m_wndEngraveBar, &f->m_wndColorBar}) {
        wxToolBar* wx = bar->GetWxToolBar();
        for (int i = 0; i < bar->GetCount(); ++i) {
            const UINT id = bar->GetItemID(i);
            if (id == 0 || id == ID_PREVIEW_SLIDER)
                continue;
            const wxToolBarToolBase* tool = wx->FindById(platform::ui::toWxId(id));
            ASSERT_NE(tool, nullptr) << id;
            EXPECT_TRUE(tool->GetNormalBitmapBundle().IsOk()) << id;
        }
    }
}
