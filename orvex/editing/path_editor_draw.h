// Small helpers of the node editor's drawing and coordinate work: plain
// transformer terms, their inverse, and scopes that select a pen or the XOR
// mix on a device context and give the previous one back.
#pragma once

#include "platform/dc.h"
#include "platform/pen.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

namespace path_editor_draw {

// The terms of t with its inner chain applied (the identity for null).
CKTransformer flatten(const CKTransformer* t);
// The inverse of plain terms; false when the determinant is at most
// 0.00005 in size (the limit of CKTransformer::getCounterTransformer).
bool invert(const CKTransformer& t, CKTransformer& out);
CKPoint apply(const CKTransformer& t, CKPoint p);
// The device context's default pen (solid black, width 0), selected back
// when no pen object was selected before.
CPen& defaultPen();

// Selects the pen (nothing for null) and the previous one again at the end.
class PenScope {
public:
    PenScope(CDC* dc, CPen* pen) : m_pDC(dc), m_bActive(pen != nullptr)
    {
        if (m_bActive)
            m_pPrevious = dc->SelectObject(pen);
    }
    ~PenScope()
    {
        if (m_bActive)
            m_pDC->SelectObject(m_pPrevious != nullptr ? m_pPrevious : &defaultPen());
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    CDC* m_pDC;
    bool m_bActive;
    CPen* m_pPrevious = nullptr;
};

// The XOR mix and a transparent background, the previous ones at the end.
class XorScope {
public:
    explicit XorScope(CDC* dc) : m_pDC(dc), m_iMix(dc->SetROP2(R2_XORPEN)), m_iBackground(dc->SetBkMode(TRANSPARENT))
    {
    }
    ~XorScope()
    {
        m_pDC->SetROP2(m_iMix);
        m_pDC->SetBkMode(m_iBackground);
    }
    XorScope(const XorScope&) = delete;
    XorScope& operator=(const XorScope&) = delete;

private:
    CDC* m_pDC;
    int m_iMix;
    int m_iBackground;
};

inline void drawLine(CDC* dc, const CKPoint& from, const CKPoint& to)
{
    dc->MoveTo(static_cast<CPoint>(from));
    dc->LineTo(static_cast<CPoint>(to));
}

} // namespace path_editor_draw
