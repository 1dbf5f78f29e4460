// Worker threads with the framework's start and wait semantics, on
// std::thread. A thread object deletes itself when its function returns
// unless m_bAutoDelete was cleared before it started (create it suspended,
// clear the flag, then ResumeThread); such a thread is waited for with
// Wait and deleted by the caller.
#pragma once

#include "platform/types.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using AFX_THREADPROC = UINT (*)(LPVOID);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;

class CWinThread {
public:
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread (suspended: waits for ResumeThread). False when the
    // thread cannot be made.
    BOOL CreateThread(DWORD flags = 0);
    // Lets a suspended thread run; answers the previous suspend count.
    DWORD ResumeThread();
    // Waits until the function has returned (only for m_bAutoDelete false);
    // answers false on a timeout.
    bool Wait(DWORD timeoutMs = 0xFFFFFFFF);
    // The function's result once it has returned.
    UINT GetExitCode() const { return m_exitCode.load(); }
    bool IsFinished() const { return m_finished.load(); }

    BOOL m_bAutoDelete = TRUE;

private:
    void run();

    AFX_THREADPROC m_proc;
    LPVOID m_param;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_started = false;
    std::atomic<bool> m_finished{false};
    std::atomic<UINT> m_exitCode{0};
};

// Creates and starts a worker running proc(param). Null when it cannot start.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);
