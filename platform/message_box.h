// Message boxes. There is no screen: a box is answered by the handler the
// running driver installed (a test, the UI model), or, with none, by the
// box's default button. Every box shown is recorded (text, caption, type and
// the answer) in a list that tests read and clear. The handler is called
// without any lock held, so it may itself show a box. A worker thread shows
// no box: its boxes are held (MessageBoxHold) and shown later on the
// interface thread.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <functional>
#include <mutex>
#include <vector>

// Buttons.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button.
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFBUTTON4 = 0x00000300;
// Modality and other options (recorded, no effect here).
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_HELP = 0x00004000;
inline constexpr UINT MB_NOFOCUS = 0x00008000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_DEFAULT_DESKTOP_ONLY = 0x00020000;
inline constexpr UINT MB_TOPMOST = 0x00040000;
inline constexpr UINT MB_RIGHT = 0x00080000;
inline constexpr UINT MB_RTLREADING = 0x00100000;
inline constexpr UINT MB_SERVICE_NOTIFICATION = 0x00200000;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
inline constexpr UINT MB_MODEMASK = 0x00003000;
inline constexpr UINT MB_MISCMASK = 0x0000C000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Shows a box and returns the button pressed. The caption is the program's
// name when none is given (see platform::setMessageBoxCaption).
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);
// The text is the string resource `stringId` (empty when there is none).
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
int MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
inline int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    return MessageBox(owner, text, caption, type);
}

namespace platform {

struct ShownMessageBox {
    CString text;
    CString caption;
    UINT type = MB_OK;
    int answer = IDOK;
};

// The answering hook: gets the text and type, returns an ID* answer. An
// answer that is not one of the box's buttons is a box closed without a
// button (platform::closedMessageBoxAnswer). An empty function restores the
// default answers. Returns the previous handler.
using MessageBoxHandler = std::function<int(const CString& text, UINT type)>;
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// The button a box of this type answers with when nobody presses one: its
// MB_DEFBUTTONn button (the first when the type has fewer buttons).
int defaultMessageBoxAnswer(UINT type);
// True when `answer` is one of the buttons of a box of this type.
bool isMessageBoxButton(UINT type, int answer);

// Every box shown since the last clear, oldest first.
std::vector<ShownMessageBox> shownMessageBoxes();
void clearShownMessageBoxes();

// The caption AfxMessageBox uses (the program's name).
void setMessageBoxCaption(const CString& caption);

// Holds the message boxes of a worker thread. While `collect` runs `work`
// on the worker, every box the worker asks for is kept instead of shown and
// answers its default button at once (the boxes of a worker tell; none of
// them asks). `replay`, on the interface thread once the worker has ended,
// shows the kept boxes in the order they were asked for, through the
// installed hook or handler and into the list of shown boxes as any other.
class MessageBoxHold {
public:
    MessageBoxHold() = default;
    MessageBoxHold(const MessageBoxHold&) = delete;
    MessageBoxHold& operator=(const MessageBoxHold&) = delete;

    void collect(const std::function<void()>& work);
    void replay();
    // The boxes kept and not yet shown.
    size_t size() const;

    // The hold of the calling thread; null while it collects for none.
    static MessageBoxHold* ofThisThread();
    void keep(const CString& text, const wchar_t* caption, UINT type);

private:
    struct Held {
        CString text;
        CString caption;
        bool hasCaption = false;
        UINT type = MB_OK;
    };
    mutable std::mutex m_mutex;
    std::vector<Held> m_held;
};

} // namespace platform
