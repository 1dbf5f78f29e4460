// The splash window shown at start-up, and the wait box a slow controller
// operation runs behind: it animates a progress bar and closes itself once
// the worker sets the done flag (the only datum the two threads share).
#pragma once

#include "platform/ui/afxwin.h"

#include <atomic>

class CKSplashWindow : public CWnd {
public:
    // Loads "Icon\Main.bmp" from the program folder; clears *flag when the
    // picture cannot be loaded.
    explicit CKSplashWindow(bool* flag);
    ~CKSplashWindow() override;

    // A topmost pop-up of the picture's size, centred, painted at once.
    void show();
    bool hasPicture() const { return m_width > 0; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    static CString picturePath();

private:
    int m_width = 0;
    int m_height = 0;
};

class CKWaitDlg : public CDialog {
public:
    // The done flag belongs to the caller; the worker sets it when finished.
    CKWaitDlg(const std::atomic<bool>* done, const CString& text, int pollMs, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The box has no button and closes only through the flag: Esc, Return
    // and the window manager's close do nothing.
    void OnOK() override {}
    void OnCancel() override {}

    // The program's wait box (platform/wait_box.h): this box, modal, with
    // no parent, over every window of the program.
    static void install();
    static void uninstall();

    CProgressCtrl m_progress;
    CString m_text;
    int getPosition() const { return m_iPos; }
    int getRange() const { return m_iRange; }
    int getPollPeriod() const { return m_iPollMs; }
    // The bar moves one step every 100 ms (a full round in about three
    // seconds): often enough to show that the program works, and seldom
    // enough that a wait costs the processor next to nothing.
    static constexpr UINT ANIMATION_MS = 100;

private:
    const std::atomic<bool>* m_pDone;
    UINT_PTR m_pollTimer = 1;
    UINT_PTR m_animationTimer = 2;
    bool m_bGuard = false;
    int m_iPollMs;
    int m_iPos = 0;
    int m_iRange = 30;
};
