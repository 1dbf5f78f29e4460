// The Console bar of the main window shows the machine panel (screenshot);
// pressing and releasing one of its arrow buttons sends the jog, here to the
// RD library's virtual controller (an RD device made current for the test).
#include "app_ui_test_support.h"

#include "orvex/machine/ui/arm_control_bar.h"
#include "orvex/machine/ui/face_plate_dlg.h"
#include "orvex/settings/device.h"
#include "rdcam/virtual_controller.h"

#include "platform/ui/wx_support.h"

#include <set>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/scrolbar.h>
#include <wx/uiaction.h>
#include <wx/window.h>

using apptest::SharedApp;
using apptest::SharedAppTest;
namespace fs = std::filesystem;

TEST_F(SharedAppTest, ConsoleBarShowsThePanelAndAnArrowSendsTheJog)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    CMainFrame* f = mainFrame(app);
    ASSERT_NE(f, nullptr);
    f->ShowWindow(SW_RESTORE);
    f->MoveWindow(0, 0, 1200, 900);
    f->ShowControlBar(&f->m_wndConsoleBar, TRUE, FALSE);
    pump(400);

    CKTabFacePlateDlg* plate = f->m_wndConsoleBar.facePlate();
    ASSERT_NE(plate, nullptr);
    ASSERT_NE(plate->GetWx(), nullptr);
    EXPECT_TRUE(plate->GetWx()->IsShown());
    // The panel is a child inside the bar, not a window of its own.
    EXPECT_FALSE(plate->GetWx()->IsTopLevel());
    EXPECT_EQ(wxGetTopLevelParent(plate->GetWx()), f->GetWx());
    for (int d = 0; d < 4; ++d)
        ASSERT_NE(plate->arrowButton(d), nullptr) << d;

    // The picture of the main window with the Console bar and its panel.
    CRect frame;
    f->GetWindowRect(&frame);
    wxScreenDC screen;
    wxBitmap shot(frame.Width(), frame.Height());
    {
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, frame.Width(), frame.Height(), &screen, frame.left, frame.top);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    fs::path out = fs::path(ORVEX_BIN_DIR).parent_path() / "screenshots";
    fs::create_directories(out);
    EXPECT_TRUE(shot.ConvertToImage().SaveFile(wxString::FromUTF8((out / "console_panel.png").string()),
                                               wxBITMAP_TYPE_PNG));

    // An RD device at the virtual controller's address becomes current; the
    // bus's 1130 reloads the panel for it.
    rdcam::resetVirtualController();
    CKSetting* setting = app.getSetting();
    auto* rd = new CKDevice(53220000, CString(L"panel-rd"));
    rd->setIpAddress(192u << 24 | 168u << 16 | 10u << 8 | 100u);
    const int index = setting->addDevice(rd);
    const int before = setting->getCurrentDeviceIndex();
    setting->setCurrentDevice(index);
    f->m_wndConsoleBar.onBusMessage(1130);
    EXPECT_TRUE(plate->model().isVisible(CKTabFacePlateModel::ID_SPEED));

    wxWindow* up = plate->arrowButton(0);
    const wxSize size = up->GetSize();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_x = size.x / 2;
    down.m_y = size.y / 2;
    down.SetEventObject(up);
    up->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(rdcam::callCount("RD_KeyDown"), 1);
    EXPECT_EQ(rdcam::virtualState().heldKeys, std::vector<int>{18});
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.m_x = size.x / 2;
    release.m_y = size.y / 2;
    release.SetEventObject(up);
    up->GetEventHandler()->ProcessEvent(release);
    EXPECT_EQ(rdcam::callCount("RD_KeyUp"), 1);

    // The bus's jog numbers reach the panel the same way.
    f->m_wndConsoleBar.onBusMessage(1127);
    EXPECT_EQ(rdcam::callCount("RD_KeyDown"), 2);
    f->m_wndConsoleBar.onBusMessage(1128);
    EXPECT_EQ(rdcam::callCount("RD_KeyUp"), 2);

    // The file list selects several rows at once, and Delete removes every
    // selected document.
    for (const char* name : {"A", "B", "C"})
        rdcam::addVirtualDocument(name, 1000);
    plate->model().click(CKTabFacePlateModel::ID_REFRESH);
    plate->ShowModel();
    auto* list = dynamic_cast<wxListBox*>(plate->GetWx()->FindWindow(
        platform::ui::toWxId(CKTabFacePlateModel::ID_FILES)));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->HasMultipleSelection());
    ASSERT_EQ(list->GetCount(), 3u);
    list->SetSelection(0);
    list->SetSelection(2);
    wxCommandEvent changed(wxEVT_LISTBOX, list->GetId());
    changed.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(plate->model().getSelectedRows(), (std::set<int>{0, 2}));
    plate->model().click(CKTabFacePlateModel::ID_DELETE);
    plate->ShowModel();
    EXPECT_EQ(rdcam::callCount("RD_DeleteDocument"), 2);
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetString(0).ToStdString(), "B");

    setting->removeDevice(index);
    setting->setCurrentDevice(before);
    f->m_wndConsoleBar.onBusMessage(1130);
    rdcam::resetVirtualController();
}

// At its first size the bar shows every control of the panel whole; made
// narrower and shorter than the panel, it scrolls both ways.
TEST_F(SharedAppTest, ConsoleBarShowsTheWholePanelAndScrollsWhenSmaller)
{
    CKApp& app = SharedApp::get();
    platform::DialogScript script;
    CMainFrame* f = mainFrame(app);
    // Tall enough for the whole panel, as wide as a common window.
    f->MoveWindow(0, 0, 1200, 1150);
    f->ShowControlBar(&f->m_wndConsoleBar, TRUE, FALSE);
    pump(300);
    CKArmControlBar& bar = f->m_wndConsoleBar;
    CKTabFacePlateDlg* plate = bar.facePlate();
    ASSERT_NE(plate, nullptr);
    CRect barRect;
    bar.GetWindowRect(&barRect);
    EXPECT_GE(barRect.Width(), bar.wholePanelSize().cx) << "the bar's first width takes the whole panel";
    EXPECT_FALSE(bar.container().horizontalScroll().barShown());
    EXPECT_FALSE(bar.container().scroll().barShown());
    // Every button, check box and edit of the panel lies whole inside the
    // part of the container the panel is seen in.
    wxWindow* container = bar.container().GetWx();
    wxRect seen = container->GetScreenRect();
    if (bar.container().scroll().barShown())
        seen.width -= CKArmDlgContainer::scrollBarSize();
    int controls = 0;
    for (wxWindow* child : plate->GetWx()->GetChildren()) {
        if (!child->IsShown() || child->GetLabel().empty())
            continue;
        ++controls;
        const wxRect r = child->GetScreenRect();
        EXPECT_TRUE(seen.Contains(r)) << child->GetLabel().utf8_string() << " is cut off";
    }
    EXPECT_GT(controls, 10);
    EXPECT_TRUE(apptest::saveScreenshot(wxRect(barRect.left, barRect.top, barRect.Width(), barRect.Height()),
                                        "console_bar_whole"));

    // Narrower and shorter: both scroll bars, and each moves the panel.
    const CSize panel = bar.container().panelSize();
    bar.container().place(CRect(2, 2, 2 + panel.cx / 2, 2 + panel.cy / 2));
    EXPECT_TRUE(bar.container().horizontalScroll().barShown());
    EXPECT_TRUE(bar.container().scroll().barShown());
    wxScrollBar* across = nullptr;
    for (wxWindow* child : container->GetChildren())
        if (auto* s = dynamic_cast<wxScrollBar*>(child); s != nullptr && s->IsShown() && !s->IsVertical())
            across = s;
    ASSERT_NE(across, nullptr);
    const int before = plate->GetWx()->GetPosition().x;
    wxScrollEvent page(wxEVT_SCROLL_PAGEDOWN, across->GetId(), 0, wxHORIZONTAL);
    page.SetEventObject(across);
    across->ProcessWindowEvent(page);
    EXPECT_LT(plate->GetWx()->GetPosition().x, before) << "the panel moved left";

    // The vertical thumb dragged to the end of its bar (a real drag): the
    // panel's bottom edge meets the bottom of the part it is seen in, never
    // above it (an empty bar).
    wxScrollBar* down = nullptr;
    for (wxWindow* child : container->GetChildren())
        if (auto* s = dynamic_cast<wxScrollBar*>(child); s != nullptr && s->IsShown() && s->IsVertical())
            down = s;
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->GetRange(), 100);
    EXPECT_EQ(down->GetThumbSize(), bar.container().scroll().page());
    const wxRect trough = down->GetScreenRect();
    const int viewHeight = container->GetClientSize().y - CKArmDlgContainer::scrollBarSize();
    auto panelBottom = [&] { return plate->GetWx()->GetPosition().y + panel.cy; };
    wxUIActionSimulator sim;
    sim.MouseMove(trough.x + trough.width / 2, trough.y + std::max(trough.height * down->GetThumbSize() / 200, 4));
    sim.MouseDown();
    pump(30);
    sim.MouseMove(trough.x + trough.width / 2, trough.GetBottom() + 60);
    pump(30);
    sim.MouseUp();
    EXPECT_TRUE(pump(2000, [&] { return panelBottom() <= viewHeight + 2; })) << "the drag did not scroll";
    EXPECT_NEAR(panelBottom(), viewHeight, 2) << "the thumb's end shows the panel's end";
    // Further steps stay at the end.
    wxScrollEvent line(wxEVT_SCROLL_LINEDOWN, down->GetId(), 0, wxVERTICAL);
    line.SetEventObject(down);
    down->ProcessWindowEvent(line);
    EXPECT_NEAR(panelBottom(), viewHeight, 2);

    // The mouse wheel over the panel (its controls or between them)
    // scrolls it: up one notch, one tenth of the seen part; down again to
    // the end.
    const int atEnd = plate->GetWx()->GetPosition().y;
    const wxRect seenPart = container->GetScreenRect();
    sim.MouseMove(seenPart.x + (seenPart.width - CKArmDlgContainer::scrollBarSize()) / 2,
                  seenPart.y + viewHeight / 2);
    pump(30);
    ASSERT_TRUE(apptest::turnWheel(1));
    EXPECT_TRUE(pump(2000, [&] { return plate->GetWx()->GetPosition().y > atEnd; })) << "the wheel did not scroll";
    EXPECT_EQ(plate->GetWx()->GetPosition().y - atEnd, viewHeight / 10);
    ASSERT_TRUE(apptest::turnWheel(-3));
    EXPECT_TRUE(pump(2000, [&] { return plate->GetWx()->GetPosition().y == atEnd; })) << "the wheel did not scroll back";
    // Room for the whole panel again: no scroll bars, the panel at the
    // container's corner.
    bar.container().place(CRect(2, 2, 2 + panel.cx + 40, 2 + panel.cy + 40));
    EXPECT_FALSE(bar.container().horizontalScroll().barShown());
    EXPECT_FALSE(bar.container().scroll().barShown());
    EXPECT_EQ(plate->GetWx()->GetPosition(), wxPoint(0, 0));
    // The bar lays its container out for its own size again.
    wxSizeEvent resized(bar.GetWx()->GetSize());
    bar.GetWx()->ProcessWindowEvent(resized);
    f->MoveWindow(0, 0, 1200, 900);
}
