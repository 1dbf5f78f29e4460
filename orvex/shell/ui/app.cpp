// The application object: start-up, shut-down, the bus entry, jog keys and
// the application's commands.
#include "orvex/shell/ui/app.h"

#include "orvex/editing/ui/editing_dialogs.h"

#include "orvex/document/document.h"
#include "orvex/machine/small_dialogs.h"
#include "orvex/machine/ui/console_window.h"
#include "orvex/res/command_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/password.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "orvex/shell/main_menu.h"
#include "orvex/shell/ui/main_frame.h"
#include "orvex/shell/ui/shell_dialogs.h"
#include "orvex/shell/ui/splash_wait.h"
#include "orvex/shell/window_resources.h"
#include "orvex/view/ui/view_wnd.h"
#include "platform/atomic_file.h"
#include "platform/dialog_hook.h"
#include "platform/path_map.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "shapecore/model/kelm_base.h"

#include <atomic>
#include <filesystem>

#include <wx/app.h>
#include <wx/evtloop.h>

namespace {
CKApp* g_theApp = nullptr;
} // namespace

CKApp* getApp()
{
    return g_theApp;
}

// The device the layer records' power limit maps through: the current one.
static const CKDevice* currentDeviceOfTheApp()
{
    CKApp* app = getApp();
    return app != nullptr && app->getSetting() != nullptr ? app->getSetting()->getCurrentDevice() : nullptr;
}

CKApp::CKApp() : CWinApp(L"Orvex"), m_pSetting(new CKSetting)
{
    g_theApp = this;
    setProgram(this);
    setEnergyDeviceSource(&currentDeviceOfTheApp);
    OnCommandId(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommandId(ID_FILE_OPEN, [this] { onFileOpen(); });
    OnCommandId(ID_APP_ABOUT, [this] { onAppAbout(); });
    OnCommandId(ID_HELP_MANUAL, [this] { onHelpManual(); });
    OnCommandId(ID_GRID_SETTING, [this] { onGridSetting(); });
    // System Setting opens on its first page, Firmware Upgrade on the
    // "Firmware" tab; afterwards the views hear that the settings changed.
    OnCommandId(ID_SYSTEM_SETTING, [this] { onSystemSetting(0); });
    OnCommandId(ID_FIRMWARE_UPGRADE, [this] {
        CKDevice* device = m_pSetting->getCurrentDevice();
        onSystemSetting(device != nullptr && device->isRdController() ? 4 : 5);
    });
    // Options: the sheet on the settings; after OK the views hear of it.
    OnCommandId(ID_OPTIONS, [this] { onOptions(); });
    // The recent files of the File menu; the place holder is grayed while
    // the list is empty.
    OnCommandRange(kRecentFileFirst, kRecentFileFirst + kRecentFileCount - 1,
                   [this](UINT id) { openRecentFile(static_cast<int>(id - kRecentFileFirst)); });
    OnUpdateId(kRecentFileFirst, [this](CCmdUI* ui) {
        CRecentFileList* recent = GetRecentFileList();
        ui->Enable(recent != nullptr && recent->GetCount() > 0);
    });
    // The framework's Exit closes the main window.
    OnCommandId(ID_APP_EXIT, [this] {
        if (m_pMainWnd != nullptr)
            m_pMainWnd->SendMessage(WM_CLOSE);
    });
}

CKApp::~CKApp()
{
    tellRegistryWriteFailures(false);
    // Every end, also a failed start, writes the settings back (an end
    // that ran ExitInstance has written them there).
    saveSettings();
    setEnergyDeviceSource(nullptr);
    CKWaitDlg::uninstall();
    delete m_pSetting;
    m_pSetting = nullptr;
    m_pDisplayDC.reset();
    delete m_pSplash;
    m_pSplash = nullptr;
    if (g_theApp == this) {
        g_theApp = nullptr;
        setProgram(nullptr);
    }
}

namespace {

// A change of the registry store that could not be stored and is not told
// yet.
std::atomic<bool> g_registryFailureUntold{false};

// Tells such a change when the program is idle with nothing else up: not
// while a box or a dialog is up (the close stores the window's place before
// it asks whether to save the drawing: the box would come on top of that
// question and take the answer meant for it), nor inside a wait. The
// failures of one moment make one message. Once the main window has gone
// the end tells it, with the end's other files.
void tellUntoldRegistryFailure(wxIdleEvent& event)
{
    event.Skip();
    if (!g_registryFailureUntold.load())
        return;
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const CWinApp* app = AfxGetApp();
    if (platform::dialogsRunning() > 0 || (loop != nullptr && loop->IsYielding()) || app == nullptr ||
        app->m_pMainWnd == nullptr)
        return;
    g_registryFailureUntold = false;
    if (platform::takeRegistrySaveFailure())
        AfxMessageBox(settingsWriteFailureText({CString::FromUtf8(platform::registryFilePath().c_str())}).GetString(),
                      MB_OK | MB_ICONERROR);
}

} // namespace

void CKApp::tellRegistryWriteFailures(bool on)
{
    if (wxTheApp != nullptr)
        wxTheApp->Unbind(wxEVT_IDLE, tellUntoldRegistryFailure);
    g_registryFailureUntold = false;
    if (!on) {
        platform::setRegistryWriteFailureHandler({});
        return;
    }
    if (wxTheApp == nullptr)
        return;
    wxTheApp->Bind(wxEVT_IDLE, tellUntoldRegistryFailure);
    platform::setRegistryWriteFailureHandler([] {
        g_registryFailureUntold = true;
        wxWakeUpIdle();
    });
}

CDC* CKApp::getDisplayDC()
{
    if (!m_pDisplayDC)
        m_pDisplayDC = std::make_unique<CDC>();
    return m_pDisplayDC.get();
}

BOOL CKApp::InitInstance()
{
    // 9, first: the geometry kernel. Everything below may reach it: the
    // System Setting dialog of a missing device, a drawing named on the
    // command line (its import), the most recent file reopened.
    CKKelmBase::initialize();
    m_steps.push_back(9);
    registerWindowResources();
    // A new RD device asks its worktable size through the machine-type dialog.
    static CKMachineTypeDialogChooser machineTypeChooser;
    CKDevice::setMachineTypeChooser(&machineTypeChooser);
    // The controller operations' workers run behind the wait box window.
    CKWaitDlg::install();
    // 1. The profile under the registry key, with nine recent files.
    AfxEnableControlContainer();
    SetRegistryKey(L"Local AppWizard-Generated Applications");
    LoadStdProfileSettings(kRecentFileCount);
    m_steps.push_back(1);
    // 2. The document template.
    AddDocTemplate(new CMultiDocTemplate(IDR_ORVEXTYPE, RUNTIME_CLASS(CKDoc), RUNTIME_CLASS(CChildFrame),
                                         RUNTIME_CLASS(CKViewWnd)));
    m_steps.push_back(2);
    // 3. The user's manual.
    m_pszHelpFilePath = getModuleFolder() + LoadString(274);
    SetHelpMode(afxHTMLHelp);
    m_steps.push_back(3);
    // 4. The splash window, on a copy of the option.
    bool splash = m_pSetting->readOpenSplash();
    m_pSplash = new CKSplashWindow(&splash);
    if (splash)
        m_pSplash->show();
    m_steps.push_back(4);
    // The settings password of a fresh program folder is the default one
    // shipped beside the program (the Password dialog changes it), so the
    // guarded commands work from the first start, System Setting's too.
    CKPassWord::installShippedFile();
    // 5. All settings (files it writes reach the disk once each). Without a
    // usable device the System Setting dialog opens; start-up ends when it
    // could not make its device current.
    CKConsoleDlg::setAppHooks({[this] { return m_pMainWnd != nullptr; },
                               [this] {
                                   if (m_pMainWnd != nullptr)
                                       m_pMainWnd->PostMessage(WM_CLOSE);
                               },
                               {}});
    CKSetting::setNoDeviceHandler(
        [](CKSetting& setting) { return runSystemSettingWindow(nullptr, &setting, nullptr, 0); });
    bool loaded;
    {
        platform::DeferredFileSync sync;
        loaded = m_pSetting->loadAll();
    }
    CKSetting::setNoDeviceHandler({});
    if (!loaded)
        return FALSE;
    m_steps.push_back(5);
    // From here on a registry change that cannot be written (the current
    // device, recent files, the window's layout, a dialog's remembered
    // choices) is told when it happens; those of the end are told with the
    // end's other files.
    tellRegistryWriteFailures(true);
    // 6. The main frame.
    auto* frame = new CMainFrame;
    frame->m_bAutoDelete = FALSE;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        delete frame;
        return FALSE;
    }
    frame->m_bAutoDelete = TRUE;
    frame->refreshRecentFiles();
    m_pMainWnd = frame;
    m_steps.push_back(6);
    // 7. The command line: a new document, or the file named. A file that
    // cannot be opened has shown its error; the program goes on with a new
    // empty document rather than ending.
    CCommandLineInfo info;
    ParseCommandLine(info);
    if (!ProcessShellCommand(info)) {
        const bool opened = info.m_nShellCommand == CCommandLineInfo::FileOpen && newDocument();
        if (!opened) {
            closeMainFrame();
            return FALSE;
        }
    }
    m_steps.push_back(7);
    // 8. The most recent file, when asked for and still there.
    CRecentFileList* recent = GetRecentFileList();
    if (m_pSetting->m_bOpenRecentFile && recent != nullptr && recent->GetCount() >= 1) {
        CString first = (*recent)[0];
        std::error_code ec;
        if (std::filesystem::is_regular_file(platform::mapPath(first.View()), ec))
            OpenDocumentFile(first);
    }
    m_steps.push_back(8);
    // 10. Show the frame.
    if (CMDIChildWnd* child = frame->MDIGetActive())
        child->MDIMaximize();
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    m_steps.push_back(10);
    return TRUE;
}

bool CKApp::newDocument()
{
    CCommandLineInfo fresh;
    fresh.m_nShellCommand = CCommandLineInfo::FileNew;
    return ProcessShellCommand(fresh) != FALSE;
}

void CKApp::closeMainFrame()
{
    // A start that ends after the frame exists takes it down here, so that
    // nothing of it is left for the window system's clean-up.
    if (m_pMainWnd != nullptr)
        m_pMainWnd->DestroyWindow();
}

int CKApp::ExitInstance()
{
    tellRegistryWriteFailures(false);
    CKKelmBase::cleanUp();
    // "Tmp" goes only when it holds nothing.
    std::error_code ec;
    std::filesystem::path tmp = platform::mapPath((getModuleFolder() + L"Tmp").View());
    if (std::filesystem::is_directory(tmp, ec) && std::filesystem::is_empty(tmp, ec))
        std::filesystem::remove(tmp, ec);
    // The framework's profile (the recent files) first, then the settings,
    // while the toolkit still runs: a file that could not be written is
    // told in a box the operator sees.
    const int rc = CWinApp::ExitInstance();
    saveSettings();
    return rc;
}

void CKApp::saveSettings()
{
    if (m_bSettingsSaved)
        return;
    m_bSettingsSaved = true;
    // The files reach the disk once each at the end of the save.
    platform::DeferredFileSync sync;
    m_pSetting->saveAll();
}

CDocument* CKApp::OpenDocumentFile(LPCTSTR path)
{
    CDocument* doc = CWinApp::OpenDocumentFile(path);
    if (doc == nullptr)
        return nullptr;
    doc->SetTitle(doc->GetPathName());
    if (auto* kdoc = dynamic_cast<CKDoc*>(doc))
        kdoc->setOpenedFilePath(path);
    return doc;
}

void CKApp::AddToRecentFileList(LPCTSTR path)
{
    CWinApp::AddToRecentFileList(path);
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        frame->refreshRecentFiles();
}

void CKApp::openRecentFile(int index)
{
    CRecentFileList* recent = GetRecentFileList();
    if (recent == nullptr || index < 0 || index >= recent->GetCount())
        return;
    const CString path = (*recent)[index];
    if (OpenDocumentFile(path) != nullptr)
        return;
    // The file is gone or no longer opens (its error was shown): it leaves
    // the list.
    recent->Remove(index);
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        frame->refreshRecentFiles();
}

bool CKApp::publishMessage(CKMessage* message, CView* view, int value)
{
    if (!isDeliverableMessage(message->getId())) {
        AfxMessageBox(L"No handle message", MB_OK);
        return false;
    }
    return publish(message, view, value);
}

int CKApp::postJogKey(const MSG* msg, const CKDevice* /*device*/)
{
    CKMessage message(jogMessageOf(msg->message == WM_KEYDOWN, msg->wParam), L"");
    publishMessage(&message, nullptr, 0);
    return 1;
}

bool CKApp::keyboardJogAllowed()
{
    if (m_pSetting->m_iKeyboardControl == 0 || m_pMainWnd == nullptr)
        return false;
    auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd);
    CMDIChildWnd* child = frame != nullptr ? frame->MDIGetActive() : nullptr;
    if (child == nullptr)
        return true;
    CView* view = child->GetActiveView();
    if (view == nullptr || view->GetDocument() == nullptr)
        return true;
    if (auto* doc = dynamic_cast<CKDoc*>(view->GetDocument()))
        return !doc->getSelectionBBox().isValid();
    return true;
}

BOOL CKApp::PreTranslateMessage(MSG* msg)
{
    CKDevice* device = m_pSetting->getCurrentDevice();
    bool extended = (static_cast<uint64_t>(msg->lParam) & (1u << 24)) != 0;
    // The keypad's arrows always jog; the dedicated ones only when allowed.
    if (isJogKey(device, msg->message, msg->wParam, msg->lParam, true) && (!extended || keyboardJogAllowed())) {
        postJogKey(msg, device);
        return TRUE;
    }
    return CWinApp::PreTranslateMessage(msg);
}

void CKApp::onFileOpen()
{
    CFileDialog dialog(TRUE, L".dru", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       L"Orvex(*.dru)|*.dru|OrvexLGP(*.lgp)|*.lgp|AllFiles (*.*)|*.*||");
    if (dialog.DoModal() == IDOK)
        OpenDocumentFile(dialog.GetPathName());
}

void CKApp::onSystemSetting(int startPage)
{
    runSystemSettingWindow(m_pMainWnd, m_pSetting, nullptr, startPage);
    CKMessage message(KM_SYSTEM_CHANGED, L"");
    publishMessage(&message, nullptr, 0);
}

void CKApp::onGridSetting()
{
    CKGridDlg grid(m_pMainWnd, m_pSetting);
    if (grid.DoModal() != IDOK)
        return;
    // The views take the new grid from the settings.
    CKMessage message(KM_OPTIONS_CHANGED, L"");
    publishMessage(&message, nullptr, 0);
}

void CKApp::onOptions()
{
    CKOptionWnd options(m_pMainWnd, m_pSetting);
    if (options.DoModal() != IDOK)
        return;
    CKMessage message(KM_OPTIONS_CHANGED, L"");
    publishMessage(&message, nullptr, 0);
}

void CKApp::onAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}

void CKApp::onHelpManual()
{
    HINSTANCE result = ShellExecuteW(nullptr, L"open", m_pszHelpFilePath, nullptr, nullptr, SW_SHOWNORMAL);
    // A missing manual is said, not passed over in silence.
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    if (code <= 32) {
        // The operator sees the file as this system names it, and why.
        const CString shown = CString::FromUtf8(platform::mapPathForRead(m_pszHelpFilePath.View()).c_str());
        CString text;
        if (code == SE_ERR_NOASSOC)
            text.Format(L"The user's manual cannot be opened: %s\nNo viewer for it is installed (xdg-open).",
                        shown.GetString());
        else
            text.Format(L"The user's manual cannot be opened: %s", shown.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}
