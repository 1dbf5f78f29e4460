/*
 * Connects the firmware page's controls to CKFirmwareUpgraderModel, which does the reading and
 * sending. The path lives in three places, the edit control, m_sPath and the model: updateData
 * moves it between the first two, and the methods that change m_sPath pass it on with
 * setUpgradePath. A successful read fills the labels and the file list, and picking a list entry
 * makes its path the upgrade path. Buttons switched off during work come back through
 * enableControls, which depends on whether there is a device.
 */
#include "orvex/machine/firmware_page.h"

#include "orvex/machine/console_dialog.h"
#include "orvex/settings/device.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/setting.h"
#include "platform/app_profile.h"
#include "platform/codepage.h"
#include "platform/dialog_hook.h"
#include "platform/file_dialog.h"
#include "platform/path_map.h"

#include <cstdio>

namespace {

const wchar_t* const PANEL_FAILED = L"Some wrong in accepting information";

// The constant exists for its initializer, which runs at program start and registers the page with
// the console dialog. No other code here names the page's maker, so removing the constant would
// remove the page.
[[maybe_unused]] const bool registered = [] {
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::FIRMWARE, [](CKSetting* setting, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKFirmwareUpgraderDlg(setting, device));
    });
    return true;
}();

} // namespace

CKFirmwareUpgraderDlg::CKFirmwareUpgraderDlg(CKSetting* setting, CKDevice* device)
    : CDialogModel(IDD), m_pSetting(setting), m_pProfile(std::make_unique<CAppProfile>(L"Orvex")), m_model(device)
{
    // The program's profile, under the registry key the application sets.
    m_pProfile->SetRegistryKey(L"Local AppWizard-Generated Applications");
    // Empty when no path was stored yet; onInitDialog then puts in the default folder.
    m_sPath = m_pProfile->GetProfileString(PROFILE_SECTION, PROFILE_KEY, L"");
    m_model.setUpgradePath(m_sPath);
    using platform::ControlKind;
    addControl(ID_PATH, ControlKind::Edit);
    addControl(ID_BROWSE, ControlKind::Button, L"Browse...");
    addControl(ID_UPGRADE, ControlKind::Button, L"Upgrade");
    addControl(ID_READ_INFO, ControlKind::Button, L"Read Info");
    addControl(ID_MATCHING, ControlKind::ListBox);
    for (int id : {ID_DEVICE_NO, ID_FIRMWARE, ID_FPGA, ID_THIRD, ID_TIME, ID_PANEL})
        addControl(id, ControlKind::Static);
    // The panel label stays hidden but still receives its text, including the failure text of a
    // silent read.
    show(ID_PANEL, false);
    addControl(ID_WARNING, ControlKind::Static,
               L"After the update, some of the parameters of the system are changed,please reset these parameters.");
}

CKFirmwareUpgraderDlg::~CKFirmwareUpgraderDlg() = default;

bool CKFirmwareUpgraderDlg::autoLoad() const
{
    // Without settings nothing is read automatically.
    return m_pSetting != nullptr && m_pSetting->m_iAutoLoadVersions != 0;
}

void CKFirmwareUpgraderDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_PATH, m_sPath);
}

void CKFirmwareUpgraderDlg::onInitDialog()
{
    // The operator sees the folder as this system writes paths.
    if (m_sPath.IsEmpty())
        m_sPath = CString::FromUtf8(platform::mapPathForRead((getFirmwareFolder() + L"NORMAL").View()));
    // The model gets the path before the automatic read, so both agree even if that read fails.
    m_model.setUpgradePath(m_sPath);
    updateData(false);
    enableControls();
    if (autoLoad() && !readVersions(true))
        setText(ID_PANEL, PANEL_FAILED);
}

// Also serves as the way to switch Upgrade and Read Info back on after readVersions and upgrade
// turned them off.
void CKFirmwareUpgraderDlg::enableControls()
{
    const bool on = m_model.device() != nullptr;
    for (int id : {ID_PATH, ID_BROWSE, ID_UPGRADE, ID_READ_INFO, ID_MATCHING})
        enable(id, on);
}

void CKFirmwareUpgraderDlg::setDevice(CKDevice* device)
{
    // Choosing the same device again keeps its versions and causes no second read.
    if (device == m_model.device())
        return;
    // The model drops its versions-read flag here. The labels and the list are refilled by the
    // next successful read.
    m_model.setDevice(device);
    if (device != nullptr && autoLoad() && !readVersions(true))
        setText(ID_PANEL, PANEL_FAILED);
    enableControls();
}

void CKFirmwareUpgraderDlg::showVersions()
{
    const CKArmVersions& v = m_model.versions();
    wchar_t number[24];
    std::swprintf(number, 24, L"%d", v.deviceNumber);
    setText(ID_DEVICE_NO, number);
    setText(ID_FIRMWARE, m_model.firmwareLabel());
    setText(ID_FPGA, m_model.fpgaLabel());
    setText(ID_THIRD, v.third.Left(20));
    setText(ID_TIME, v.programmeTime.Left(20));
    setText(ID_PANEL, m_model.panelLabel());
    // The list is emptied first so that a repeated read does not double the entries. They are
    // added in the order of matchingFiles, because onSelect uses the list index for that vector.
    resetItems(ID_MATCHING);
    for (const auto& [title, path] : m_model.matchingFiles())
        addItem(ID_MATCHING, title);
}

bool CKFirmwareUpgraderDlg::readVersions(bool silent)
{
    // Read Info is off while the operator's read runs; enableControls below restores it whether
    // the read succeeded or not.
    if (!silent)
        enable(ID_READ_INFO, false);
    const bool ok = m_model.readVersions(silent);
    if (ok)
        showVersions();
    else if (silent)
        setText(ID_PANEL, m_model.panelLabel());
    enableControls();
    return ok;
}

bool CKFirmwareUpgraderDlg::browse()
{
    // Takes over a path typed into the edit control, so the folder dialog starts from it.
    if (!updateData(true) || m_model.device() == nullptr)
        return false;
    // This edition upgrades from a folder, so a folder is asked for and remembered in the profile.
    // The path of a single file, chosen in the other branch, is not stored there.
    if (m_model.device()->getEdition() == FIRMWARE_FOLDER_EDITION) {
        platform::DialogRequest request;
        request.kind = platform::DialogKind::Folder;
        request.text = L"Please select directory: ";
        request.fileName = m_sPath;
        platform::DialogAnswer answer = platform::runDialog(request);
        if (answer.result != IDOK || answer.paths.empty())
            return false;
        m_sPath = answer.paths.front();
        m_pProfile->WriteProfileString(PROFILE_SECTION, PROFILE_KEY, m_sPath);
    } else {
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        L"All files(*.*)|*.*|Kelm(*.bup)|*.bup|(*.rbf)|*.rbf;||");
        if (dlg.DoModal() != IDOK)
            return false;
        m_sPath = dlg.GetPathName();
    }
    m_model.setUpgradePath(m_sPath);
    updateData(false);
    return true;
}

bool CKFirmwareUpgraderDlg::upgrade()
{
    if (!updateData(true) || m_model.device() == nullptr)
        return false;
    // The typed path may differ from the one the model holds, so it is passed on before the
    // upgrade starts.
    m_model.setUpgradePath(m_sPath);
    enable(ID_UPGRADE, false);
    const bool ok = m_model.upgrade(m_pProgress);
    // A folder upgrade may have read the versions on its own, so the labels are refreshed even
    // when the upgrade failed or was cancelled.
    if (m_model.versionsRead())
        showVersions();
    enableControls();
    return ok;
}

// The result says whether the id belongs to this page, not whether the action succeeded.
bool CKFirmwareUpgraderDlg::onClick(int id)
{
    switch (id) {
    case ID_READ_INFO:
        readVersions(false);
        return true;
    case ID_BROWSE:
        browse();
        return true;
    case ID_UPGRADE:
        upgrade();
        return true;
    default:
        return false;
    }
}

void CKFirmwareUpgraderDlg::onSelect(int id, int index)
{
    const auto& files = m_model.matchingFiles();
    // The index comes from the list control, so it is checked against the model's files before
    // use.
    if (id != ID_MATCHING || index < 0 || index >= static_cast<int>(files.size()))
        return;
    // The list shows titles; the second part of the pair is the full path that the upgrade opens.
    m_sPath = files[static_cast<size_t>(index)].second;
    m_model.setUpgradePath(m_sPath);
    updateData(false);
}
