/*
 * Runs the numbering-label dialog on working copies: onInitDialog fills the fields either from the
 * label or from the registry and today's date, depending on the mode. The edits then stay in the
 * model's members and in the controls. Only onOK writes them to the label, after its checks pass,
 * and it then stores company, number and separator for the next new label. The number is stored as
 * used and advanced on the next reading, so a cancelled dialog uses up no number.
 */
#include "orvex/document/label_dialog.h"

#include "orvex/document/document.h"
#include "orvex/document/font_dialog.h"
#include "orvex/document/font_dialog_support.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/palettes.h"
#include "orvex/document/registry_values.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/setting.h"
#include "platform/local_time.h"

#include <string>

namespace {

// These names are the stored format: changing the spelling of the subkey, or of a value name
// below, would lose what users already have remembered.
constexpr const wchar_t* kLabelSubkey = L"JumpFileLabe";
// The buffer each remembered string is read with.
constexpr DWORD kStringBytes = 256;

CString labelKeyPath()
{
    return CKSetting::getRegistryRoot() + L"\\" + kLabelSubkey;
}

} // namespace

CKJumpFileLabelModel::CKJumpFileLabelModel(CKJumpFileLabel* label, int mode, CKDoc* doc, CAppProfile* profile)
    : platform::CDialogModel(IDD_JUMP_FILE_LABEL), m_pLabel(label), m_iMode(mode), m_pDoc(doc), m_pProfile(profile)
{
}

// Adds one on the text itself, so a long number cannot overflow an integer type. "00999" splits
// into two zeros and "999", which becomes "1000"; only one zero still fits in five characters,
// giving "01000".
CString CKJumpFileLabelModel::nextNumber(const CString& number)
{
    const std::wstring n(number.GetString());
    if (n.empty())
        return number;
    // A number of zeros only has no rest to count on, so its last zero simply becomes 1.
    const size_t zeros = n.find_first_not_of(L'0');
    if (zeros == std::wstring::npos)
        return CString((n.substr(0, n.size() - 1) + L"1").c_str());
    // The rest's value is its leading digits (none: 0).
    std::wstring digits;
    // Counting stops at the first character that is not a digit, and what follows is not carried
    // over: "12A" gives "13".
    for (size_t i = zeros; i < n.size() && n[i] >= L'0' && n[i] <= L'9'; ++i)
        digits.push_back(n[i]);
    if (digits.empty())
        digits = L"0";
    // Plus one, on the digits.
    size_t i = digits.size();
    // Trailing nines turn to zero while the carry moves left: "199" stops at the 1 and becomes
    // "200", while "99" runs out of digits and gets a new leading 1.
    while (i > 0 && digits[i - 1] == L'9')
        digits[--i] = L'0';
    if (i == 0)
        digits.insert(digits.begin(), L'1');
    else
        ++digits[i - 1];
    std::wstring out;
    // The smaller of the old zero count and the room left, so a carry into a new digit eats one
    // leading zero instead of widening the number.
    if (n.size() > digits.size())
        out = n.substr(0, std::min(zeros, n.size() - digits.size()));
    return CString((out + digits).c_str());
}

CString CKJumpFileLabelModel::todayText()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString text;
    // Month and day are padded to two digits, so the texts sort in date order.
    text.Format(L"%d%02d%02d", now.wYear, now.wMonth, now.wDay);
    return text;
}

void CKJumpFileLabelModel::readRemembered()
{
    HKEY key = nullptr;
    // Without the subkey, as before the first accepted label, the fields keep the values they had.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, labelKeyPath().GetString(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        registry_values::getString(key, L"head_text", m_sCompany, kStringBytes);
        registry_values::getString(key, L"tail_text", m_sNumber, kStringBytes);
        registry_values::getString(key, L"separatore", m_sSeparator, kStringBytes);
        DWORD used = 0;
        if (registry_values::getDword(key, L"separatored", used))
            m_bUseSeparator = used != 0 ? 1 : 0;
        RegCloseKey(key);
    }
    HKEY root = nullptr;
    // The font comes from the program's root key, not from the label's subkey, and is loaded over
    // the one onInitDialog copied from the label.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &root) ==
        ERROR_SUCCESS) {
        m_FontInfo.loadFromRegistry(root);
        RegCloseKey(root);
    }
}

void CKJumpFileLabelModel::writeRemembered()
{
    HKEY key = nullptr;
    // Creates the subkey on first use. A failure is silent: the label has already been filled by
    // then, only the proposals for next time are not updated.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, labelKeyPath().GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    registry_values::setString(key, L"head_text", m_sCompany, false);
    registry_values::setString(key, L"tail_text", m_sNumber, false);
    registry_values::setString(key, L"separatore", m_sSeparator, false);
    registry_values::setDword(key, L"separatored", m_bUseSeparator != 0 ? 1 : 0);
    RegCloseKey(key);
}

void CKJumpFileLabelModel::onInitDialog()
{
    m_FontInfo = m_pLabel->m_FontInfo;
    // The number must be read before it is advanced. An existing label shows its own texts
    // unchanged, and its empty separator means the box is not ticked.
    if (m_iMode != 0) {
        readRemembered();
        m_sDate = todayText();
        m_sNumber = nextNumber(m_sNumber);
    } else {
        m_sCompany = m_pLabel->getTextHead();
        m_sDate = m_pLabel->getTextMiddle();
        m_sNumber = m_pLabel->getTextTail();
        m_sSeparator = m_pLabel->getSeparator();
        m_bUseSeparator = m_sSeparator.IsEmpty() ? 0 : 1;
    }
    m_FontInfo.m_iColorIndex =
        font_dialogs::paletteIndex(m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr, m_FontInfo.m_iColorIndex);
    // Has to come before enableOK, which looks at the controls and not at the members.
    updateData(false);
    enableOK();
    enable(ID_SEPARATOR, m_bUseSeparator != 0);
}

void CKJumpFileLabelModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_COMPANY, m_sCompany);
    dx.text(ID_DATE, m_sDate);
    dx.text(ID_NUMBER, m_sNumber);
    dx.check(ID_USE_SEPARATOR, m_bUseSeparator);
    dx.text(ID_SEPARATOR, m_sSeparator);
}

// Reads the controls because the members lag behind the typing until updateData(true). One
// non-empty text of the three is enough.
void CKJumpFileLabelModel::enableOK()
{
    enable(IDOK, !getText(ID_COMPANY).IsEmpty() || !getText(ID_DATE).IsEmpty() || !getText(ID_NUMBER).IsEmpty());
}

void CKJumpFileLabelModel::onChange(int id)
{
    if (id == ID_NUMBER && !m_bFiltering) {
        // Digits only: each other character is removed with its own message.
        const CString typed = getText(ID_NUMBER);
        CString digits;
        int removed = 0;
        for (int i = 0; i < typed.GetLength(); ++i) {
            if (typed[i] >= L'0' && typed[i] <= L'9')
                digits += typed[i];
            else
                ++removed;
        }
        if (removed > 0) {
            // Keeps a change message raised by setText from starting the filter again. Typing
            // "1a-2" leaves "12" and shows the message twice.
            m_bFiltering = true;
            setText(ID_NUMBER, digits);
            m_bFiltering = false;
            for (int i = 0; i < removed; ++i)
                messageBox(IDS_ILLEGAL_CHARACTER);
        }
    }
    if (id == ID_COMPANY || id == ID_DATE || id == ID_NUMBER)
        enableOK();
}

bool CKJumpFileLabelModel::onClick(int id)
{
    if (id == ID_USE_SEPARATOR) {
        enable(ID_SEPARATOR, getCheck(ID_USE_SEPARATOR) == 1);
        return true;
    }
    if (id == ID_FONT) {
        // The font dialog gets the working copy, so its result reaches the label only through
        // onOK.
        CKFontModel font(m_pDoc, &m_FontInfo, m_iMode, m_pProfile);
        runModal(font);
        return true;
    }
    return false;
}

void CKJumpFileLabelModel::onOK()
{
    if (!updateData(true))
        return;
    // Checked before the first setter, so a refused OK leaves the label untouched and the dialog
    // open.
    if (m_bUseSeparator != 0 && m_sSeparator.IsEmpty()) {
        messageBox(IDS_NO_SEPARATOR, MB_ICONWARNING);
        return;
    }
    m_pLabel->setTextHead(m_sCompany);
    m_pLabel->setTextMiddle(m_sDate);
    m_pLabel->setTextTail(m_sNumber);
    // An unticked box is stored as an empty separator, which is how onInitDialog recognises it
    // later; the typed separator is still remembered in the registry.
    m_pLabel->setSeparator(m_bUseSeparator != 0 ? m_sSeparator : CString());
    m_pLabel->m_FontInfo = m_FontInfo;
    m_pLabel->setColorIndex(m_FontInfo.m_iColorIndex);
    writeRemembered();
    endDialog(IDOK);
}
