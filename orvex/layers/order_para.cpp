/*
 * Keeps the cutting-order parameters in one section of an INI file. Saving, loading and listing
 * all work from one table tying each key to its member, so a row added there reaches all three.
 */
#include "orvex/layers/order_para.h"

namespace {

constexpr int BUFFER = 256;

// Lengths are written with three decimals, so a RowHeight of 12.3456 is stored as 12.346.
const IniField<CKOrderPara> FIELDS[] = {
    {L"OrderType", &CKOrderPara::m_iOrderType, L"%d", L"0", IniConv::Integer},
    {L"RowHeight", &CKOrderPara::m_dRowHeight, L"%.3f", L"10.0", IniConv::Decimal},
    {L"ColWidth", &CKOrderPara::m_dColWidth, L"%.3f", L"10.0", IniConv::Decimal},
    {L"Radius", &CKOrderPara::m_dRadius, L"%.3f", L"10.0", IniConv::Decimal},
    {L"OptimizePathStart", &CKOrderPara::m_bOptimizePathStart, L"%d", L"0", IniConv::Integer, IniFlag::NonZero},
    {L"OrderAll", &CKOrderPara::m_bOrderAll, L"%d", L"0", IniConv::Integer, IniFlag::NonZero},
    {L"AutoOrder", &CKOrderPara::m_bAutoOrder, L"%d", L"1", IniConv::Integer, IniFlag::NonZero},
};

} // namespace

void CKOrderPara::save(const wchar_t* file, const wchar_t* section) const
{
    writeIniText(file, section, L"Version", L"0");
    writeIniFields(*this, FIELDS, file, section);
}

void CKOrderPara::load(const wchar_t* file, const wchar_t* section)
{
    readIniText(file, section, L"Version", L"0", BUFFER);
    readIniFields(*this, FIELDS, file, section, BUFFER);
}

void CKOrderPara::listEntries(const wchar_t* section, CKIniEntries& out) const
{
    // Covers the rows of FIELDS only; Version, which save writes separately, has no row there.
    listIniFields(*this, FIELDS, section, out);
}
