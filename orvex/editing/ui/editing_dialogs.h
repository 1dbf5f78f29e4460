// The windows of the frame, grid, input and operation parameter dialogs:
// each mirrors its model (orvex/editing/input_dialogs.h,
// orvex/editing/operation_dialogs.h), which it owns. The interval
// compensation and outline dialogs' edits keep their drop-down histories,
// and the colour combos of the outline and die-position dialogs are
// owner-drawn (orvex/controls/ui/list_ctrl_wnd.h).
#pragma once

#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/editing/operation_dialogs.h"
#include "platform/ui/model_dialog.h"

using CKDiePositionDlg = CKListCtrlWindow<CKDiePositionModel>;
using CKGridDlg = CModelWindow<CKGridModel>;
using CKBridgeInputDlg = CModelWindow<CKBridgeInputModel>;
using CKInputIntegerDlg = CModelWindow<CKInputIntegerModel>;
using CKInputStringDlg = CModelWindow<CKInputStringModel>;
using CKBatchReproduceDlg = CModelWindow<CKBatchReplicateModel>;
using CKBmpEdgCLRSetting = CModelWindow<CKEdgeClearModel>;
using CKEngraveWrapupLineDlg = CModelWindow<CKWrapupLineModel>;
using CKInnerOutlineDlg = CKListCtrlWindow<CKInnerOutlineModel>;
using CKMarkerConvertDlg = CModelWindow<CKMarkerConvertModel>;
using CKEngraveToBmpSettingDlg = CModelWindow<CKEngraveToBmpModel>;
using CKDivideDlg = CModelWindow<CKDivideModel>;
using CKGenerateFigureDlg = CKListCtrlWindow<CKGenerateFigureModel>;
