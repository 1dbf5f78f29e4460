/*
 * Carries the cutting-order values between an object and one section of a settings file. A single
 * field table drives writing, reading and listing, so a row added there reaches all three. Loading
 * fills the members first and then repairs lengths that cannot be used.
 */
#include "orvex/settings/order_para.h"

#include <cmath>

namespace {

constexpr int BUFFER = 256;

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
    // A length at or below zero (or text that is no number) would keep the
    // bands and windows of the orderings from moving on: the default.
    for (double* length : {&m_dRowHeight, &m_dColWidth, &m_dRadius}) {
        // The negated test also catches NaN, which fails every ordered comparison; positive
        // infinity passes it and needs the second check. So -2.5 becomes 10.0, while 0.001 stays.
        if (!(*length > 0.0) || !std::isfinite(*length))
            *length = 10.0;
    }
}

void CKOrderPara::listEntries(const wchar_t* section, CKIniEntries& out) const
{
    listIniFields(*this, FIELDS, section, out);
}
