// The windows of the cut layer dialogs: each mirrors its model
// (orvex/layers/cut_layer_dialogs.h), which it owns. The Cut Setting dialog
// is modeless (Create, then shown and hidden by the view); the default cut
// setting dialog is modal. Their layer lists are owner-drawn list controls.
#pragma once

#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/layers/ui/list_ctrl_wnd.h"

using CKIndexColorDlg = CKListCtrlWindow<CKIndexColorModel>;
using CKDefaultCutSettingDlg = CModelWindow<CKDefaultCutSettingModel>;

#include "orvex/layers/engrave_layer_dialogs.h"

using CKEngravingSettingDlg = CKListCtrlWindow<CKEngravingSettingModel>;
using CKDefaultEngraveSettingDlg = CModelWindow<CKDefaultEngraveSettingModel>;
using CKBmpSettingDlg = CKListCtrlWindow<CKBmpSettingModel>;
