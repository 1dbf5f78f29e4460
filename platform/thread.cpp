// Worker threads on std::thread.
#include "platform/thread.h"

#include <chrono>
#include <system_error>

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_proc(proc), m_param(param) {}

CWinThread::~CWinThread()
{
    // A self-deleting thread is detached; a waited-for one is joined here
    // at the latest, so no thread outlives its object.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else {
            ResumeThread();
            m_thread.join();
        }
    }
}

BOOL CWinThread::CreateThread(DWORD flags)
{
    // Held until the handle is stored, so the thread never sees it unset.
    std::lock_guard lock(m_mutex);
    m_started = (flags & CREATE_SUSPENDED) == 0;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return FALSE;
    }
    return TRUE;
}

DWORD CWinThread::ResumeThread()
{
    std::lock_guard lock(m_mutex);
    DWORD previous = m_started ? 0 : 1;
    m_started = true;
    m_cv.notify_all();
    return previous;
}

void CWinThread::run()
{
    bool autoDelete;
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_started; });
        autoDelete = m_bAutoDelete != FALSE;
        if (autoDelete)
            m_thread.detach();
    }
    m_exitCode = m_proc(m_param);
    if (autoDelete) {
        delete this;
        return;
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_cv.notify_all();
}

bool CWinThread::Wait(DWORD timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (timeoutMs == 0xFFFFFFFF)
        m_cv.wait(lock, [this] { return m_finished.load(); });
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished.load(); }))
        return false;
    return true;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int /*priority*/, UINT /*stackSize*/,
                           DWORD createFlags, void* /*security*/)
{
    auto* thread = new CWinThread(proc, param);
    if (!thread->CreateThread(createFlags)) {
        delete thread;
        return nullptr;
    }
    return thread;
}
