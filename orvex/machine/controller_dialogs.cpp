/*
 * Runs two dialogs that talk to a controller on a button click. The log dialog leaves connection
 * and transfer to its log model and only moves text between that model and the edit, or supplies a
 * save path. The firmware dialog does the whole exchange itself, from opening a connection through
 * filling the list to closing it. Both work synchronously, so a click returns once the exchange
 * has ended.
 */
#include "orvex/machine/controller_dialogs.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/settings/device.h"
#include "platform/file_dialog.h"
#include "platform/path_map.h"

#include <cstdio>

namespace {

// A save dialog's chosen path as the platform maps it; false when cancelled.
bool chooseSavePath(const wchar_t* name, const wchar_t* ext, const wchar_t* filter, std::string& path)
{
    CFileDialog dlg(FALSE, ext, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    if (dlg.DoModal() != IDOK)
        return false;
    // The path is set only after OK; on cancel the caller's string stays as it was.
    path = platform::mapPath(dlg.GetPathName().GetString());
    return true;
}

} // namespace

CKTabSyslogDlg::CKTabSyslogDlg(CKDevice* device) : CDialogModel(IDD)
{
    setCaption(L"System Log");
    addControl(ID_LOG, platform::ControlKind::Edit);
    addControl(ID_READ_LOG, platform::ControlKind::Button, L"Read Log");
    addControl(ID_READ_ERROR, platform::ControlKind::Button, L"Read Error File");
    addControl(ID_SAVE_LOG, platform::ControlKind::Button, L"Save Log");
    addControl(IDOK, platform::ControlKind::DefButton, L"OK");
    addControl(IDCANCEL, platform::ControlKind::Button, L"Cancel");
    // The model is made even without a device, with an empty host and zero port and timeout,
    // because the button methods use it without a null check.
    m_pLog = std::make_unique<CKTabSyslogModel>(device != nullptr ? device->getIpAddressText() : CString(),
                                                device != nullptr ? device->getPort() : 0,
                                                device != nullptr ? device->getNetSetting()->m_iTimeout : 0);
}

CKTabSyslogDlg::~CKTabSyslogDlg() = default;

bool CKTabSyslogDlg::readLog()
{
    // The model has already shown the failure's message; the edit keeps its earlier text.
    if (!m_pLog->readLog())
        return false;
    setText(ID_LOG, m_pLog->getLogText());
    return true;
}

bool CKTabSyslogDlg::readErrorFile()
{
    // The model asks for the path only once it has the file's bytes, so a failed read opens no
    // save dialog.
    return m_pLog->readErrorFile([](std::string& path) {
        return chooseSavePath(L"ErrFile", L"dru", L"Errorfile (*.dru)| *.dru |All Files (*.*)|*.*||", path);
    });
}

bool CKTabSyslogDlg::saveLog()
{
    std::string path;
    // Asked before the model is touched: cancelling leaves its log text unchanged.
    if (!chooseSavePath(L"Logfile", L"txt", L"Logfile (*.txt)| *.txt |All Files (*.*)|*.*||", path))
        return false;
    // What the edit holds now is saved, not what was last read, so the model must take it over
    // before it writes.
    m_pLog->setLogText(getText(ID_LOG));
    return m_pLog->saveLog(path);
}

bool CKTabSyslogDlg::onClick(int id)
{
    switch (id) {
    case ID_READ_LOG:
        readLog();
        return true;
    case ID_READ_ERROR:
        readErrorFile();
        return true;
    case ID_SAVE_LOG:
        saveLog();
        return true;
    default:
        return false;
    }
}

CKFirmwareInfoDlg::CKFirmwareInfoDlg(CKDevice* device) : CDialogModel(IDD), m_pDevice(device)
{
    setCaption(L"FirmwareInfo");
    addControl(ID_LIST, platform::ControlKind::ListCtrl);
    setColumns(ID_LIST, {CString(L"#"), CString(L"Data")});
    addControl(ID_READ, platform::ControlKind::Button, L"Read");
    addControl(IDOK, platform::ControlKind::DefButton, L"Ok");
    addControl(IDCANCEL, platform::ControlKind::Button, L"Cancel");
}

bool CKFirmwareInfoDlg::onClick(int id)
{
    if (id != ID_READ)
        return false;
    readInfo();
    return true;
}

bool CKFirmwareInfoDlg::readInfo()
{
    if (m_pDevice == nullptr)
        return false;
    // From here on there is a single way out, which enables the button again. An early return
    // added below would leave Read disabled.
    enable(ID_READ, false);
    CKSocketIOJobExporter sink(m_pDevice->getIpAddressText(), m_pDevice->getPort(),
                               m_pDevice->getNetSetting()->m_iTimeout);
    bool ok = false;
    // The message box for a failed connect is shown here, and the close below is skipped because
    // nothing was opened.
    if (!sink.connectWithWait()) {
        messageBox(L"Connections is failed,please check the communication setting is all right.");
    } else {
        CKArmCmdIO io(static_cast<UINT>(sink.getTimeout()));
        uint32_t words[FIRMWARE_WORDS] = {};
        CString error;
        ok = readArmFirmwareInfo(io, &sink, words, error);
        if (!ok) {
            messageBox(error);
        } else {
            std::vector<platform::ModelRow>& list = rows(ID_LIST);
            // Cleared only after a successful read, so a failed one leaves the earlier rows in the
            // list.
            list.clear();
            for (int i = 0; i < FIRMWARE_WORDS; ++i) {
                wchar_t index[16], data[16];
                std::swprintf(index, 16, L"%d", i);
                // Padded to eight hex digits: a word of 26 shows as 0x0000001A.
                std::swprintf(data, 16, L"0x%08X", words[i]);
                platform::ModelRow row;
                row.cells.push_back({CString(index)});
                row.cells.push_back({CString(data)});
                list.push_back(row);
            }
        }
        // Reached after a failed read too, since the connection is open either way. A failed close
        // is reported but does not change the result.
        if (!sink.closeConnection())
            messageBox(L"Fail to close connection");
    }
    enable(ID_READ, true);
    return ok;
}
