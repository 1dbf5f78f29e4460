// The labels of every dialog and page show their whole text: each label's
// box, laid out from its template in the toolkit's font, is as wide as its
// text, and covers no other control (group frames aside). The drop-down
// lists of the dialogs with fixed entries are as wide as their longest
// entry.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/layers/engrave_layer_dialogs.h"
#include "orvex/machine/laser_page.h"
#include "orvex/machine/new_device_dialog.h"
#include "orvex/machine/rd_settings_pages.h"
#include "orvex/machine/small_dialogs.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/view/rd_smooth_dialog.h"
#include "platform/dialog_hook.h"
#include "platform/resources.h"
#include "platform/ui/controls.h"
#include "shapecore/kernel/smoothing_para.h"

#include <wx/choice.h>
#include <wx/combobox.h>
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

// The drop-down lists of the model's template whose closed field is
// narrower than their longest entry in the toolkit's font, one line each:
// the model is opened, and each list of its template gets the model's
// entries.
std::string cutComboEntries(platform::CDialogModel& model)
{
    model.init();
    const platform::DialogTemplate* t = platform::findDialogTemplate(model.getTemplateId());
    if (t == nullptr)
        return "no template";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "combos");
    auto* panel = new wxPanel(frame);
    std::ostringstream out;
    for (const platform::ControlTemplate& c : t->controls) {
        const platform::ModelControl* m = model.findAnyControl(c.id);
        if (m == nullptr || m->items.empty() ||
            (c.kind != platform::ControlKind::ComboDropList && c.kind != platform::ControlKind::ComboDropDown))
            continue;
        wxWindow* w = platform::ui::createControl(panel, c);
        auto* items = dynamic_cast<wxItemContainer*>(w);
        if (items == nullptr)
            continue;
        for (const CString& item : m->items)
            items->Append(platform::ui::toWx(item));
        w->InvalidateBestSize();
        if (w->GetBestSize().x > w->GetSize().x)
            out << "template " << t->id << " list " << c.id << " needs " << w->GetBestSize().x << " px, has "
                << w->GetSize().x << "\n";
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

TEST_F(LabelLayout, DropDownListsShowTheirLongestEntryWhole)
{
    if (!startWindows())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    registerWindowResources();
    apptest::freshProgramFolder();
    platform::DialogScript script;
    CKSetting setting;
    CKDoc doc;
    doc.OnNewDocument();
    CKDevice rd(54220000, CString(L"rd"));
    CKDevice arm(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"arm"));
    CKSmoothingPara para;
    CKSmoothingDlg smoothing(&para);
    CKRdlcSmoothDlg rdSmoothing(nullptr, &para, CKRect(0, 0, 100, 100));
    CKRDOtherdlg other(&setting, &rd);
    CKRDMotorSettingDlg motor(&rd);
    CKRDLaserSettingDlg rdLaser(&rd, nullptr);
    CKRDMotionParaDlg motion(&rd);
    CKLaserParaDlg laser(&arm, nullptr);
    CKNewDeviceDlg newDevice(CString(L"Name"), 0);
    CKGenerateFigureModel figure(&setting, &doc, nullptr);
    for (platform::CDialogModel* model : std::initializer_list<platform::CDialogModel*>{
             &smoothing, &rdSmoothing, &other, &motor, &rdLaser, &motion, &laser, &newDevice, &figure})
        EXPECT_EQ(cutComboEntries(*model), "") << "template " << model->getTemplateId();
}
