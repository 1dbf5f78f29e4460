/*
 * Drives an engraving settings page: loadFrom turns a setting into members in display units,
 * doDataExchange carries members to and from the controls, and saveTo writes them back to a
 * setting. The Huff and cut-border half lives in CKLGPCutBorder and in free functions that take a
 * plain dialog model, so another page with the same control ids can use them. Which boxes are
 * enabled is worked out from what the controls show, not from the members, so the controls have to
 * be filled before the states are refreshed.
 */
#include "orvex/lgp/lgp_engrave_page.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "orvex/res/string_ids.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/store_ranges.h"

namespace {

using M = CKLGPEngravePageModel;

// The edit boxes with a history, in the page's order.
constexpr int kHistoryEdits[] = {M::ID_SPEED,     M::ID_POWER,      M::ID_MIN_POWER, M::ID_RETURN_SPEED,
                                 M::ID_HUFF_DELAY, M::ID_CUT_SPEED, M::ID_CUT_POWER, M::ID_RETRACTION,
                                 M::ID_OFFSET,     M::ID_ROUND_X,   M::ID_ROUND_Y,   M::ID_CUT_DELAY};

// Edits whose leaving makes the page read its controls.
constexpr int kReadOnLeave[] = {M::ID_SPEED,     M::ID_RETURN_SPEED, M::ID_CUT_SPEED, M::ID_CUT_POWER,
                                M::ID_POWER,     M::ID_RETRACTION,   M::ID_MIN_POWER, M::ID_HUFF_DELAY,
                                M::ID_CUT_DELAY, M::ID_ROUND_X,      M::ID_ROUND_Y};

// Adding 0.5 before the cut rounds to the nearest whole number: 12.34 mm/s gives 740.4, then
// 740.9, so 740. It also brings back a speed that was stored as a fraction: 100 mm/min is saved as
// 1.666..., and a product a hair under 100 still reads as 100.
int toPerMinute(double perSecond)
{
    return static_cast<int>(perSecond * 60.0 + 0.5);
}

// Using floor and not a cast keeps the rounding right below zero as well: 1.236 gives 1.24, and
// -1.236 becomes -123.1 after the shift, -124 after floor and -1.24 in the end.
double toHundredths(double value)
{
    return std::floor(value * 100.0 + 0.5) / 100.0;
}

// "%f" with the trailing zeros cut ("12.500000" -> "12.5", "12.000000" ->
// "12.").
CString trimmedNumber(double value)
{
    CString text;
    text.Format(L"%f", value);
    std::wstring s = text.GetString();
    // "%f" writes six decimals, so the loop stops at the decimal point at the latest and the zeros
    // of a whole number stay: 100 becomes "100.".
    while (!s.empty() && s.back() == L'0')
        s.pop_back();
    return CString(s.c_str());
}

} // namespace

// The position in ids is the stored value, so the caller's order must match the meaning of its
// member. When saving, the last checked id wins; when loading, a value outside the list, such as
// -1, clears the whole group.
void exchangeRadios(platform::CModelExchange& dx, platform::CDialogModel& page, std::initializer_list<int> ids,
                    int& value)
{
    int index = 0;
    if (dx.isSaving()) {
        value = -1;
        for (int id : ids) {
            if (page.getCheck(id) == 1)
                value = index;
            ++index;
        }
        return;
    }
    for (int id : ids)
        page.setCheck(id, index++ == value ? 1 : 0);
}

void CKLGPCutBorder::exchangeCutBorder(platform::CModelExchange& dx, platform::CDialogModel& page)
{
    dx.check(M::ID_HUFF, m_bHuff);
    exchangeInRange(dx, M::ID_HUFF_DELAY, m_uiHuffDelay, storeRange::LGP_HUFF_DELAY);
    dx.check(M::ID_CUT_ENABLE, m_bCutBBox);
    exchangeInRange(dx, M::ID_CUT_SPEED, m_iCutSpeed, storeRange::BORDER_SPEED);
    exchangeInRange(dx, M::ID_CUT_POWER, m_fCutPower, storeRange::POWER);
    exchangeInRange(dx, M::ID_RETRACTION, m_dRetraction, storeRange::RETRACTION);
    exchangeInRange(dx, M::ID_OFFSET, m_dOffset, storeRange::LGP_BORDER_OFFSET);
    exchangeRadios(dx, page, {M::ID_MODE_BOTH, M::ID_MODE_UD, M::ID_MODE_LR}, m_iRetractionMode);
    // The list is in value order, not id order: normal, line and arc give 0, 1 and 2, the numbers
    // that lgpChamferStates and chamferSketch also work with. Reordering it would change the
    // meaning of stored settings.
    exchangeRadios(dx, page, {M::ID_ROUND_NORMAL, M::ID_ROUND_LINE, M::ID_ROUND_ARC}, m_iRoundStyle);
    exchangeInRange(dx, M::ID_ROUND_X, m_dRoundX, storeRange::LGP_ROUND);
    exchangeInRange(dx, M::ID_ROUND_Y, m_dRoundY, storeRange::LGP_ROUND);
    dx.check(M::ID_CUT_AFTER, m_bCutAfter);
    exchangeInRange(dx, M::ID_CUT_DELAY, m_uiCutDelay, storeRange::LGP_BORDER_DELAY);
    dx.check(M::ID_OUTLINE, m_bOutline);
    dx.check(M::ID_DISPLAY, m_bDisplay);
}

void CKLGPCutBorder::loadCutBorder(const CKEngraveSetting& s)
{
    m_bHuff = s.m_bHuff;
    m_uiHuffDelay = s.m_uiHuffDelaytime;
    m_bCutBBox = s.m_bCutBBox;
    m_iCutSpeed = toPerMinute(s.m_dCutBboxSpeedS);
    m_fCutPower = s.getCutBBoxEnergy(100.0f, 0);
    m_dRetraction = toHundredths(s.m_dCutBBoxRetraction);
    m_dOffset = toHundredths(s.m_dCutBBoxOffset);
    m_iRetractionMode = s.m_iCutBBoxRetractionMode;
    m_iRoundStyle = s.m_iCutBBoxRoundStyle;
    // The chamfer lengths are taken over unrounded, unlike the retraction and the offset above.
    m_dRoundX = s.m_dCutBBoxRoundLenX;
    m_dRoundY = s.m_dCutBBoxRoundLenY;
    m_bCutAfter = s.m_bCutBBoxEngraveFirst;
    m_uiCutDelay = s.m_uiCutBBoxDelayTimeS;
    m_bOutline = s.m_bCutOutLine;
    m_bDisplay = s.m_bCutBBOXDisplay;
}

// Stores the values as the page holds them, so digits dropped by loadCutBorder are gone even if
// nothing was edited: an offset of 1.236 loaded as 1.24 is saved as 1.24.
void CKLGPCutBorder::saveCutBorder(CKEngraveSetting& s) const
{
    s.m_bHuff = m_bHuff;
    s.m_uiHuffDelaytime = m_uiHuffDelay;
    s.m_bCutBBox = m_bCutBBox;
    // The divisor is a double to keep the fraction: 100 mm/min becomes 1.666... mm/s, where an
    // integer division would give 1.
    s.m_dCutBboxSpeedS = m_iCutSpeed / 60.0;
    s.m_fCutBBoxEnergy = m_fCutPower;
    s.m_dCutBBoxRetraction = m_dRetraction;
    s.m_dCutBBoxOffset = m_dOffset;
    s.m_iCutBBoxRetractionMode = m_iRetractionMode;
    s.m_iCutBBoxRoundStyle = m_iRoundStyle;
    s.m_dCutBBoxRoundLenX = m_dRoundX;
    s.m_dCutBBoxRoundLenY = m_dRoundY;
    s.m_bCutBBoxEngraveFirst = m_bCutAfter;
    s.m_uiCutBBoxDelayTimeS = m_uiCutDelay;
    s.m_bCutOutLine = m_bOutline;
    s.m_bCutBBOXDisplay = m_bDisplay;
}

CKLGPEngravePageModel::CKLGPEngravePageModel()
    : platform::CDialogModel(IDD_LGP_ENGRAVE_PAGE), m_Histories(static_cast<int>(IDD_LGP_ENGRAVE_PAGE))
{
}

void CKLGPEngravePageModel::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, ID_SPEED, m_iSpeed, storeRange::ENGRAVE_SPEED);
    exchangeInRange(dx, ID_POWER, m_fPower, storeRange::POWER);
    exchangeInRange(dx, ID_MIN_POWER, m_fMinPower, storeRange::POWER);
    dx.check(ID_HOR_ENERGY_ADJUST, m_bHorEnergyAdjust);
    dx.check(ID_OPTIMIZE, m_bOptimize);
    dx.check(ID_ONE_DIRECTION, m_bOneDirection);
    exchangeInRange(dx, ID_RETURN_SPEED, m_iReturnSpeed, storeRange::ENGRAVE_SPEED);
    dx.check(ID_REVERSE, m_bReverse);
    exchangeCutBorder(dx, *this);
}

void CKLGPEngravePageModel::loadFrom(const CKEngraveSetting& s)
{
    m_iSpeed = toPerMinute(s.m_dWorkSpeedS);
    m_fPower = s.getEnergy(100.0f, 0);
    m_fMinPower = s.getLowEnergy(100.0f, 0);
    m_bHorEnergyAdjust = s.m_bHorEnergyAdjust;
    m_bOptimize = s.m_bEngvOptimize;
    m_bOneDirection = s.m_bOneDirectionEngrave;
    m_iReturnSpeed = toPerMinute(s.m_dOneDirBackSpeedS);
    m_bReverse = s.m_bStartBottom;
    loadCutBorder(s);
}

// Takes the values from the members and does not read the controls, so validate(true) should have
// succeeded before this is called.
void CKLGPEngravePageModel::saveTo(CKEngraveSetting& s)
{
    s.m_dWorkSpeedS = m_iSpeed / 60.0;
    s.m_fEnergy = m_fPower;
    s.m_fLowEnergy = m_fMinPower;
    s.m_bHorEnergyAdjust = m_bHorEnergyAdjust;
    s.m_bEngvOptimize = m_bOptimize;
    s.m_bOneDirectionEngrave = m_bOneDirection;
    s.m_dOneDirBackSpeedS = m_iReturnSpeed / 60.0;
    s.m_bStartBottom = m_bReverse;
    saveCutBorder(s);
    // The histories get the text in the boxes, not the number in the member, so an entry looks the
    // way it was typed.
    for (int id : kHistoryEdits)
        m_Histories.add(id, getText(id));
}

// The power correction stops the caller once. With power 30 and minimum 45 the power becomes 45,
// the message appears and the result is false, so the user sees the change; the next call compares
// 45 with 45 and passes.
bool CKLGPEngravePageModel::validate(bool save)
{
    if (!save)
        return updateData(false);
    if (!updateData(true))
        return false;
    if (isEnabled(ID_MIN_POWER) && m_fMinPower > m_fPower) {
        m_fPower = m_fMinPower;
        messageBox(IDS_CUT_POWER_MINIMUM, MB_OK | MB_ICONINFORMATION);
        // Puts the raised power into its box. Without this the next updateData(true) would read
        // the old number back and the same message would come again.
        updateData(false);
        return false;
    }
    return true;
}

void lgpChamferStates(platform::CDialogModel& page)
{
    // With the outline check on, the chamfer and retraction mode controls are shut even while
    // cutting is enabled.
    const bool on = page.getCheck(M::ID_CUT_ENABLE) == 1 && page.getCheck(M::ID_OUTLINE) != 1;
    const int style = page.getCheck(M::ID_ROUND_ARC) == 1 ? 2 : page.getCheck(M::ID_ROUND_LINE) == 1 ? 1 : 0;
    for (int id : {M::ID_ROUND_NORMAL, M::ID_ROUND_LINE, M::ID_ROUND_ARC, M::ID_MODE_BOTH, M::ID_MODE_UD, M::ID_MODE_LR})
        page.enable(id, on);
    // Style 0 (normal) needs no length, style 2 (arc) needs the horizontal one only because the
    // vertical one copies it, and style 1 (line) needs both.
    page.enable(M::ID_ROUND_X, on && style != 0);
    page.enable(M::ID_ROUND_Y, on && style == 1);
}

void lgpCutBorderStates(platform::CDialogModel& page)
{
    page.enable(M::ID_HUFF_DELAY, page.getCheck(M::ID_HUFF) == 1);
    const bool cut = page.getCheck(M::ID_CUT_ENABLE) == 1;
    for (int id : {M::ID_CUT_SPEED, M::ID_CUT_POWER, M::ID_RETRACTION, M::ID_OFFSET, M::ID_CUT_AFTER, M::ID_OUTLINE,
                   M::ID_DISPLAY})
        page.enable(id, cut);
    page.enable(M::ID_CUT_DELAY, cut && page.getCheck(M::ID_CUT_AFTER) == 1);
    lgpChamferStates(page);
    // Copies the text as it stands, whereas lgpRoundFollow parses the number and formats it anew.
    if (page.getCheck(M::ID_ROUND_ARC) == 1)
        page.setText(M::ID_ROUND_Y, page.getText(M::ID_ROUND_X));
}

// Refreshes just the controls that depend on the clicked one. The retraction mode radios and the
// display check have no dependents, so they reach the default branch and give false.
bool lgpCutBorderClick(platform::CDialogModel& page, int id, bool cutPoint)
{
    switch (id) {
    case M::ID_HUFF:
        page.enable(M::ID_HUFF_DELAY, page.getCheck(M::ID_HUFF) == 1);
        return true;
    case M::ID_CUT_AFTER:
        // The delay box needs both checks, the same rule as in lgpCutBorderStates.
        page.enable(M::ID_CUT_DELAY, page.getCheck(M::ID_CUT_AFTER) == 1 && page.getCheck(M::ID_CUT_ENABLE) == 1);
        return true;
    case M::ID_CUT_ENABLE:
        lgpCutBorderStates(page);
        return true;
    case M::ID_OUTLINE:
    case M::ID_ROUND_NORMAL:
    case M::ID_ROUND_LINE:
    case M::ID_ROUND_ARC:
        lgpChamferStates(page);
        // Choosing the arc fills the vertical length at once, without waiting for the next edit of
        // the horizontal one.
        if (id == M::ID_ROUND_ARC && page.getCheck(M::ID_ROUND_ARC) == 1)
            lgpRoundFollow(page, M::ID_ROUND_X, cutPoint);
        return true;
    default:
        return false;
    }
}

// "12.50" in the horizontal box gives "12.5" in the vertical one; "12" gives "12.", or "12" with
// cutPoint.
void lgpRoundFollow(platform::CDialogModel& page, int id, bool cutPoint)
{
    if (id != M::ID_ROUND_X || page.getCheck(M::ID_ROUND_ARC) != 1)
        return;
    const CString text = page.getText(M::ID_ROUND_X);
    wchar_t* end = nullptr;
    const double value = std::wcstod(text.GetString(), &end);
    // wcstod leaves end at the start when it finds no number, so an empty or half-typed box such
    // as "-" does not disturb the vertical length.
    if (end == text.GetString())
        return;
    CString text2 = trimmedNumber(value);
    if (cutPoint && text2.GetLength() > 0 && text2[text2.GetLength() - 1] == L'.')
        text2 = text2.Left(text2.GetLength() - 1);
    page.setText(M::ID_ROUND_Y, text2);
}

void CKLGPEngravePageModel::updateControlStates()
{
    // The checks and the chamfer type as the controls show them (the
    // numbers are read when a box is left or the page is checked).
    m_bOneDirection = getCheck(ID_ONE_DIRECTION) == 1 ? 1 : 0;
    m_bHuff = getCheck(ID_HUFF) == 1 ? 1 : 0;
    m_bCutBBox = getCheck(ID_CUT_ENABLE) == 1 ? 1 : 0;
    m_bCutAfter = getCheck(ID_CUT_AFTER) == 1 ? 1 : 0;
    m_bOutline = getCheck(ID_OUTLINE) == 1 ? 1 : 0;
    m_iRoundStyle = getCheck(ID_ROUND_ARC) == 1 ? 2 : getCheck(ID_ROUND_LINE) == 1 ? 1 : 0;
    enable(ID_MIN_POWER, true);
    enable(ID_RETURN_SPEED, m_bOneDirection != 0);
    lgpCutBorderStates(*this);
    ++m_iRepaints;
}

void CKLGPEngravePageModel::onInitDialog()
{
    for (int id : kHistoryEdits)
        m_Histories.init(id);
    // "Defocus" is not part of this page's setting.
    show(ID_DEFOCUS, false);
    show(ID_DEFOCUS_VALUE, false);
    // The members must reach the controls first: updateControlStates reads the checks back into
    // the members, so in the other order the loaded values would be overwritten by those of
    // unfilled controls.
    updateData(false);
    updateControlStates();
}

bool CKLGPEngravePageModel::onClick(int id)
{
    if (id == ID_ONE_DIRECTION) {
        enable(ID_RETURN_SPEED, getCheck(ID_ONE_DIRECTION) == 1);
        return true;
    }
    // updateControlStates counts the repaint itself, so this branch returns before the increment
    // below.
    if (id == ID_CUT_ENABLE) {
        updateControlStates();
        return true;
    }
    if (!lgpCutBorderClick(*this, id, false))
        return false;
    ++m_iRepaints;
    return true;
}

void CKLGPEngravePageModel::onChange(int id)
{
    // With the "Arc" type the vertical length follows the horizontal one.
    if (m_bCopying)
        return;
    // Writing the vertical box may raise another change notice; the flag makes such a nested call
    // return at once.
    m_bCopying = true;
    lgpRoundFollow(*this, id);
    m_bCopying = false;
}

void CKLGPEngravePageModel::onLeave(int id)
{
    // The list is closed for any control that is left, but the page reads its controls only for
    // the ids in kReadOnLeave.
    m_Histories.closeList(id);
    for (int read : kReadOnLeave) {
        if (read == id) {
            updateData(true);
            break;
        }
    }
}

bool CKLGPEngravePageModel::onKey(int id, int vkey)
{
    return historyListEvent(m_Histories, *this, id, vkey);
}

CKLGPEngravePageModel::Sketch CKLGPEngravePageModel::sketch(const RECT& horizontal, const RECT& vertical) const
{
    return chamferSketch(m_iRoundStyle, horizontal, vertical);
}

// The corner takes its x from the vertical frame and its y from the horizontal one. With the
// horizontal frame's top left at (10, 50) and the vertical frame's at (60, 90), the corner is (60,
// 50) and the two edges run from it to those points.
CKLGPEngravePageModel::Sketch CKLGPEngravePageModel::chamferSketch(int style, const RECT& horizontal,
                                                                   const RECT& vertical)
{
    Sketch s;
    const POINT corner{vertical.left, horizontal.top};
    const POINT hEnd{horizontal.left, horizontal.top};
    const POINT vEnd{vertical.left, vertical.top};
    if (style == 0) {
        s.lines.push_back({corner.x, corner.y, vEnd.x, vEnd.y, false});
        s.lines.push_back({corner.x, corner.y, hEnd.x, hEnd.y, false});
        return s;
    }
    // Once the corner is cut, its two edges are only a dotted reminder, and the solid shape joins
    // their far ends.
    s.lines.push_back({corner.x, corner.y, vEnd.x, vEnd.y, true});
    s.lines.push_back({corner.x, corner.y, hEnd.x, hEnd.y, true});
    if (style == 1) {
        s.lines.push_back({hEnd.x, hEnd.y, vEnd.x, vEnd.y, false});
        return s;
    }
    // The quarter arc inside the rectangle spanned by the corner and the
    // mirror images of the two ends.
    s.arc = true;
    // The ellipse is centred on the corner, so both ends lie on it: in the example above rx is 50
    // and ry is 40, which gives the box (10, 10) to (110, 90).
    const int rx = std::abs(corner.x - hEnd.x), ry = std::abs(corner.y - vEnd.y);
    s.arcBox = RECT{corner.x - rx, corner.y - ry, corner.x + rx, corner.y + ry};
    s.arcFrom = hEnd;
    s.arcTo = vEnd;
    return s;
}
