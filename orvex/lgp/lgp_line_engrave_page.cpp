/*
 * Moves the engraving values of a line grid between two settings, the page's members and its
 * controls. loadFrom fills only the members, and updateData(false) then shows them; on the way
 * back validate(true) reads and checks the controls before saveTo writes the members into the
 * settings. Speeds are whole numbers per minute on the page and per second in the settings. The
 * states of dependent controls are taken from the check boxes themselves, so the controls must be
 * filled before updateControlStates runs.
 */
#include "orvex/lgp/lgp_line_engrave_page.h"

#include "orvex/res/string_ids.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/store_ranges.h"

namespace {

using M = CKLGPLineEngravePageModel;
using E = CKLGPEngravePageModel;

constexpr int kHistoryEdits[] = {M::HOR.speed,    M::HOR.power,    M::HOR.minPower,  M::HOR.returnSpeed,
                                 M::VER.speed,    M::VER.power,    M::VER.minPower,  M::VER.returnSpeed,
                                 E::ID_HUFF_DELAY, E::ID_CUT_SPEED, E::ID_CUT_POWER, E::ID_RETRACTION,
                                 E::ID_OFFSET,    E::ID_ROUND_X,   E::ID_ROUND_Y,    E::ID_CUT_DELAY,
                                 M::ID_DEFOCUS_VALUE};

constexpr int kReadOnLeave[] = {M::HOR.speed,     M::HOR.returnSpeed, E::ID_CUT_SPEED, E::ID_CUT_POWER,
                                M::HOR.power,     E::ID_RETRACTION,   M::HOR.minPower, E::ID_HUFF_DELAY,
                                E::ID_CUT_DELAY,  M::VER.speed,       M::VER.power,    M::VER.minPower,
                                M::VER.returnSpeed, E::ID_ROUND_X,    E::ID_ROUND_Y};

// Adding 0.5 before the cut rounds to the nearest whole number: 33.333 per second gives 1999.98,
// then 2000.48, and so 2000 instead of 1999.
int toPerMinute(double perSecond)
{
    return static_cast<int>(perSecond * 60.0 + 0.5);
}

void exchangeGroup(platform::CModelExchange& dx, const M::GroupIds& ids, M::Group& g)
{
    exchangeInRange(dx, ids.speed, g.speed, storeRange::ENGRAVE_SPEED);
    exchangeInRange(dx, ids.power, g.power, storeRange::POWER);
    exchangeInRange(dx, ids.minPower, g.minPower, storeRange::POWER);
    exchangeInRange(dx, ids.returnSpeed, g.returnSpeed, storeRange::ENGRAVE_SPEED);
    dx.check(ids.optimize, g.optimize);
    dx.check(ids.reverse, g.reverse);
    dx.check(ids.oneDirection, g.oneDirection);
}

void loadGroup(const CKEngraveSetting& s, M::Group& g)
{
    g.speed = toPerMinute(s.m_dWorkSpeedS);
    g.power = s.getEnergy(100.0f, 0);
    g.minPower = s.getLowEnergy(100.0f, 0);
    g.returnSpeed = toPerMinute(s.m_dOneDirBackSpeedS);
    g.optimize = s.m_bEngvOptimize;
    g.reverse = s.m_bStartBottom;
    g.oneDirection = s.m_bOneDirectionEngrave;
}

void saveGroup(const M::Group& g, CKEngraveSetting& s)
{
    // The division by 60.0 keeps the fraction: 1000 is stored as 16.666..., which toPerMinute
    // turns back into 1000. A whole-number division would store 16 and come back as 960.
    s.m_dWorkSpeedS = g.speed / 60.0;
    s.m_fEnergy = g.power;
    s.m_fLowEnergy = g.minPower;
    s.m_dOneDirBackSpeedS = g.returnSpeed / 60.0;
    s.m_bEngvOptimize = g.optimize;
    s.m_bStartBottom = g.reverse;
    s.m_bOneDirectionEngrave = g.oneDirection;
}

} // namespace

CKLGPLineEngravePageModel::CKLGPLineEngravePageModel()
    : platform::CDialogModel(IDD_LGP_LINE_ENGRAVE_PAGE), m_Histories(static_cast<int>(IDD_LGP_LINE_ENGRAVE_PAGE))
{
}

void CKLGPLineEngravePageModel::doDataExchange(platform::CModelExchange& dx)
{
    exchangeGroup(dx, HOR, m_hor);
    exchangeGroup(dx, VER, m_ver);
    exchangeCutBorder(dx, *this);
}

void CKLGPLineEngravePageModel::loadFrom(const CKEngraveSetting& ver, const CKEngraveSetting& hor, bool sharedOnHor)
{
    loadGroup(hor, m_hor);
    loadGroup(ver, m_ver);
    // Both groups load either way; the flag only picks the source of the shared values. saveTo
    // needs the same flag, or these values end up in the other setting.
    const CKEngraveSetting& s = sharedOnHor ? hor : ver;
    loadCutBorder(s);
}

void CKLGPLineEngravePageModel::saveTo(CKEngraveSetting& ver, CKEngraveSetting& hor, bool sharedOnHor)
{
    saveGroup(m_hor, hor);
    saveGroup(m_ver, ver);
    CKEngraveSetting& s = sharedOnHor ? hor : ver;
    saveCutBorder(s);
    // The histories take the text from the controls, not the members, so the controls must be up
    // to date when this runs.
    for (int id : kHistoryEdits)
        m_Histories.add(id, getText(id));
}

bool CKLGPLineEngravePageModel::validate(bool save)
{
    if (!save)
        return updateData(false);
    if (!updateData(true))
        return false;
    bool raised = false;
    // Both groups are corrected before the one message: a power of 20 with a minimum of 35 becomes
    // 35.
    for (Group* g : {&m_ver, &m_hor}) {
        if (g->minPower > g->power) {
            g->power = g->minPower;
            raised = true;
        }
    }
    if (!raised)
        return true;
    messageBox(IDS_CUT_POWER_MINIMUM, MB_OK | MB_ICONINFORMATION);
    // Shows the raised powers. The call still fails so that the operator sees them first; the next
    // one passes this check if nothing else changes.
    updateData(false);
    return false;
}

void CKLGPLineEngravePageModel::updateControlStates()
{
    enable(VER.returnSpeed, getCheck(VER.oneDirection) == 1);
    enable(HOR.returnSpeed, getCheck(HOR.oneDirection) == 1);
    lgpCutBorderStates(*this);
    // The style passed to the sketch is 2 for the arc, 1 for the line and 0 when neither is
    // checked.
    m_iRoundStyle = getCheck(E::ID_ROUND_ARC) == 1 ? 2 : getCheck(E::ID_ROUND_LINE) == 1 ? 1 : 0;
    ++m_iRepaints;
}

CKLGPEngravePageModel::Sketch CKLGPLineEngravePageModel::sketch(const RECT& horizontal, const RECT& vertical) const
{
    return CKLGPEngravePageModel::chamferSketch(m_iRoundStyle, horizontal, vertical);
}

void CKLGPLineEngravePageModel::onInitDialog()
{
    for (int id : kHistoryEdits)
        m_Histories.init(id);
    // No member keeps "EngraveFirst" and "Defocus": they are not offered.
    for (int id : {ID_ENGRAVE_FIRST_HOR, ID_ENGRAVE_FIRST_VER, ID_DEFOCUS, ID_DEFOCUS_VALUE}) {
        show(id, false);
        enable(id, false);
    }
    // The check boxes must be filled first, because updateControlStates reads them and not the
    // members.
    updateData(false);
    updateControlStates();
}

bool CKLGPLineEngravePageModel::onClick(int id)
{
    // A one-direction box affects just the return speed of its own group; other clicks go to
    // lgpCutBorderClick, and the sketch style is worked out again only when that handles them.
    if (id == VER.oneDirection || id == HOR.oneDirection) {
        const GroupIds& g = id == VER.oneDirection ? VER : HOR;
        enable(g.returnSpeed, getCheck(g.oneDirection) == 1);
        return true;
    }
    if (!lgpCutBorderClick(*this, id, true))
        return false;
    m_iRoundStyle = getCheck(E::ID_ROUND_ARC) == 1 ? 2 : getCheck(E::ID_ROUND_LINE) == 1 ? 1 : 0;
    ++m_iRepaints;
    return true;
}

void CKLGPLineEngravePageModel::onChange(int id)
{
    if (m_bCopying)
        return;
    // A change that arrives while lgpRoundFollow runs returns at once, so the copying cannot
    // re-enter itself.
    m_bCopying = true;
    lgpRoundFollow(*this, id, true);
    m_bCopying = false;
}

void CKLGPLineEngravePageModel::onLeave(int id)
{
    m_Histories.closeList(id);
    for (int read : kReadOnLeave) {
        if (read == id) {
            // Leaving one listed edit reads the whole page into the members, not just that edit.
            updateData(true);
            break;
        }
    }
}

void CKLGPLineEngravePageModel::onOK()
{
    // With a host the key acts on the whole dialog, so the host's own OK handling runs instead of
    // the page ending by itself.
    if (m_pHost != nullptr)
        m_pHost->click(IDOK);
    else
        platform::CDialogModel::onOK();
}

void CKLGPLineEngravePageModel::onCancel()
{
    if (m_pHost != nullptr)
        m_pHost->click(IDCANCEL);
    else
        platform::CDialogModel::onCancel();
}
