// A view for operation tests: records every call the operations make.
#pragma once

#include <string>
#include <vector>

#include "orvex/editing/operation_view.h"

// Draws nothing: calls that change or refresh the view are appended to one list in order of
// arrival, while getMode just answers from the stored mode and leaves no entry.
class RecordingView : public IKOperationView {
public:
    void resetMode() override
    {
        calls.push_back("resetMode");
        mode = MODE_SELECT;
    }
    void setMode(DWORD m) override
    {
        calls.push_back("setMode");
        mode = m;
    }
    DWORD getMode() const override { return mode; }
    void updateAndRedraw() override { calls.push_back("updateAndRedraw"); }
    void invalidate(bool erase) override { calls.push_back(erase ? "invalidate(erase)" : "invalidate"); }

    std::vector<std::string> calls;
    // Public, so that a test can preset it.
    DWORD mode = 0x1000;
};
