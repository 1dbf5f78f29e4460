// The System Setting window on an RD device with its six RD pages, and the RD
// smoothing dialog's window with its preview: opened, driven as the user
// does, and photographed.
#include "app_ui_test_support.h"

#include "orvex/controls/ui/window_support.h"
#include "orvex/machine/rd_settings_pages.h"
#include "orvex/machine/ui/console_window.h"
#include "orvex/settings/device.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/view/ui/rd_smooth_window.h"
#include "orvex/view/ui/view_ctrl_wnd.h"
#include "platform/dialog_hook.h"
#include "platform/ui/wx_support.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/imagpng.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

using apptest::SharedAppTest;

namespace {

// Copies the window's rectangle from the screen, not from the window itself, so whatever covers it
// lands in the picture too. The PNG goes to a "screenshots" folder beside ORVEX_BIN_DIR, and a
// failed save fails the calling test.
void screenshot(wxWindow* w, const char* name)
{
    // The window has to be on top and its pending paints handled before the copy, or the picture
    // shows old or foreign pixels.
    w->Raise();
    platform::ui::pumpEvents(50);
    const wxRect rect = w->GetScreenRect();
    wxScreenDC screen;
    wxBitmap shot(rect.width, rect.height);
    {
        // The inner scope ends the memory DC before the bitmap is converted, because a bitmap
        // should not be read while it is still selected into a DC.
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    wxImage image = shot.ConvertToImage();
    // Handlers are global to wxImage, which takes ownership of the new one; the lookup keeps a
    // second call from registering another.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    const apptest::fs::path out = apptest::fs::path(ORVEX_BIN_DIR).parent_path() / "screenshots";
    apptest::fs::create_directories(out);
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8((out / name).string()), wxBITMAP_TYPE_PNG));
}

} // namespace

TEST_F(SharedAppTest, RdSystemSettingShowsTheRdPages)
{
    apptest::SharedApp::get();
    CKSetting setting;
    auto* device = new CKDevice(52220000, CString(L"rd"));
    device->loadDefaultParameters(L"");
    setting.addDevice(device);
    setting.setCurrentDevice(0);
    int opened = 0;
    platform::DialogScript script;
    // Runs inside DoModal() below, while the window is alive. The checks are EXPECT_ with early
    // returns because the ASSERT_ macros return no value and would not compile in a lambda that
    // must return an answer.
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        platform::DialogAnswer a;
        auto* window = dynamic_cast<CKSystemSettingWnd*>(r.dialog);
        EXPECT_NE(window, nullptr);
        if (window == nullptr)
            return a;
        ++opened;
        CKConsoleDlg& model = window->model();
        wxWindow* w = window->GetWx();
        auto* tabs = dynamic_cast<wxNotebook*>(w->FindWindow(platform::ui::toWxId(CKConsoleDlg::ID_TAB)));
        EXPECT_NE(tabs, nullptr);
        if (tabs == nullptr)
            return a;
        EXPECT_EQ(tabs->GetPageCount(), 6u);
        EXPECT_EQ(tabs->GetPageText(5), "User parameters");
        // The laser page: typing a limit power reaches the page model.
        tabs->SetSelection(3);
        pump(30);
        EXPECT_NE(dynamic_cast<CKRDLaserSettingDlg*>(model.shownPage()), nullptr);
        auto* limit = dynamic_cast<wxTextCtrl*>(window->pageControl(model.shownPage(), CKRDLaserSettingDlg::ID_LIMIT_POWER));
        EXPECT_NE(limit, nullptr);
        if (limit != nullptr) {
            // SetValue() on a text control sends a text event, as typing does, so this tests the
            // way from the control to the page model.
            limit->SetValue("66");
            pump(10);
            EXPECT_EQ(model.shownPage()->getText(CKRDLaserSettingDlg::ID_LIMIT_POWER).ToUtf8(), "66");
        }
        screenshot(w, "rd_system_setting_laser.png");
        // The controller-specific page is the RD other page.
        tabs->SetSelection(5);
        pump(30);
        EXPECT_NE(dynamic_cast<CKRDOtherdlg*>(model.shownPage()), nullptr);
        screenshot(w, "rd_system_setting_other.png");
        tabs->SetSelection(0);
        pump(30);
        screenshot(w, "rd_system_setting_motor.png");
        // The motion page's Output refuses a horizontal start speed above the
        // X axis's and puts the keyboard on that edit.
        dynamic_cast<CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_X))->m_uiRunJumpSpeed = 900;
        CKRDMotionParaDlg* motion = nullptr;
        // Looks for the motion page by type, so the test does not depend on its tab position. The
        // loop ends at the first match, and the page is selected before its controls are used.
        for (size_t i = 0; i < tabs->GetPageCount() && motion == nullptr; ++i)
            if ((motion = dynamic_cast<CKRDMotionParaDlg*>(model.tabPage(static_cast<int>(i)))) != nullptr) {
                tabs->SetSelection(i);
                pump(30);
            }
        EXPECT_NE(motion, nullptr);
        auto* start = motion != nullptr
                          ? dynamic_cast<wxTextCtrl*>(window->pageControl(motion, CKRDMotionParaDlg::ID_HOR_START))
                          : nullptr;
        wxWindow* output = motion != nullptr ? window->pageControl(motion, CKRDMotionParaDlg::ID_OUTPUT) : nullptr;
        EXPECT_TRUE(start != nullptr && output != nullptr);
        if (start != nullptr && output != nullptr) {
            start->SetValue("1000");
            pump(10);
            // Output is enabled in the model and the model shown before the button takes the
            // focus, since a disabled control could not take it.
            motion->enable(CKRDMotionParaDlg::ID_OUTPUT, true);
            window->ShowModel();
            // The focus starts on Output, so finding it on the edit afterwards proves that the
            // refusal moved it.
            output->SetFocus();
            pump(10);
            // The answer must be in place before the press: the handler runs inside
            // ProcessEvent(), and the message box would come up before that call returns.
            script.answerButton(platform::DialogKind::MessageBox, IDOK);
            // Compared as a before and after count, so calls made earlier do not matter.
            const int opens = rdcam::callCount("RD_Open");
            wxCommandEvent press(wxEVT_BUTTON, output->GetId());
            press.SetEventObject(output);
            output->GetEventHandler()->ProcessEvent(press);
            pump(10);
            EXPECT_EQ(wxWindow::FindFocus(), start);
            EXPECT_EQ(rdcam::callCount("RD_Open"), opens) << "refused before any connection";
        }
        r.dialog->ClickButton(IDCANCEL);
        // Passes on the result the click gave the dialog; if the click did not end it, IDCANCEL
        // stands in.
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    CKSystemSettingWnd window(nullptr, &setting, device, 3);
    window.DoModal();
    // Without this count the test would pass even if the handler, and with it the checks inside,
    // never ran.
    EXPECT_EQ(opened, 1);
}

// Follows one value through the dialog: tolerance 0.15 shows as slider position 15, dragging to 40
// changes the model, and OK leaves 0.40 in the caller's para. The slider thus counts hundredths.
TEST_F(SharedAppTest, RdSmoothingDialogPreviewsAndStores)
{
    apptest::SharedApp::get();
    CKObList elements;
    auto* path = new CKPath(CKPoint(10, 10));
    // Builds a rising zigzag of 13 segments, which gives the smoothing corners to work on: i = 1
    // ends at (16, 13.5), i = 2 at (22, 14), i = 3 at (28, 17.5).
    for (int i = 1; i < 14; ++i)
        path->addSegment(new CKLineTo(10 + i * 6.0, 10 + (i % 2) * 1.5 + i * 2.0));
    elements.AddTail(path);
    CKSmoothingPara para;
    para.setTolerance(0.15);
    CKRdlcSmoothDlg model(&elements, &para, CKRect(0, 0, 200, 80));
    model.init();
    int opened = 0;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        platform::DialogAnswer a;
        auto* window = dynamic_cast<CKRdlcSmoothWnd*>(r.dialog);
        EXPECT_NE(window, nullptr);
        if (window == nullptr)
            return a;
        ++opened;
        EXPECT_NE(window->previewWindow(), nullptr);
        if (window->previewWindow() != nullptr) {
            // Compares addresses: the window must show the model's own preview, so the zoom read
            // from the model below is that of the visible one.
            EXPECT_EQ(&model.preview(), &window->previewWindow()->ctrl());
        }
        EXPECT_EQ(model.previewElements().GetCount(), 1);
        wxWindow* w = window->GetWx();
        auto* slider = dynamic_cast<wxSlider*>(w->FindWindow(platform::ui::toWxId(CKRdlcSmoothDlg::ID_SLIDER)));
        EXPECT_NE(slider, nullptr);
        if (slider != nullptr) {
            EXPECT_EQ(slider->GetValue(), 15);
            // The user drags the thumb to 40.
            slider->SetValue(40);
            // Setting a slider's value from code sends no scroll event, so the drag is made by
            // hand and carries the same position.
            wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), 40);
            drag.SetEventObject(slider);
            slider->GetEventHandler()->ProcessEvent(drag);
            pump(10);
            EXPECT_EQ(model.sliderPosition(), 40);
            EXPECT_EQ(model.getText(CKRdlcSmoothDlg::ID_VALUE).ToUtf8(), "40");
        }
        wxWindow* previewWx = window->previewWindow() != nullptr ? window->previewWindow()->GetWx() : nullptr;
        if (slider != nullptr && previewWx != nullptr) {
            // Letting go of the thumb hands the keyboard to the preview.
            slider->SetFocus();
            pump(10);
            wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), 40);
            release.SetEventObject(slider);
            slider->GetEventHandler()->ProcessEvent(release);
            pump(10);
            EXPECT_EQ(wxWindow::FindFocus(), previewWx);
            EXPECT_EQ(model.sliderPosition(), 40);
            // The wheel over the slider zooms the preview and leaves the slider.
            const double zoom = model.preview().getZoom();
            wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
            // Rotation equal to delta is one notch forward, and one notch doubles the zoom.
            wheel.m_wheelRotation = 120;
            wheel.m_wheelDelta = 120;
            wheel.SetPosition(wxPoint(4, 4));
            wheel.SetEventObject(slider);
            slider->GetEventHandler()->ProcessEvent(wheel);
            pump(10);
            EXPECT_NEAR(model.preview().getZoom(), zoom * 2.0, 1e-9);
            EXPECT_EQ(slider->GetValue(), 40);
            // A new sharp-corner choice does the same as the release.
            slider->SetFocus();
            pump(10);
            wxWindow* sharp = w->FindWindow(platform::ui::toWxId(CKRdlcSmoothDlg::ID_SHARP));
            EXPECT_NE(sharp, nullptr);
            if (sharp != nullptr) {
                // The event type must fit the kind of control, or its handler is not called. The
                // combo box is tested first because wxComboBox can itself derive from wxChoice,
                // and would then be taken for one.
                const wxEventType type = dynamic_cast<wxComboBox*>(sharp) != nullptr ? wxEVT_COMBOBOX
                                         : dynamic_cast<wxChoice*>(sharp) != nullptr ? wxEVT_CHOICE
                                                                                     : wxEVT_LISTBOX;
                // Selecting an item from code sends no event either, so the choice is set in the
                // control and repeated in the event.
                if (auto* items = dynamic_cast<wxItemContainer*>(sharp))
                    items->SetSelection(3);
                wxCommandEvent choose(type, sharp->GetId());
                choose.SetInt(3);
                choose.SetEventObject(sharp);
                sharp->GetEventHandler()->ProcessEvent(choose);
                pump(10);
                EXPECT_EQ(model.getSel(CKRdlcSmoothDlg::ID_SHARP), 3);
                EXPECT_EQ(wxWindow::FindFocus(), previewWx);
            }
        }
        r.dialog->ClickButton(CKRdlcSmoothDlg::ID_APPLY);
        pump(30);
        // Apply adds the smoothed copy to the one element counted at the start, which makes two.
        EXPECT_EQ(model.previewElements().GetCount(), 2);
        r.dialog->ClickButton(CKRdlcSmoothDlg::ID_FULL_FRAME);
        // The preview's own picture: the copies in white, the smoothed copy in red.
        CKViewCtrlWnd* preview = window->previewWindow();
        // Paints into the preview's own picture, so the pixel counts do not depend on what the
        // screen shows or what covers the window.
        if (preview != nullptr)
            preview->paintPicture();
        EXPECT_TRUE(preview != nullptr && preview->getPicture() != nullptr);
        if (preview != nullptr && preview->getPicture() != nullptr) {
            wxImage image = toBitmap(*preview->getPicture()).ConvertToImage();
            const apptest::fs::path out = apptest::fs::path(ORVEX_BIN_DIR).parent_path() / "screenshots";
            EXPECT_TRUE(image.SaveFile(wxString::FromUTF8((out / "rd_smoothing_preview.png").string()), wxBITMAP_TYPE_PNG));
            int red = 0, white = 0;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x) {
                    const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                    // Each comparison adds 0 or 1. Pure red (255, 0, 0) counts as red and (255,
                    // 255, 255) as white, while a blend such as (255, 128, 128) counts as neither.
                    red += r > 200 && g < 60 && b < 60;
                    white += r > 200 && g > 200 && b > 200;
                }
            EXPECT_GT(red, 0);
            EXPECT_GT(white, 0);
        }
        r.dialog->ClickButton(IDOK);
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    CKRdlcSmoothWnd window(&model);
    EXPECT_EQ(window.DoModal(), IDOK);
    EXPECT_EQ(opened, 1);
    // Read after the dialog has closed, from the object the model was given by pointer: position
    // 40 has come back as 0.40.
    EXPECT_DOUBLE_EQ(para.getTolerance(), 0.40);
}
