// The labels of every dialog and page show their whole text: each label's
// box, laid out from its template in the toolkit's font, is as wide as its
// text, and covers no other control (group frames aside).
#include "app_ui_test_support.h"

#include "orvex/layers/engrave_layer_dialogs.h"
#include "orvex/machine/rd_settings_pages.h"
#include "platform/resources.h"
#include "platform/ui/controls.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <sstream>

namespace {

// The labels of the template's page whose text does not fit or whose box
// covers another control, one line each.
std::string cutLabels(UINT templateId)
{
    const platform::DialogTemplate* t = platform::findDialogTemplate(templateId);
    if (t == nullptr)
        return "no template";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "labels");
    auto* panel = new wxPanel(frame);
    std::vector<wxWindow*> controls;
    for (const platform::ControlTemplate& c : t->controls)
        controls.push_back(platform::ui::createControl(panel, c));
    std::ostringstream out;
    for (wxWindow* w : controls) {
        auto* label = dynamic_cast<wxStaticText*>(w);
        if (label == nullptr || label->GetLabel().empty())
            continue;
        const wxRect box = label->GetRect();
        if (label->GetBestSize().x > box.width)
            out << '"' << label->GetLabel().utf8_string() << "\" needs " << label->GetBestSize().x << " px, has "
                << box.width << "\n";
        for (wxWindow* other : controls)
            if (other != w && dynamic_cast<wxStaticBox*>(other) == nullptr && other->GetRect().Intersects(box))
                out << '"' << label->GetLabel().utf8_string() << "\" covers control " << other->GetId() << "\n";
    }
    frame->Destroy();
    return out.str();
}

using LabelLayout = apptest::WindowTest;

} // namespace

TEST_F(LabelLayout, EveryTemplatesLabelsShowTheirWholeText)
{
    if (!startWindows())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    registerWindowResources();
    int templates = 0;
    for (UINT id = 1; id <= 0xFFFF; ++id)
        if (platform::findDialogTemplate(id) != nullptr) {
            ++templates;
            EXPECT_EQ(cutLabels(id), "") << "template " << id;
        }
    // The settings pages of the RD machines and the engraving layers among
    // them.
    for (UINT id : {IDD_RD_MOTOR, IDD_RD_MOTION, IDD_RD_OTHER, IDD_ENGRAVE_BASIC, IDD_BITMAP_BASIC})
        EXPECT_NE(platform::findDialogTemplate(id), nullptr) << id;
    EXPECT_GT(templates, 100);
}
