// CKControlProgress: the load-progress driver of the main frame's progress
// bar, and the document's default driver while a file is read. It keeps the
// bar's range, position, step and window style, records every message it
// sends, in order, and passes each to the main frame's bar when there is
// one (the window layer installs it while the main frame exists; the
// developers' tool and tests have none). pumpPaintMessages lets windows
// repaint during long work on the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "orvex/document/load_progress.h"

// The main frame's progress-bar control, as the driver talks to it.
class IKProgressBarControl {
public:
    virtual ~IKProgressBarControl() = default;
    virtual void setRange32(int lower, int upper) = 0;
    virtual void setStep(int step) = 0;
    virtual void setPos(int pos) = 0;
    virtual void stepIt() = 0;
    // The whole window style (the visible bit shows or hides the bar).
    virtual void setStyle(unsigned style) = 0;
};

// The main frame installs its bar once the bar exists and removes it (null)
// before the bar goes; answers the previous one. Drivers bind the bar
// installed when they are made.
IKProgressBarControl* setMainFrameProgressBar(IKProgressBarControl* bar);
IKProgressBarControl* getMainFrameProgressBar();

// Handles the pending paint events of the user-interface thread so that
// windows repaint during long work; does nothing without windows.
void pumpPaintMessages();

class CKControlProgress : public IKLoadProgress {
public:
    // Window style bits of the bar.
    static constexpr unsigned WS_CHILD_STYLE = 0x40000000u;
    static constexpr unsigned WS_VISIBLE_STYLE = 0x10000000u;

    // One message to the bar: its name and value (0 when it takes none).
    struct Message {
        std::string name;   // "SETRANGE32", "SETSTEP", "SETPOS", "STEPIT", "STYLE"
        long long value = 0;
        long long value2 = 0;
    };

    // Binds the main frame's bar (if any); range 0 to 100 and step 1 sent,
    // then hidden.
    CKControlProgress();

    void setRange(int lower, int upper);
    void setStep(int step) override;
    // Visible: the style with the visible bit; hidden: the position goes to
    // the lower bound first, then the style without the visible bit.
    void show(bool visible);
    // Active, shown, at the lower bound.
    void begin() override;
    // While active and below the upper bound: one step (the last step may
    // pass the bound once; the driver then stops stepping). Windows repaint
    // after each step and after begin, so the bar moves during the load.
    void stepIt() override;
    // Inactive, at the upper bound, then hidden (which puts it back to the
    // lower bound).
    void end() override;

    int getLower() const { return m_iLower; }
    int getUpper() const { return m_iUpper; }
    int getPos() const { return m_iPos; }
    int getStep() const { return m_iStep; }
    unsigned getStyle() const { return m_uStyle; }
    bool isActive() const { return m_bActive; }
    bool isVisible() const { return (m_uCurrentStyle & WS_VISIBLE_STYLE) != 0; }
    const std::vector<Message>& getMessages() const { return m_messages; }

private:
    void send(const char* name, long long value = 0, long long value2 = 0);

    int m_iUpper = 100;
    int m_iLower = 0;
    int m_iPos = 0;
    int m_iStep = 1;
    unsigned m_uStyle = WS_CHILD_STYLE;
    unsigned m_uCurrentStyle = WS_CHILD_STYLE;
    bool m_bActive = false;
    IKProgressBarControl* m_pBar = nullptr;  // the main frame's, not owned
    std::vector<Message> m_messages;
};
