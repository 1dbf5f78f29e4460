// The "Options" sheet (see option_dlg.h).
#include "orvex/settings/option_dlg.h"

#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motion_ctrl_dlg.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/store_ranges.h"
#include "platform/path_map.h"
#include "platform/process.h"

#include <algorithm>
#include <filesystem>

namespace {

// Converts a bool option to the int that a check box member holds.
int flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------- StartUp

CKOptionStartupPage::CKOptionStartupPage(CKSetting* s) : platform::CDialogModel(IDD_OPTION_STARTUP)
{
    // Without settings nothing is copied, and the page can still be built.
    if (s == nullptr)
        return;
    // The page works on its own copies, so edits made here reach the settings only through copyTo.
    m_iOpenRecentFile = flag(s->m_bOpenRecentFile);
    m_iOpenSplash = flag(s->m_bOpenSplash);
    // Options stored as ints are reduced to 0 or 1; a stored 2 goes back as 1 once copyTo has run.
    m_iAutoLoadVersions = s->m_iAutoLoadVersions != 0 ? 1 : 0;
    m_iDispyStartPt = s->m_iDispyStartPt != 0 ? 1 : 0;
    m_iDispyDicrt = s->m_iDispyDicrt != 0 ? 1 : 0;
    m_iDispyAccelExten = s->m_iDispyAccelExten != 0 ? 1 : 0;
}

// updateData uses this one list in both directions: false fills the controls from the members,
// true reads them back. The pairing of control and member is therefore written once.
void CKOptionStartupPage::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(1828, m_iOpenRecentFile);
    dx.check(1858, m_iOpenSplash);
    dx.check(1937, m_iAutoLoadVersions);
    dx.check(1875, m_iDispyStartPt);
    dx.check(1876, m_iDispyDicrt);
    dx.check(2134, m_iDispyAccelExten);
}

// The constructor has already filled the members, so showing them is all that remains; the
// settings are not read again.
void CKOptionStartupPage::onInitDialog()
{
    updateData(false);
}

// Needs a settings object and members freshly read by updateData(true), since the controls are not
// consulted here. onOK sees to both.
void CKOptionStartupPage::copyTo(CKSetting* s) const
{
    s->m_bOpenRecentFile = m_iOpenRecentFile != 0;
    s->m_bOpenSplash = m_iOpenSplash != 0;
    s->m_iAutoLoadVersions = m_iAutoLoadVersions;
    s->m_iDispyStartPt = m_iDispyStartPt;
    s->m_iDispyDicrt = m_iDispyDicrt;
    s->m_iDispyAccelExten = m_iDispyAccelExten;
}

// ------------------------------------------------------------ File Import

CKOptionFileLoadPage::CKOptionFileLoadPage(CKSetting* s) : platform::CDialogModel(IDD_OPTION_FILE_LOAD)
{
    if (s == nullptr)
        return;
    // Each box holds its option's value as it is, whatever its caption says.
    m_iDxfKeepText = flag(s->m_bDxfKeepText);
    m_iDxfKeepArc = flag(s->m_bDxfKeepArc);
    m_iDxfKeepMerge = flag(s->m_bDxfKeepMerge);
    m_iAutoSmoothing = flag(s->m_bAutoSmoothing);
    m_iAutoOptimizePathStart = flag(s->m_bAutoOptimizePathStart);
    m_iAutoHoriMirror = s->m_iAutoHoriMirror != 0 ? 1 : 0;
    m_iCorelDrawY = flag(s->m_bCorelDrawY);
    m_iCorelDraw11 = flag(s->m_bCorelDraw11);
}

void CKOptionFileLoadPage::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(1324, m_iDxfKeepText);
    dx.check(1288, m_iDxfKeepArc);
    dx.check(1325, m_iDxfKeepMerge);
    dx.check(1153, m_iAutoSmoothing);
    dx.check(1834, m_iAutoOptimizePathStart);
    dx.check(1835, m_iAutoHoriMirror);
    dx.check(1152, m_iCorelDrawY);
    dx.check(1151, m_iCorelDraw11);
}

void CKOptionFileLoadPage::onInitDialog()
{
    updateData(false);
}

// The counterpart of the constructor, pair by pair. An option added to one has to be added to the
// other and to doDataExchange, or its edit is lost.
void CKOptionFileLoadPage::copyTo(CKSetting* s) const
{
    s->m_bDxfKeepText = m_iDxfKeepText != 0;
    s->m_bDxfKeepArc = m_iDxfKeepArc != 0;
    s->m_bDxfKeepMerge = m_iDxfKeepMerge != 0;
    s->m_bAutoSmoothing = m_iAutoSmoothing != 0;
    s->m_bAutoOptimizePathStart = m_iAutoOptimizePathStart != 0;
    s->m_iAutoHoriMirror = m_iAutoHoriMirror;
    s->m_bCorelDrawY = m_iCorelDrawY != 0;
    s->m_bCorelDraw11 = m_iCorelDraw11 != 0;
}

// ------------------------------------------------------------------- Save

CKOpFileSavePage::CKOpFileSavePage(CKSetting* s) : platform::CDialogModel(IDD_OPTION_FILE_SAVE), m_pSetting(s)
{
    // The initializer has already stored m_pSetting, null included, which is why chooseFolder
    // tests it again.
    if (s == nullptr)
        return;
    m_iSaveDruFile = flag(s->m_bSaveDruFile);
    m_iSaveVruFile = flag(s->m_bSaveVruFile);
    m_iAutoSave = s->m_iAutoSave != 0 ? 1 : 0;
    m_iTimeSpin = s->m_iTimeSpin;
    m_sFolder = s->getSaveDirectory();
}

void CKOpFileSavePage::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(ID_SAVE_DRU, m_iSaveDruFile);
    dx.check(ID_SAVE_VRU, m_iSaveVruFile);
    dx.text(ID_FOLDER, m_sFolder);
    dx.check(ID_AUTO_SAVE, m_iAutoSave);
    // A number outside the range makes updateData(true) fail, which keeps onOK from closing the
    // sheet and makes onLeave reset the edit.
    exchangeInRange(dx, ID_MINUTES, m_iTimeSpin, storeRange::AUTOSAVE_MINUTES);
}

void CKOpFileSavePage::onInitDialog()
{
    updateData(false);
    // Has to follow updateData(false), because it reads the check box and not m_iAutoSave.
    enableMinutes();
}

// Works from the control's present state, so it is right after the page is filled and also after a
// click, when the member may still hold the old value.
void CKOpFileSavePage::enableMinutes()
{
    const bool on = getCheck(ID_AUTO_SAVE) != 0;
    enable(ID_MINUTES, on);
    enable(ID_SPIN, on);
}

void CKOpFileSavePage::copyTo(CKSetting* s) const
{
    s->m_bSaveDruFile = m_iSaveDruFile != 0;
    s->m_bSaveVruFile = m_iSaveVruFile != 0;
    s->m_iAutoSave = m_iAutoSave;
    s->m_iTimeSpin = m_iTimeSpin;
    s->setSaveDirectory(m_sFolder);
}

// The result tells whether the click was dealt with here; other ids are handed back with false.
bool CKOpFileSavePage::onClick(int id)
{
    switch (id) {
    case ID_AUTO_SAVE:
        enableMinutes();
        return true;
    case ID_CHANGE:
        chooseFolder();
        return true;
    case ID_MANAGE:
        openFolder();
        return true;
    default:
        return false;
    }
}

// A cancelled picker, or one that returns no path, leaves the page and the settings as they were.
void CKOpFileSavePage::chooseFolder()
{
    platform::DialogRequest request;
    request.kind = platform::DialogKind::Folder;
    request.text = LoadString(142);
    request.fileName = m_sFolder;
    const platform::DialogAnswer answer = platform::runDialog(request);
    if (answer.result != IDOK || answer.paths.empty())
        return;
    m_sFolder = answer.paths.front();
    updateData(false);
    // The choice stands even when the sheet is then cancelled.
    if (m_pSetting != nullptr)
        copyTo(m_pSetting);
}

void CKOpFileSavePage::openFolder()
{
    // Brings the folder text from the control into m_sFolder first. The whole page is read, so a
    // refused minutes value also ends the request here.
    if (!updateData(true))
        return;
    // With an error_code, is_directory answers false for a folder that is missing or cannot be
    // examined instead of throwing, and the message below is shown.
    std::error_code ec;
    if (!m_sFolder.IsEmpty() &&
        std::filesystem::is_directory(platform::mapPathForRead(m_sFolder.GetString()), ec)) {
        // The folder test used the mapped path, while the shell call gets the text as the page
        // holds it.
        ShellExecuteW(nullptr, L"open", m_sFolder.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    messageBox(143, MB_OK);
}

void CKOpFileSavePage::onLeave(int id)
{
    if (id != ID_MINUTES)
        return;
    if (!updateData(true)) {
        // The framework's message was shown; the edit starts again at 10.
        m_iTimeSpin = 10;
    }
    // Done in both cases: after a failure it shows the 10, after a success it writes the accepted
    // number back to the edit.
    updateData(false);
}

// The sign is turned round: at 10, a delta of -1 gives 11 and a delta of 1 gives 9. The result
// stays within 1 to 1000, so a step down from 1 has no effect.
void CKOpFileSavePage::onSpin(int id, int delta)
{
    if (id != ID_SPIN)
        return;
    // The up-down control's own position is not used.
    m_iTimeSpin = std::clamp(m_iTimeSpin - delta, 1, 1000);
    // Only the minutes text is rewritten; updateData(false) would refill the page's other controls
    // from their members as well.
    CString text;
    text.Format(L"%d", m_iTimeSpin);
    setText(ID_MINUTES, text);
}

// ---------------------------------------------------------------- Process

CKOptionFileDealPage::CKOptionFileDealPage(CKSetting* s) : platform::CDialogModel(IDD_OPTION_FILE_DEAL)
{
    if (s == nullptr)
        return;
    m_iEngraveCompound = flag(s->m_bEngraveCompound);
    m_iEngraveToBmp = s->m_iEngraveToBmp != 0 ? 1 : 0;
    m_iBmpCompound = flag(s->m_bBmpCompound);
    m_iModifyName = s->m_iModifyName != 0 ? 1 : 0;
    m_iSameFileName = s->m_iSameFileName != 0 ? 1 : 0;
    m_iSpecialFileName = s->m_iSpecialFileName != 0 ? 1 : 0;
    // The distance and the delay are taken over as numbers, not reduced to 0 or 1 like the options
    // around them.
    m_dLineMergDist = s->m_dLineMergDist;
    m_iAutoColor = s->m_iAutoColor != 0 ? 1 : 0;
    m_iColorDelayTime = s->m_iColorDelayTime;
    m_iSlopeRD = s->m_iSlopeRD != 0 ? 1 : 0;
}

void CKOptionFileDealPage::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(1765, m_iEngraveCompound);
    dx.check(1766, m_iEngraveToBmp);
    dx.check(1715, m_iBmpCompound);
    dx.check(2108, m_iModifyName);
    dx.check(2110, m_iSameFileName);
    dx.check(2109, m_iSpecialFileName);
    // A distance outside its range is refused by updateData(true), so copyTo does not get to store
    // it from onOK.
    exchangeInRange(dx, 1943, m_dLineMergDist, storeRange::LINE_MERGE_DISTANCE);
    dx.check(ID_COLOR_DELAY, m_iAutoColor);
    dx.text(ID_DELAY_TIME, m_iColorDelayTime);
    dx.check(2178, m_iSlopeRD);
}

void CKOptionFileDealPage::onInitDialog()
{
    updateData(false);
    // The delay edit follows the box that updateData(false) has just set; in the other order the
    // box would be tested before it is filled.
    enable(ID_DELAY_TIME, getCheck(ID_COLOR_DELAY) != 0);
}

// Keeps the delay edit usable only while its box is ticked. No member changes here; onOK reads the
// page later.
bool CKOptionFileDealPage::onClick(int id)
{
    if (id != ID_COLOR_DELAY)
        return false;
    enable(ID_DELAY_TIME, getCheck(ID_COLOR_DELAY) != 0);
    return true;
}

void CKOptionFileDealPage::copyTo(CKSetting* s) const
{
    s->m_bEngraveCompound = m_iEngraveCompound != 0;
    s->m_iEngraveToBmp = m_iEngraveToBmp;
    s->m_bBmpCompound = m_iBmpCompound != 0;
    s->m_iModifyName = m_iModifyName;
    s->m_iSameFileName = m_iSameFileName;
    s->m_iSpecialFileName = m_iSpecialFileName;
    s->m_dLineMergDist = m_dLineMergDist;
    s->m_iAutoColor = m_iAutoColor;
    s->m_iColorDelayTime = m_iColorDelayTime;
    s->m_iSlopeRD = m_iSlopeRD;
}

// -------------------------------------------------------- Device process

CKOptionDeviceSettingPage::CKOptionDeviceSettingPage(CKDevice* device, CKSetting* setting)
    : platform::CDialogModel(IDD_OPTION_DEVICE), m_pDevice(device), m_pSetting(setting)
{
}

// Opens one of three modal editors according to the button. The two process editors work on the
// current device's lists together with the library, and a confirmed one is saved at once. Ending
// an editor in another way skips the save or release step.
bool CKOptionDeviceSettingPage::onClick(int id)
{
    CKMotionCtrlManager* library = m_pSetting != nullptr ? m_pSetting->getMotionCtrlManager() : nullptr;
    // A missing library, or a missing device for the two buttons that need one, still counts as
    // handled, so the click ends without a dialog. Past this test the library proves that
    // m_pSetting is set, which the model branch relies on.
    if (library == nullptr || (id != ID_MODEL_SETTING && m_pDevice == nullptr))
        return id == ID_RUN_PROCESS || id == ID_FILE_PROCESS || id == ID_MODEL_SETTING;
    // The lists change in place: the changes stand whatever ends the sheet.
    // A list confirmed in its dialog is saved even over a file found
    // damaged at the start.
    if (id == ID_RUN_PROCESS) {
        CKMotionCtrlDeviceProcessDlg dialog(m_pDevice->getProcessControl(), library);
        if (runModal(dialog) == IDOK)
            m_pDevice->getProcessControl()->saveDeliberately();
    } else if (id == ID_FILE_PROCESS) {
        CKMotionCtrlFileProcessDlg dialog(m_pDevice->getProcessControl(), library);
        if (runModal(dialog) == IDOK)
            m_pDevice->getProcessControl()->saveDeliberately();
    } else if (id == ID_MODEL_SETTING) {
        // This editor takes the library alone, which is why the test above lets it through without
        // a device.
        CKMotionCtrlModelEditDlg dialog(library);
        if (runModal(dialog) == IDOK)
            m_pSetting->releaseDamagedFile(CKSetting::getMotionCtrlPath());
    } else {
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ sheet

CKOptionDlg::CKOptionDlg(CKSetting* setting)
    : platform::CDialogModel(IDD_OPTIONS), m_pSetting(setting),
      m_pStartup(std::make_unique<CKOptionStartupPage>(setting)),
      m_pFileLoad(std::make_unique<CKOptionFileLoadPage>(setting)),
      m_pSave(std::make_unique<CKOpFileSavePage>(setting)), m_pDeal(std::make_unique<CKOptionFileDealPage>(setting)),
      m_pDevice(std::make_unique<CKOptionDeviceSettingPage>(
          setting != nullptr ? setting->getCurrentDevice() : nullptr, setting))
{
}

// Defined where the page classes are complete, as std::unique_ptr needs to delete the pages it
// owns.
CKOptionDlg::~CKOptionDlg() = default;

// Each page is added together with its tab, so that a tab's index equals the page's position in
// pages(), which showPage relies on. A page added without a tab would make the later tabs show the
// wrong pages.
void CKOptionDlg::onInitDialog()
{
    resetItems(ID_TABS);
    addPage(m_pStartup.get());
    addItem(ID_TABS, LoadString(185));
    addPage(m_pFileLoad.get());
    addItem(ID_TABS, LoadString(186));
    addPage(m_pSave.get());
    addItem(ID_TABS, LoadString(187));
    addPage(m_pDeal.get());
    addItem(ID_TABS, LoadString(188));
    // The device page only for the system's own controllers.
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device != nullptr && !device->isRdController()) {
        addPage(m_pDevice.get());
        addItem(ID_TABS, LoadString(193));
    }
    // Only the pages added above are initialised, so a device page that was left out is skipped.
    // This happens before showPage decides which controls are visible.
    for (platform::CDialogModel* page : pages())
        page->init();
    setSel(ID_TABS, 0);
    showPage(0);
}

// Visits the controls of all pages and shows those whose page has the given index, hiding the
// rest. Index 2 leaves only the Save page visible; an index past the last page would hide them
// all.
void CKOptionDlg::showPage(int index)
{
    const std::vector<platform::CDialogModel*>& all = pages();
    for (size_t i = 0; i < all.size(); ++i)
        for (const platform::ModelControl* c : all[i]->allControls())
            all[i]->show(c->id, static_cast<int>(i) == index);
}

void CKOptionDlg::onSelect(int id, int index)
{
    // A negative index selects no tab, so the visible page stays in place.
    if (id == ID_TABS && index >= 0)
        showPage(index);
}

// Works in two passes: the pages are all read before one is copied, so a refusal on the last page
// does not leave the settings with part of the new options. The device page takes no part, because
// its edits take effect in its own onClick.
void CKOptionDlg::onOK()
{
    // The sheet, then the pages in this order; the first refusal keeps the
    // sheet open.
    if (!updateData(true) || !m_pFileLoad->updateData(true) || !m_pStartup->updateData(true) ||
        !m_pSave->updateData(true) || !m_pDeal->updateData(true))
        return;
    // Without settings the sheet still closes with IDOK, and nothing is stored.
    if (m_pSetting != nullptr) {
        m_pFileLoad->copyTo(m_pSetting);
        m_pStartup->copyTo(m_pSetting);
        m_pSave->copyTo(m_pSetting);
        m_pDeal->copyTo(m_pSetting);
        // The options confirmed: the end writes them even over a settings
        // file found damaged at the start.
        m_pSetting->releaseDamagedFile(CKSetting::getSettingIniPath());
    }
    endDialog(IDOK);
}
