// The application object: the one CWinApp of the process with the
// framework's slots (InitInstance, ExitInstance, PreTranslateMessage,
// OpenDocumentFile), its profile (registry key, recent files), its document
// templates and the command line. AfxWinMain runs it: start wx, install the
// real dialogs, InitInstance, the message loop until the main window is
// gone, ExitInstance.
#pragma once

#include "platform/app_profile.h"
#include "platform/ui/frame.h"
#include "platform/ui/window.h"

#include <memory>
#include <vector>

class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
    virtual ~CCommandLineInfo() = default;
    // Each argument in order (flag: it started with '-' or '/').
    virtual void ParseParam(const wchar_t* param, BOOL flag, BOOL last);

    int m_nShellCommand = FileNew;
    CString m_strFileName;
    BOOL m_bShowSplash = TRUE;
};

enum AFX_HELP_TYPE { afxWinHelp = 0, afxHTMLHelp = 1 };

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual CDocument* OpenDocumentFile(LPCTSTR path);
    // The message loop; returns ExitInstance's result.
    virtual int Run();
    virtual BOOL OnIdle(LONG count);

    // Profile.
    void SetRegistryKey(LPCTSTR key);
    void LoadStdProfileSettings(UINT maxRecent = 4);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(LPCTSTR path);
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    CAppProfile& Profile() { return *m_pProfile; }
    CRecentFileList* GetRecentFileList() const { return m_pProfile->m_pRecentFileList; }
    // The File menu shows the first entries of the recent-file list as
    // "&1 path" ... in place of the item ID_FILE_MRU_FILE1 ("Recent File",
    // greyed while the list is empty); clicking one opens that file. A file
    // that no longer exists (or does not open) leaves the list, the missing
    // one with a message.
    static constexpr int RECENT_MENU_ENTRIES = 4;
    virtual BOOL OnOpenRecentFile(UINT id);
    // Shows the list in the main window's menu now (after every change of
    // the list; a frame shows it when it makes its menu).
    void UpdateRecentFileMenu();

    // Documents.
    void AddDocTemplate(CDocTemplate* docTemplate);
    const std::vector<CDocTemplate*>& GetDocTemplates() const { return m_templates; }
    void OnFileNew();
    // The framework's Open: a file dialog over the templates' filters.
    void OnFileOpen();
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);

    // Command line: argv[1..] (set by AfxWinMain, or by tests).
    void SetCommandLine(const std::vector<CString>& args) { m_args = args; }
    void ParseCommandLine(CCommandLineInfo& info);
    // New document, or the file opened; false when that fails.
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    void EnableHtmlHelp() { m_eHelpType = afxHTMLHelp; }
    void SetHelpMode(AFX_HELP_TYPE type) { m_eHelpType = type; }

    // Commands: the application's own handlers (last on the route).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CString m_pszAppName;
    CString m_pszHelpFilePath;
    CString m_pszRegistryKey;
    AFX_HELP_TYPE m_eHelpType = afxWinHelp;

    // Internal: called when the main window is destroyed; ends the loop.
    void OnMainWindowDestroyed(CWnd* wnd);

protected:
    std::unique_ptr<CAppProfile> m_pProfile;
    std::vector<CDocTemplate*> m_templates;
    std::vector<CString> m_args;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
void AfxEnableControlContainer();

class wxWindow;

namespace platform::ui {

// Starts wx for this process (once; later calls do nothing): logs and
// failed wx assertions go to standard error, never to a dialog. Answers
// false when no display can be opened.
bool startWx();
// Shows the real dialogs of the dialog hook (the windowed program).
void installRealDialogs();
// The window a question or a modal dialog goes above: the newest running
// modal dialog, else the top-level window with the focus, else the main
// window (null without one).
wxWindow* topWindowOfProgram();
// Failed wx assertions since the start (each printed to standard error).
int wxAssertFailures();
// Handles pending events, timers and idle work for up to `ms` milliseconds
// or until `done` answers true; answers done().
bool pumpEvents(int ms, const std::function<bool()>& done = {});
// Runs the application: InitInstance, the message loop, ExitInstance.
int runApplication(CWinApp& app, int argc, char** argv);
// Ends wx started by startWx (its modules, image handlers and the
// application object are freed); nothing when it is not running.
void stopWx();

} // namespace platform::ui
