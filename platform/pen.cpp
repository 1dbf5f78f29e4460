#include "platform/pen.h"

CPen::CPen(int style, int width, COLORREF color)
{
    CreatePen(style, width, color);
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    if (m_bCreated || style < PS_SOLID || style > PS_NULL)
        return FALSE;
    m_log.lopnStyle = static_cast<UINT>(style);
    m_log.lopnWidth = POINT{width < 0 ? 0 : width, 0};
    m_log.lopnColor = color;
    m_bCreated = true;
    return TRUE;
}

BOOL CPen::GetLogPen(LOGPEN* pen) const
{
    if (!m_bCreated || pen == nullptr)
        return FALSE;
    *pen = m_log;
    return TRUE;
}
