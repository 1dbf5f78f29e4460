// The windows of the cut layer dialogs: each mirrors its model
// (orvex/layers/cut_layer_dialogs.h), which it owns. The Cut Setting dialog
// is modeless (Create, then shown and hidden by the view); the default cut
// setting dialog is modal.
#pragma once

#include "orvex/layers/cut_layer_dialogs.h"
#include "platform/ui/model_dialog.h"

using CKIndexColorDlg = CModelWindow<CKIndexColorModel>;
using CKDefaultCutSettingDlg = CModelWindow<CKDefaultCutSettingModel>;

#include "orvex/layers/engrave_layer_dialogs.h"

using CKEngravingSettingDlg = CModelWindow<CKEngravingSettingModel>;
using CKDefaultEngraveSettingDlg = CModelWindow<CKDefaultEngraveSettingModel>;
using CKBmpSettingDlg = CModelWindow<CKBmpSettingModel>;
