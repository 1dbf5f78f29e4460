/*
 * Copies a font description and converts it to and from its stored forms. The text form is read by
 * property name, so its order is free, while the archive form is purely positional. The registry
 * form holds sizes as whole hundredths, so a round trip can lose finer digits. A new field has to
 * be added by hand to the assignment and to each form that should keep it; getLogFont takes only
 * what selecting a TrueType face needs.
 */
#include "orvex/document/font_info.h"
#include "orvex/document/registry_values.h"

#include <cmath>
#include <cstring>
#include <string>

#include "orvex/settings/record_text.h"
#include "shapecore/model/text_feeder.h"

IMPLEMENT_SERIAL(CKFontInfo, CObject, 1)

namespace {

constexpr const char* kFontInfoClass = "CKFontInfo";
// Saving and loading share this subkey name, so both must go on using the same one.
constexpr const wchar_t* kFontSubkey = L"Font";
// The registry loader's buffer for a string value.
constexpr DWORD kRegistryStringBytes = 256;

using registry_values::getDword;
using registry_values::setDword;

// The stored data has no terminator, so a reader has to go by the value's byte count.
void setString(HKEY key, const wchar_t* name, const CString& text)
{
    // Without a terminating null.
    registry_values::setString(key, name, text, false);
}

bool getString(HKEY key, const wchar_t* name, CString& out)
{
    return registry_values::getString(key, name, out, kRegistryStringBytes);
}

} // namespace

// Truncates toward zero: 12.345 becomes 1234 and reads back as 12.34. A negative size keeps its
// sign through the int32_t cast: -1.5 is stored as the bit pattern of -150, which loadFromRegistry
// casts back.
DWORD fontSizeToRegistry(double millimetres)
{
    const double scaled = millimetres * 100.0;
    // The negated comparisons also catch NaN, which fails every comparison. Such values and those
    // out of range are stored as 0, since casting them to int32_t would be undefined.
    if (!(scaled > -2147483648.0) || !(scaled < 2147483647.0))
        return 0;
    return static_cast<DWORD>(static_cast<int32_t>(scaled));
}

// The base is default-constructed and the fields come from the assignment operator, so there is
// one list of fields to keep up to date.
CKFontInfo::CKFontInfo(const CKFontInfo& other) : CKTextableObj() { *this = other; }

CKFontInfo& CKFontInfo::operator=(const CKFontInfo& other)
{
    if (this == &other)
        return *this;
    m_iColorIndex = other.m_iColorIndex;
    m_bSingleLine = other.m_bSingleLine;
    m_sFontFaceName = other.m_sFontFaceName;
    m_sFontFaceNameEN = other.m_sFontFaceNameEN;
    m_sFontFaceNameCH = other.m_sFontFaceNameCH;
    m_bBold = other.m_bBold;
    m_bItalic = other.m_bItalic;
    m_bUnderline = other.m_bUnderline;
    m_bStrikeOut = other.m_bStrikeOut;
    m_iOrientation = other.m_iOrientation;
    m_dFontHeight = other.m_dFontHeight;
    m_dFontSpace = other.m_dFontSpace;
    m_dLineSpacing = other.m_dLineSpacing;
    return *this;
}

void CKFontInfo::getLogFont(LOGFONTW& logFont) const
{
    std::memset(&logFont, 0, sizeof logFont);
    // A fixed height: m_dFontHeight does not enter the logical font, nor do the spacing and the
    // orientation, so whoever uses the outlines has to apply them.
    logFont.lfHeight = 100;
    logFont.lfWeight = m_bBold != 0 ? 700 : 100;
    logFont.lfItalic = m_bItalic != 0 ? 1 : 0;
    logFont.lfUnderline = m_bUnderline != 0 ? 1 : 0;
    logFont.lfStrikeOut = m_bStrikeOut != 0 ? 1 : 0;
    if (m_bSingleLine == 0) {
        logFont.lfCharSet = 1;  // the default character set
        // Leaves the last element of lfFaceName at the zero set by memset, so a longer name is cut
        // to 31 characters and still terminated.
        const int n = std::min(m_sFontFaceName.GetLength(), LF_FACESIZE - 1);
        for (int i = 0; i < n; ++i)
            logFont.lfFaceName[i] = m_sFontFaceName[i];
    }
}

void CKFontInfo::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->write("CKFontInfo(m_sFontFaceName=");
    writeTextString(f, m_sFontFaceName);
    f->writeFormat(",m_bSingleLine=%d,m_bBold=%d,m_bItalic=%d,m_bUnderline=%d,m_bStrikeOut=%d", m_bSingleLine, m_bBold,
                   m_bItalic, m_bUnderline, m_bStrikeOut);
    f->writeFormat(",m_iOrientation=%d,m_dFontHeight=%f,m_dFontSpace=%f,m_iColorIndex=%d,m_dLineSpacing=%f",
                   m_iOrientation, m_dFontHeight, m_dFontSpace, m_iColorIndex, m_dLineSpacing);
    f->write(",m_sFontFaceNameCH=");
    writeTextString(f, m_sFontFaceNameCH);
    f->write(",m_sFontFaceNameEN=");
    writeTextString(f, m_sFontFaceNameEN);
    f->write(")");
}

// Reads up to the closing parenthesis and writes straight into the fields. When an error ends the
// reading early, the properties read before it keep their new values.
int CKFontInfo::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kFontInfoClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    // The position of a name here chooses its target below: 0 is the face name, 1 to 7 index ints,
    // 8 to 10 index doubles, 11 and 12 are the CH and EN names. For example, m_iOrientation is 6
    // and goes to ints[5], and m_dFontSpace is 9 and goes to doubles[1]. A name inserted in the
    // middle shifts all the ranges after it.
    static constexpr const char* kNames = "m_sFontFaceName,m_bSingleLine,m_bBold,m_bItalic,m_bUnderline,m_bStrikeOut,"
                                          "m_iOrientation,m_iColorIndex,m_dFontHeight,m_dFontSpace,m_dLineSpacing,"
                                          "m_sFontFaceNameCH,m_sFontFaceNameEN";
    int* const ints[] = {&m_bSingleLine, &m_bBold, &m_bItalic, &m_bUnderline, &m_bStrikeOut, &m_iOrientation,
                         &m_iColorIndex};
    double* const doubles[] = {&m_dFontHeight, &m_dFontSpace, &m_dLineSpacing};
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            return PARSE_OK;
        const int index = itParseName(kFontInfoClass, errorBuffer, kind, tok, kNames);
        if (index < 0) {
            rc = itSkipUnknownProp(index, kFontInfoClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            // Goes back without reading a token, so the skip itself has to leave the next one in
            // kind and tok.
            continue;
        }
        if (index == 0)
            rc = readTextString(kFontInfoClass, f, tok, errorBuffer, m_sFontFaceName);
        else if (index <= 7)
            rc = itParseEquValInt(kFontInfoClass, f, tok, errorBuffer, *ints[index - 1]);
        else if (index <= 10)
            rc = itParseEquValDouble(kFontInfoClass, f, tok, errorBuffer, *doubles[index - 8]);
        else
            rc = readTextString(kFontInfoClass, f, tok, errorBuffer, index == 11 ? m_sFontFaceNameCH : m_sFontFaceNameEN);
        if (rc != PARSE_OK)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
}

// The values carry no names, so both branches must keep the same order and types; changing either
// would make archives already written read wrongly. The order differs from the text form's.
void CKFontInfo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_bSingleLine << m_sFontFaceName << m_bBold << m_bItalic << m_bUnderline << m_bStrikeOut
           << m_iOrientation << m_dFontHeight << m_dFontSpace << m_iColorIndex << m_dLineSpacing << m_sFontFaceNameCH
           << m_sFontFaceNameEN;
    } else {
        ar >> m_bSingleLine >> m_sFontFaceName >> m_bBold >> m_bItalic >> m_bUnderline >> m_bStrikeOut >>
            m_iOrientation >> m_dFontHeight >> m_dFontSpace >> m_iColorIndex >> m_dLineSpacing >> m_sFontFaceNameCH >>
            m_sFontFaceNameEN;
    }
}

void CKFontInfo::saveToRegistry(HKEY parent) const
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(parent, kFontSubkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return;
    setDword(key, L"FontHeight", fontSizeToRegistry(m_dFontHeight));
    // The offset keeps the stored number positive for spacings above -1000: -2.5 is stored as
    // 99750 and loads as 997.5 - 1000. The loader must subtract the same amount.
    setDword(key, L"FontSpace", fontSizeToRegistry(m_dFontSpace + 1000.0));
    setDword(key, L"LineSpacing", fontSizeToRegistry(m_dLineSpacing));
    setDword(key, L"Bold", m_bBold != 0 ? 1 : 0);
    setDword(key, L"Italic", m_bItalic != 0 ? 1 : 0);
    setDword(key, L"SingleLine", m_bSingleLine != 0 ? 1 : 0);
    setDword(key, L"StrikeOut", m_bStrikeOut != 0 ? 1 : 0);
    setDword(key, L"Underline", m_bUnderline != 0 ? 1 : 0);
    setDword(key, L"ColorIndex", static_cast<DWORD>(m_iColorIndex));
    setDword(key, L"Orientation", static_cast<DWORD>(m_iOrientation));
    setString(key, L"FontFaceName", m_sFontFaceName);
    setString(key, L"FontFaceNameEN", m_sFontFaceNameEN);
    setString(key, L"FontFaceNameCH", m_sFontFaceNameCH);
    RegCloseKey(key);
}

void CKFontInfo::loadFromRegistry(HKEY parent)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, kFontSubkey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD v = 0;
    // The cast to int32_t restores the sign before the division; dividing the DWORD itself would
    // turn a small negative size into a huge one.
    const auto size = [](DWORD stored) { return static_cast<int32_t>(stored) / 100.0; };
    if (getDword(key, L"FontHeight", v))
        m_dFontHeight = size(v);
    if (getDword(key, L"FontSpace", v))
        m_dFontSpace = size(v) - 1000.0;
    if (getDword(key, L"LineSpacing", v))
        m_dLineSpacing = size(v);
    const struct {
        const wchar_t* name;
        int* flag;
    } flags[] = {{L"Bold", &m_bBold},
                 {L"Italic", &m_bItalic},
                 {L"SingleLine", &m_bSingleLine},
                 {L"StrikeOut", &m_bStrikeOut},
                 {L"Underline", &m_bUnderline}};
    for (const auto& flag : flags) {
        // Only a stored 1 sets the flag; any other number that can be read clears it, and a value
        // that cannot be read leaves it as it was.
        if (getDword(key, flag.name, v))
            *flag.flag = v == 1 ? 1 : 0;
    }
    if (getDword(key, L"ColorIndex", v))
        m_iColorIndex = static_cast<int32_t>(v);
    if (getDword(key, L"Orientation", v))
        m_iOrientation = static_cast<int32_t>(v);
    getString(key, L"FontFaceName", m_sFontFaceName);
    getString(key, L"FontFaceNameEN", m_sFontFaceNameEN);
    getString(key, L"FontFaceNameCH", m_sFontFaceNameCH);
    RegCloseKey(key);
}
