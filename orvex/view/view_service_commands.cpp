// The view's service commands: System Log (the support export of RD
// controllers behind a password, the controller's log dialog otherwise),
// System Test, the Debug menu's items and the cursor-position pane.
#include "orvex/res/string_ids.h"
#include "orvex/view/view.h"

#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/settings/comm_log.h"
#include "orvex/settings/device.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/password.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "platform/dialog_model.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/registry.h"
#include "rdcam/rdcam.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The registry value of the System Log password's hashed form.
const wchar_t* const LOG_PASSWORD_VALUE = L"LogPassword";
// The password while the registry holds none.
const wchar_t* const DEFAULT_LOG_PASSWORD = L"qv7153";

// The program key's string value; false when it is missing.
bool readProgramString(const wchar_t* name, std::string& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &key) != 0)
        return false;
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the type and the size in bytes. A value of
    // another type than REG_SZ, or one with no bytes, is treated like a missing one, so the caller
    // handles all these cases in one way.
    bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == 0 && type == REG_SZ && size > 0;
    // The registry does not promise a terminating zero on a stored string. The buffer is zeroed
    // and one wide character longer than the reported size, so the cast to a wide string further
    // down finds an end even when the stored data has none.
    std::vector<BYTE> data(size + sizeof(wchar_t), 0);
    ok = ok && RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == 0;
    // The key is closed before the result is looked at, so a failed query does not leave it open.
    RegCloseKey(key);
    if (ok)
        value = CString(reinterpret_cast<const wchar_t*>(data.data())).ToUtf8();
    return ok;
}

// Whether the text is the System Log password: the salted hash in the
// registry, or the default password while there is none.
bool isLogPassword(const CString& text)
{
    // Both branches end in matchesHashedLine: the default is hashed first, so it is compared in
    // the same form as a stored line. Once the registry value can be read, the default is no
    // longer tried.
    std::string line;
    if (!readProgramString(LOG_PASSWORD_VALUE, line))
        return CKPassWord::matchesHashedLine(CKPassWord::hashedLine(CString(DEFAULT_LOG_PASSWORD)), text);
    return CKPassWord::matchesHashedLine(line, text);
}

// The system's folder browser (file-system folders only); false when the
// operator picks none.
bool browseForFolder(const CString& title, CString& folder)
{
    platform::DialogRequest request;
    request.kind = platform::DialogKind::Folder;
    request.text = title;
    platform::DialogAnswer answer = platform::runDialog(request);
    // An OK without a path counts as a cancel, because front() on an empty list is undefined. The
    // caller's folder is left untouched whenever false is returned.
    if (answer.result != IDOK || answer.paths.empty())
        return false;
    folder = answer.paths.front();
    return true;
}

} // namespace

// ---- System Log ----

void CKView::onSystemLog()
{
    // Without settings the device is null, and null takes the same branch as a controller of
    // another kind. The log dialog can therefore be started with a null device.
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr || !device->isRdController()) {
        jobHooks()->runDialog(IDD_SYSTEM_LOG, m_pDoc, device);
        return;
    }
    CKInputStringModel ask(CString(L"Log"), CString(L"please input password"), true);
    if (runViewDialogModel(ask) != IDOK)
        return;
    CString typed = ask.takeText();
    // The result is kept before the loop overwrites the typed characters with zeros. That happens
    // for a right and a wrong password alike, and before a message box can hold this function
    // open.
    const bool match = isLogPassword(typed);
    for (int i = 0; i < typed.GetLength(); ++i)
        typed.SetAt(i, L'\0');
    if (!match) {
        AfxMessageBox(IDS_PASSWORD_ERROR, MB_OK);
        return;
    }
    CString folder;
    if (!browseForFolder(CString(L"Save Log"), folder) || folder.IsEmpty())
        return;
    if (folder[folder.GetLength() - 1] != L'\\' && folder[folder.GetLength() - 1] != L'/')
        folder += L'\\';
    const SupportExport result = exportSupportFiles(folder + L"log\\");
    // Each part of the export either counts as written or leaves a line in missing, so an empty
    // list means that all of them were written.
    if (result.missing.empty()) {
        AfxMessageBox(L"Save Success", MB_OK);
        return;
    }
    // The operator learns which parts the folder lacks; a part that is
    // merely not there yet (no exchange with a controller so far) is no
    // failure of the export.
    CString text = result.written > 0 ? CString(L"Saved, except:") : CString(L"Save failed:");
    for (const CString& part : result.missing)
        text += L"\n" + part;
    // The icon follows the outcome: three parts written and one merely absent is information,
    // while a single failed copy, or nothing written at all, is shown as a warning.
    const bool failed = result.failed || result.written == 0;
    AfxMessageBox(text.GetString(), MB_OK | (failed ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
}

// Writes the support files one after the other; a part that fails is recorded and the next one is
// still tried. Only a target folder that cannot be made ends the export early. The folder must end
// in a separator, because the file names are appended to it directly.
CKView::SupportExport CKView::exportSupportFiles(const CString& folder)
{
    SupportExport out;
    // A part written, or named with why it is not.
    auto part = [&out](bool written, const CString& name, const wchar_t* why) {
        if (written) {
            ++out.written;
        } else {
            out.missing.push_back(name + L": " + why);
            out.failed = true;
        }
    };
    // Unlike part, this leaves the failed flag alone. The caller picks its icon by that
    // difference, so a new part has to choose between the two with care.
    auto absent = [&out](const CString& name, const wchar_t* why) { out.missing.push_back(name + L": " + why); };
    // The folder first: without it no part can be written.
    if (!PathIsDirectoryW(folder.GetString())) {
        // This call also makes the missing folders in between, so the operator's folder need not
        // contain the log subfolder beforehand.
        const int made = SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
        if (made != 0 && made != 183) {
            out.missing.push_back(L"the folder \"" + folder + L"\": it could not be made");
            out.failed = true;
            return out;
        }
    }
    const CString program = getModuleFolder();
    // 1. The settings tree.
    const CString ini = program + L"ini\\";
    if (!PathIsDirectoryW(ini.GetString()))
        absent(L"the settings folder \"ini\"", L"there is none");
    else
        part(copyFolder(ini, folder + L"ini\\"), L"the settings folder \"ini\"", L"it could not be copied");
    // 2. A copy of the document, written without touching its path, title
    // or modification counter.
    if (m_pDoc == nullptr) {
        absent(L"the copy of the document", L"no document is open");
    } else {
        const CString name = m_pDoc->getFileName() + L".dru";
        part(m_pDoc->writeCopy(folder + name), L"the copy of the document \"" + name + L"\"",
             L"it could not be written");
    }
    // 3. The communication log, which the first exchange with a controller
    // makes.
    const CString log = program + L"log.tmp";
    // CopyFileW is given FALSE so that it may overwrite: a second export into the same folder
    // replaces the earlier log.tmp, where TRUE would make it fail.
    if (!PathFileExistsW(log.GetString()))
        absent(L"the communication log \"log.tmp\"", L"there is none yet (no exchange with a controller so far)");
    else
        part(CopyFileW(log.GetString(), (folder + L"log.tmp").GetString(), FALSE) != FALSE,
             L"the communication log \"log.tmp\"", L"it could not be copied");
    // 4. The network adapters.
    part(writeAdapterReport(folder + L"hardInfo.tmp"), L"the network report \"hardInfo.tmp\"",
         L"it could not be written");
    return out;
}

// ---- System Test and the Debug menu ----

void CKView::onSystemTest()
{
    // Other controllers are passed over silently; there is no substitute dialog as there is for
    // System Log.
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr || !device->isRdController())
        return;
    jobHooks()->runDialog(IDD_SYSTEM_TEST, m_pDoc, device);
}

void CKView::onToggleOutputToFile()
{
    // The member is read back from the switch instead of being flipped itself, so the view shows
    // the state the switch really has.
    setOutputToFile(!isOutputToFile());
    m_bOutputToFile = isOutputToFile();
}

void CKView::onToggleTrace()
{
    setTraceOn(!isTraceOn());
    m_bTraceFlag = isTraceOn();
}

void CKView::onJobFile()
{
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr)
        return;
    // This test comes first and decides the reader: a device that answers yes here gets the JOV
    // reader whatever isOwnController says. A device that answers no to both has no reader, and
    // the command ends without a message.
    const bool jov = device->isQyOx();
    if (!jov && !device->isOwnController())
        return;
    CKArmDumpAxes axes;
    axes.xPpm = device->getPulsesPerMm(CKDevice::AXIS_X);
    axes.yPpm = device->getPulsesPerMm(CKDevice::AXIS_Y);
    axes.zPpm = device->getPulsesPerMm(CKDevice::AXIS_Z);
    axes.uPpm = device->getPulsesPerMm(CKDevice::AXIS_U);
    axes.start = device->getStartPoint();
    static const wchar_t* const input = L"C:\\job.tmp";
    static const wchar_t* const output = L"C:\\job.txt";
    std::unique_ptr<CKArmJobFileReader> reader;
    if (jov)
        reader = std::make_unique<CKArmJOVJobFileReader>(input, output, axes, CKArmUnitFactors::standard());
    else
        reader = std::make_unique<CKArmJobFileReader>(input, output, axes, CKArmUnitFactors::standard());
    if (m_jobStepLog)
        m_jobStepLog(jov ? L"reader CKArmJOVJobFileReader" : L"reader CKArmJobFileReader");
    const bool ok = reader->run();
    // The reader goes before the dump is opened, so a file it may still hold cannot get in the way
    // of the program that shows the text. After a failed run nothing is opened, not even a dump
    // left by an earlier run.
    reader.reset();
    if (ok)
        openJobDump(output);
}

// Turns the result of a shell open into a message. A code without a case gives an empty text,
// which openJobDump takes as nothing to report; the results above 32, by which the shell tells
// success, end there too.
CString CKView::shellErrorText(INT_PTR code)
{
    switch (code) {
    case 0: return L"The operating system is out of memory or resources.";
    case 2: return L"The specified file was not found.";
    case 3: return L"The specified path was not found. ";
    case 8: return L"There was not enough memory to complete the operation.";
    case 11: return L"The .exe file is invalid (non-Win32? .exe or error in .exe image).";
    case 26: return L"A sharing violation occurred. ";
    case 27: return L"The file name association is incomplete or invalid.";
    case 28: return L"The DDE transaction could not be completed because the request timed out.";
    case 29: return L"The DDE transaction failed.";
    case 30: return L"The DDE transaction could not be completed because other DDE transactions were being processed. ";
    case 31:
        return L"There is no application associated with the given file name extension. This error will also be "
               L"returned if you attempt to print a file that is not printable.";
    case 32: return L"The specified dynamic-link library was not found.";
    default: return CString();
    }
}

void CKView::openJobDump(const CString& path)
{
    // The step log is an optional callback and must be tested before each use. It is told before
    // the attempt, so the step is recorded even when the open fails.
    if (m_jobStepLog)
        m_jobStepLog(L"open " + path);
    const CString text = shellErrorText(jobHooks()->shellOpen(path));
    if (!text.IsEmpty())
        AfxMessageBox(text.GetString(), MB_OK);
}

void CKView::onSpeedDebug()
{
    jobHooks()->runDialog(IDD_SPEED_VIEW, m_pDoc, m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr);
}

void CKView::onChangeSettings()
{
    jobHooks()->runDialog(IDD_TUNING, m_pDoc, nullptr);
}

void CKView::onOutputSettings()
{
    if (m_pSetting == nullptr)
        return;
    const wchar_t* const file = L"C:\\jobsetting.txt";
    if (!m_pSetting->writeDebugDump(file)) {
        // Said, not passed over: the operator asked for this file.
        CString text;
        // The name goes through mapPath, so the message shows the path that this platform maps the
        // fixed name to.
        text.Format(L"The file %s could not be written.",
                    CString::FromUtf8(platform::mapPath(file).c_str()).GetString());
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (m_jobStepLog)
        m_jobStepLog(L"dump C:\\jobsetting.txt");
}

void CKView::onDebugTest()
{
    RD_wEnExIO(0, 0, 0, 0);
}

void CKView::onTimeTest()
{
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr)
        return;
    // The result is only logged. The close below follows a failed connect as well, so the log has
    // a close step in either case.
    const bool ok = device->connectRd();
    if (m_jobStepLog)
        m_jobStepLog(ok ? L"connect ok" : L"connect failed");
    device->closeRd();
    if (m_jobStepLog)
        m_jobStepLog(L"close");
}

// ---- The cursor pane ----

CString CKView::cursorPositionText()
{
    CKPoint p = toDoc(m_ptMouse);
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device != nullptr && device->isRdController()) {
        const CKRDOthersSetting* others = device->getRDOthersSetting();
        if (others != nullptr && others->m_iLaserStartPosCor != 0) {
            // A device was found, so m_pSetting cannot be null here and needs no second test.
            const CKRect area = m_pSetting->getWorkArea();
            const double w = area.right - area.left;
            const double h = area.bottom - area.top;
            // Only the local point changes, so the drawing and the mouse position stay as they
            // are. In an area of 600 by 400 the point (100, 50) reads (500, 50) for type 1, (100,
            // 350) for type 2, (500, 350) for type 3 and (200, 150) for type 4. Other types show
            // the drawing's own coordinates.
            switch (device->getStartPositionType()) {
            case 1: p.x = w - p.x; break;
            case 2: p.y = h - p.y; break;
            case 3:
                p.x = w - p.x;
                p.y = h - p.y;
                break;
            case 4:
                p.x = w / 2.0 - p.x;
                p.y = h / 2.0 - p.y;
                break;
            default: break;
            }
        }
    }
    CString text;
    text.Format(L"(%.3f, %.3f)", p.x, p.y);
    return text;
}

void CKView::showCursorPosition()
{
    // The text is worked out only when there is a host to show it.
    if (m_pHost != nullptr)
        m_pHost->setStatusText(ID_PANE_CURSOR, cursorPositionText());
}
