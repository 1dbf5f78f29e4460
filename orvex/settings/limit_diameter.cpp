/*
 * Converts a speed-table row to and from its "diameter=speed" text and refills a table with the
 * default rows, which the table then owns.
 */
#include "orvex/settings/limit_diameter.h"

#include "shapecore/model/lists.h"

#include <cmath>

IMPLEMENT_DYNAMIC(CKLimitDiameter, CObject)

CKLimitDiameter::~CKLimitDiameter() = default;

bool CKLimitDiameter::fromString(const CString& text)
{
    const int equals = text.Find(L'=');
    if (equals < 0)
        return false;
    double diameter = _wtof(text.Left(equals).GetString());
    double speed = _wtof(text.Mid(equals + 1).GetString());
    // _wtof gives 0 for text without a number, so the zero test also refuses "abc=900"; the
    // members are set only after both parts pass.
    if (!std::isfinite(diameter) || !std::isfinite(speed) || diameter == 0.0 || speed == 0.0)
        return false;
    m_dDiameter = diameter;
    m_dSpeed = speed;
    return true;
}

CString CKLimitDiameter::toText() const
{
    CString s;
    s.Format(L"%.2f=%.2f", m_dDiameter, m_dSpeed);
    return s;
}

void CKLimitDiameter::resetTable(CKObList* table)
{
    static const double ROWS[][2] = {{1.1, 900}, {2.1, 1200}, {3.1, 1500}, {4.1, 1800}, {6.1, 2100}, {8.1, 2400}};
    table->DeleteAll();
    for (const auto& row : ROWS)
        table->AddTail(new CKLimitDiameter(row[0], row[1]));
}
