// CKPreViewProgress: the progress listener of the view's job preview. It
// ignores texts and percentages; each report dispatches the pending window
// events (so Esc reaches the view while the job draws) and answers the
// cancel flag, which the view clears before a preview and sets on Esc.
#pragma once

#include "orvex/jobs/progress.h"

class CKPreViewProgress : public CKProgress {
public:
    CKPreViewProgress() = default;
    virtual ~CKPreViewProgress() = default;
    void setText(CString text) override;
    // Pumps the window events, then 1 when the flag is set (or the stop
    // request given below), else 0.
    int setPercent(int percent) override;
    void setCancel(bool cancel) { m_bCancel = cancel; }
    bool isCancel() const { return m_bCancel; }
    // A second reason to stop, read at each report: the document's request
    // to end its jobs when it closes while one runs (null: none).
    void setStopRequest(const bool* stop) { m_pStop = stop; }

private:
    bool m_bCancel = false;
    const bool* m_pStop = nullptr;
};
