// The window of the scan and focus-test page: it mirrors its model
// (orvex/machine/scan_para_setting_dlg.h), which it owns.
#pragma once

#include "orvex/machine/scan_para_setting_dlg.h"
#include "platform/ui/model_dialog.h"

using CKScanParaSettingWnd = CModelWindow<CKScanParaSettingDlg>;
