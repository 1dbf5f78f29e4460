/*
 * Saves, loads and lists the fill pattern's settings from one field table, so the three operations
 * share the same keys, order and formats.
 */
#include "orvex/settings/graphics_fill_para.h"

namespace {

constexpr int BUFFER = 256;

// The lengths use decimal reading even without a point, so "1e1" gives 10, where the number rule
// would give 1. The two integers stop at a point: "45.9" reads as 45.
const IniField<CKGraphicsFillPara> FIELDS[] = {
    {L"ColumnDis", &CKGraphicsFillPara::m_dColumnDis, L"%.3f", nullptr, IniConv::Decimal},
    {L"RowDis", &CKGraphicsFillPara::m_dRowDis, L"%.3f", nullptr, IniConv::Decimal},
    {L"XLength", &CKGraphicsFillPara::m_dXLength, L"%.3f", nullptr, IniConv::Decimal},
    {L"YLength", &CKGraphicsFillPara::m_dYLength, L"%.3f", nullptr, IniConv::Decimal},
    {L"RotateAngle", &CKGraphicsFillPara::m_iRotateAngle, L"%d", nullptr, IniConv::Integer},
    {L"FillType", &CKGraphicsFillPara::m_iFillType, L"%d", nullptr, IniConv::Integer},
};

} // namespace

void CKGraphicsFillPara::save(const wchar_t* file) const
{
    writeIniFields(*this, FIELDS, file, SECTION);
}

void CKGraphicsFillPara::load(const wchar_t* file)
{
    readIniFields(*this, FIELDS, file, SECTION, BUFFER);
}

void CKGraphicsFillPara::listEntries(CKIniEntries& out) const
{
    listIniFields(*this, FIELDS, SECTION, out);
}
