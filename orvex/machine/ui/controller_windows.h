// The windows of the System Log, FirmwareInfo and Firmware dialogs: each
// owns its model and mirrors it from its template.
#pragma once

#include "orvex/machine/controller_dialogs.h"
#include "orvex/machine/firmware_page.h"
#include "platform/ui/model_dialog.h"

class CKTabSyslogWnd : public CModelWindow<CKTabSyslogDlg> {
public:
    CKTabSyslogWnd(CWnd* parent, CKDevice* device) : CModelWindow<CKTabSyslogDlg>(parent, device) {}
};

class CKFirmwareInfoWnd : public CModelWindow<CKFirmwareInfoDlg> {
public:
    CKFirmwareInfoWnd(CWnd* parent, CKDevice* device) : CModelWindow<CKFirmwareInfoDlg>(parent, device) {}
};

class CKFirmwareUpgraderWnd : public CModelWindow<CKFirmwareUpgraderDlg> {
public:
    CKFirmwareUpgraderWnd(CWnd* parent, CKSetting* setting, CKDevice* device)
        : CModelWindow<CKFirmwareUpgraderDlg>(parent, setting, device)
    {
    }
};
