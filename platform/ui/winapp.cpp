// The application object, starting wx and the message loop, the real
// dialogs of the dialog hook, and key translation for PreTranslateMessage.
#include "platform/ui/winapp.h"
#include "platform/ui/close_requests.h"
#include "platform/ui/model_dialog.h"

#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/paint_pump.h"
#include "platform/path_map.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_report.h"
#include "platform/ui/wx_support.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/colordlg.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/wx.h>
#include <dlfcn.h>
#include <filesystem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

using namespace platform::ui;

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {

CWinApp* g_app = nullptr;
std::atomic<int> g_assertFailures{0};

void onWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ++g_assertFailures;
    std::fprintf(stderr, "wx assertion failed: %s:%d in %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()));
}

// wx key codes to the platform's virtual keys; the arrows of the numeric
// keypad are not extended keys, the dedicated arrow keys are.
bool virtualKey(int wxKey, WPARAM& vk, bool& extended)
{
    extended = false;
    switch (wxKey) {
    case WXK_LEFT: vk = 37; extended = true; return true;
    case WXK_UP: vk = 38; extended = true; return true;
    case WXK_RIGHT: vk = 39; extended = true; return true;
    case WXK_DOWN: vk = 40; extended = true; return true;
    case WXK_NUMPAD_LEFT: vk = 37; return true;
    case WXK_NUMPAD_UP: vk = 38; return true;
    case WXK_NUMPAD_RIGHT: vk = 39; return true;
    case WXK_NUMPAD_DOWN: vk = 40; return true;
    case WXK_DELETE: vk = 0x2E; extended = true; return true;
    case WXK_ESCAPE: vk = 0x1B; return true;
    case WXK_RETURN: vk = 0x0D; return true;
    default:
        if ((wxKey >= 'A' && wxKey <= 'Z') || (wxKey >= '0' && wxKey <= '9')) {
            vk = static_cast<WPARAM>(wxKey);
            return true;
        }
        if (wxKey >= WXK_F1 && wxKey <= WXK_F12) {
            vk = static_cast<WPARAM>(0x70 + (wxKey - WXK_F1));
            return true;
        }
        return false;
    }
}

// The wx application: hands key presses to the program's
// PreTranslateMessage first.
class LayerApp : public wxApp {
public:
    bool OnInit() override { return true; }
    int FilterEvent(wxEvent& event) override
    {
        platform::ui::noteEventForReport(event);
        wxEventType type = event.GetEventType();
        if (g_app == nullptr || (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP))
            return Event_Skip;
        auto& key = static_cast<wxKeyEvent&>(event);
        MSG msg;
        bool extended = false;
        if (!virtualKey(key.GetKeyCode(), msg.wParam, extended))
            return Event_Skip;
        msg.message = type == wxEVT_KEY_DOWN ? WM_KEYDOWN : WM_KEYUP;
        msg.lParam = extended ? (1 << 24) : 0;
        if (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject()))
            msg.hwnd = w;
        return g_app->PreTranslateMessage(&msg) ? Event_Processed : Event_Skip;
    }
};

bool g_wxStarted = false;

// Keeps a desktop dialog (file, folder, colour, font, message) above every
// other window of the program while it runs: it is made transient for one
// window only, and the program's other modeless dialogs would cover it. wx
// has no call for a native dialog; the function is the GTK library's that wx
// has loaded (looked up, so the layer needs no GTK headers).
void keepAbove(wxWindow& dialog)
{
    using KeepAbove = void (*)(void*, int);
    void* symbol = ::dlsym(RTLD_DEFAULT, "gtk_window_set_keep_above");
    if (symbol == nullptr || dialog.GetHandle() == nullptr)
        return;
    KeepAbove keep = nullptr;
    std::memcpy(&keep, &symbol, sizeof keep);
    keep(dialog.GetHandle(), 1);
}

// The title of a box or picker that was given none: the program's name on
// a message box, what the picker does on a file dialog, as on any desktop.
wxString titleOr(const CString& given, const wxString& otherwise)
{
    return given.IsEmpty() ? otherwise : toWx(given);
}

wxString programTitle()
{
    CWinApp* app = AfxGetApp();
    return app != nullptr && !app->m_pszAppName.IsEmpty() ? toWx(app->m_pszAppName) : wxString(L"Orvex");
}

platform::DialogAnswer realDialog(platform::DialogRequest& r)
{
    platform::DialogAnswer a;
    if (!wxIsMainThread()) {
        // A worker never makes a window (its boxes are held for the
        // interface thread, platform::MessageBoxHold). One that asks anyway
        // is a fault of the program, told as one; its box still shows, on
        // the interface thread, and the worker goes on with the answer of a
        // box nobody pressed.
        wxFAIL_MSG("a window was asked for on a worker thread");
        if (r.kind == platform::DialogKind::MessageBox && wxTheApp != nullptr) {
            const CString text = r.text, caption = r.caption;
            const UINT type = r.type;
            wxTheApp->CallAfter([text, caption, type] {
                platform::DialogRequest later;
                later.kind = platform::DialogKind::MessageBox;
                later.text = text;
                later.caption = caption;
                later.type = type;
                realDialog(later);
            });
        }
        a.result = r.kind == platform::DialogKind::MessageBox ? platform::defaultMessageBoxAnswer(r.type)
                   : r.kind == platform::DialogKind::PopupMenu ? 0
                                                                : IDCANCEL;
        return a;
    }
    wxWindow* parent = platform::ui::topWindowOfProgram();
    switch (r.kind) {
    case platform::DialogKind::MessageBox: {
        UINT buttons = r.type & MB_TYPEMASK;
        long style = 0;
        switch (buttons) {
        case MB_OKCANCEL: style = wxOK | wxCANCEL; break;
        case MB_YESNO: style = wxYES_NO; break;
        case MB_YESNOCANCEL: style = wxYES_NO | wxCANCEL; break;
        case MB_RETRYCANCEL: style = wxOK | wxCANCEL; break;
        default: style = wxOK; break;
        }
        UINT icon = r.type & MB_ICONMASK;
        style |= icon == MB_ICONHAND ? wxICON_ERROR : icon == MB_ICONQUESTION ? wxICON_QUESTION
                 : icon == MB_ICONEXCLAMATION ? wxICON_WARNING : wxICON_INFORMATION;
        if ((r.type & MB_DEFMASK) == MB_DEFBUTTON2 && (style & wxYES_NO) != 0)
            style |= wxNO_DEFAULT;
        // Above every other window of the program, modeless dialogs too.
        wxMessageDialog box(parent, toWx(r.text), titleOr(r.caption, programTitle()), style | wxSTAY_ON_TOP);
        if (buttons == MB_RETRYCANCEL)
            box.SetOKCancelLabels(_("&Retry"), _("Cancel"));
        keepAbove(box);
        platform::ui::noteMessageBoxShown(r.text);
        int rc = box.ShowModal();
        platform::ui::noteMessageBoxAnswered();
        a.result = rc == wxID_OK ? (buttons == MB_RETRYCANCEL ? IDRETRY : IDOK) : rc == wxID_YES ? IDYES
                   : rc == wxID_NO ? IDNO : IDCANCEL;
        return a;
    }
    case platform::DialogKind::Modal:
    case platform::DialogKind::PopupMenu:
        if (!r.runReal) {
            // Asked for by its id alone, with no window to show: the
            // program would answer it unseen. A fault of the program, which
            // the window tests fail on.
            wxFAIL_MSG(wxString::Format("the %s %u has no window to show",
                                        r.kind == platform::DialogKind::Modal ? "dialog" : "pop-up menu", r.resourceId));
            a.result = r.kind == platform::DialogKind::Modal ? IDCANCEL : 0;
            return a;
        }
        a.result = r.runReal();
        return a;
    case platform::DialogKind::FileOpen:
    case platform::DialogKind::FileSave: {
        // A dialog of the program's own (an open dialog with a preview).
        if (r.runReal) {
            a.result = r.runReal();
            return a;
        }
        bool open = r.kind == platform::DialogKind::FileOpen;
        long style = open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
        // An initial name with a folder opens the dialog in that folder.
        const int slash = std::max(r.fileName.ReverseFind(L'\\'), r.fileName.ReverseFind(L'/'));
        const wxString folder =
            slash >= 0 ? wxString::FromUTF8(platform::mapPath(r.fileName.Left(slash + 1).GetString())) : wxString();
        wxFileDialog dialog(parent, titleOr(r.text, open ? _("Open") : _("Save As")), folder,
                            toWx(r.fileName.Mid(slash + 1)), fileDialogFilter(r.filter), style);
        keepAbove(dialog);
        if (dialog.ShowModal() != wxID_OK)
            return a;
        a.result = IDOK;
        a.paths.push_back(fromWx(dialog.GetPath()));
        return a;
    }
    case platform::DialogKind::Folder: {
        wxDirDialog dialog(parent, toWx(r.text), toWx(r.fileName));
        keepAbove(dialog);
        if (dialog.ShowModal() != wxID_OK)
            return a;
        a.result = IDOK;
        a.paths.push_back(fromWx(dialog.GetPath()));
        return a;
    }
    case platform::DialogKind::Colour: {
        wxColourData data;
        data.SetColour(wxColour(GetRValue(r.colour), GetGValue(r.colour), GetBValue(r.colour)));
        wxColourDialog dialog(parent, &data);
        keepAbove(dialog);
        if (dialog.ShowModal() != wxID_OK)
            return a;
        wxColour c = dialog.GetColourData().GetColour();
        a.result = IDOK;
        a.colour = RGB(c.Red(), c.Green(), c.Blue());
        return a;
    }
    case platform::DialogKind::Font: {
        wxFontData data;
        wxFontDialog dialog(parent, data);
        keepAbove(dialog);
        if (dialog.ShowModal() != wxID_OK)
            return a;
        wxFont f = dialog.GetFontData().GetChosenFont();
        a.result = IDOK;
        a.font = r.font;
        CString face = fromWx(f.GetFaceName());
        wcsncpy(a.font.lfFaceName, face.GetString(), LF_FACESIZE - 1);
        a.font.lfFaceName[LF_FACESIZE - 1] = 0;
        a.font.lfHeight = -f.GetPixelSize().y;
        a.font.lfWeight = f.GetWeight() >= wxFONTWEIGHT_BOLD ? 700 : 400;
        a.font.lfItalic = f.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
        return a;
    }
    }
    return a;
}

// Handles the pending events of the given categories now.
void yieldEvents(long categories)
{
    if (wxTheApp == nullptr)
        return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoopBase> temporary;
    if (loop == nullptr && wxTheApp->GetTraits() != nullptr) {
        // Outside a running loop (a load before the loop starts, a test):
        // a loop of our own for this one yield.
        temporary.reset(wxTheApp->GetTraits()->CreateEventLoop());
        loop = temporary.get();
    }
    if (loop != nullptr)
        loop->YieldFor(categories);
}

// The paint pump of the window layer: the pending events of the UI
// category (paint, size, move) are handled now, and the timers that fall
// due run; user input waits for the loop, so long work that pumps is never
// re-entered by a click or a key.
void pumpPaintEvents()
{
    const platform::ui::WaitForReport waiting;
    yieldEvents(wxEVT_CATEGORY_UI);
}

// The message pump of the window layer: every pending event is handled now,
// the events queued inside the program included (a filtered yield leaves
// those in the queue), so the operator can stop a long drawing with a key.
void pumpWindowEvents()
{
    yieldEvents(wxEVT_CATEGORY_ALL);
}

} // namespace

namespace platform::ui {

wxWindow* topWindowOfProgram()
{
    // The newest modal dialog that runs is above everything else.
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* dialog = dynamic_cast<wxDialog*>(*it); dialog != nullptr && dialog->IsModal() && dialog->IsShown())
            return dialog;
    // Else the window that has the focus (a modeless dialog the operator
    // works in), else the main window.
    if (wxWindow* focus = wxWindow::FindFocus())
        if (wxWindow* top = wxGetTopLevelParent(focus); top != nullptr && top->IsShown())
            return top;
    return g_app != nullptr && g_app->m_pMainWnd != nullptr ? g_app->m_pMainWnd->GetWx() : nullptr;
}

// A function of a library the process has loaded, or null. An object
// pointer becomes a function pointer through its bytes.
template <typename Function>
Function loadedFunction(const char* name)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, name);
    Function function = nullptr;
    if (symbol != nullptr)
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

void keepScrollBarsShown(wxWindow* window)
{
    // The window's toolkit widget is a scrolled window when it has scroll
    // bars; wx has no call for this, the functions are those of the GTK
    // library wx has loaded.
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using SetOverlay = void (*)(void*, int);
    auto typeOf = loadedFunction<TypeOf>("gtk_scrolled_window_get_type");
    auto isA = loadedFunction<IsA>("g_type_check_instance_is_a");
    auto setOverlay = loadedFunction<SetOverlay>("gtk_scrolled_window_set_overlay_scrolling");
    void* widget = window != nullptr ? window->GetHandle() : nullptr;
    if (widget == nullptr || typeOf == nullptr || isA == nullptr || setOverlay == nullptr || isA(widget, typeOf()) == 0)
        return;
    setOverlay(widget, 0);
}

// GTK's theme pads a toolbar button to some 37 pixels around a 16-pixel
// picture, so a toolbar of forty buttons does not fit a window of common
// width and its last buttons fall into the overflow menu. A style sheet of
// our own makes the buttons compact. wx has no call for this; the functions
// are those of the GTK library wx has loaded (looked up, so the layer needs
// no GTK headers); without them the theme's sizes stay.
static void compactToolbars()
{
    using NewProvider = void* (*)();
    using LoadData = int (*)(void*, const char*, long, void**);
    using DefaultScreen = void* (*)();
    using AddProvider = void (*)(void*, void*, unsigned);
    using Unref = void (*)(void*);
    auto newProvider = loadedFunction<NewProvider>("gtk_css_provider_new");
    auto loadData = loadedFunction<LoadData>("gtk_css_provider_load_from_data");
    auto defaultScreen = loadedFunction<DefaultScreen>("gdk_screen_get_default");
    auto addProvider = loadedFunction<AddProvider>("gtk_style_context_add_provider_for_screen");
    auto unref = loadedFunction<Unref>("g_object_unref");
    if (newProvider == nullptr || loadData == nullptr || defaultScreen == nullptr || addProvider == nullptr ||
        unref == nullptr)
        return;
    void* screen = defaultScreen();
    if (screen == nullptr)
        return;
    static const char css[] = "toolbar { padding: 1px; }\n"
                              "toolbar button { padding: 2px; min-width: 0px; min-height: 0px; }\n";
    void* provider = newProvider();
    if (provider == nullptr)
        return;
    constexpr unsigned kApplicationPriority = 600;
    if (loadData(provider, css, -1, nullptr) != 0)
        addProvider(screen, provider, kApplicationPriority);
    unref(provider);
}

bool startWx()
{
    if (g_wxStarted)
        return true;
    wxSetAssertHandler(onWxAssert);
    wxApp::SetInstance(new LayerApp);
    static int argc = 1;
    static char name[] = "Orvex";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot open the display\n");
        return false;
    }
    wxTheApp->CallOnInit();
    compactToolbars();
    passHelperCloseRequests();
    // Errors of wx go to standard error, never to a dialog.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    platform::setPaintPump(pumpPaintEvents);
    platform::setMessagePump(pumpWindowEvents);
    g_wxStarted = true;
    return true;
}

void installRealDialogs()
{
    platform::setDialogHook(realDialog);
    // Nested dialog models show as real windows too.
    installModelWindows();
}

int wxAssertFailures()
{
    return g_assertFailures.load();
}

bool pumpEvents(int ms, const std::function<bool()>& done)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done && done())
            return true;
        if (wxTheApp != nullptr) {
            wxEventLoopBase* active = wxEventLoopBase::GetActive();
            if (active != nullptr) {
                while (active->Pending())
                    active->Dispatch();
            }
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxTheApp->ProcessIdle();
        }
        if (std::chrono::steady_clock::now() >= until)
            return done ? done() : true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int runApplication(CWinApp& app, int argc, char** argv)
{
    if (!startWx())
        return 1;
    installRealDialogs();
    startWindowReport();
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(CString(std::wstring(wxString::FromUTF8(argv[i]).wc_str())));
    app.SetCommandLine(args);
    int rc;
    if (!app.InitInstance()) {
        rc = app.ExitInstance();
    } else {
        rc = app.Run();
    }
    stopWindowReport();
    stopWx();
    return rc;
}

void stopWx()
{
    if (!g_wxStarted)
        return;
    platform::setPaintPump({});
    platform::setMessagePump({});
    wxEntryCleanup();
    g_wxStarted = false;
}

} // namespace platform::ui

// ---- CCommandLineInfo ----

void CCommandLineInfo::ParseParam(const wchar_t* param, BOOL flag, BOOL /*last*/)
{
    if (flag)
        return;
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
        m_nShellCommand = FileOpen;
    }
}

// ---- CWinApp ----

CWinApp::CWinApp(LPCTSTR appName)
{
    m_pszAppName = appName != nullptr ? CString(appName) : CString(L"Orvex");
    m_pProfile = std::make_unique<CAppProfile>(m_pszAppName);
    g_app = this;
}

BOOL CWinApp::OnOpenRecentFile(UINT id)
{
    CRecentFileList* recent = GetRecentFileList();
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (recent == nullptr || index < 0 || index >= recent->GetCount())
        return FALSE;
    const CString path = (*recent)[index];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(platform::mapPath(path.View()), ec)) {
        recent->Remove(index);
        UpdateRecentFileMenu();
        CString text;
        text.Format(L"%s\nThe file cannot be found. It is removed from the recent file list.", path.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    }
    // The open reports its own failure; a file that does not open leaves
    // the list as well.
    if (OpenDocumentFile(path) == nullptr) {
        for (int i = 0; i < recent->GetCount(); ++i)
            if ((*recent)[i].CompareNoCase(path) == 0) {
                recent->Remove(i);
                break;
            }
        UpdateRecentFileMenu();
    }
    return TRUE;
}

void CWinApp::UpdateRecentFileMenu()
{
    auto* frame = m_pMainWnd != nullptr ? dynamic_cast<wxFrame*>(m_pMainWnd->GetWx()) : nullptr;
    if (frame != nullptr)
        platform::ui::showRecentFiles(frame->GetMenuBar(), GetRecentFileList(), RECENT_MENU_ENTRIES);
}

CWinApp::~CWinApp()
{
    for (CDocTemplate* t : m_templates)
        delete t;
    m_templates.clear();
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app != nullptr ? g_app->m_pMainWnd : nullptr;
}

void AfxEnableControlContainer() {}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    return 0;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    CWnd* main = m_pMainWnd;
    return main != nullptr && main->PreTranslateMessage(msg);
}

BOOL CWinApp::OnIdle(LONG /*count*/)
{
    return FALSE;
}

int CWinApp::Run()
{
    if (m_pMainWnd != nullptr && wxTheApp != nullptr) {
        // The loop ends when the main window is destroyed.
        wxTheApp->SetExitOnFrameDelete(false);
        wxTheApp->OnRun();
    }
    return ExitInstance();
}

void CWinApp::OnMainWindowDestroyed(CWnd* wnd)
{
    if (m_pMainWnd != wnd)
        return;
    m_pMainWnd = nullptr;
    if (wxTheApp != nullptr) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop != nullptr && loop->IsRunning())
            loop->ScheduleExit(0);
    }
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR path)
{
    if (m_templates.empty() || path == nullptr)
        return nullptr;
    // A document already open is only activated.
    CString wanted = CString(platform::mapPath(CString(path).View()).c_str());
    for (CDocTemplate* t : m_templates) {
        for (CDocument* doc : t->GetDocuments()) {
            if (doc->GetPathName().IsEmpty())
                continue;
            CString open(platform::mapPath(doc->GetPathName().View()).c_str());
            if (open == wanted) {
                POSITION pos = doc->GetFirstViewPosition();
                CView* view = doc->GetNextView(pos);
                if (auto* child = view != nullptr ? dynamic_cast<CMDIChildWnd*>(view->GetParentFrame()) : nullptr)
                    child->MDIActivate();
                return doc;
            }
        }
    }
    CDocument* doc = m_templates.front()->OpenDocumentFile(path, TRUE);
    if (doc != nullptr)
        AddToRecentFileList(path);
    return doc;
}

void CWinApp::SetRegistryKey(LPCTSTR key)
{
    m_pszRegistryKey = key;
    m_pProfile->SetRegistryKey(key);
}

void CWinApp::LoadStdProfileSettings(UINT maxRecent)
{
    m_pProfile->LoadStdProfileSettings(maxRecent);
}

void CWinApp::SaveStdProfileSettings()
{
    m_pProfile->SaveStdProfileSettings();
}

void CWinApp::AddToRecentFileList(LPCTSTR path)
{
    m_pProfile->AddToRecentFileList(path);
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue)
{
    return m_pProfile->GetProfileInt(section, entry, defaultValue);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    return m_pProfile->WriteProfileInt(section, entry, value);
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue)
{
    return m_pProfile->GetProfileString(section, entry, defaultValue);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    return m_pProfile->WriteProfileString(section, entry, value);
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    m_templates.push_back(docTemplate);
}

void CWinApp::OnFileNew()
{
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(nullptr, TRUE);
}

void CWinApp::OnFileOpen()
{
    platform::DialogRequest request;
    request.kind = platform::DialogKind::FileOpen;
    for (CDocTemplate* t : m_templates) {
        CString name, ext;
        t->GetDocString(name, CDocTemplate::filterName);
        t->GetDocString(ext, CDocTemplate::filterExt);
        if (!name.IsEmpty() && !ext.IsEmpty())
            request.filter += name + L"|*" + ext + L"|";
    }
    request.filter += L"All Files (*.*)|*.*||";
    platform::DialogAnswer answer = platform::runDialog(request);
    if (answer.result == IDOK && !answer.paths.empty())
        OpenDocumentFile(answer.paths.front());
}

BOOL CWinApp::SaveAllModified()
{
    for (CDocTemplate* t : m_templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession)
{
    for (CDocTemplate* t : m_templates)
        t->CloseAllDocuments(endSession);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    // Switches start with '-' only: a leading '/' starts an absolute file
    // name here. A file name relative to the directory the program was
    // started in is made absolute, since relative names elsewhere in the
    // program are taken from the program folder.
    for (size_t i = 0; i < m_args.size(); ++i) {
        const CString& a = m_args[i];
        bool flag = !a.IsEmpty() && a[0] == L'-';
        if (flag) {
            info.ParseParam(a.Mid(1).GetString(), TRUE, i + 1 == m_args.size());
            continue;
        }
        std::filesystem::path name(std::wstring(a.GetString()));
        std::error_code ec;
        if (!a.IsEmpty() && name.is_relative()) {
            std::filesystem::path full = std::filesystem::absolute(name, ec);
            if (!ec)
                name = full;
        }
        info.ParseParam(CString(name.wstring().c_str()).GetString(), FALSE, i + 1 == m_args.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (m_templates.empty())
            return TRUE;
        return m_templates.front()->OpenDocumentFile(nullptr, TRUE) != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    default:
        return TRUE;
    }
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    return DispatchOwn(nID, nCode, pExtra, pHandlerInfo);
}
