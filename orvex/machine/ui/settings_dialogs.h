// The windows of the machine-settings dialogs: each mirrors its model
// (orvex/machine/small_dialogs.h, limit_dialogs.h, network_page.h), which it
// owns. The settings pages themselves show inside the System Setting window
// (console_window.h).
#pragma once

#include "orvex/machine/limit_dialogs.h"
#include "orvex/machine/network_page.h"
#include "orvex/machine/small_dialogs.h"
#include "platform/ui/model_dialog.h"

using CKMachineTypeWnd = CModelWindow<CKDefaultParameterDlg>;
using CKAutoClipWnd = CModelWindow<CKBothHeadHalfSettingDlg>;
using CKFanSettingWnd = CModelWindow<CKFanCtrlSettingDlg>;
using CKSmoothingWnd = CModelWindow<CKSmoothingDlg>;
using CKCircleLimitWnd = CModelWindow<CKCirclelimitDlg>;
using CKAngleLimitWnd = CModelWindow<CKLimitSpDlg>;
using CKToolCalculateWnd = CModelWindow<CKToolCalculateDlg>;
using CKTwoAdjustWnd = CModelWindow<CKTwoAdjustDlg>;
using CKSetIpWnd = CModelWindow<CKSETIPDLG>;
