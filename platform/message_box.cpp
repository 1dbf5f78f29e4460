// Message boxes answered by the installed handler or by their default button,
// each one recorded for the tests and traced to the debug output.
#include "platform/message_box.h"

#include "platform/debug_output.h"
#include "platform/dialog_hook.h"
#include "platform/message_box_answer.h"

#include <cstdlib>
#include <mutex>

namespace {

// The mutex guards the three other fields. showBox copies what it needs out of them and releases
// the lock before it asks for an answer.
struct MessageBoxState {
    std::mutex mutex;
    platform::MessageBoxHandler handler;
    std::vector<platform::ShownMessageBox> shown;
    CString caption;
};

MessageBoxState& state()
{
    static MessageBoxState s;
    return s;
}

// The buttons of a box type, in their order on the box.
int buttonsOf(UINT type, int (&buttons)[3])
{
    // Only the low four bits choose the buttons, so icon and default-button flags may be combined
    // freely: MB_YESNO | MB_ICONQUESTION is 0x24 and masks to 4.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons[0] = IDOK;
        buttons[1] = IDCANCEL;
        return 2;
    case MB_ABORTRETRYIGNORE:
        buttons[0] = IDABORT;
        buttons[1] = IDRETRY;
        buttons[2] = IDIGNORE;
        return 3;
    case MB_YESNOCANCEL:
        buttons[0] = IDYES;
        buttons[1] = IDNO;
        buttons[2] = IDCANCEL;
        return 3;
    case MB_YESNO:
        buttons[0] = IDYES;
        buttons[1] = IDNO;
        return 2;
    case MB_RETRYCANCEL:
        buttons[0] = IDRETRY;
        buttons[1] = IDCANCEL;
        return 2;
    case MB_CANCELTRYCONTINUE:
        buttons[0] = IDCANCEL;
        buttons[1] = IDTRYAGAIN;
        buttons[2] = IDCONTINUE;
        return 3;
    default: // MB_OK and unknown types show one OK button
        buttons[0] = IDOK;
        return 1;
    }
}

// One pointer per thread, so a hold collecting on one worker leaves the boxes of every other
// thread alone.
thread_local platform::MessageBoxHold* t_hold = nullptr;

int showBox(const wchar_t* text, const wchar_t* caption, UINT type)
{
    if (t_hold != nullptr) {
        // A worker's box: kept for the interface thread.
        t_hold->keep(CString(text), caption, type);
        // The worker goes on with this answer. Whatever the handler says at replay can no longer
        // reach it.
        return platform::defaultMessageBoxAnswer(type);
    }
    MessageBoxState& s = state();
    CString boxText(text);
    CString boxCaption;
    platform::MessageBoxHandler handler;
    {
        // The mutex is not recursive, so calling the handler under it would deadlock as soon as
        // the handler showed a box. The copy also keeps the callable alive if another one is
        // installed meanwhile.
        std::lock_guard lock(s.mutex);
        handler = s.handler;
        // Only a null caption takes the stored one; an empty caption stays empty.
        boxCaption = caption != nullptr ? CString(caption) : s.caption;
    }
    if (std::getenv("ORVEX_DEBUG") != nullptr) {
        std::string line = "message box: " + boxText.ToUtf8();
        // The text goes in as an argument, so a percent sign in it is not read as a conversion.
        DebugTrace("%s", line.c_str());
    }
    int answer = platform::defaultMessageBoxAnswer(type);
    if (platform::hasDialogHook()) {
        // The one dialog hook (the real box in the windowed program, a
        // script in window tests) answers before the older box handler.
        platform::DialogRequest request;
        request.kind = platform::DialogKind::MessageBox;
        request.text = boxText;
        request.caption = boxCaption;
        request.type = type;
        answer = platform::messageBoxAnswer(type, platform::runDialog(request).result);
    } else if (handler) {
        answer = platform::messageBoxAnswer(type, handler(boxText, type));
    }
    {
        // The box is recorded once it has its answer, so a box shown from inside the handler
        // stands in the list before the one that led to it.
        std::lock_guard lock(s.mutex);
        s.shown.push_back({boxText, boxCaption, type, answer});
    }
    return answer;
}

} // namespace

int AfxMessageBox(const wchar_t* text, UINT type, UINT /*helpId*/)
{
    return showBox(text, nullptr, type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT /*helpId*/)
{
    CString text;
    if (!text.LoadString(stringId))
        DebugTrace("AfxMessageBox: no string resource %u", stringId);
    return showBox(text.GetString(), nullptr, type);
}

int MessageBox(HWND /*owner*/, const wchar_t* text, const wchar_t* caption, UINT type)
{
    // A null caption becomes an empty one here, since showBox would take null as a request for the
    // stored caption.
    return showBox(text, caption != nullptr ? caption : L"", type);
}

namespace platform {

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxState& s = state();
    std::lock_guard lock(s.mutex);
    // After the swap the parameter holds the previous handler, which is returned.
    std::swap(s.handler, handler);
    return handler;
}

int defaultMessageBoxAnswer(UINT type)
{
    int buttons[3] = {IDOK, IDOK, IDOK};
    int count = buttonsOf(type, buttons);
    // MB_DEFBUTTON2 is 0x100 and gives index 1, which is IDNO for MB_YESNO. MB_DEFBUTTON3 gives
    // index 2, beyond its two buttons, so the answer is IDYES.
    int index = static_cast<int>((type & MB_DEFMASK) >> 8);
    return index < count ? buttons[index] : buttons[0];
}

int closedMessageBoxAnswer(UINT type)
{
    int buttons[3] = {IDOK, IDOK, IDOK};
    const int count = buttonsOf(type, buttons);
    // A box with a Cancel button is cancelled; a question without one is
    // answered with its negative button; an OK box was read.
    for (int i = 0; i < count; ++i)
        if (buttons[i] == IDCANCEL)
            return IDCANCEL;
    // Only MB_YESNO gets an answer here, because MB_YESNOCANCEL has already returned IDCANCEL.
    for (int i = 0; i < count; ++i)
        if (buttons[i] == IDNO)
            return IDNO;
    if ((type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE)
        return IDABORT;
    return buttons[0];
}

int messageBoxAnswer(UINT type, int given)
{
    return isMessageBoxButton(type, given) ? given : closedMessageBoxAnswer(type);
}

bool isMessageBoxButton(UINT type, int answer)
{
    int buttons[3] = {IDOK, IDOK, IDOK};
    int count = buttonsOf(type, buttons);
    for (int i = 0; i < count; ++i)
        if (buttons[i] == answer)
            return true;
    return false;
}

std::vector<ShownMessageBox> shownMessageBoxes()
{
    MessageBoxState& s = state();
    std::lock_guard lock(s.mutex);
    return s.shown;
}

void clearShownMessageBoxes()
{
    MessageBoxState& s = state();
    std::lock_guard lock(s.mutex);
    s.shown.clear();
}

void setMessageBoxCaption(const CString& caption)
{
    MessageBoxState& s = state();
    std::lock_guard lock(s.mutex);
    s.caption = caption;
}

MessageBoxHold* MessageBoxHold::ofThisThread()
{
    return t_hold;
}

void MessageBoxHold::collect(const std::function<void()>& work)
{
    // The outer hold is put back on both ways out, so collections can nest, and an exception from
    // the work does not leave the thread pointing at a hold that may soon be destroyed.
    MessageBoxHold* outer = t_hold;
    t_hold = this;
    try {
        work();
    } catch (...) {
        t_hold = outer;
        throw;
    }
    t_hold = outer;
}

void MessageBoxHold::keep(const CString& text, const wchar_t* caption, UINT type)
{
    Held held;
    held.text = text;
    // Null and empty captions mean different things to showBox, so the difference is kept for
    // replay.
    held.hasCaption = caption != nullptr;
    if (held.hasCaption)
        held.caption = caption;
    held.type = type;
    std::lock_guard lock(m_mutex);
    m_held.push_back(std::move(held));
}

void MessageBoxHold::replay()
{
    std::vector<Held> boxes;
    {
        std::lock_guard lock(m_mutex);
        // The list is emptied under the lock and shown without it, so a handler may call size() or
        // keep() on this hold during the replay.
        boxes.swap(m_held);
    }
    for (const Held& b : boxes)
        showBox(b.text.GetString(), b.hasCaption ? b.caption.GetString() : nullptr, b.type);
}

size_t MessageBoxHold::size() const
{
    std::lock_guard lock(m_mutex);
    return m_held.size();
}

} // namespace platform
