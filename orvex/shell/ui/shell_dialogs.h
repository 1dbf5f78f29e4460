// The windows of the shell's dialogs: each mirrors its model (the
// motion-control step dialogs of orvex/settings/motion_ctrl_dlg.h, the Options
// sheet of orvex/settings/option_dlg.h and the settings password of
// orvex/settings/password.h), which it owns. Nested dialogs the models open show
// as windows of their own through the model-window runner.
#pragma once

#include "orvex/settings/motion_ctrl_dlg.h"
#include "orvex/settings/option_dlg.h"
#include "orvex/settings/password.h"
#include "platform/ui/model_dialog.h"

using CKMotionCtrlIOWnd = CModelWindow<CKMotionCtrlIODlg>;
using CKMotionCtrlMotorWnd = CModelWindow<CKMotionCtrlMotorDlg>;
using CKMotionCtrlCompWnd = CModelWindow<CKMotionCtrlCompDlg>;
using CKMotionCtrlModelEditWnd = CModelWindow<CKMotionCtrlModelEditDlg>;
using CKMotionCtrlSourceWnd = CModelWindow<CKMotionCtrlSourceDlg>;
using CKMotionCtrlDeviceProcessWnd = CModelWindow<CKMotionCtrlDeviceProcessDlg>;
using CKMotionCtrlFileProcessWnd = CModelWindow<CKMotionCtrlFileProcessDlg>;
using CKOptionWnd = CModelWindow<CKOptionDlg>;
using CKPassWordWnd = CModelWindow<CKPassWord>;
