// The one hook every dialog goes through: message boxes, modal dialogs and
// the file, folder, colour and font pickers. The windowed program installs a
// hook that shows the real dialogs; a test installs a DialogScript that
// answers from a list of prepared answers and records every request, so no
// test ever waits for a person. With no hook installed, message boxes take
// their default button and every other dialog is cancelled.
#pragma once

#include "platform/cstring.h"
#include "platform/font.h"
#include "platform/message_box.h"
#include "platform/types.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class CDialog;

namespace platform {

class CDialogModel;

// PopupMenu: a context menu tracked until the user picks (result: the
// command id, 0 for none); the request names the menu resource (resourceId)
// and its enabled command ids in menu order ("ID,ID,...", text).
enum class DialogKind { MessageBox, Modal, FileOpen, FileSave, Folder, Colour, Font, PopupMenu };

struct DialogRequest {
    DialogKind kind = DialogKind::MessageBox;
    CString text;         // message box text; picker title
    CString caption;      // message box caption
    UINT type = 0;        // message box type (MB_*), file dialog flags (OFN_*)
    UINT resourceId = 0;  // modal dialog: its template id
    CDialog* dialog = nullptr;  // modal dialog: the live dialog, controls created
    CDialogModel* model = nullptr;  // modal dialog model (no window): initialised
    CString defaultExt;   // file dialogs
    CString fileName;     // file dialogs: initial name; folder: initial folder
    CString filter;       // file dialogs: "Name|*.ext|...||"
    COLORREF colour = 0;  // colour picker: initial colour
    LOGFONTW font{};      // font picker: initial font
    // Modal dialog and the pickers in the windowed program: shows the real
    // dialog and answers its result (set by the window layer).
    std::function<int()> runReal;
};

struct DialogAnswer {
    int result = IDCANCEL;          // the button (IDOK, IDCANCEL, IDYES, ...)
    std::vector<CString> paths;     // file dialogs; folder picker: one folder
    COLORREF colour = 0;
    LOGFONTW font{};
};

using DialogHook = std::function<DialogAnswer(DialogRequest& request)>;

// Installs the hook; an empty function removes it. Returns the previous one.
DialogHook setDialogHook(DialogHook hook);
bool hasDialogHook();
// Passes the request to the hook; with none installed: the message box's
// default button, every other dialog cancelled.
DialogAnswer runDialog(DialogRequest& request);
// How many requests are being answered now (a box or a dialog up, the ones
// it opened in turn included): what waits for the program to have nothing
// up reads it.
int dialogsRunning();

// A test's answerer: installed for its lifetime (the previous hook comes
// back afterwards). Requests are answered in order from the queued answers;
// a request that finds the queue empty gets the no-hook answer and is marked
// unexpected. Every request is recorded.
class DialogScript {
public:
    using Answerer = std::function<DialogAnswer(DialogRequest& request)>;

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Queues an answer for the next request of this kind (a request of
    // another kind in between is unexpected and takes the no-hook answer).
    void answer(DialogKind kind, Answerer answerer);
    void answerButton(DialogKind kind, int result);
    void answerPath(DialogKind kind, const CString& path);

    struct Entry {
        DialogKind kind;
        CString text;
        CString caption;
        UINT type = 0;
        UINT resourceId = 0;
        CString filter;
        CString defaultExt;
        int result = IDCANCEL;
        bool expected = true;
    };
    std::vector<Entry> shown() const;
    // Answers queued but never asked for.
    size_t pending() const;
    // Requests that found no queued answer of their kind.
    size_t unexpected() const;

private:
    DialogAnswer handle(DialogRequest& request);

    mutable std::mutex m_mutex;
    std::deque<std::pair<DialogKind, Answerer>> m_queue;
    std::vector<Entry> m_shown;
    DialogHook m_previous;
};

} // namespace platform
