// The pages of the System Setting dialog that are built, joined to their tabs.
#include "orvex/machine/console_dialog.h"
#include "orvex/machine/laser_page.h"
#include "orvex/machine/mode_page.h"
#include "orvex/machine/motion_page.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/network_page.h"
#include "orvex/settings/setting.h"

namespace {

// Registers makers for five settings pages as a side effect of initialising one constant, so no
// function has to be called for it. A maker runs later, when a page is wanted, and hands its
// caller ownership of a new page bound to the given device. Slots not named here get no maker from
// this code.
[[maybe_unused]] const bool registered = [] {
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::MOTION, [](CKSetting*, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKMotionParaDlg(device));
    });
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::LASER, [](CKSetting* setting, CKDevice* device) {
        // The page gets a pointer to the setting's own device list; a null setting gives it a null
        // list.
        return std::unique_ptr<IKConsolePage>(
            new CKLaserParaDlg(device, setting != nullptr ? &setting->getDevices() : nullptr));
    });
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::MOTOR, [](CKSetting* setting, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKMotorsettingdlg(setting, device));
    });
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::NETWORK, [](CKSetting*, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKNetworkSettingDlg(device));
    });
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::MODE, [](CKSetting*, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKModeSettingDlg(device));
    });
    return true;
}();

} // namespace
