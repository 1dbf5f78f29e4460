// "%1"/"%2" substitution of the framework's prompts.
#include "platform/afx_format.h"

// Scans the template once, so a marker inside an inserted argument stays as it is: "%1" with arg1
// "%2" gives "%2". A null text gives an empty string.
CString AfxFormatText(const wchar_t* text, const wchar_t* arg1, const wchar_t* arg2)
{
    CString out;
    if (text == nullptr)
        return out;
    for (const wchar_t* p = text; *p != 0; ++p) {
        // Reading p[1] is within bounds because the terminator follows the last character. A
        // marker whose argument is null is copied out unchanged.
        if (p[0] == L'%' && (p[1] == L'1' || p[1] == L'2')) {
            const wchar_t* arg = p[1] == L'1' ? arg1 : arg2;
            if (arg != nullptr) {
                out += arg;
                ++p;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

CString AfxFrameworkString(UINT id)
{
    // The string table is tried first; an id found in neither place gives an empty string.
    CString text;
    if (text.LoadString(id))
        return text;
    switch (id) {
    case AFX_IDP_ASK_TO_SAVE: return L"Save changes to %1?";
    case AFX_IDP_PARSE_INT: return L"Please enter an integer.";
    case AFX_IDP_PARSE_REAL: return L"Please enter a number.";
    case AFX_IDP_PARSE_INT_RANGE: return L"Please enter an integer between %1 and %2.";
    case AFX_IDP_PARSE_REAL_RANGE: return L"Please enter a number between %1 and %2.";
    case AFX_IDP_PARSE_STRING_SIZE: return L"Please enter no more than %1 characters.";
    case AFX_IDP_PARSE_RADIO_BUTTON: return L"Please select a button.";
    case AFX_IDP_PARSE_UINT: return L"Please enter a positive integer.";
    default: return {};
    }
}
