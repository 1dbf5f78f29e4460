// The dialog hook and the scripted answerer of the tests.
#include "platform/dialog_hook.h"

#include "platform/message_box.h"

#include <atomic>

namespace platform {

namespace {

// Routes each dialog request to the one installed hook, or to a fixed answer when there is none.
// The hook lives in a single HookState behind its mutex, and runDialog copies it out before
// calling it. DialogScript is itself such a hook: its constructor installs handle(), which takes
// prepared answers from m_queue and logs to m_shown, and its destructor puts the previous hook
// back. Scripts that overlap must therefore be destroyed in reverse order.
struct HookState {
    std::mutex mutex;
    DialogHook hook;
};

HookState& hookState()
{
    static HookState s;
    return s;
}

// The requests being answered now.
std::atomic<int> g_running{0};

DialogAnswer noHookAnswer(const DialogRequest& request)
{
    DialogAnswer a;
    if (request.kind == DialogKind::MessageBox)
        a.result = defaultMessageBoxAnswer(request.type);
    else if (request.kind == DialogKind::PopupMenu)
        a.result = 0;  // nothing picked
    else
        a.result = IDCANCEL;
    return a;
}

} // namespace

DialogHook setDialogHook(DialogHook hook)
{
    HookState& s = hookState();
    std::lock_guard lock(s.mutex);
    // After the swap the parameter holds the old hook, which is handed back to the caller.
    std::swap(s.hook, hook);
    return hook;
}

bool hasDialogHook()
{
    HookState& s = hookState();
    std::lock_guard lock(s.mutex);
    return static_cast<bool>(s.hook);
}

DialogAnswer runDialog(DialogRequest& request)
{
    DialogHook hook;
    {
        HookState& s = hookState();
        std::lock_guard lock(s.mutex);
        hook = s.hook;
    }
    // The destructor lowers the count even when a hook throws. A dialog opened from within a hook
    // raises it to 2.
    struct Running {
        Running() { ++g_running; }
        ~Running() { --g_running; }
    } running;
    // Called without the lock, so a hook may itself open a dialog.
    if (hook)
        return hook(request);
    return noHookAnswer(request);
}

int dialogsRunning()
{
    return g_running.load();
}

DialogScript::DialogScript()
{
    m_previous = setDialogHook([this](DialogRequest& r) { return handle(r); });
}

DialogScript::~DialogScript()
{
    setDialogHook(std::move(m_previous));
}

void DialogScript::answer(DialogKind kind, Answerer answerer)
{
    std::lock_guard lock(m_mutex);
    m_queue.emplace_back(kind, std::move(answerer));
}

void DialogScript::answerButton(DialogKind kind, int result)
{
    answer(kind, [result](DialogRequest&) {
        DialogAnswer a;
        a.result = result;
        return a;
    });
}

void DialogScript::answerPath(DialogKind kind, const CString& path)
{
    answer(kind, [path](DialogRequest&) {
        DialogAnswer a;
        a.result = IDOK;
        a.paths.push_back(path);
        return a;
    });
}

std::vector<DialogScript::Entry> DialogScript::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

size_t DialogScript::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

size_t DialogScript::unexpected() const
{
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (const Entry& e : m_shown)
        n += e.expected ? 0 : 1;
    return n;
}

DialogAnswer DialogScript::handle(DialogRequest& request)
{
    Answerer answerer;
    {
        std::lock_guard lock(m_mutex);
        // Only the front of the queue is compared. A request of another kind leaves it in place,
        // so the prepared answer still waits for its own kind.
        if (!m_queue.empty() && m_queue.front().first == request.kind) {
            answerer = std::move(m_queue.front().second);
            m_queue.pop_front();
        }
    }
    // Runs without the lock, so an answerer may queue further answers or open another dialog. Such
    // a nested request is recorded before the outer one.
    DialogAnswer a = answerer ? answerer(request) : noHookAnswer(request);
    Entry e;
    // Copied after the answerer ran, so the entry shows any change it made to the request.
    e.kind = request.kind;
    e.text = request.text;
    e.caption = request.caption;
    e.type = request.type;
    e.resourceId = request.resourceId;
    e.filter = request.filter;
    e.defaultExt = request.defaultExt;
    e.result = a.result;
    e.expected = static_cast<bool>(answerer);
    std::lock_guard lock(m_mutex);
    m_shown.push_back(std::move(e));
    return a;
}

} // namespace platform
