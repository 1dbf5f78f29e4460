// Controls of a dialog template laid out smaller than the toolkit can draw
// them: shown on the screen, none makes the toolkit complain (it reports a
// control given less room than its minimum on standard error); spin
// buttons, check boxes and radio buttons get at least their own size.
#include "ui_test_support.h"

#include "platform/resources.h"
#include "platform/ui/wx_support.h"
#include "support/stderr_to_file.h"

#include <wx/window.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using uitest::UiTest;

namespace {

constexpr UINT kSmallDialog = 903;

using testsupport::StderrToFile;

} // namespace

TEST_F(UiTest, ControlsSmallerThanTheToolkitAllowsGetTheirMinimum)
{
    using platform::ControlKind;
    struct Case {
        ControlKind kind;
        int id;
        const wchar_t* text;
        int cx, cy;
    };
    // The sizes some of the program's templates give (dialog units): the
    // spin buttons beside the edits of Batch Replicate, narrow check boxes.
    const Case cases[] = {
        {ControlKind::Spin, 1101, L"", 10, 12},      {ControlKind::Spin, 1102, L"", 8, 10},
        {ControlKind::CheckBox, 1103, L"Compound Draw", 20, 6},
        {ControlKind::Radio, 1104, L"Full in work area", 20, 6},
        {ControlKind::Edit, 1105, L"", 50, 12},      {ControlKind::ComboDropList, 1106, L"", 60, 40},
        {ControlKind::Slider, 1107, L"", 60, 12},    {ControlKind::Button, 1108, L"OK", 50, 14},
    };
    platform::DialogTemplate d;
    d.id = kSmallDialog;
    d.caption = L"Small controls";
    d.cx = 320;
    d.cy = 200;
    int y = 4;
    for (const Case& c : cases) {
        d.controls.push_back({c.kind, c.id, c.text, 8, y, c.cx, c.cy, 0});
        y += 22;
    }
    platform::registerDialogTemplate(d);

    const std::string log = ::testing::TempDir() + "control_sizes_stderr.txt";
    std::string text;
    {
        StderrToFile captured(log);
        CDialog dialog(kSmallDialog);
        ASSERT_TRUE(dialog.Create(kSmallDialog, nullptr));
        dialog.ShowWindow(SW_SHOW);
        wxWindow* window = dialog.GetWx();
        pump(3000, [window] { return window->IsShownOnScreen(); });
        pump(300);
        for (const Case& c : cases) {
            wxWindow* control = window->FindWindow(platform::ui::toWxId(static_cast<UINT>(c.id)));
            ASSERT_NE(control, nullptr) << c.id;
            if (c.kind != ControlKind::Spin && c.kind != ControlKind::CheckBox && c.kind != ControlKind::Radio)
                continue;
            const wxSize size = control->GetSize(), least = control->GetBestSize();
            EXPECT_GE(size.x, least.x) << "control " << c.id;
            EXPECT_GE(size.y, least.y) << "control " << c.id;
        }
        dialog.DestroyWindow();
        pump(50);
        text = captured.restore();
    }
    for (const char* noise : {"Gtk-WARNING", "Gtk-CRITICAL", "wx assertion failed"})
        EXPECT_EQ(text.find(noise), std::string::npos) << text;
}
