#include "orvex/document/control_progress.h"

#include <chrono>
#include <thread>

CKControlProgress::CKControlProgress()
{
    send("SETRANGE32", 0, 100);
    send("SETSTEP", 1);
    show(false);
}

void CKControlProgress::send(const char* name, long long value, long long value2)
{
    m_messages.push_back(Message{name, value, value2});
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
}

void CKControlProgress::stepIt()
{
    if (!m_bActive || m_iPos >= m_iUpper)
        return;
    send("STEPIT");
    m_iPos += m_iStep;
}

void CKControlProgress::end()
{
    m_bActive = false;
    m_iPos = m_iUpper;
    send("SETPOS", m_iUpper);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    show(false);
}
