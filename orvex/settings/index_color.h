// CKIndexColor: one cut layer of a document: its drawing colour (a colour
// value 0x00BBGGRR), its cut parameters, whether it is output ("cutting")
// and shown ("Display"), and two pens in its colour that are made on first
// request and dropped when the colour changes.
//
// Text form: CKIndexColor(m_Color=%d,m_bCutIncluded=%d,m_bDisplayIncluded=%d,
// m_CutSetting=<the cut setting's text>). Archive form: the cut setting's
// archive form, then the colour and the two flags as 32-bit integers.
#pragma once

#include "orvex/settings/cut_setting.h"
#include "platform/pen.h"

class CKIndexColor : public CKTextableObj {
    DECLARE_SERIAL(CKIndexColor)
public:
    // The colour is left to the reader.
    CKIndexColor();
    explicit CKIndexColor(int color);
    CKIndexColor(const CKIndexColor&) = delete;
    CKIndexColor& operator=(const CKIndexColor&) = delete;
    ~CKIndexColor() override;

    // Stores the colour and drops both pens.
    void setColor(int color);
    int getColor() const { return m_Color; }
    // The dotted pen (PS_DOT) or the solid pen (PS_SOLID), width 0, in the
    // layer's colour; made at the first request and owned by the record;
    // null when it cannot be made.
    CPen* getPen(bool dotted);

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;
    void Serialize(CArchive& ar) override;

    int m_Color = 0;
    CKCutSetting m_CutSetting;
    int m_bCutIncluded = 1;
    int m_bDisplayIncluded = 1;

private:
    void dropPens();

    CPen* m_pSolidPen = nullptr;
    CPen* m_pDotPen = nullptr;
};
