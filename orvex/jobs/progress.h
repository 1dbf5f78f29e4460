// CKProgress: the listener through which long work (compiling a job,
// streaming it to a controller) reports its progress and learns that the
// operator wants to cancel. Never owned by the objects that call it.
#pragma once

#include "platform/cstring.h"

class CKProgress {
public:
    // Shows the text as the current status.
    virtual void setText(CString text) = 0;
    // Shows the percentage (0 to 100) and lets the user interface process
    // its pending messages; 1 when the operator asked to cancel, else 0.
    virtual int setPercent(int percent) = 0;

protected:
    ~CKProgress() = default;
};
