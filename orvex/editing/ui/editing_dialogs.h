// The windows of the frame, grid, input and operation parameter dialogs:
// each mirrors its model (orvex/editing/input_dialogs.h,
// orvex/editing/operation_dialogs.h), which it owns.
#pragma once

#include "orvex/editing/input_dialogs.h"
#include "orvex/editing/operation_dialogs.h"
#include "platform/ui/model_dialog.h"

using CKDiePositionDlg = CModelWindow<CKDiePositionModel>;
using CKGridDlg = CModelWindow<CKGridModel>;
using CKBridgeInputDlg = CModelWindow<CKBridgeInputModel>;
using CKInputIntegerDlg = CModelWindow<CKInputIntegerModel>;
using CKInputStringDlg = CModelWindow<CKInputStringModel>;
using CKBatchReproduceDlg = CModelWindow<CKBatchReplicateModel>;
using CKBmpEdgCLRSetting = CModelWindow<CKEdgeClearModel>;
using CKEngraveWrapupLineDlg = CModelWindow<CKWrapupLineModel>;
using CKInnerOutlineDlg = CModelWindow<CKInnerOutlineModel>;
using CKMarkerConvertDlg = CModelWindow<CKMarkerConvertModel>;
using CKEngraveToBmpSettingDlg = CModelWindow<CKEngraveToBmpModel>;
using CKDivideDlg = CModelWindow<CKDivideModel>;
using CKGenerateFigureDlg = CModelWindow<CKGenerateFigureModel>;
