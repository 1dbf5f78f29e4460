/*
 * Drives a progress bar through named messages: every change goes through send, which logs it and
 * forwards it to the bound bar. A run is begin, then stepIt repeatedly, then end; steps outside a
 * run are ignored.
 */
#include "orvex/document/control_progress.h"

#include "platform/paint_pump.h"

#include <chrono>
#include <string_view>
#include <thread>

namespace {

// Returning a reference lets the setter and the getter share this one static pointer.
IKProgressBarControl*& mainFrameBar()
{
    static IKProgressBarControl* bar = nullptr;
    return bar;
}

} // namespace

IKProgressBarControl* setMainFrameProgressBar(IKProgressBarControl* bar)
{
    IKProgressBarControl* previous = mainFrameBar();
    mainFrameBar() = bar;
    return previous;
}

IKProgressBarControl* getMainFrameProgressBar()
{
    return mainFrameBar();
}

void pumpPaintMessages()
{
    platform::pumpPaint();
}

CKControlProgress::CKControlProgress() : m_pBar(getMainFrameProgressBar())
{
    send("SETRANGE32", 0, 100);
    send("SETSTEP", 1);
    show(false);
}

void CKControlProgress::send(const char* name, long long value, long long value2)
{
    // Logging comes before the null check, so the record is the same with or without a bar.
    m_messages.push_back(Message{name, value, value2});
    if (m_pBar == nullptr)
        return;
    const std::string_view n = name;
    if (n == "SETRANGE32")
        m_pBar->setRange32(static_cast<int>(value), static_cast<int>(value2));
    else if (n == "SETSTEP")
        m_pBar->setStep(static_cast<int>(value));
    else if (n == "SETPOS")
        m_pBar->setPos(static_cast<int>(value));
    else if (n == "STEPIT")
        m_pBar->stepIt();
    else if (n == "STYLE")
        m_pBar->setStyle(static_cast<unsigned>(value));
}

void CKControlProgress::setRange(int lower, int upper)
{
    m_iLower = lower;
    m_iUpper = upper;
    send("SETRANGE32", lower, upper);
}

void CKControlProgress::setStep(int step)
{
    m_iStep = step;
    send("SETSTEP", step);
}

void CKControlProgress::show(bool visible)
{
    if (visible) {
        m_uCurrentStyle = m_uStyle | WS_VISIBLE_STYLE;
    } else {
        // Only the bar is moved back; m_iPos stays. After end, getPos therefore still answers the
        // upper bound.
        send("SETPOS", m_iLower);
        m_uCurrentStyle = m_uStyle & ~WS_VISIBLE_STYLE;
    }
    send("STYLE", m_uCurrentStyle);
}

void CKControlProgress::begin()
{
    m_bActive = true;
    show(true);
    m_iPos = m_iLower;
    send("SETPOS", m_iLower);
    pumpPaintMessages();
}

void CKControlProgress::stepIt()
{
    // With range 0 to 100 and step 30, steps are sent at 0, 30, 60 and 90. The position is then
    // 120 and further calls do nothing.
    if (!m_bActive || m_iPos >= m_iUpper)
        return;
    send("STEPIT");
    m_iPos += m_iStep;
    pumpPaintMessages();
}

void CKControlProgress::end()
{
    m_bActive = false;
    m_iPos = m_iUpper;
    send("SETPOS", m_iUpper);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    show(false);
}
