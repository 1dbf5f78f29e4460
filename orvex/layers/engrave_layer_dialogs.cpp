// The engraving layer dialog models (see engrave_layer_dialogs.h).
#include "orvex/layers/engrave_layer_dialogs.h"
#include "orvex/layers/layer_presets.h"
#include "orvex/res/string_ids.h"

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/store_ranges.h"

#include <cmath>

namespace {

// Basic page.
constexpr int ID_SPEED = 1043;
constexpr int ID_POWER = 1044;
constexpr int ID_DPI = 1045;
constexpr int ID_MIN_POWER = 1058;
constexpr int ID_RETURN_SPEED = 1046;
constexpr int ID_ONE_DIRECTION = 1049;
constexpr int ID_OPTIMIZED = 1056;
constexpr int ID_VERTICAL = 1280;
constexpr int ID_STAMP = 1054;
constexpr int ID_PITCH = 1055;
constexpr int ID_HUFF = 1325;
constexpr int ID_DELAY = 1326;
constexpr int HISTORY_EDITS[] = {ID_SPEED, ID_DPI, ID_POWER, ID_MIN_POWER};

// Advanced page.
constexpr int ID_HEAD1 = 1370;
constexpr int ID_HEAD2 = 1371;
constexpr int ID_BOTH_HEAD = 1369;
// The first of three consecutive radio ids (1838 to 1840), which setHeadType() enables as a group
// and doDataExchange() exchanges as one index.
constexpr int ID_LEFT = 1838;
constexpr int ID_INTERVAL = 1869;
constexpr int ID_BORDER_SPEED = 1048;
constexpr int ID_BORDER_POWER = 1051;
constexpr int ID_RETRACTION = 1057;

// Dialog.
constexpr int ID_PRESETS = 1807;
constexpr int ID_PRESET_ADD = 1100;
constexpr int ID_PRESET_DELETE = 1088;
constexpr int ID_LAYERS = 1544;
constexpr int ID_TABS = 1515;
constexpr int ID_APPLY_ALL = 1709;
constexpr int ID_APPLY = 1422;
constexpr int ID_DEFAULT_TABS = 1773;

bool isRd(const CKDevice* device)
{
    return device != nullptr && device->isRdController();
}

// The pages show speeds per minute while the records hold them per second, and store() divides by
// 60. The added half makes the round trip exact: 2000 / 60 = 33.33... comes back as 2000 instead
// of losing one to the cast.
int perMinute(double perSecond)
{
    return static_cast<int>(perSecond * 60.0 + 0.5);
}

// 1.236 becomes floor(124.1) / 100 = 1.24.
double twoDecimals(double value)
{
    return std::floor(value * 100.0 + 0.5) / 100.0;
}

// format must hold exactly one floating-point conversion such as %.0f. Integers passed as value
// become double first, so %d would not match.
CString number(const wchar_t* format, double value)
{
    CString text;
    text.Format(format, value);
    return text;
}

} // namespace

// ------------------------------------------------------------- basic page

CKEngraveBasicPage::CKEngraveBasicPage(bool bitmap)
    : platform::CDialogModel(bitmap ? IDD_BITMAP_BASIC : IDD_ENGRAVE_BASIC), m_bBitmap(bitmap),
      m_Histories(static_cast<int>(bitmap ? IDD_BITMAP_BASIC : IDD_ENGRAVE_BASIC))
{
}

void CKEngraveBasicPage::onInitDialog()
{
    for (int id : HISTORY_EDITS)
        m_Histories.init(id);
    updateData(false);
}

// The range checks here are per field; the relation between minimum power and power is settled by
// the dialog that owns the page.
void CKEngraveBasicPage::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, ID_SPEED, m_iSpeed, storeRange::ENGRAVE_SPEED);
    exchangeInRange(dx, ID_POWER, m_fPower, storeRange::POWER);
    exchangeInRange(dx, ID_DPI, m_iDpi, storeRange::SCAN_DPI);
    exchangeInRange(dx, ID_MIN_POWER, m_fMinPower, storeRange::POWER);
    exchangeInRange(dx, ID_RETURN_SPEED, m_iReturnSpeed, storeRange::ENGRAVE_SPEED);
    dx.check(ID_ONE_DIRECTION, m_bOneDirection);
    dx.check(ID_OPTIMIZED, m_bOptimized);
    // The bitmap page leaves m_bVertical out, and store() likewise keeps the record's own
    // m_bVertEngrave.
    if (!m_bBitmap)
        dx.check(ID_VERTICAL, m_bVertical);
    dx.check(ID_STAMP, m_bStamp);
    if (m_bBitmap)
        dx.text(ID_PITCH, m_dPitch);
    else
        exchangeInRange(dx, ID_PITCH, m_dPitch, storeRange::SLOPE_SIZE);
    dx.check(ID_HUFF, m_bHuff);
    dx.text(ID_DELAY, m_uiDelay);
}

// Replaces the members and the shown values, dropping edits not yet stored. Enabled states are not
// touched: applyEnableRules() works from the members set here, so it belongs after this call.
void CKEngraveBasicPage::load(const CKEngraveSetting& r)
{
    m_iSpeed = perMinute(r.m_dWorkSpeedS);
    m_fPower = r.getEnergy(100.0f, 0);
    m_iDpi = r.m_iScanDpi;
    m_fMinPower = r.getLowEnergy(100.0f, 0);
    m_iReturnSpeed = perMinute(r.m_dOneDirBackSpeedS);
    m_bOneDirection = r.m_bOneDirectionEngrave;
    m_bOptimized = r.m_bEngvOptimize;
    m_bVertical = r.m_bVertEngrave;
    m_bStamp = r.m_bDoSlope;
    m_dPitch = m_bBitmap ? r.m_dSlopeSize : twoDecimals(r.m_dSlopeSize);
    m_bHuff = r.m_bHuff;
    m_uiDelay = r.m_uiHuffDelaytime;
    updateData(false);
}

// Uses the members, not the controls, so readControls() must have succeeded first. The histories
// are the exception: they take the text as it stands in the edits.
void CKEngraveBasicPage::store(CKEngraveSetting& r)
{
    r.m_dWorkSpeedS = m_iSpeed / 60.0;
    r.m_fEnergy = m_fPower;
    r.m_iScanDpi = m_iDpi;
    r.m_fLowEnergy = m_fMinPower;
    r.m_dOneDirBackSpeedS = m_iReturnSpeed / 60.0;
    r.m_bOneDirectionEngrave = m_bOneDirection;
    r.m_bEngvOptimize = m_bOptimized;
    if (!m_bBitmap)
        r.m_bVertEngrave = m_bVertical;
    r.m_bDoSlope = m_bStamp;
    r.m_dSlopeSize = m_dPitch;
    r.m_bHuff = m_bHuff;
    r.m_uiHuffDelaytime = m_uiDelay;
    for (int id : HISTORY_EDITS)
        m_Histories.add(id, getText(id));
}

// Sets the states from the loaded members and remembers the device for onClick(). The Rd block
// comes last because it overrides two states set just above: return speed and delay stay disabled
// there whatever the check boxes say.
void CKEngraveBasicPage::applyEnableRules(const CKDevice* device)
{
    m_pDevice = device;
    for (int id : {ID_SPEED, ID_POWER, ID_DPI, ID_ONE_DIRECTION, ID_OPTIMIZED, ID_VERTICAL, ID_HUFF})
        enable(id, true);
    enable(ID_MIN_POWER, m_bStamp == 0);
    enable(ID_PITCH, m_bStamp != 0);
    enable(ID_DELAY, m_bHuff != 0);
    enable(ID_RETURN_SPEED, m_bOneDirection != 0);
    if (isRd(device)) {
        enable(ID_RETURN_SPEED, false);
        enable(ID_DELAY, false);
    }
}

bool CKEngraveBasicPage::onClick(int id)
{
    switch (id) {
    case ID_ONE_DIRECTION:
        if (m_pDevice != nullptr)
            enable(ID_RETURN_SPEED, getCheck(id) == 1 && !isRd(m_pDevice));
        return true;
    case ID_STAMP:
        // The check box is read directly, as m_bStamp holds the old value until the next
        // readControls(). Pitch and minimum power exclude each other: ticked enables the pitch,
        // unticked the minimum power.
        enable(ID_PITCH, getCheck(id) == 1);
        enable(ID_MIN_POWER, getCheck(id) != 1);
        return true;
    case ID_VERTICAL:
        // Vertical and stamp exclude each other: a click here clears the stamp, which can be
        // ticked again only once vertical is off. With the stamp cleared the pitch has no use, so
        // it is disabled either way.
        setCheck(ID_STAMP, 0);
        enable(ID_STAMP, getCheck(id) != 1);
        enable(ID_PITCH, false);
        return true;
    case ID_HUFF:
        // Reads the page so that m_bHuff matches the click before it is tested.
        readControls();
        enable(ID_DELAY, m_bHuff != 0 && !isRd(m_pDevice));
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------- advanced page

CKEngraveAdvancedPage::CKEngraveAdvancedPage(bool bitmap)
    : platform::CDialogModel(bitmap ? IDD_BITMAP_ADVANCED : IDD_ENGRAVE_ADVANCED), m_bBitmap(bitmap)
{
}

// The border fields start disabled; the owning dialog opens them through enableBorderCut().
void CKEngraveAdvancedPage::onInitDialog()
{
    enableBorderCut(false);
    setHeadType(m_iHeadType);
    updateData(false);
}

void CKEngraveAdvancedPage::doDataExchange(platform::CModelExchange& dx)
{
    dx.radio(ID_LEFT, m_iSubHead);
    exchangeInRange(dx, ID_INTERVAL, m_dInterval, storeRange::ENGRAVE_HEADS_DISTANCE);
    exchangeInRange(dx, ID_BORDER_SPEED, m_iBorderSpeed, storeRange::BORDER_SPEED);
    exchangeInRange(dx, ID_BORDER_POWER, m_fBorderPower, storeRange::POWER);
    exchangeInRange(dx, ID_RETRACTION, m_dRetraction, storeRange::RETRACTION);
}

void CKEngraveAdvancedPage::load(const CKEngraveSetting& r)
{
    // Maps the record's 1, 2 or 4 to radio index 0, 1 or 2. Other values share index 2, so a
    // record holding 3 would be written back by store() as 4.
    m_iSubHead = r.m_iSubHeadType == 1 ? 0 : r.m_iSubHeadType == 2 ? 1 : 2;
    m_dInterval = r.m_dHeadsDis;
    m_iBorderSpeed = perMinute(r.m_dCutBboxSpeedS);
    m_fBorderPower = r.getCutBBoxEnergy(100.0f, 0);
    m_dRetraction = m_bBitmap ? r.m_dCutBBoxRetraction : twoDecimals(r.m_dCutBBoxRetraction);
    setHeadType(r.m_iHeadType);
    updateData(false);
}

// m_iHeadType comes from setHeadType() and not from the exchange, since doDataExchange() does not
// cover the three head buttons.
void CKEngraveAdvancedPage::store(CKEngraveSetting& r)
{
    r.m_iHeadType = m_iHeadType;
    r.m_iSubHeadType = m_iSubHead == 0 ? 1 : m_iSubHead == 1 ? 2 : 4;
    r.m_dHeadsDis = m_dInterval;
    r.m_dCutBboxSpeedS = m_iBorderSpeed / 60.0;
    r.m_fCutBBoxEnergy = m_fBorderPower;
    r.m_dCutBBoxRetraction = m_dRetraction;
}

// Keeps member, head buttons and sub-head radios in step. The sub-head choice is open for type 4
// alone; a value other than 1, 2 or 4 leaves no head button ticked.
void CKEngraveAdvancedPage::setHeadType(int headType)
{
    m_iHeadType = headType;
    setCheck(ID_HEAD1, headType == 1);
    setCheck(ID_HEAD2, headType == 2);
    setCheck(ID_BOTH_HEAD, headType == 4);
    for (int id : {ID_LEFT, ID_LEFT + 1, ID_LEFT + 2})
        enable(id, headType == 4);
}

// Leaves the border fields to enableBorderCut() and the sub-head radios to setHeadType(). The
// interval is enabled first and then taken away again for an Rd device.
void CKEngraveAdvancedPage::applyEnableRules(const CKDevice* device)
{
    for (int id : {ID_HEAD1, ID_HEAD2, ID_BOTH_HEAD, ID_INTERVAL})
        enable(id, true);
    if (isRd(device))
        enable(ID_INTERVAL, false);
}

void CKEngraveAdvancedPage::enableBorderCut(bool enabled)
{
    for (int id : {ID_BORDER_SPEED, ID_BORDER_POWER, ID_RETRACTION})
        enable(id, enabled);
}

bool CKEngraveAdvancedPage::onClick(int id)
{
    if (id != ID_HEAD1 && id != ID_HEAD2 && id != ID_BOTH_HEAD)
        return false;
    const int type = id == ID_HEAD1 ? 1 : id == ID_HEAD2 ? 2 : 4;
    if (type != m_iHeadType)
        setHeadType(type);
    return true;
}

// ------------------------------------------------- preset engrave dialog

CKDefaultEngraveSettingModel::CKDefaultEngraveSettingModel(CKEngraveSetting* record)
    : platform::CDialogModel(IDD_DEFAULT_ENGRAVE), m_pRecord(record)
{
}

// The pages are set up before the record is loaded into them. The null device leaves the Rd limits
// out for presets, and the border fields are opened here because this dialog has no layer list to
// switch them.
void CKDefaultEngraveSettingModel::onInitDialog()
{
    m_Tabs.addPage(LoadString(IDS_BASIC_SETTING), &m_Basic, IDD_ENGRAVE_BASIC);
    m_Tabs.addPage(LoadString(IDS_ADVANCED_SETTING), &m_Advanced, IDD_ENGRAVE_ADVANCED);
    m_Tabs.initPages();
    // With no record the pages keep their initial values, and onOK() closes without storing.
    if (m_pRecord == nullptr)
        return;
    m_Basic.load(*m_pRecord);
    m_Advanced.load(*m_pRecord);
    m_Basic.applyEnableRules(nullptr);
    m_Advanced.enableBorderCut(true);
}

void CKDefaultEngraveSettingModel::onSelect(int id, int index)
{
    if (id == ID_DEFAULT_TABS)
        m_Tabs.setActivePage(index);
}

// Both pages are read before either is stored, so a field that fails leaves the record as it was
// and the dialog open. A minimum of 30 with a power of 20 is not refused: the power is raised to
// 30, a message is shown and saving goes on.
void CKDefaultEngraveSettingModel::onOK()
{
    if (!m_Basic.readControls())
        return;
    if (m_Basic.m_fMinPower > m_Basic.m_fPower) {
        m_Basic.m_fPower = m_Basic.m_fMinPower;
        messageBox(IDS_ENGRAVE_POWER_MINIMUM);
        m_Basic.updateData(false);
    }
    if (!m_Advanced.readControls())
        return;
    if (m_pRecord != nullptr) {
        m_Basic.store(*m_pRecord);
        m_Advanced.store(*m_pRecord);
    }
    endDialog(IDOK);
}

// ----------------------------------------------------- Engrave Setting dialog

CKEngravingSettingModel::CKEngravingSettingModel(IKLayerDialogView* view, CKSetting* setting, CKDoc* doc)
    : platform::CDialogModel(IDD_ENGRAVE_SETTING), m_pView(view), m_pSetting(setting), m_pDoc(doc)
{
}

// enablePages() comes last because it needs both the members filled by loadCurrent() and the row
// selected by refreshLayers().
void CKEngravingSettingModel::onInitDialog()
{
    m_Tabs.addPage(LoadString(IDS_BASIC_SETTING), &m_Basic, IDD_ENGRAVE_BASIC);
    m_Tabs.addPage(LoadString(IDS_ADVANCED_SETTING), &m_Advanced, IDD_ENGRAVE_ADVANCED);
    m_Tabs.initPages();
    setColumns(ID_LAYERS,
               {L"*", LoadString(IDS_COLUMN_REVERSE), LoadString(IDS_COLUMN_NEGATIVE),
                LoadString(IDS_COLUMN_CUT_BORDER), LoadString(IDS_COLUMN_COLOR), LoadString(IDS_COLUMN_SPEED),
                LoadString(IDS_COLUMN_POWER), LoadString(IDS_COLUMN_PRECISION)});
    fillPresets();
    refreshLayers();
    loadCurrent();
    enablePages();
}

// Layers may have changed while the dialog was hidden, so list and pages are built again from the
// palette; page edits not yet applied are replaced.
void CKEngravingSettingModel::onShow(bool shown)
{
    if (!shown)
        return;
    refreshLayers();
    loadCurrent();
    enablePages();
}

// Null when there is no palette or the index lies outside it, for instance after the palette
// shrank. Callers test the pointer before use.
CKEngraveSetting* CKEngravingSettingModel::currentRecord()
{
    CKEngravingPalette* palette = m_pDoc->getEngravingPalette();
    if (palette == nullptr || m_iCurrentLayer < 0 || m_iCurrentLayer >= palette->getCount())
        return nullptr;
    return palette->getEngraveSetting(m_iCurrentLayer);
}

// Row 0 of the preset box is the default record and row k is preset k - 1; a negative index, with
// nothing selected, gives null. fillPresets() must keep this order.
CKEngraveSetting* CKEngravingSettingModel::presetEntry(int index)
{
    if (index == 0)
        return m_pSetting->getDefaultEngraveSetting();
    return index > 0 ? m_pSetting->getEngraveSettingPreset(index - 1) : nullptr;
}

void CKEngravingSettingModel::loadIntoPages(const CKEngraveSetting& record)
{
    m_Basic.load(record);
    m_Advanced.load(record);
}

void CKEngravingSettingModel::loadCurrent()
{
    if (CKEngraveSetting* record = currentRecord())
        loadIntoPages(*record);
}

// The border fields follow the cut border tick (cell 3) of the selected row, so the selection has
// to be set before this is called. With no matching row they are enabled.
void CKEngravingSettingModel::enablePages()
{
    const CKDevice* device = m_pSetting->getCurrentDevice();
    m_Basic.applyEnableRules(device);
    m_Advanced.applyEnableRules(device);
    const int row = getSel(ID_LAYERS);
    const std::vector<platform::ModelRow>& list = rows(ID_LAYERS);
    bool border = true;
    if (row >= 0 && row < static_cast<int>(list.size()) && list[static_cast<size_t>(row)].cells.size() > 3)
        border = list[static_cast<size_t>(row)].cells[3].check == 1;
    m_Advanced.enableBorderCut(border);
}

// Builds the rows from scratch in palette order, so row index and layer index agree. The cell
// order must match setColumns() in onInitDialog(), and enablePages() and onCheckCell() address
// cells by number.
void CKEngravingSettingModel::refreshLayers()
{
    std::vector<platform::ModelRow>& list = rows(ID_LAYERS);
    list.clear();
    CKEngravingPalette* palette = m_pDoc->getEngravingPalette();
    const int count = palette != nullptr ? palette->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        CKEngraveSetting* r = palette->getEngraveSetting(i);
        platform::ModelRow row;
        // A plain pointer to the palette's record, which onCheckCell() casts back. The row does
        // not own it, so the list has to be rebuilt when records are replaced.
        row.data = reinterpret_cast<DWORD_PTR>(r);
        row.cells.resize(8);
        row.cells[0].text = number(L"%.0f", i + 1);
        row.cells[1].check = r->m_bStartBottom != 0 ? 1 : 0;
        row.cells[2].check = r->m_femaleEngraving != 0 ? 1 : 0;
        row.cells[3].check = r->m_bCutBBox != 0 ? 1 : 0;
        row.cells[4].textColour = 0;
        row.cells[4].backColour = static_cast<LONG>(palette->getColor(i));
        row.cells[5].text = number(L"%.0f", perMinute(r->m_dWorkSpeedS));
        row.cells[6].text = number(L"%.2f", r->getEnergy(100.0f, 0));
        row.cells[7].text = number(L"%.0f", r->m_iScanDpi);
        list.push_back(std::move(row));
    }
    setSel(ID_LAYERS, m_iCurrentLayer);
}

void CKEngravingSettingModel::fillPresets()
{
    // The default record is the first entry.
    const CString first = LoadString(139);
    fillPresetNames<CKEngraveSetting>(*this, ID_PRESETS, m_pSetting->getEngraveSettingPresets(), &first);
}

// Reads both pages and raises powers that are too low instead of refusing them; false means a
// field could not be read. With minimum 25, power 20 and border power 10, the power becomes 25
// and, if border is true, the border power too, with a message for each.
bool CKEngravingSettingModel::check(bool border)
{
    if (!m_Basic.readControls() || !m_Advanced.readControls())
        return false;
    if (m_Basic.m_fMinPower > m_Basic.m_fPower) {
        m_Basic.m_fPower = m_Basic.m_fMinPower;
        messageBox(IDS_ENGRAVE_POWER_MINIMUM);
        m_Basic.updateData(false);
        m_Advanced.updateData(false);
    }
    if (border && m_Basic.m_fMinPower > m_Advanced.m_fBorderPower) {
        m_Advanced.m_fBorderPower = m_Basic.m_fMinPower;
        messageBox(IDS_FRAME_POWER_MINIMUM);
        m_Basic.updateData(false);
        m_Advanced.updateData(false);
    }
    return true;
}

// Also makes the record's values the new defaults, which are row 0 of the preset box and the
// record addPreset() hands to addNamedPreset().
void CKEngravingSettingModel::storeInto(CKEngraveSetting& record)
{
    m_Basic.store(record);
    m_Advanced.store(record);
    m_pSetting->getDefaultEngraveSetting()->copyFrom(record);
}

bool CKEngravingSettingModel::onClick(int id)
{
    switch (id) {
    case ID_APPLY:
        if (check(false)) {
            if (CKEngraveSetting* record = currentRecord())
                storeInto(*record);
            refreshLayers();
            m_pView->redrawView();
        }
        return true;
    case ID_APPLY_ALL:
        if (check(false)) {
            CKEngraveSetting* current = currentRecord();
            CKEngravingPalette* palette = m_pDoc->getEngravingPalette();
            // A non-null current proves that the palette exists, so it is tested first. The two
            // flags are list ticks that the pages do not hold, so they are copied separately;
            // m_bCutBBox is not copied, and each layer keeps its own border tick.
            for (int i = 0; current != nullptr && i < palette->getCount(); ++i) {
                CKEngraveSetting* r = palette->getEngraveSetting(i);
                r->m_bStartBottom = current->m_bStartBottom;
                r->m_femaleEngraving = current->m_femaleEngraving;
                storeInto(*r);
            }
            refreshLayers();
            m_pView->redrawView();
        }
        return true;
    case ID_PRESET_ADD:
        addPreset();
        return true;
    case ID_PRESET_DELETE:
        deletePreset();
        return true;
    default:
        return false;
    }
}

// Unlike the two Apply buttons, this also lifts the border power to the minimum power, through
// check(true).
void CKEngravingSettingModel::onOK()
{
    if (!check(true))
        return;
    if (CKEngraveSetting* record = currentRecord())
        storeInto(*record);
    refreshLayers();
    m_pView->redrawView();
    endDialog(IDOK);
    m_pView->layerDialogHidden(IDD_ENGRAVE_SETTING);
}

// Discards only the page edits: values stored by Apply and ticks written by onCheckCell() are
// already in the records and stay.
void CKEngravingSettingModel::onCancel()
{
    endDialog(IDCANCEL);
    m_pView->layerDialogHidden(IDD_ENGRAVE_SETTING);
}

void CKEngravingSettingModel::onSelect(int id, int index)
{
    if (id == ID_TABS) {
        m_Tabs.setActivePage(index);
    } else if (id == ID_LAYERS) {
        // A click that hits no row keeps the current layer. The selection is restored before
        // enablePages(), which reads it.
        if (index < 0) {
            setSel(ID_LAYERS, m_iCurrentLayer);
            index = m_iCurrentLayer;
        }
        m_iCurrentLayer = index;
        loadCurrent();
        enablePages();
        setSel(ID_PRESETS, -1);
    } else if (id == ID_PRESETS) {
        // Fills only the pages; the layer's record takes the preset's values on Apply or OK.
        if (CKEngraveSetting* entry = presetEntry(index)) {
            loadIntoPages(*entry);
            enablePages();
            m_pView->redrawView();
        }
    }
}

void CKEngravingSettingModel::onDoubleClick(int id, int index)
{
    if (id == ID_LAYERS) {
        if (index < 0) {
            setSel(ID_LAYERS, m_iCurrentLayer);
            return;
        }
        // Switches the layer first, so that currentRecord() below is the row that was
        // double-clicked.
        if (index != m_iCurrentLayer)
            onSelect(ID_LAYERS, index);
        COLORREF colour = 0;
        CKEngraveSetting* record = currentRecord();
        if (record != nullptr && pickColour(0, colour)) {
            record->setColor(static_cast<int>(colour));
            refreshLayers();
            m_pView->redrawView();
        }
    } else if (id == ID_PRESETS) {
        CKEngraveSetting* entry = presetEntry(index);
        if (entry == nullptr)
            return;
        // The dialog is given the entry itself and writes to it only on OK, so a cancel needs no
        // undo.
        CKDefaultEngraveSettingModel dialog(entry);
        if (runModal(dialog) == IDOK) {
            // Row 0 is the default record, row k preset k - 1: the record
            // edited and confirmed writes its own file.
            m_pSetting->savePresetFile(CKSetting::ENGRAVE_PRESET_FOLDER, index - 1);
            loadIntoPages(*entry);
            enablePages();
            m_pView->redrawView();
        }
    }
}

// Ticks go straight into the record without Apply. The three flags are rewritten from the row, a
// negative check counting as 0, and enablePages() then lets the border fields follow the selected
// row.
void CKEngravingSettingModel::onCheckCell(int id, int row, int /*column*/)
{
    const std::vector<platform::ModelRow>& list = rows(ID_LAYERS);
    if (id != ID_LAYERS || row < 0 || row >= static_cast<int>(list.size()))
        return;
    const platform::ModelRow& r = list[static_cast<size_t>(row)];
    if (auto* record = reinterpret_cast<CKEngraveSetting*>(r.data)) {
        record->m_bStartBottom = std::max(0, r.cells[1].check);
        record->m_femaleEngraving = std::max(0, r.cells[2].check);
        record->m_bCutBBox = std::max(0, r.cells[3].check);
    }
    enablePages();
    m_pView->redrawView();
}

void CKEngravingSettingModel::addPreset()
{
    CKObList& presets = m_pSetting->getEngraveSettingPresets();
    if (!addNamedPreset(*this, presets, *m_pSetting->getDefaultEngraveSetting(), IDS_INPUT_NAME, IDS_NAME_EXISTED,
                        [this](CKEngraveSetting* preset) {
                            CKDefaultEngraveSettingModel dialog(preset);
                            return runModal(dialog);
                        }))
        return;
    fillPresets();
    // Row 0 is the default, so the count is also the row of the last preset: with 3 presets the
    // rows run from 0 to 3 and presetEntry(3) is preset 2.
    const int last = static_cast<int>(presets.GetCount());
    setSel(ID_PRESETS, last);
    if (CKEngraveSetting* entry = presetEntry(last))
        loadIntoPages(*entry);
    m_pSetting->savePresetList(*m_pSetting->getDefaultEngraveSetting(), presets, CKSetting::ENGRAVE_PRESET_FOLDER);
}

void CKEngravingSettingModel::deletePreset()
{
    const int sel = getSel(ID_PRESETS);
    // Covers both no selection and the default record in row 0, which cannot be deleted here.
    // Afterwards the row above takes over; it exists because sel is at least 1.
    if (sel < 1)
        return;
    m_pSetting->removeEngraveSettingPreset(sel - 1);
    fillPresets();
    setSel(ID_PRESETS, sel - 1);
    if (CKEngraveSetting* entry = presetEntry(sel - 1))
        loadIntoPages(*entry);
}

// ------------------------------------------------------ Bitmap setting dialog

namespace {

constexpr int ID_BMP_LAYERS = 1712;
constexpr int ID_BMP_TABS = 1710;
constexpr int ID_BMP_APPLY_ALL = 1716;

} // namespace

CKBmpSettingModel::CKBmpSettingModel(IKLayerDialogView* view, CKSetting* setting, CKDoc* doc)
    : platform::CDialogModel(IDD_BMP_SETTING), m_pView(view), m_pSetting(setting), m_pDoc(doc)
{
}

// Null past the last layer, which the loop for ID_BMP_APPLY_ALL in onClick() uses as its end.
CKEngraveSetting* CKBmpSettingModel::record(int index)
{
    CKBmpPalette* palette = m_pDoc->getBmpPalette();
    if (palette == nullptr || index < 0 || index >= palette->getCount())
        return nullptr;
    return palette->getEngraveSetting(index);
}

// index must name an existing record, since it is dereferenced without a test; refreshRow() and
// syncLayerList() see to that. There is no negative column here, so the border tick is cell 2, not
// cell 3 as in the engraving list.
platform::ModelRow CKBmpSettingModel::rowOf(int index)
{
    CKEngraveSetting* r = record(index);
    platform::ModelRow row;
    row.data = reinterpret_cast<DWORD_PTR>(r);
    row.cells.resize(7);
    row.cells[0].text = number(L"%.0f", index + 1);
    row.cells[1].check = r->m_bStartBottom != 0 ? 1 : 0;
    row.cells[2].check = r->m_bCutBBox != 0 ? 1 : 0;
    row.cells[3].textColour = 0;
    row.cells[3].backColour = static_cast<LONG>(r->getColor());
    row.cells[4].text = number(L"%.0f", perMinute(r->m_dWorkSpeedS));
    row.cells[5].text = number(L"%.2f", r->getEnergy(100.0f, 0));
    row.cells[6].text = number(L"%.0f", r->m_iScanDpi);
    return row;
}

void CKBmpSettingModel::refreshRow(int index)
{
    std::vector<platform::ModelRow>& list = rows(ID_BMP_LAYERS);
    if (index >= 0 && index < static_cast<int>(list.size()) && record(index) != nullptr)
        list[static_cast<size_t>(index)] = rowOf(index);
}

// Only appends: with 2 rows and 5 layers it adds rows for layers 2, 3 and 4. Existing rows are
// brought up to date by refreshRow().
void CKBmpSettingModel::syncLayerList()
{
    std::vector<platform::ModelRow>& list = rows(ID_BMP_LAYERS);
    CKBmpPalette* palette = m_pDoc->getBmpPalette();
    const int count = palette != nullptr ? palette->getCount() : 0;
    for (int i = static_cast<int>(list.size()); i < count; ++i)
        list.push_back(rowOf(i));
    setSel(ID_BMP_LAYERS, m_iCurrentLayer);
}

void CKBmpSettingModel::onInitDialog()
{
    setColumns(ID_BMP_LAYERS,
               {L"*", LoadString(IDS_COLUMN_REVERSE), LoadString(IDS_COLUMN_CUT_BORDER), LoadString(IDS_COLUMN_COLOR),
                LoadString(IDS_COLUMN_SPEED), LoadString(IDS_COLUMN_POWER), LoadString(IDS_COLUMN_PRECISION)});
    // Needed because syncLayerList() only appends and would keep rows already in the list.
    rows(ID_BMP_LAYERS).clear();
    syncLayerList();
    m_Tabs.addPage(LoadString(IDS_BASIC_SETTING), &m_Basic, IDD_BITMAP_BASIC);
    m_Tabs.addPage(LoadString(IDS_ADVANCED_SETTING), &m_Advanced, IDD_BITMAP_ADVANCED);
    m_Tabs.initPages();
    m_iCurrentLayer = 0;
    loadCurrent();
    setSel(ID_BMP_LAYERS, 0);
    enableRules();
}

// Adds rows for new layers and leaves the pages alone, so edits not yet applied are not
// overwritten when the dialog is shown again.
void CKBmpSettingModel::onShow(bool shown)
{
    if (shown)
        syncLayerList();
}

void CKBmpSettingModel::loadCurrent()
{
    if (CKEngraveSetting* r = record(m_iCurrentLayer)) {
        m_Basic.load(*r);
        m_Advanced.load(*r);
    }
}

// The selected row's border tick is looked up here, so callers select the row first.
void CKBmpSettingModel::enableRules()
{
    const CKDevice* device = m_pSetting->getCurrentDevice();
    m_Basic.applyEnableRules(device);
    m_Advanced.applyEnableRules(device);
    const int row = getSel(ID_BMP_LAYERS);
    const std::vector<platform::ModelRow>& list = rows(ID_BMP_LAYERS);
    bool border = true;
    if (row >= 0 && row < static_cast<int>(list.size()))
        border = list[static_cast<size_t>(row)].cells[2].check == 1;
    m_Advanced.enableBorderCut(border);
}

// Lifts the power to the minimum power between the two reads. The border power is not compared
// here, because that depends on the record's own border tick and is done in storeInto().
bool CKBmpSettingModel::readPages()
{
    if (!m_Basic.readControls())
        return false;
    if (m_Basic.m_fMinPower > m_Basic.m_fPower) {
        m_Basic.m_fPower = m_Basic.m_fMinPower;
        messageBox(IDS_ENGRAVE_POWER_MINIMUM);
        m_Basic.updateData(false);
    }
    return m_Advanced.readControls();
}

// Compares the values once they are in the record: with the border cut on, a border power of 20
// under a minimum of 30 becomes 30, and the page is loaded again to show it. The default bitmap
// record is copied last so that it gets the corrected value.
void CKBmpSettingModel::storeInto(CKEngraveSetting& r)
{
    m_Basic.store(r);
    m_Advanced.store(r);
    const float low = r.getLowEnergy(100.0f, 0);
    if (r.m_bCutBBox != 0 && low > r.getCutBBoxEnergy(100.0f, 0)) {
        r.m_fCutBBoxEnergy = low;
        messageBox(IDS_FRAME_POWER_MINIMUM);
        m_Advanced.load(r);
    }
    m_pSetting->getDefaultBitmapSetting()->copyFrom(r);
}

bool CKBmpSettingModel::onClick(int id)
{
    if (id == ID_APPLY) {
        if (readPages())
            if (CKEngraveSetting* r = record(m_iCurrentLayer)) {
                storeInto(*r);
                refreshRow(m_iCurrentLayer);
            }
        return true;
    }
    if (id == ID_BMP_APPLY_ALL) {
        CKEngraveSetting* current = record(m_iCurrentLayer);
        if (!readPages() || current == nullptr)
            return true;
        // The current record is completed first and then copied to the others, so the border power
        // is corrected, and reported, at most once. The other layers also take the current layer's
        // colour.
        storeInto(*current);
        for (int i = 0; record(i) != nullptr; ++i)
            if (record(i) != current) {
                record(i)->copyFrom(*current);
                record(i)->setColor(current->getColor());
            }
        for (int i = 0; i < static_cast<int>(rows(ID_BMP_LAYERS).size()); ++i)
            refreshRow(i);
        return true;
    }
    return false;
}

void CKBmpSettingModel::onOK()
{
    if (!readPages())
        return;
    if (CKEngraveSetting* r = record(m_iCurrentLayer)) {
        storeInto(*r);
        refreshRow(m_iCurrentLayer);
    }
    endDialog(IDOK);
    m_pView->layerDialogHidden(IDD_BMP_SETTING);
}

void CKBmpSettingModel::onCancel()
{
    endDialog(IDCANCEL);
    m_pView->layerDialogHidden(IDD_BMP_SETTING);
}

void CKBmpSettingModel::onSelect(int id, int index)
{
    if (id == ID_BMP_TABS)
        m_Tabs.setActivePage(index);
    if (id != ID_BMP_LAYERS)
        return;
    // A negative index leaves the layer as it is; the pages are loaded again even then, which
    // drops edits not yet applied.
    if (index >= 0 && index != m_iCurrentLayer)
        m_iCurrentLayer = index;
    loadCurrent();
    setSel(ID_BMP_LAYERS, m_iCurrentLayer);
    enableRules();
}

void CKBmpSettingModel::onDoubleClick(int id, int index)
{
    if (id != ID_BMP_LAYERS)
        return;
    if (index < 0) {
        setSel(ID_BMP_LAYERS, m_iCurrentLayer);
        return;
    }
    if (index != m_iCurrentLayer)
        onSelect(id, index);
    COLORREF colour = 0;
    CKEngraveSetting* r = record(m_iCurrentLayer);
    if (r != nullptr && pickColour(0, colour)) {
        r->setColor(static_cast<int>(colour));
        refreshRow(m_iCurrentLayer);
        m_pView->redrawView();
    }
}

// Writes the ticks to the record at once, so onCancel() does not take them back.
void CKBmpSettingModel::onCheckCell(int id, int row, int /*column*/)
{
    const std::vector<platform::ModelRow>& list = rows(ID_BMP_LAYERS);
    if (id != ID_BMP_LAYERS || row < 0 || row >= static_cast<int>(list.size()))
        return;
    const platform::ModelRow& r = list[static_cast<size_t>(row)];
    if (auto* rec = reinterpret_cast<CKEngraveSetting*>(r.data)) {
        rec->m_bStartBottom = std::max(0, r.cells[1].check);
        rec->m_bCutBBox = std::max(0, r.cells[2].check);
    }
    enableRules();
}
