// The view window's share of the job and service commands: the machine
// panel's status polling in the main frame's Console bar, and a device
// context that a job runner keeps for its preview and that shows on the
// window when the runner lets it go; the run dialog, the system test and the
// hidden tuning dialog in their windows.
#pragma once

#include "orvex/view/view_job_hooks.h"

class CKViewWnd;

class CKViewWndJobHooks : public CKJobHooks {
public:
    explicit CKViewWndJobHooks(CKViewWnd* wnd) : m_pWnd(wnd) {}
    // The run dialog (203), the system test (394) and the tuning dialog
    // (161) in their windows; the rest as the core's hooks run them.
    int runDialog(UINT id, CKDoc* doc, CKDevice* device) override;
    void setStatusPolling(bool on) override;
    CDC* createClientDC() override;

private:
    CKViewWnd* m_pWnd;
};
