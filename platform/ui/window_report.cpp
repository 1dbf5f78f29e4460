// The window report of the tests that drive the program from outside.
#include "platform/ui/window_report.h"

#include "platform/atomic_file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wx_support.h"
#include "platform/wait_box.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/control.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Writes a plain-text snapshot of the program's windows, controls and event counts to the file
// named by an environment variable. All state sits in one Report, which exists from
// startWindowReport to stopWindowReport; the note functions return at once without it. They only
// update counters and lists, while writeReport turns these and a fresh walk over the live windows
// into text. Its callers are a repeating timer, the end of a wait's paint pump when a report is
// due, and the stop itself.
struct Report {
    std::string path;
    wxTimer timer;
    long written = 0;
    // Until the first report this holds the clock's epoch. It is taken as a report begins, and the
    // end of a wait measures its 50 ms from it.
    std::chrono::steady_clock::time_point lastWritten;
    std::atomic<long> paints{0};
    std::atomic<int> highlight{0};
    std::atomic<long> commandsBegun{0}, commandsEnded{0};
    std::deque<std::pair<long, unsigned>> recentCommands; // number, id
    // Guards boxes and answered; the command list is read and changed without it.
    std::mutex mutex;
    // Each text is already quoted when stored, so the report appends it as it stands.
    std::vector<std::string> boxes;
    int answered = 0;
    // The middles of a tab control's tabs in its own coordinates, found once
    // per size and count (the window may move meanwhile: the screen places
    // are worked out at each report).
    struct Tabs {
        wxSize size;
        size_t count = 0;
        std::map<int, wxPoint> middles;
    };
    std::map<const wxNotebook*, Tabs> tabs;
};

Report* g_report = nullptr;
// Paint pumps of waits of the interface thread running now.
int g_waitsPumping = 0;

// Keeps a text on one line and inside its quotes. The replacement goes byte by byte, which UTF-8
// allows because no byte of a multi-byte character equals an ASCII one. A "\r\n" becomes two
// spaces.
std::string quoted(const wxString& text)
{
    std::string s = text.utf8_string();
    for (char& c : s)
        if (c == '"')
            c = '\'';
        else if (c == '\n' || c == '\r')
            c = ' ';
    return "\"" + s + "\"";
}

// Looks a function up by name among the libraries already loaded, giving null when there is none.
// Function must be a pointer type matching the real signature, as nothing checks it.
template <typename Function>
Function toolkitFunction(const char* name)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, name);
    Function function = nullptr;
    if (symbol != nullptr)
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// The X window of a shown top-level window (0 when the toolkit does not
// tell).
unsigned long xWindowOf(wxWindow* w)
{
    // Both lookups run once, at the first call, and a null result is kept too.
    static auto gdkWindowOf = toolkitFunction<void* (*)(void*)>("gtk_widget_get_window");
    static auto xidOf = toolkitFunction<unsigned long (*)(void*)>("gdk_x11_window_get_xid");
    if (gdkWindowOf == nullptr || xidOf == nullptr || w->GetHandle() == nullptr)
        return 0;
    void* gdk = gdkWindowOf(w->GetHandle());
    return gdk != nullptr ? xidOf(gdk) : 0;
}

// The middle of each tab of a tab control in the control's coordinates,
// found by asking the control which tab lies under points of its upper band.
const std::map<int, wxPoint>& tabMiddles(Report& r, const wxNotebook* notebook)
{
    Report::Tabs& t = r.tabs[notebook];
    const wxSize size = notebook->GetSize();
    // Probing is costly: a control 600 pixels wide takes 20 rows of 200 points, so 4000 hit tests.
    // Repeating that at each report would load the interface thread.
    if (t.size == size && t.count == notebook->GetPageCount())
        return t.middles;
    t.size = size;
    t.count = notebook->GetPageCount();
    t.middles.clear();
    std::map<int, wxRect> found;
    // Probes every third pixel, in the top 60 pixels at most, so a tab lying wholly below that
    // band gets no entry.
    for (int y = 1; y < std::min(size.y, 60); y += 3)
        for (int x = 1; x < size.x; x += 3) {
            const int page = notebook->HitTest(wxPoint(x, y));
            if (page == wxNOT_FOUND)
                continue;
            // The first hit on a page starts a rectangle of one pixel, and later hits widen it to
            // the box around them all.
            auto it = found.find(page);
            if (it == found.end())
                found[page] = wxRect(x, y, 1, 1);
            else
                it->second.Union(wxRect(x, y, 1, 1));
        }
    // Hits from x 1 to 61 and y 4 to 28 give a box of 61 by 25, whose middle is (31, 16).
    for (const auto& [page, rect] : found)
        t.middles[page] = wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    return t.middles;
}

// Walks the window tree depth first, a control's line coming before those of its children. Windows
// that are not controls get no line, but their children are still visited. The xid stays that of
// the top-level window throughout.
void reportControls(Report& r, std::string& out, unsigned long xid, wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren()) {
        // Skipping a child skips all below it. Top-level children are left to writeReport's own
        // loop, which gives them their own X window; controls on a notebook page not in front are
        // not shown on screen.
        if (child->IsTopLevel() || child->IsBeingDeleted() || !child->IsShownOnScreen())
            continue;
        if (auto* control = dynamic_cast<wxControl*>(child)) {
            const wxRect rect = control->GetScreenRect();
            char line[160];
            std::snprintf(line, sizeof line, "control %lu %u %d %d %d %d %d %s ", xid,
                          platform::ui::fromWxId(control->GetId()), control->IsEnabled() ? 1 : 0, rect.x, rect.y,
                          rect.width, rect.height, wxString(control->GetClassInfo()->GetClassName()).utf8_string().c_str());
            // An edit's label is the text it holds, a choice's the entry it
            // shows.
            wxString label = control->GetLabel();
            if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
                label = edit->GetValue();
            else if (auto* choice = dynamic_cast<wxChoice*>(control))
                label = choice->GetStringSelection();
            // The label is added outside the fixed buffer, so its length is not bound by the 160
            // bytes.
            out += line + quoted(label) + "\n";
            auto* list = dynamic_cast<wxListCtrl*>(control);
            auto* box = dynamic_cast<wxListBox*>(control);
            if (list != nullptr || box != nullptr) {
                wxArrayInt selections;
                const int count = list != nullptr ? list->GetItemCount() : static_cast<int>(box->GetCount());
                // GetSelections returns the number of selected rows; the array it fills is not
                // used further.
                const int selected = list != nullptr ? list->GetSelectedItemCount() : box->GetSelections(selections);
                std::snprintf(line, sizeof line, "rows %lu %u %d %d\n", xid, platform::ui::fromWxId(control->GetId()),
                              count, selected);
                out += line;
            }
            if (auto* notebook = dynamic_cast<wxNotebook*>(control))
                for (const auto& [page, inside] : tabMiddles(r, notebook)) {
                    const wxPoint middle = notebook->ClientToScreen(inside);
                    std::snprintf(line, sizeof line, "tab %lu %u %d %d %d %d ", xid,
                                  platform::ui::fromWxId(notebook->GetId()), page, middle.x, middle.y,
                                  notebook->GetSelection() == page ? 1 : 0);
                    out += line + quoted(notebook->GetPageText(static_cast<size_t>(page))) + "\n";
                }
        }
        reportControls(r, out, xid, child);
    }
}

// Builds the whole text in memory first and hands it over in one call.
void writeReport(Report& r)
{
    const bool waiting = g_waitsPumping > 0;
    r.lastWritten = std::chrono::steady_clock::now();
    std::string out = "written " + std::to_string(++r.written) + "\n";
    out += std::string("waiting ") + (waiting ? "1" : "0") + "\n";
    out += "paints " + std::to_string(r.paints.load()) + "\n";
    const platform::WaitBoxWakeups boxes = platform::waitBoxWakeups();
    out += "waitbox " + std::to_string(boxes.boxes) + " " + std::to_string(boxes.polls) + " " +
           std::to_string(boxes.frames) + "\n";
    out += "highlight " + std::to_string(r.highlight.load()) + "\n";
    out += "commands " + std::to_string(r.commandsBegun.load()) + " " + std::to_string(r.commandsEnded.load()) + "\n";
    for (const auto& [number, id] : r.recentCommands)
        out += "command " + std::to_string(number) + " " + std::to_string(id) + "\n";
    {
        // Held only while the box lines are copied, not during the window walk or the file write.
        std::lock_guard lock(r.mutex);
        out += "boxes " + std::to_string(r.boxes.size()) + " " + std::to_string(r.answered) + "\n";
        for (size_t i = 0; i < r.boxes.size(); ++i)
            out += "box " + std::to_string(i) + " " + r.boxes[i] + "\n";
    }
    for (wxWindow* w : wxTopLevelWindows) {
        if (!w->IsShown() || w->IsBeingDeleted())
            continue;
        const unsigned long xid = xWindowOf(w);
        auto* dialog = dynamic_cast<wxDialog*>(w);
        const char* kind = dialog == nullptr ? "frame" : dialog->IsModal() ? "modal" : "modeless";
        // A window without a CDialog behind it, frames included, gives null here and is reported
        // with template 0.
        auto* owner = dynamic_cast<CDialog*>(platform::ui::windowOf(w));
        const wxRect rect = w->GetScreenRect();
        char line[160];
        std::snprintf(line, sizeof line, "window %lu %s %u %d %d %d %d ", xid, kind,
                      owner != nullptr ? owner->GetTemplateId() : 0u, rect.x, rect.y, rect.width, rect.height);
        out += line + quoted(w->GetLabel()) + "\n";
        reportControls(r, out, xid, w);
    }
    // Through the one writer: a file is replaced whole (a reader never sees
    // half of it), a device or FIFO is written into and left as it is. It
    // is written again 50 ms later, so nothing waits for the disk or for a
    // FIFO's reader, and a write that fails is only a report missed.
    platform::ReplaceOptions options;
    options.flush = false;
    options.waitForReader = false;
    platform::replaceFile(r.path, out, options);
}

} // namespace

namespace platform::ui {

// Does nothing when the variable is unset or empty, or when a report already runs.
void startWindowReport()
{
    const char* path = std::getenv("ORVEX_WINDOW_REPORT");
    if (path == nullptr || *path == 0 || g_report != nullptr)
        return;
    g_report = new Report;
    g_report->path = path;
    g_report->timer.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (g_report != nullptr)
            writeReport(*g_report);
    });
    g_report->timer.Start(50);
}

// The last report is written after the timer stops and before the Report is deleted, so the file
// ends with the final counts.
void stopWindowReport()
{
    if (g_report == nullptr)
        return;
    g_report->timer.Stop();
    writeReport(*g_report);
    delete g_report;
    g_report = nullptr;
}

// Counted even without a report. Waits may nest: when an inner one ends, the count goes from 2 to
// 1 and reports still say waiting.
WaitForReport::WaitForReport()
{
    ++g_waitsPumping;
}

WaitForReport::~WaitForReport()
{
    // Where the loop's timer did not run inside the wait, the report goes
    // on at its own pace from here.
    if (g_report != nullptr &&
        std::chrono::steady_clock::now() - g_report->lastWritten >= std::chrono::milliseconds(50))
        writeReport(*g_report);
    // Lowered only after the write above, so that report still says the thread waits.
    --g_waitsPumping;
}

// Only counts what passes by; the event is const and is neither handled nor stopped here.
void noteEventForReport(const wxEvent& event)
{
    if (g_report == nullptr)
        return;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_PAINT) {
        auto* w = dynamic_cast<wxWindow*>(event.GetEventObject());
        CWinApp* app = AfxGetApp();
        wxWindow* main = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetWx() : nullptr;
        // Paints in a dialog do not count, since its top-level parent is the dialog itself and not
        // the main window.
        if (w != nullptr && main != nullptr && wxGetTopLevelParent(w) == main)
            ++g_report->paints;
    } else if (type == wxEVT_MENU_HIGHLIGHT) {
        // The event carries the wx id, which may differ from the program's command id, so it is
        // mapped back.
        g_report->highlight = static_cast<int>(fromWxId(event.GetId()));
    }
}

// An end is only counted and its id ignored, so every begun command needs one matching call with
// false for the difference to return to zero.
void noteCommand(unsigned id, bool begun)
{
    if (g_report == nullptr)
        return;
    if (!begun) {
        ++g_report->commandsEnded;
        return;
    }
    // The raised counter is also the command's number, starting at 1. After 33 commands the list
    // holds numbers 2 to 33.
    g_report->recentCommands.emplace_back(++g_report->commandsBegun, id);
    if (g_report->recentCommands.size() > 32)
        g_report->recentCommands.pop_front();
}

void noteMessageBoxShown(const CString& text)
{
    if (g_report == nullptr)
        return;
    std::lock_guard lock(g_report->mutex);
    g_report->boxes.push_back(quoted(toWx(text)));
}

// Keeps only a total, so the report does not tell which box was answered.
void noteMessageBoxAnswered()
{
    if (g_report == nullptr)
        return;
    std::lock_guard lock(g_report->mutex);
    ++g_report->answered;
}

} // namespace platform::ui
