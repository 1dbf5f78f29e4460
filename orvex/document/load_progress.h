// The load-progress seam: while a document file is read, the document drives
// a progress bar through IKLoadProgress. By default the document gets a
// CKControlProgress, which drives the main frame's bar when there is one
// (and records its messages without); a test may install a maker of its own.
#pragma once

#include <functional>

class IKLoadProgress {
public:
    virtual ~IKLoadProgress() = default;
    // The amount one stepIt adds (percent of a bar running 0 to 100).
    virtual void setStep(int step) = 0;
    // Shows the bar at its lower bound and starts counting.
    virtual void begin() = 0;
    // Advances by one step while started and below the upper bound.
    virtual void stepIt() = 0;
    // Stops counting, fills the bar and hides it.
    virtual void end() = 0;
};

// The bar's values alone, without messages: range 0 to 100, step 1 at first.
class CKLoadProgressRecorder : public IKLoadProgress {
public:
    void setStep(int step) override { m_iStep = step; }
    void begin() override;
    void stepIt() override;
    void end() override;

    int getStep() const { return m_iStep; }
    int getPos() const { return m_iPos; }
    bool isActive() const { return m_bActive; }
    // How many stepIt calls advanced the bar.
    int getStepCount() const { return m_iSteps; }

private:
    int m_iLower = 0;
    int m_iUpper = 100;
    int m_iStep = 1;
    int m_iPos = 0;
    int m_iSteps = 0;
    bool m_bActive = false;
};

// Makes the progress driver of one load; the caller owns the result.
using LoadProgressMaker = std::function<IKLoadProgress*()>;
// Installs a maker (an empty one restores the default) and answers the
// previous maker.
LoadProgressMaker setLoadProgressMaker(LoadProgressMaker maker);
// A new driver from the installed maker (a CKControlProgress without one).
IKLoadProgress* createLoadProgress();

// The step of a load by the file's size in bytes: 20 below 10,240 bytes, 10
// below 102,400, 14 below 512,000, 16 otherwise.
int loadProgressStep(unsigned long long fileSize);
