/*
 * Turns bus numbers into calls on the machine panel and keeps the scroll state of a panel taller
 * than its container. The layout sets both heights; steps change the pixel offset within its
 * limits and derive the percent position from it, while the thumb goes the other way.
 */
#include "orvex/machine/console_bar.h"

#include "orvex/machine/face_plate.h"

#include <algorithm>

bool forwardConsoleBus(int id, CKTabFacePlateModel* plate)
{
    // Without a panel even a known number answers false.
    if (plate == nullptr)
        return false;
    if (id >= 1124 && id <= 1127) {
        plate->onJog(1, id - 1124);
        return true;
    }
    if (id == 1128) {
        plate->onJog(0, 0);
        return true;
    }
    if (id == 1130) {
        plate->reloadDevice();
        return true;
    }
    return false;
}

void CKPanelScroll::layout(int containerHeight, int panelHeight)
{
    m_iClient = containerHeight;
    if (containerHeight < panelHeight) {
        m_bBar = true;
        m_iPanel = panelHeight;
        // A container of 300 and a panel of 400 give page 75 and at most offset 100, which is
        // position 25, not 100.
        m_iPage = containerHeight * 100 / panelHeight;
        m_iOffset = std::min(m_iOffset, maxOffset());
        updatePosition();
    } else {
        m_bBar = false;
        // A floating bar keeps its offset.
        if (!m_bFloating)
            m_iOffset = 0;
    }
}

int CKPanelScroll::maxOffset() const { return std::max(m_iPanel - m_iClient, 0); }

void CKPanelScroll::updatePosition() { m_iPos = m_iPanel > 0 ? m_iOffset * 100 / m_iPanel : 0; }

void CKPanelScroll::lineUp()
{
    m_iOffset = std::max(m_iOffset - m_iClient / 10, 0);
    updatePosition();
}

void CKPanelScroll::lineDown()
{
    m_iOffset = std::min(m_iOffset + m_iClient / 10, maxOffset());
    updatePosition();
}

void CKPanelScroll::pageUp()
{
    m_iOffset = std::max(m_iOffset - m_iClient, 0);
    updatePosition();
}

void CKPanelScroll::pageDown()
{
    m_iOffset = std::min(m_iOffset + m_iClient, maxOffset());
    updatePosition();
}

void CKPanelScroll::thumb(int position)
{
    m_iPos = position;
    // With those heights, position 20 gives offset 80, and 50 gives 200, cut to 100.
    m_iOffset = std::clamp(position * m_iPanel / 100, 0, maxOffset());
}

void CKPanelScroll::wheel(int notches)
{
    for (int i = 0; i < notches; ++i)
        lineUp();
    for (int i = 0; i > notches; --i)
        lineDown();
}
