// The "System Log" dialog (239) and the "FirmwareInfo" dialog (350) as
// dialog models: their controls, and their buttons running the log model
// and the firmware-information read on a device.
#pragma once

#include "orvex/machine/controller_log.h"
#include "orvex/machine/firmware.h"
#include "platform/dialog_model.h"

#include <memory>

class CKDevice;

class CKTabSyslogDlg : public platform::CDialogModel {
public:
    enum : int { IDD = 239, ID_LOG = 1297, ID_READ_LOG = 1331, ID_READ_ERROR = 1348, ID_SAVE_LOG = 1333 };

    explicit CKTabSyslogDlg(CKDevice* device);
    ~CKTabSyslogDlg() override;
    CKTabSyslogModel& log() { return *m_pLog; }

    // The buttons' work, false after a failure's message. "Read Log": the
    // edit shows the new log. "Read Error File" and "Save Log" ask the save
    // dialog for the file; cancelling the error file's save is no failure,
    // cancelling Save Log answers false.
    bool readLog();
    bool readErrorFile();
    bool saveLog();

protected:
    bool onClick(int id) override;

private:
    std::unique_ptr<CKTabSyslogModel> m_pLog;
};

class CKFirmwareInfoDlg : public platform::CDialogModel {
public:
    enum : int { IDD = 350, ID_LIST = 1870, ID_READ = 1281 };

    explicit CKFirmwareInfoDlg(CKDevice* device);
    // "Read": true when the twenty rows were filled.
    bool readInfo();

protected:
    bool onClick(int id) override;

private:
    CKDevice* m_pDevice;
};
