/*
 * Handles waiting window messages at each percentage report, then answers whether to stop.
 */
#include "orvex/machine/preview_progress.h"

#include "platform/message_pump.h"

void CKPreViewProgress::setText(CString) {}

int CKPreViewProgress::setPercent(int)
{
    platform::pumpMessages();
    return m_bCancel || (m_pStop != nullptr && *m_pStop) ? 1 : 0;
}
