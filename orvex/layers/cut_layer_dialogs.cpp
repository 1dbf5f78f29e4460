// The cut layer dialog models (see cut_layer_dialogs.h).
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/layers/layer_presets.h"
#include "orvex/res/string_ids.h"

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/store_ranges.h"
#include "shapecore/model/exception.h"

#include <cmath>

namespace {

// Basic page.
constexpr int ID_SPEED = 1076;
constexpr int ID_RESERVE = 1078;
constexpr int ID_POWER1 = 1079;
constexpr int ID_POWER2 = 1080;
constexpr int ID_MIN_POWER1 = 1208;
constexpr int ID_MIN_POWER2 = 1209;
constexpr int ID_FIXED_POWER = 1324;
constexpr int ID_CONSTANT_SPEED = 1153;
constexpr int ID_HUFF = 1325;
constexpr int ID_ALWAYS = 1619;
constexpr int ID_LIGHT = 1620;
constexpr int ID_DELAY = 1326;
// These edits keep an input history and are read again when the focus leaves them. The delay edit
// is not among them, so its text is read with the next full read of the page.
constexpr int NUMBER_EDITS[] = {ID_SPEED, ID_RESERVE, ID_POWER1, ID_POWER2, ID_MIN_POWER1, ID_MIN_POWER2};

// Advanced page.
constexpr int ID_HEAD1 = 1370;
constexpr int ID_HEAD2 = 1371;
constexpr int ID_BOTH_HEAD = 1369;
constexpr int ID_LEFT = 1838;
constexpr int ID_RIGHT = 1839;
constexpr int ID_BOTH = 1840;
constexpr int ID_INTERVAL = 1869;
constexpr int ID_DOT_LINE = 1439;
constexpr int ID_LINE = 1441;
constexpr int ID_DASHED = 1443;
constexpr int ID_PEN = 1287;
constexpr int ID_Y = 1871;
constexpr int ID_LEAD = 1460;
constexpr int ID_LEAD_LENGTH = 1461;
constexpr int ID_DO_PEN_WIDTH = 1286;
constexpr int ID_PEN_WIDTH = 1219;

// Cut Setting dialog.
constexpr int ID_PRESETS = 1807;
constexpr int ID_PRESET_ADD = 1100;
constexpr int ID_PRESET_DELETE = 1088;
constexpr int ID_COLOURS = 1808;
constexpr int ID_COLOUR_ADD = 1101;
constexpr int ID_COLOUR_DELETE = 1089;
constexpr int ID_LAYERS = 1544;
// Must stay equal to the id the header gives the tab sheet of the Cut Setting dialog, or onSelect
// no longer switches its pages.
constexpr int ID_TABS = 1515;
constexpr int ID_APPLY_ALL = 1422;
constexpr int ID_APPLY = 1543;
// The same pairing for the tab sheet of the default cut setting dialog.
constexpr int ID_DEFAULT_TABS = 1773;

// Without a device the answer is no, so the pages can ask before any device has been given to
// them.
bool isRd(const CKDevice* device)
{
    return device != nullptr && device->isRdController();
}

bool isTwoHeadCalibrated(const CKDevice* device)
{
    return device != nullptr && (device->isGuTorqOx() || device->isUNrtaOx() || device->isUTorqOx());
}

// Half away from zero to two decimals.
double roundTwoDecimals(double value)
{
    // 1.238 becomes 123.8, then 124, then 1.24; -0.126 becomes -12.6, then -13, then -0.13.
    return std::round(value * 100.0) / 100.0;
}

// The format must hold exactly one floating-point conversion, such as %.2f.
CString formatted(const wchar_t* format, double value)
{
    CString text;
    text.Format(format, value);
    return text;
}

CString formattedInt(int value)
{
    CString text;
    text.Format(L"%d", value);
    return text;
}

} // namespace

bool isAutoCalibrating(const CKDevice* device)
{
    if (!isTwoHeadCalibrated(device))
        return false;
    // A dynamic_cast of a null pointer gives null, so a device without an advanced setting falls
    // through both casts and counts as not calibrating.
    CKAdvancedSetting* advanced = device->getAdvancedSetting();
    if (auto* twy = dynamic_cast<CKTWYAdvancedSetting*>(advanced))
        return twy->m_iAutoCal != 0;
    if (auto* utorq = dynamic_cast<CKUTORQSetting*>(advanced))
        return utorq->m_iAutoCal != 0;
    return false;
}

// ------------------------------------------------------------------ pages

void CKCutSettingPage::setRecord(CKCutSetting* record)
{
    // The page only borrows the record, which must live as long as the page may reload it. With
    // null the reload does nothing and the previous values stay on show.
    m_pRecord = record;
    reload();
}

void CKCutSettingPage::showRecord(const CKCutSetting& record)
{
    // Only the fields and controls change. A preset shown this way reaches a layer only when the
    // dialog later stores the pages into it.
    load(record);
}

void CKCutSettingPage::reload()
{
    if (m_pRecord != nullptr)
        load(*m_pRecord);
}

bool CKCutSettingPage::readControls()
{
    try {
        // False means that at least one value was refused. Callers that go on to store must stop
        // then, because the fields may hold a mix of old and new values.
        return updateData(true);
    } catch (const CKException& e) {
        // A fault while reading counts as a refusal: the values read so far
        // must not reach the record.
        messageBox(e.getMessage());
        updateData(false);
        return false;
    }
}

bool CKCutSettingPage::validate()
{
    return readControls();
}

CKCutBasicPage::CKCutBasicPage() : CKCutSettingPage(IDD_CUT_BASIC) {}

void CKCutBasicPage::onInitDialog()
{
    // The histories are set up for each number edit before the first values are written to the
    // controls.
    for (int id : NUMBER_EDITS)
        m_Histories.init(id);
    updateData(false);
}

// One routine serves both directions: updateData(true) moves the controls into the fields,
// updateData(false) the fields into the controls. A new control therefore needs one line here,
// plus its part in load and store.
void CKCutBasicPage::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, ID_SPEED, m_iSpeed, storeRange::CUT_SPEED);
    exchangeInRange(dx, ID_RESERVE, m_dReserve, storeRange::CUT_RESERVE);
    exchangeInRange(dx, ID_POWER1, m_fPower1, storeRange::POWER);
    exchangeInRange(dx, ID_POWER2, m_fPower2, storeRange::POWER);
    exchangeInRange(dx, ID_MIN_POWER1, m_fMinPower1, storeRange::POWER);
    exchangeInRange(dx, ID_MIN_POWER2, m_fMinPower2, storeRange::POWER);
    dx.check(ID_FIXED_POWER, m_bFixedPower);
    dx.check(ID_CONSTANT_SPEED, m_bConstantSpeed);
    dx.check(ID_HUFF, m_bHuff);
    // The id names the first button of the group; the field holds the index within it, 0 for
    // ID_ALWAYS and 1 for ID_LIGHT.
    dx.radio(ID_ALWAYS, m_iHuffType);
    dx.text(ID_DELAY, m_uiDelay);
}

void CKCutBasicPage::load(const CKCutSetting& r)
{
    // The record holds the speed per second, the page whole units per minute. Adding 0.5 before
    // the cast rounds to the nearest, so a stored 10000 / 60.0 comes back as 10000 even if the
    // product falls a hair short.
    m_iSpeed = static_cast<int>(r.m_dCuttingSpeedS * 60.0 + 0.5);
    m_dReserve = r.m_dCuttingReserve;
    m_fPower1 = clampEnergy(r.m_fEnergy, 100.0f, 0);
    m_fPower2 = clampEnergy(r.m_fEnergy2, 100.0f, 0);
    m_fMinPower1 = r.getEnergyLightOut(100.0f, 0);
    m_fMinPower2 = r.getEnergyLightOut2(100.0f, 0);
    m_bFixedPower = r.m_bFixedEnergy;
    m_bConstantSpeed = r.m_bConstantSpeed;
    m_bHuff = r.m_bHuff;
    // The record's code 2 is radio index 1; every other code shows as index 0. store() writes back
    // 2 or 1, so a code such as 0 becomes 1 once the page is stored.
    m_iHuffType = r.m_iHuffType == 2 ? 1 : 0;
    m_uiDelay = r.m_uiHuffDelaytime;
    updateData(false);
}

void CKCutBasicPage::store(CKCutSetting& r)
{
    // Writes the fields to the controls first, so that the texts added to the histories below are
    // the values being stored, not something typed but never read.
    updateData(false);
    // Floating-point division keeps the fraction: 1000 per minute is stored as 16.67 per second,
    // not 16.
    r.m_dCuttingSpeedS = m_iSpeed / 60.0;
    r.m_dCuttingReserve = roundTwoDecimals(m_dReserve);
    r.m_fEnergy = m_fPower1;
    r.m_fEnergy2 = m_fPower2;
    r.m_fEnergyLightOut = m_fMinPower1;
    r.m_fEnergyLightOut2 = m_fMinPower2;
    r.m_bFixedEnergy = m_bFixedPower;
    // Only a plainly checked box counts; any other check state is stored as 0.
    r.m_bConstantSpeed = m_bConstantSpeed == 1 ? 1 : 0;
    r.m_bHuff = m_bHuff;
    r.m_iHuffType = m_iHuffType == 1 ? 2 : 1;
    r.m_uiHuffDelaytime = m_uiDelay;
    for (int id : NUMBER_EDITS)
        m_Histories.add(id, getText(id));
}

bool CKCutBasicPage::validate()
{
    if (!readControls())
        return false;
    // With fixed power the minimum edits are disabled, so their values must not hold up the
    // dialog.
    if (m_bFixedPower != 0)
        return true;
    // A power below its minimum is raised, not refused: power 20 with minimum 30 becomes 30, the
    // user is told, the controls are refreshed and the page still counts as valid. The caller then
    // stores the raised value.
    if (m_fMinPower1 > m_fPower1) {
        m_fPower1 = m_fMinPower1;
        messageBox(IDS_CUT_POWER_MINIMUM);
        updateData(false);
    } else if (m_fMinPower2 > m_fPower2) {
        m_fPower2 = m_fMinPower2;
        messageBox(IDS_CUT_POWER_MINIMUM);
        updateData(false);
    }
    return true;
}

void CKCutBasicPage::applyEnableRules(const CKDevice* device)
{
    // The device is remembered for the click handlers, which work out the same states again
    // between two calls. The general rules come first and the device branches override them, so
    // the order of the blocks matters. The rules read the fields, so the record must be loaded
    // before.
    m_pDevice = device;
    enable(ID_MIN_POWER1, m_bFixedPower == 0);
    // The second power and its minimum are off unless a device branch below turns them on.
    enable(ID_MIN_POWER2, false);
    enable(ID_POWER2, false);
    enable(ID_FIXED_POWER, true);
    for (int id : {ID_DELAY, ID_ALWAYS, ID_LIGHT})
        enable(id, m_bHuff != 0);
    enable(ID_HUFF, true);
    if (device != nullptr && device->isQyOx()) {
        // On these devices the minimums can be edited only while neither fixed power nor constant
        // speed is set, and constant speed also locks the fixed power box.
        const bool free = m_bFixedPower == 0 && m_bConstantSpeed == 0;
        enable(ID_MIN_POWER1, free);
        enable(ID_MIN_POWER2, free);
        enable(ID_FIXED_POWER, m_bConstantSpeed == 0);
    }
    // Runs last so that it wins over the rules above. Both powers are open here, while constant
    // speed and the details of ID_HUFF are locked whatever their boxes say.
    if (isRd(device)) {
        enable(ID_POWER2, true);
        enable(ID_MIN_POWER2, m_bFixedPower == 0);
        for (int id : {ID_CONSTANT_SPEED, ID_DELAY, ID_ALWAYS, ID_LIGHT})
            enable(id, false);
        enable(ID_FIXED_POWER, true);
    }
}

bool CKCutBasicPage::onClick(int id)
{
    switch (id) {
    case ID_CONSTANT_SPEED:
        // The fields still hold the state from before the click, so the controls are read before
        // the box is tested.
        readControls();
        if (!isRd(m_pDevice) && m_bConstantSpeed != 0) {
            enable(ID_MIN_POWER1, false);
            enable(ID_MIN_POWER2, false);
            enable(ID_FIXED_POWER, false);
        } else {
            enable(ID_FIXED_POWER, true);
            enable(ID_MIN_POWER1, m_bFixedPower == 0);
            enable(ID_MIN_POWER2, m_bFixedPower == 0 && isRd(m_pDevice));
        }
        return true;
    case ID_FIXED_POWER:
        readControls();
        enable(ID_MIN_POWER1, m_bFixedPower == 0);
        enable(ID_MIN_POWER2, m_bFixedPower == 0 && isRd(m_pDevice));
        return true;
    case ID_HUFF:
        // The click counts as handled even when a value was refused; the enable states then stay
        // as they were.
        if (!readControls())
            return true;
        for (int control : {ID_DELAY, ID_ALWAYS, ID_LIGHT})
            enable(control, !isRd(m_pDevice) && m_bHuff != 0);
        return true;
    default:
        return false;
    }
}

void CKCutBasicPage::onDoubleClick(int id, int /*index*/)
{
    m_Histories.openList(id);
}

bool CKCutBasicPage::onKey(int id, int vkey)
{
    return historyListEvent(m_Histories, *this, id, vkey);
}

void CKCutBasicPage::onLeave(int id)
{
    // The history list is closed for whichever control loses the focus; only the number edits are
    // then read, which brings up a range refusal at the edit itself and not only on OK.
    m_Histories.closeList(id);
    for (int edit : NUMBER_EDITS)
        if (edit == id) {
            readControls();
            return;
        }
}

CKCutAdvancedPage::CKCutAdvancedPage() : CKCutSettingPage(IDD_CUT_ADVANCED) {}

void CKCutAdvancedPage::onInitDialog()
{
    updateData(false);
    // The three head radios are not part of doDataExchange, so they are checked separately here.
    setHeadType(m_iHeadType);
}

void CKCutAdvancedPage::doDataExchange(platform::CModelExchange& dx)
{
    // The index runs from ID_LEFT: 0, 1 or 2. The head type is missing from this routine on
    // purpose of its own path: setHeadType keeps the field and the radios in step.
    dx.radio(ID_LEFT, m_iSubHead);
    exchangeInRange(dx, ID_INTERVAL, m_dInterval, storeRange::CUT_HEADS_DISTANCE);
    dx.check(ID_DOT_LINE, m_bDashed);
    exchangeInRange(dx, ID_LINE, m_dLine, storeRange::DASH_LENGTH);
    exchangeInRange(dx, ID_DASHED, m_dGap, storeRange::DASH_LENGTH);
    dx.check(ID_PEN, m_bPen);
    exchangeInRange(dx, ID_Y, m_dY, storeRange::CUT_HEADS_DISTANCE);
    dx.check(ID_LEAD, m_bLead);
    exchangeInRange(dx, ID_LEAD_LENGTH, m_dLeadLength, storeRange::LEAD_LENGTH);
    dx.check(ID_DO_PEN_WIDTH, m_bPenWidth);
    exchangeInRange(dx, ID_PEN_WIDTH, m_dPenWidth, storeRange::PEN_WIDTH);
}

void CKCutAdvancedPage::load(const CKCutSetting& r)
{
    // The record's codes 1 and 2 become the indexes 0 and 1, and anything else index 2. store()
    // reverses this with 1, 2 and 4, so a record holding 4 goes to index 2 and back to 4.
    m_iSubHead = r.m_iSubHeadType == 1 ? 0 : r.m_iSubHeadType == 2 ? 1 : 2;
    m_dInterval = r.m_dHeadsDis;
    m_bDashed = r.m_bDashed;
    m_dLine = r.m_dLineLength;
    m_dGap = r.m_dDashedLength;
    m_bPen = r.m_bUsePen;
    m_dY = r.m_dHeadsDisY;
    m_bLead = r.m_bLeadCutting;
    m_dLeadLength = r.m_dLeadLength;
    m_bPenWidth = r.m_bDoPenWidth;
    m_dPenWidth = r.m_dPenWidth;
    // Besides the field this sets the radios and the enable states that depend on the type, which
    // updateData does not touch.
    setHeadType(r.m_iHeadType);
    updateData(false);
}

void CKCutAdvancedPage::store(CKCutSetting& r)
{
    r.m_iHeadType = m_iHeadType;
    r.m_iSubHeadType = m_iSubHead == 0 ? 1 : m_iSubHead == 1 ? 2 : 4;
    r.m_dHeadsDis = m_dInterval;
    r.m_bDashed = m_bDashed;
    r.m_dLineLength = m_dLine;
    r.m_dDashedLength = m_dGap;
    r.m_bUsePen = m_bPen;
    r.m_dHeadsDisY = m_dY;
    r.m_bLeadCutting = m_bLead;
    r.m_dLeadLength = m_dLeadLength;
    r.m_bDoPenWidth = m_bPenWidth;
    r.m_dPenWidth = m_dPenWidth;
}

void CKCutAdvancedPage::setHeadType(int headType)
{
    // The types are 1, 2 and 4; any other value leaves all three radios unchecked.
    m_iHeadType = headType;
    setCheck(ID_HEAD1, headType == 1);
    setCheck(ID_HEAD2, headType == 2);
    setCheck(ID_BOTH_HEAD, headType == 4);
    // The sub-head choice matters only for type 4, and is locked while the device calibrates its
    // heads itself. The device is the one from the last applyEnableRules or setDevice; with none,
    // the type alone decides.
    const bool subHeads = headType == 4 && !isAutoCalibrating(m_pDevice);
    for (int id : {ID_LEFT, ID_RIGHT, ID_BOTH})
        enable(id, subHeads);
    if (isRd(m_pDevice))
        enable(ID_INTERVAL, headType == 2);
}

void CKCutAdvancedPage::applyEnableRules(const CKDevice* device)
{
    // The device is stored first, as setHeadType uses it on later clicks. The states below follow
    // the loaded fields, so this has to run after the record was loaded.
    m_pDevice = device;
    enable(ID_Y, m_bPen != 0);
    enable(ID_PEN_WIDTH, m_bPenWidth != 0);
    enable(ID_LINE, m_bDashed != 0);
    enable(ID_DASHED, m_bDashed != 0);
    enable(ID_LEAD_LENGTH, m_bLead != 0);
    // Turns on again what the branch of a previously chosen device may have turned off.
    for (int id : {ID_DO_PEN_WIDTH, ID_DOT_LINE, ID_HEAD1, ID_HEAD2, ID_BOTH_HEAD, ID_INTERVAL})
        enable(id, true);
    if (device == nullptr)
        return;
    if (isRd(device))
        enable(ID_INTERVAL, m_iHeadType == 2);
    if (isTwoHeadCalibrated(device)) {
        // During automatic calibration neither the head nor the interval can be chosen by hand.
        const bool manual = !isAutoCalibrating(device);
        for (int id : {ID_HEAD1, ID_HEAD2, ID_BOTH_HEAD})
            enable(id, manual);
        enable(ID_INTERVAL, manual);
    } else if (device->isQyOx()) {
        // Type 4 is not offered on these devices, so a record that carries it falls back to type 1
        // in the field that store() writes.
        enable(ID_BOTH_HEAD, false);
        if (m_iHeadType == 4)
            m_iHeadType = 1;
        enable(ID_HEAD1, true);
        enable(ID_HEAD2, true);
        enable(ID_DO_PEN_WIDTH, false);
        // The box and the field are cleared together: the box for the next read, the field for a
        // store without one. Disabling the control alone would let an old 1 reach the record.
        setCheck(ID_DO_PEN_WIDTH, 0);
        m_bPenWidth = 0;
        enable(ID_PEN_WIDTH, false);
        enable(ID_LINE, m_bDashed != 0);
        enable(ID_DASHED, m_bDashed != 0);
        enable(ID_LEAD_LENGTH, m_bLead != 0);
    } else if (device->isQizOx()) {
        enable(ID_LEAD, true);
    } else {
        // Devices of no branch above have no lead cutting here: box and field are cleared as well
        // as disabled, so that the next store writes 0.
        setCheck(ID_LEAD, 0);
        m_bLead = 0;
        enable(ID_LEAD, false);
        enable(ID_LEAD_LENGTH, false);
    }
}

bool CKCutAdvancedPage::onClick(int id)
{
    // The boxes are asked directly instead of through readControls(), so ticking one does not run
    // range checks on unrelated edits. The fields catch up at the next full read.
    switch (id) {
    case ID_DOT_LINE:
        enable(ID_LINE, getCheck(id) == 1);
        enable(ID_DASHED, getCheck(id) == 1);
        return true;
    case ID_LEAD:
        enable(ID_LEAD_LENGTH, getCheck(id) == 1);
        return true;
    case ID_DO_PEN_WIDTH:
        enable(ID_PEN_WIDTH, getCheck(id) == 1);
        return true;
    case ID_PEN:
        enable(ID_Y, getCheck(id) == 1);
        return true;
    case ID_HEAD1:
    case ID_HEAD2:
    case ID_BOTH_HEAD: {
        const int type = id == ID_HEAD1 ? 1 : id == ID_HEAD2 ? 2 : 4;
        // A click on the radio already chosen changes nothing.
        if (type != m_iHeadType)
            setHeadType(type);
        return true;
    }
    default:
        return false;
    }
}

void CKCutAdvancedPage::onLeave(int id)
{
    // The interval and ID_Y are not in this test; they are checked when the page is next read as a
    // whole.
    if (id == ID_LINE || id == ID_DASHED || id == ID_LEAD_LENGTH || id == ID_PEN_WIDTH)
        readControls();
}

// ----------------------------------------------------- default cut dialog

CKDefaultCutSettingModel::CKDefaultCutSettingModel(CKCutSetting* record)
    : platform::CDialogModel(IDD_DEFAULT_CUT), m_pRecord(record)
{
}

void CKDefaultCutSettingModel::onInitDialog()
{
    m_Tabs.addPage(LoadString(IDS_BASIC_SETTING), &m_Basic, IDD_CUT_BASIC);
    m_Tabs.addPage(LoadString(IDS_ADVANCED_SETTING), &m_Advanced, IDD_CUT_ADVANCED);
    m_Tabs.initPages();
    if (m_pRecord != nullptr) {
        m_Basic.setRecord(m_pRecord);
        m_Advanced.setRecord(m_pRecord);
        // No device is passed, so only the general rules apply and the second power stays locked,
        // whichever device is current.
        m_Basic.applyEnableRules(nullptr);
        m_Advanced.applyEnableRules(nullptr);
    }
}

void CKDefaultCutSettingModel::onOK()
{
    // Both pages are checked before either is stored. A refusal keeps the dialog open and leaves
    // the record untouched.
    if (!m_Advanced.validate() || !m_Basic.validate())
        return;
    if (m_pRecord != nullptr) {
        m_Advanced.store(*m_pRecord);
        m_Basic.store(*m_pRecord);
    }
    endDialog(IDOK);
}

// ------------------------------------------------------ Cut Setting dialog

CKIndexColorModel::CKIndexColorModel(IKLayerDialogView* view, CKSetting* setting, CKDoc* doc)
    : platform::CDialogModel(IDD_INDEX_COLOR), m_pView(view), m_pSetting(setting), m_pDoc(doc)
{
}

void CKIndexColorModel::onInitDialog()
{
    // The six columns here must match the six cells that fillLayerList gives each row.
    setColumns(ID_LAYERS, {L"*", LoadString(IDS_COLUMN_DISPLAY), LoadString(IDS_COLUMN_CUTTING),
                           LoadString(IDS_COLUMN_COLOR), LoadString(IDS_COLUMN_SPEED), LoadString(IDS_COLUMN_POWER)});
    fillPresets();
    fillColours();
    m_Tabs.addPage(LoadString(IDS_BASIC_SETTING), &m_Basic, IDD_CUT_BASIC);
    m_Tabs.addPage(LoadString(IDS_ADVANCED_SETTING), &m_Advanced, IDD_CUT_ADVANCED);
    m_Tabs.initPages();
    refreshLayers();
}

void CKIndexColorModel::onShow(bool shown)
{
    // The palette or the current device may have changed while the dialog was hidden.
    if (shown)
        refreshLayers();
}

CKIndexColor* CKIndexColorModel::currentLayer()
{
    // The index is -1 until the first refresh unless the view has set one, so callers test the
    // result for null.
    return m_pDoc->getColorPalette()->getIndexColor(m_iCurrentLayer);
}

void CKIndexColorModel::loadCurrentLayer()
{
    CKIndexColor* layer = currentLayer();
    if (layer == nullptr)
        return;
    m_iDisplayFlag = layer->m_bDisplayIncluded;
    m_iCutFlag = layer->m_bCutIncluded;
    // The pages point into the layer itself, so they must be pointed anew whenever another layer
    // becomes current.
    m_Basic.setRecord(&layer->m_CutSetting);
    m_Advanced.setRecord(&layer->m_CutSetting);
}

void CKIndexColorModel::refreshLayers()
{
    CKColorPalette* palette = m_pDoc->getColorPalette();
    // An index outside the palette falls back to the first layer: the initial -1, or 5 after a
    // palette of four was loaded.
    if (m_iCurrentLayer < 0 || m_iCurrentLayer >= palette->getCount())
        m_iCurrentLayer = 0;
    loadCurrentLayer();
    fillLayerList();
    fillPresets();
    m_Basic.reload();
    m_Advanced.reload();
    // Comes last because the rules depend on the values just loaded.
    enablePages();
}

void CKIndexColorModel::enablePages()
{
    const CKDevice* device = m_pSetting->getCurrentDevice();
    m_Basic.applyEnableRules(device);
    m_Advanced.applyEnableRules(device);
}

void CKIndexColorModel::fillLayerList()
{
    std::vector<platform::ModelRow>& list = rows(ID_LAYERS);
    list.clear();
    CKColorPalette* palette = m_pDoc->getColorPalette();
    for (int i = 0; i < palette->getCount(); ++i) {
        CKIndexColor* layer = palette->getIndexColor(i);
        platform::ModelRow row;
        // The row carries the layer's address for onCheckCell. It is valid only while that layer
        // exists, so the list must be filled again after the palette changes.
        row.data = reinterpret_cast<DWORD_PTR>(layer);
        row.cells.resize(6);
        // Rows are numbered from 1 on screen, while the row index stays equal to the palette
        // index.
        row.cells[0].text = formattedInt(i + 1);
        row.cells[1].check = layer->m_bDisplayIncluded != 0 ? 1 : 0;
        row.cells[2].check = layer->m_bCutIncluded != 0 ? 1 : 0;
        row.cells[3].textColour = 0;
        row.cells[3].backColour = static_cast<LONG>(layer->getColor());
        row.cells[4].text = formattedInt(static_cast<int>(std::lround(layer->m_CutSetting.m_dCuttingSpeedS * 60.0)));
        row.cells[5].text = formatted(L"%.2f", clampEnergy(layer->m_CutSetting.m_fEnergy, 100.0f, 0));
        list.push_back(std::move(row));
    }
    // The rows were rebuilt, so the selection is set again.
    setSel(ID_LAYERS, m_iCurrentLayer);
}

void CKIndexColorModel::fillPresets()
{
    fillPresetNames<CKCutSetting>(*this, ID_PRESETS, m_pSetting->getCutSettingPresets());
}

void CKIndexColorModel::fillColours()
{
    resetItems(ID_COLOURS);
    const CKObList& layers = m_pSetting->getCutLayers();
    int i = 0;
    // The item text is the position counted from 0, the item data the colour. addColour continues
    // the same numbering.
    for (POSITION pos = layers.GetHeadPosition(); pos != nullptr; ++i)
        addItem(ID_COLOURS, formattedInt(i), static_cast<DWORD_PTR>(static_cast<CKIndexColor*>(layers.GetNext(pos))->getColor()));
}

void CKIndexColorModel::showOnPages(const CKCutSetting& record)
{
    // The values are only put on show: the pages keep pointing at the current layer, which takes
    // these values on Apply or OK.
    m_Basic.showRecord(record);
    m_Advanced.showRecord(record);
    m_pView->redrawView();
    enablePages();
}

void CKIndexColorModel::storePages()
{
    CKIndexColor* layer = currentLayer();
    if (layer == nullptr)
        return;
    layer->m_bCutIncluded = m_iCutFlag == 1 ? 1 : 0;
    layer->m_bDisplayIncluded = m_iDisplayFlag == 1 ? 1 : 0;
    m_Basic.store(layer->m_CutSetting);
    m_Advanced.store(layer->m_CutSetting);
    // The values stored last also become the default cut setting, which addPreset hands on when a
    // new preset is made.
    m_pSetting->getDefaultCutSetting()->copyFrom(layer->m_CutSetting);
}

bool CKIndexColorModel::apply()
{
    // Both pages must pass before anything is written, so a refusal leaves the layer as it was.
    // The list is refilled afterwards because it shows speed and power.
    if (!m_Basic.validate() || !m_Advanced.validate())
        return false;
    storePages();
    fillLayerList();
    m_pView->redrawView();
    return true;
}

void CKIndexColorModel::applyToAll()
{
    if (!m_Basic.readControls() || !m_Advanced.readControls())
        return;
    storePages();
    CKIndexColor* current = currentLayer();
    CKColorPalette* palette = m_pDoc->getColorPalette();
    // The current layer has just been stored and serves as the source, so it is skipped. Only the
    // cut settings are copied; the other layers keep their own display and cutting flags.
    if (current != nullptr)
        for (int i = 0; i < palette->getCount(); ++i)
            if (CKIndexColor* layer = palette->getIndexColor(i); layer != current)
                layer->m_CutSetting.copyFrom(current->m_CutSetting);
    fillLayerList();
    m_pView->redrawView();
}

void CKIndexColorModel::onOK()
{
    // After a refusal the dialog stays open and the view is not told that it was hidden.
    if (!apply())
        return;
    endDialog(IDOK);
    m_pView->layerDialogHidden(IDD_INDEX_COLOR);
}

void CKIndexColorModel::onCancel()
{
    // Drops only what is still on the pages. Changes made with Apply and ticks in the layer list
    // are already in the layers and stay.
    endDialog(IDCANCEL);
    m_pView->layerDialogHidden(IDD_INDEX_COLOR);
}

void CKIndexColorModel::selectLayer(int row)
{
    // A negative row means that no layer was hit: the current one is selected again and the rest
    // runs for it.
    if (row < 0) {
        setSel(ID_LAYERS, m_iCurrentLayer);
        row = m_iCurrentLayer;
    }
    // The index must change before the load, which goes through currentLayer(). Values of the
    // previous layer that were not applied are replaced on the pages.
    m_iCurrentLayer = row;
    loadCurrentLayer();
    enablePages();
    // The pages now show the layer's own values, so no preset may look selected.
    setSel(ID_PRESETS, -1);
    m_pDoc->selectByLayer(m_iCurrentLayer, -1, -1);
    m_pView->redrawView();
}

int CKIndexColorModel::runDefaultDialog(CKCutSetting* record)
{
    // The record is edited in place and changes only when the dialog is confirmed; the result is
    // then IDOK.
    CKDefaultCutSettingModel dialog(record);
    return runModal(dialog);
}

void CKIndexColorModel::addPreset()
{
    if (!addNamedPreset(*this, m_pSetting->getCutSettingPresets(), *m_pSetting->getDefaultCutSetting(),
                        IDS_CUT_PRESET_NAME, IDS_CUT_PRESET_USED,
                        [this](CKCutSetting* preset) { return runDefaultDialog(preset); }))
        return;
    fillPresets();
    // The list has to be refilled first, for the new preset is taken to be its last entry: with
    // four names that is index 3.
    const int last = getItemCount(ID_PRESETS) - 1;
    setSel(ID_PRESETS, last);
    if (CKCutSetting* shown = m_pSetting->getCutSettingPreset(last))
        showOnPages(*shown);
    m_pSetting->saveCutSettingPresets();
}

void CKIndexColorModel::deletePreset()
{
    const int sel = getSel(ID_PRESETS);
    if (sel < 0)
        return;
    m_pSetting->removeCutSettingPreset(sel);
    fillPresets();
    // The preset after the deleted one has moved up to the same index: after deleting 1 of 0, 1, 2
    // the former 2 is selected. The selection is read back below, and null means there is nothing
    // to show.
    setSel(ID_PRESETS, sel);
    if (CKCutSetting* shown = m_pSetting->getCutSettingPreset(getSel(ID_PRESETS)))
        showOnPages(*shown);
}

void CKIndexColorModel::addColour()
{
    COLORREF colour = 0;
    if (!pickColour(0, colour))
        return;
    // The list holds plain pointers and takes over the new entry; deleteColour frees it.
    auto* layer = new CKIndexColor(static_cast<int>(colour));
    CKObList& layers = m_pSetting->getCutLayers();
    layers.AddTail(layer);
    // The entry is already in the list, so the count less one is its position: the third colour
    // gets the text 2.
    addItem(ID_COLOURS, formattedInt(static_cast<int>(layers.GetCount()) - 1), static_cast<DWORD_PTR>(colour));
}

void CKIndexColorModel::deleteColour()
{
    const int sel = getSel(ID_COLOURS);
    CKObList& layers = m_pSetting->getCutLayers();
    if (sel < 0 || sel >= static_cast<int>(layers.GetCount()))
        return;
    POSITION pos = layers.FindIndex(sel);
    // Removing a list node does not free its object, so the entry is deleted while the position
    // still leads to it. The pages hold only copies of its values, not its address.
    delete static_cast<CKIndexColor*>(layers.GetAt(pos));
    layers.RemoveAt(pos);
    // A full refill renumbers the entries that moved up.
    fillColours();
}

bool CKIndexColorModel::onClick(int id)
{
    switch (id) {
    case ID_APPLY:
        apply();
        return true;
    case ID_APPLY_ALL:
        applyToAll();
        return true;
    case ID_PRESET_ADD:
        addPreset();
        return true;
    case ID_PRESET_DELETE:
        deletePreset();
        return true;
    case ID_COLOUR_ADD:
        addColour();
        return true;
    case ID_COLOUR_DELETE:
        deleteColour();
        return true;
    default:
        return false;
    }
}

void CKDefaultCutSettingModel::onSelect(int id, int index)
{
    if (id == ID_DEFAULT_TABS)
        m_Tabs.setActivePage(index);
}

void CKIndexColorModel::onSelect(int id, int index)
{
    if (id == ID_TABS) {
        m_Tabs.setActivePage(index);
    } else if (id == ID_LAYERS) {
        selectLayer(index);
    } else if (id == ID_PRESETS) {
        // Choosing a preset or colour only previews it on the pages; no layer changes until the
        // pages are stored.
        if (CKCutSetting* preset = m_pSetting->getCutSettingPreset(index))
            showOnPages(*preset);
    } else if (id == ID_COLOURS) {
        CKObList& layers = m_pSetting->getCutLayers();
        if (index >= 0 && index < static_cast<int>(layers.GetCount()))
            showOnPages(static_cast<CKIndexColor*>(layers.GetAt(layers.FindIndex(index)))->m_CutSetting);
    }
}

void CKIndexColorModel::onDoubleClick(int id, int index)
{
    if (id == ID_LAYERS) {
        if (index < 0) {
            setSel(ID_LAYERS, m_iCurrentLayer);
            return;
        }
        // The click before the double-click made the row current.
        if (index != m_iCurrentLayer)
            selectLayer(index);
        COLORREF colour = 0;
        if (pickColour(0, colour) && m_pDoc->getColorPalette()->setColor(m_iCurrentLayer, colour))
            m_pView->redrawView();
        // The pages are stored before the list is rebuilt, so that its speed and power cells show
        // the same values as the pages.
        storePages();
        fillLayerList();
        setSel(ID_LAYERS, m_iCurrentLayer);
    } else if (id == ID_PRESETS) {
        CKCutSetting* preset = m_pSetting->getCutSettingPreset(index);
        // The preset is changed in place. Only a confirmed edit is saved and shown; after Cancel
        // the pages stay as they are.
        if (preset != nullptr && runDefaultDialog(preset) == IDOK) {
            // The preset edited and confirmed: its own file is written (over
            // a file found damaged too), no other.
            m_pSetting->savePresetFile(CKSetting::CUT_PRESET_FOLDER, index);
            showOnPages(*preset);
        }
    } else if (id == ID_COLOURS) {
        CKObList& layers = m_pSetting->getCutLayers();
        if (index >= 0 && index < static_cast<int>(layers.GetCount()))
            runDefaultDialog(&static_cast<CKIndexColor*>(layers.GetAt(layers.FindIndex(index)))->m_CutSetting);
    }
}

void CKIndexColorModel::onCheckCell(int id, int row, int /*column*/)
{
    if (id != ID_LAYERS)
        return;
    const std::vector<platform::ModelRow>& list = rows(ID_LAYERS);
    if (row < 0 || row >= static_cast<int>(list.size()))
        return;
    // The ticks are taken from the row and written straight to its layer, without waiting for
    // Apply.
    const platform::ModelRow& r = list[static_cast<size_t>(row)];
    // A row with too few cells or a negative check state counts as unchecked, so the flags are
    // never negative.
    m_iDisplayFlag = r.cells.size() > 1 ? std::max(0, r.cells[1].check) : 0;
    m_iCutFlag = r.cells.size() > 2 ? std::max(0, r.cells[2].check) : 0;
    auto* layer = reinterpret_cast<CKIndexColor*>(r.data);
    if (layer != nullptr) {
        layer->m_bDisplayIncluded = m_iDisplayFlag;
        layer->m_bCutIncluded = m_iCutFlag;
    }
    m_pView->redrawView();
}
