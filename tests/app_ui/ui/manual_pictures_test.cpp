// The pictures of the user's manual, taken from the program's windows: the
// main window with a drawing, the Console bar, the System Setting dialog and
// its question for a new machine, the Cut and Engrave Setting dialogs. Each
// is saved under build/screenshots (and into $ORVEX_MANUAL_IMAGES, which
// refreshes the manual's shipped pictures) and is checked to show more than
// an empty window.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/machine/new_device_dialog.h"
#include "orvex/machine/ui/console_window.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/view.h"
#include "platform/dialog_hook.h"
#include "platform/ui/model_dialog.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cmath>
#include <set>

#include <wx/choice.h>
#include <wx/textctrl.h>

using apptest::SharedAppTest;

namespace {

// Shows the window, lets it draw, saves its picture for the manual and
// answers whether the picture holds a drawn window (many colours).
bool manualPicture(wxWindow* w, const std::string& name, const wxRect& part = wxRect())
{
    w->Raise();
    platform::ui::pumpEvents(200);
    const wxRect rect = part.IsEmpty() ? w->GetScreenRect() : part;
    if (!apptest::saveScreenshot(rect, name, true))
        return false;
    const wxImage image = apptest::screenImage(rect);
    std::set<unsigned> colours;
    for (int y = 0; y < image.GetHeight(); y += 3)
        for (int x = 0; x < image.GetWidth(); x += 3)
            colours.insert(image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y));
    return colours.size() > 8;
}

template <class Window>
Window* topLevel()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<Window*>(platform::ui::windowOf(w)); found != nullptr && w->IsShown())
            return found;
    return nullptr;
}

} // namespace

TEST_F(SharedAppTest, ManualPicturesAreTakenFromTheWindows)
{
    CKApp& app = apptest::SharedApp::get();
    platform::DialogScript script;
    CMainFrame* frame = mainFrame(app);
    apptest::ModelWindowsShown nestedWindows;
    frame->MoveWindow(0, 0, 1200, 900);
    app.CloseAllDocuments(FALSE);
    // The sample drawing (a panel in three layers), opened as the operator
    // opens it from a folder of drawings, the whole drawing in view and one
    // of its holes selected so that the Pan/Zoom bar shows a selection.
    const apptest::fs::path folder = apptest::fs::temp_directory_path() / "drawings";
    const apptest::fs::path sample = folder / "panel.dxf";
    apptest::fs::create_directories(folder);
    apptest::fs::copy_file(apptest::fs::path(ORVEX_TEST_DATA).parent_path().parent_path() / "samples" / "panel.dxf",
                           sample, apptest::fs::copy_options::overwrite_existing);
    auto* doc = dynamic_cast<CKDoc*>(app.OpenDocumentFile(platform::fromUtf8(sample.string()).c_str()));
    apptest::fs::remove(sample);
    ASSERT_NE(doc, nullptr);
    auto* wnd = dynamic_cast<CKViewWnd*>(frame->MDIGetActive()->GetActiveView());
    ASSERT_NE(wnd, nullptr);
    // The largest element as wide as high: one of the two large holes.
    CKElement* hole = nullptr;
    double holeWidth = 0;
    const CObList* children = doc->getRootCompound()->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* element = static_cast<CKElement*>(children->GetNext(pos));
        const CKRect box = element->getBBox();
        if (std::abs(box.width() - box.height()) < 0.01 * box.width() && box.width() > holeWidth) {
            hole = element;
            holeWidth = box.width();
        }
    }
    ASSERT_NE(hole, nullptr);
    platform::ui::pumpEvents(100);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(32771), 0), 0);  // View All
    doc->addToSelection(hole);
    wnd->getView()->updateAndRedraw();
    platform::ui::pumpEvents(100);
    frame->ShowControlBar(&frame->m_wndConsoleBar, TRUE, FALSE);
    EXPECT_TRUE(manualPicture(frame->GetWx(), "main_window"));
    CRect console;
    frame->m_wndConsoleBar.GetWindowRect(&console);
    EXPECT_TRUE(manualPicture(frame->GetWx(), "console_bar",
                              wxRect(console.left, console.top, console.Width(), std::min(console.Height(), 700))));

    for (const auto& [command, name] : {std::pair{32813u, "cut_setting"}, std::pair{32797u, "engrave_setting"}}) {
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
        platform::ui::pumpEvents(50);
        CModelDialog* dialog = command == 32813u ? static_cast<CModelDialog*>(topLevel<CKIndexColorDlg>())
                                                 : static_cast<CModelDialog*>(topLevel<CKEngravingSettingDlg>());
        ASSERT_NE(dialog, nullptr) << name;
        EXPECT_TRUE(manualPicture(dialog->GetWx(), name)) << name;
        dialog->ClickButton(IDCANCEL);
    }

    // System Setting, and its question for a new machine (answered with
    // Cancel: nothing is added).
    int asked = 0;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_TRUE(manualPicture(r.dialog->GetWx(), "system_setting"));
        if (auto* window = dynamic_cast<CKSystemSettingWnd*>(r.dialog))
            window->model().click(CKConsoleDlg::ID_ADD);
        r.dialog->ClickButton(IDCANCEL);
        return apptest::answered(IDCANCEL);
    });
    script.answer(platform::DialogKind::Modal,
                  [](platform::DialogRequest& r) { return apptest::answered(r.runReal ? r.runReal() : IDCANCEL); });
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        ++asked;
        if (r.dialog == nullptr)
            return apptest::answered(IDCANCEL);
        wxWindow* w = r.dialog->GetWx();
        auto* name = dynamic_cast<wxTextCtrl*>(w->FindWindow(platform::ui::toWxId(1087)));
        auto* type = dynamic_cast<wxChoice*>(w->FindWindow(platform::ui::toWxId(CKNewDeviceDlg::ID_TYPE)));
        EXPECT_NE(name, nullptr);
        EXPECT_NE(type, nullptr);
        if (name != nullptr && type != nullptr) {
            name->SetValue("Cutter 2");
            // The picture shows an RD type chosen.
            EXPECT_TRUE(type->SetStringSelection("NRTA-KE (RD controller)"));
            wxCommandEvent chosen(wxEVT_CHOICE, type->GetId());
            chosen.SetEventObject(type);
            chosen.SetInt(type->GetSelection());
            type->ProcessWindowEvent(chosen);
            EXPECT_TRUE(manualPicture(w, "new_device"));
        }
        r.dialog->ClickButton(IDCANCEL);
        return apptest::answered(IDCANCEL);
    });
    const int devices = app.getSetting()->getDeviceCount();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_SETTING), 0), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(app.getSetting()->getDeviceCount(), devices);
    // The drawing is thrown away without a question.
    doc->SetModifiedFlag(FALSE);
}
