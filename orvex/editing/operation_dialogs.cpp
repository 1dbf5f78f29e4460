// The operation parameter dialog models (see operation_dialogs.h).
#include "orvex/editing/operation_dialogs.h"

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/store_ranges.h"
#include "platform/app_profile.h"
#include "platform/registry.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cmath>
#include <cstring>
#include <set>

namespace {

// The button that runs the interval compensation without closing its dialog.
constexpr int ID_APPLY = 1422;

// The wrap-up line's three corner connections.
void fillConnections(platform::CDialogModel& dialog, int id, int selected)
{
    dialog.resetItems(id);
    // The order of these ids sets the connection numbers, as callers use the list index as the
    // value: 0 line, 1 round, 2 extend.
    for (UINT s : {IDS_CONNECTION_LINE, IDS_CONNECTION_ROUND, IDS_CONNECTION_EXTEND})
        dialog.addItem(id, LoadString(s));
    dialog.setSel(id, selected);
}

} // namespace

// --------------------------------------------------------- batch replicate

namespace {
// The profile section that onInitDialog reads and onOK writes; the entry names in both must match.
constexpr const wchar_t* BATCH = L"batchrep";
}

CKBatchReplicateModel::CKBatchReplicateModel(CAppProfile& profile)
    : platform::CDialogModel(IDD_BATCH_REPLICATE), m_Profile(profile)
{
}

// Restores the last accepted values from the profile. Each member's current value serves as the
// default, so a missing entry leaves it as it was, apart from the rounding of the gaps.
void CKBatchReplicateModel::onInitDialog()
{
    // Both quantities' arrows count from 1 to 1000.
    setSpinRange(1036, 1, 1000);
    setSpinRange(1039, 1, 1000);
    m_iHoriCount = static_cast<int>(m_Profile.GetProfileInt(BATCH, L"hori_count", m_iHoriCount));
    m_iVertCount = static_cast<int>(m_Profile.GetProfileInt(BATCH, L"ver_count", m_iVertCount));
    // Gaps are stored as whole hundredths: 2.5 is kept as 250 and read back as 2.5. The cast to
    // int comes before the division because the profile returns an unsigned number, and a negative
    // gap such as -525 would otherwise turn into a huge positive one.
    m_dHoriGap = static_cast<int>(m_Profile.GetProfileInt(BATCH, L"hori_gap", static_cast<int>(m_dHoriGap * 100))) /
                 100.0;
    m_dVertGap = static_cast<int>(m_Profile.GetProfileInt(BATCH, L"ver_gap", static_cast<int>(m_dVertGap * 100))) /
                 100.0;
    m_iType = static_cast<int>(m_Profile.GetProfileInt(BATCH, L"Reproduce_Type", m_iType));
    for (auto [entry, member] : {std::pair{L"width", &m_dWidth}, std::pair{L"height", &m_dHeight}}) {
        BYTE* data = nullptr;
        UINT bytes = 0;
        // Width and height are stored as the raw bytes of a double. An entry of another size is
        // ignored, so the member keeps its value. The buffer is allocated by the call and must be
        // freed here whether or not it was used.
        if (m_Profile.GetProfileBinary(BATCH, entry, &data, &bytes) && bytes == sizeof(double))
            std::memcpy(member, data, sizeof(double));
        delete[] data;
    }
    applyEnableRules();
    updateData(false);
}

// The quantity limits match the arrow ranges set in onInitDialog. Gaps may be negative, down to
// -2000.
void CKBatchReplicateModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(1035, m_iHoriCount, 1, 1000);
    dx.text(1038, m_iVertCount, 1, 1000);
    dx.text(1037, m_dHoriGap, -2000.0, 2000.0);
    dx.text(1040, m_dVertGap, -2000.0, 2000.0);
    dx.radio(1764, m_iType);
    dx.text(1029, m_dWidth);
    dx.text(1030, m_dHeight);
    dx.check(1906, m_bGroupFirst);
}

// Type 0 works with quantities, so their edits and arrows are enabled; type 2 works with an area,
// so width and height are. Type 1 leaves both groups disabled, and the gaps can be edited in all
// three.
void CKBatchReplicateModel::applyEnableRules()
{
    const bool counts = m_iType == 0;
    const bool area = m_iType == 2;
    for (int id : {1035, 1036, 1038, 1039})
        enable(id, counts);
    enable(1037, true);
    enable(1040, true);
    enable(1029, area);
    enable(1030, area);
}

bool CKBatchReplicateModel::onClick(int id)
{
    if (id != 1764 && id != 1765 && id != 1766)
        return false;
    // The clicked button has to reach m_iType first, because the enable rules read the member and
    // not the controls.
    updateData(true);
    applyEnableRules();
    return true;
}

void CKBatchReplicateModel::onOK()
{
    // A refused value keeps the dialog open and leaves the whole profile section unchanged.
    if (!updateData(true))
        return;
    m_Profile.WriteProfileInt(BATCH, L"hori_count", m_iHoriCount);
    m_Profile.WriteProfileInt(BATCH, L"ver_count", m_iVertCount);
    // The same scaling as in onInitDialog; the cast cuts off anything finer than a hundredth.
    m_Profile.WriteProfileInt(BATCH, L"hori_gap", static_cast<int>(m_dHoriGap * 100));
    m_Profile.WriteProfileInt(BATCH, L"ver_gap", static_cast<int>(m_dVertGap * 100));
    m_Profile.WriteProfileInt(BATCH, L"Reproduce_Type", m_iType);
    m_Profile.WriteProfileBinary(BATCH, L"width", reinterpret_cast<const BYTE*>(&m_dWidth), sizeof(double));
    m_Profile.WriteProfileBinary(BATCH, L"height", reinterpret_cast<const BYTE*>(&m_dHeight), sizeof(double));
    endDialog(IDOK);
}

// ----------------------------------------------------------- edge clearing

CKEdgeClearModel::CKEdgeClearModel() : platform::CDialogModel(IDD_EDGE_CLEAR) {}

void CKEdgeClearModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(1792, m_bWhiteBorder);
    dx.check(1793, m_bBothBorder);
}

// ------------------------------------------------------------ wrap-up line

CKWrapupLineModel::CKWrapupLineModel() : platform::CDialogModel(IDD_WRAPUP_LINE) {}

void CKWrapupLineModel::onInitDialog()
{
    fillConnections(*this, 1349, 0);
    updateData(false);
}

void CKWrapupLineModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(1711, m_dThickness, 0.0, 1000.0);
}

void CKWrapupLineModel::onSelect(int id, int index)
{
    // A negative index means that no item is selected; the last connection then stays.
    if (id == 1349 && index >= 0)
        m_iConnection = index;
}

// -------------------------------------------------- interval compensation

CKInnerOutlineModel::CKInnerOutlineModel(CKSetting* setting, CKDoc* doc, IKInnerOutlineRunner* runner)
    : platform::CDialogModel(IDD_INNER_OUTLINE), m_pSetting(setting), m_pDoc(doc), m_pRunner(runner)
{
    // The dialog starts from the stored mode and distance; apply writes them back only when it
    // reaches its end.
    m_iMode = setting->m_iSelectType;
    m_dCompensation = setting->m_dOpDistance;
}

void CKInnerOutlineModel::onInitDialog()
{
    m_Histories.init(1874);
    updateData(false);
}

void CKInnerOutlineModel::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, 1874, m_dCompensation, storeRange::OUTLINE_DISTANCE);
    dx.radio(1872, m_iMode);
}

// Elements that are not paths are passed over. Selected paths with colours 3, 1, 3 give 3, 1.
std::vector<int> CKInnerOutlineModel::selectedColours(CKDoc* doc)
{
    // Any number of distinct colour indexes, in the order first met.
    std::vector<int> colours;
    std::set<int> seen;
    const CKObList* selection = doc->getSelectList();
    for (POSITION pos = selection->GetHeadPosition(); pos != nullptr;) {
        auto* element = static_cast<CKElement*>(selection->GetNext(pos));
        if (dynamic_cast<CKPath*>(element) != nullptr && seen.insert(element->getColorIndex()).second)
            colours.push_back(element->getColorIndex());
    }
    return colours;
}

// Checks the input and the selection, collects the source paths, runs the compensation and then
// stores the values. The result tells onOK whether to close: false follows a refused value or an
// unsuitable selection, and nothing has been changed in the drawing by then.
bool CKInnerOutlineModel::apply()
{
    if (!updateData(true))
        return false;
    const CKObList* selection = m_pDoc->getSelectList();
    // With nothing selected or a distance of practically zero there is no work, which counts as
    // success: OK still closes, but settings and history stay as they were. The absolute value
    // lets negative distances through.
    if (selection->GetCount() == 0 || std::fabs(m_dCompensation) <= 1e-8)
        return true;
    // The whole selection is checked before anything runs, so one unsuitable element stops the
    // operation for all. Only mode 0 demands closed paths, since there the selected paths are the
    // sources themselves; in the other mode they just supply colours.
    for (POSITION pos = selection->GetHeadPosition(); pos != nullptr;) {
        auto* path = dynamic_cast<CKPath*>(static_cast<CKElement*>(selection->GetNext(pos)));
        if (path == nullptr) {
            messageBox(149);
            return false;
        }
        if (m_iMode == 0 && !path->isClosed()) {
            messageBox(150);
            return false;
        }
    }
    std::vector<CKElement*> sources;
    if (m_iMode == 0) {
        for (POSITION pos = selection->GetHeadPosition(); pos != nullptr;)
            sources.push_back(static_cast<CKElement*>(selection->GetNext(pos)));
    } else {
        // The selection serves as a colour sample here: one selected path of colour 3 brings in
        // every closed path of colour 3 directly under the root, selected or not. Paths inside
        // nested compounds are not searched.
        const std::vector<int> colours = selectedColours(m_pDoc);
        const std::set<int> wanted(colours.begin(), colours.end());
        if (CKObList* children = m_pDoc->getRootCompound()->getChildElementList())
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
                auto* path = dynamic_cast<CKPath*>(static_cast<CKElement*>(children->GetNext(pos)));
                if (path != nullptr && path->isClosed() && wanted.count(path->getColorIndex()) != 0)
                    sources.push_back(path);
            }
    }
    if (!sources.empty()) {
        // The sources were copied into their own vector, so clearing the selection does not lose
        // them. The runner may shorten that vector; the count taken before the run shows whether
        // it did, and the operator is then told.
        const size_t before = sources.size();
        m_pDoc->clearSelection();
        m_pRunner->run(sources, m_dCompensation, 2);
        if (sources.size() < before)
            messageBox(152);
    }
    // Reached even when no source was found, so the entered values are still remembered.
    m_pSetting->m_iSelectType = m_iMode;
    m_pSetting->m_dOpDistance = m_dCompensation;
    // The history receives the edit's text as it stands, not the parsed number.
    m_Histories.add(1874, getText(1874));
    return true;
}

bool CKInnerOutlineModel::onClick(int id)
{
    if (id != ID_APPLY)
        return false;
    apply();
    return true;
}

void CKInnerOutlineModel::onOK()
{
    // A failed apply has already shown its message and leaves the dialog open for correction.
    if (apply())
        endDialog(IDOK);
}

// ------------------------------------------------------- marker conversion

CKMarkerConvertModel::CKMarkerConvertModel() : platform::CDialogModel(IDD_MARKER_CONVERT) {}

void CKMarkerConvertModel::doDataExchange(platform::CModelExchange& dx)
{
    // Both diameters share one range, whose lower limit also rules out zero and negative values.
    dx.text(1249, m_dOldDiameter, 0.1, 20.0);
    dx.text(1250, m_dNewDiameter, 0.1, 20.0);
}

// ------------------------------------------------- engrave area to bitmap

CKEngraveToBmpModel::CKEngraveToBmpModel(int x, int y)
    : platform::CDialogModel(IDD_ENGRAVE_TO_BMP), m_iX(x), m_iY(y), m_iGivenX(x), m_iGivenY(y),
      m_dRatio(y != 0 ? static_cast<double>(x) / y : 0.0)
{
}

void CKEngraveToBmpModel::doDataExchange(platform::CModelExchange& dx)
{
    // No range is given here because the limits depend on the size passed to the constructor; onOK
    // checks them.
    dx.text(1866, m_iX);
    dx.text(1867, m_iY);
}

// Keeps the proportions of the given size. From 400 by 200 the ratio is 2.0, so typing a width of
// 500 sets the height to 250, and a height of 300 sets the width to 600. Fractions are cut off: a
// width of 501 also gives 250.
void CKEngraveToBmpModel::onChange(int id)
{
    // A ratio of 0, which a given width or height of 0 produces, turns the coupling off and so
    // avoids a division by zero. Text that cannot be read leaves the other edit alone.
    if (m_bUpdating || (id != 1866 && id != 1867) || m_dRatio == 0.0 || !updateData(true))
        return;
    if (id == 1866)
        m_iY = static_cast<int>(m_iX / m_dRatio);
    else
        m_iX = static_cast<int>(m_iY * m_dRatio);
    // Setting the other edit's text can call onChange again; the flag stops that call from
    // recalculating the value just typed.
    m_bUpdating = true;
    setText(id == 1866 ? 1867 : 1866, platform::formatExchangeInteger(id == 1866 ? m_iY : m_iX));
    m_bUpdating = false;
}

void CKEngraveToBmpModel::onOK()
{
    if (!updateData(true))
        return;
    // Returns true, after a message, when the value must be refused. A given size of 400 allows
    // 400 to 400000. The upper limit is calculated as a double, so a large given size cannot
    // overflow an int.
    auto outside = [this](int value, int given, int id) {
        if (value >= given && static_cast<double>(value) <= given * 1000.0)
            return false;
        CString text;
        text.Format(LoadString(183).GetString(), static_cast<double>(given), given * 1000.0);
        messageBox(text);
        (void)id;  // the window moves the focus to this edit
        return true;
    };
    // The height is not tested once the width has failed, so at most one message appears.
    if (outside(m_iX, m_iGivenX, 1866) || outside(m_iY, m_iGivenY, 1867))
        return;
    endDialog(IDOK);
}

// -------------------------------------------------------------- graph split

CKDivideModel::CKDivideModel(IKSplitView* view, CKSetting* setting)
    : platform::CDialogModel(IDD_DIVIDE), m_pView(view), m_pSetting(setting)
{
}

void CKDivideModel::onInitDialog()
{
    m_iHeight = m_pSetting->m_iDRectHeight;
    m_iWidth = m_pSetting->m_iDRectWidth;
    m_iDirection = m_pSetting->m_iDDirection;
    m_iMarkerSize = m_pSetting->m_iDRectCrossSize;
    m_iHMargin = m_pSetting->m_iDRectCrossLeft;
    m_iVMargin = m_pSetting->m_iDRectCrossTop;
    updateData(false);
}

void CKDivideModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(1823, m_iHeight);
    dx.text(1824, m_iWidth);
    dx.radio(1825, m_iDirection);
    dx.text(1829, m_iMarkerSize);
    dx.text(1830, m_iHMargin);
    dx.text(1831, m_iVMargin);
}

// Called by every button this model handles, Cancel included, so the settings follow the fields
// however the dialog is left.
void CKDivideModel::readIntoSettings()
{
    // A refused value does not stop the button: what was read is kept.
    updateData(true);
    m_pSetting->m_iDRectHeight = m_iHeight;
    m_pSetting->m_iDRectWidth = m_iWidth;
    m_pSetting->m_iDDirection = m_iDirection;
    m_pSetting->m_iDRectCrossSize = m_iMarkerSize;
    m_pSetting->m_iDRectCrossLeft = m_iHMargin;
    m_pSetting->m_iDRectCrossTop = m_iVMargin;
}

bool CKDivideModel::onClick(int id)
{
    if (id != 1827 && id != 1832 && id != 1833)
        return false;
    // The settings are filled before the view is called, as its methods receive no arguments from
    // here.
    readIntoSettings();
    if (id == 1827)
        m_pView->previewSplitBorder();
    else if (id == 1832)
        m_pView->previewSplitMarkers();
    else
        m_pView->addSplitMarkers();
    return true;
}

void CKDivideModel::onOK()
{
    readIntoSettings();
    endDialog(IDOK);
}

void CKDivideModel::onCancel()
{
    // Cancelling does not discard the entries; it differs from OK only in the result returned.
    readIntoSettings();
    endDialog(IDCANCEL);
}

// --------------------------------------------------------- create profile

namespace {

// The program's registry key, opened for reading and writing.
struct ProgramKey {
    // Stays null when the key cannot be opened. Reads then fail and writes do nothing, so the
    // dialog still works with its defaults.
    HKEY key = nullptr;
    ProgramKey() { RegCreateKeyW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), &key); }
    ~ProgramKey()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }
    // A copy would close the same handle a second time.
    ProgramKey(const ProgramKey&) = delete;
    ProgramKey& operator=(const ProgramKey&) = delete;

    // The value is assigned only after a successful read of exactly four bytes, so on failure the
    // caller's default remains. The stored type is not compared.
    bool readDword(const wchar_t* name, int& value) const
    {
        DWORD v = 0, type = 0, size = sizeof(v);
        if (key == nullptr || RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != 0 ||
            size != sizeof(v))
            return false;
        value = static_cast<int>(v);
        return true;
    }
    void writeDword(const wchar_t* name, int value) const
    {
        const DWORD v = static_cast<DWORD>(value);
        if (key != nullptr)
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
    }
};

constexpr int ID_DISTANCE = 1293;
constexpr int ID_CONNECTION = 1349;
constexpr int ID_COLOUR = 1350;
constexpr int ID_MORE_COLOUR = 1352;
constexpr int ID_KEEP = 1324;
constexpr int ID_ENVELOPE = 1565;
constexpr int ID_ONLY_OUT = 1325;

} // namespace

CKGenerateFigureModel::CKGenerateFigureModel(CKSetting* setting, CKDoc* doc, IKLayerDisplay* display)
    : platform::CDialogModel(IDD_GENERATE_FIGURE), m_pSetting(setting), m_pDoc(doc), m_pDisplay(display)
{
}

void CKGenerateFigureModel::onInitDialog()
{
    {
        // The inner block closes the key as soon as the values are read.
        ProgramKey key;
        key.readDword(L"FigureColorIndex", m_iColorIndex);
        // The distance times 1000, as the 8 bytes of a double stored under
        // the DWORD type.
        double stored = 0;
        DWORD type = 0, size = sizeof(stored);
        // A stored 2500.0 gives a distance of 2.5. This value needs its own read because readDword
        // accepts four bytes only; anything but eight bytes leaves the default distance.
        if (key.key != nullptr &&
            RegQueryValueExW(key.key, L"FigureDistance", nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) ==
                0 &&
            size == sizeof(stored))
            m_dDistance = stored / 1000.0;
        key.readDword(L"FigureConnection", m_iConnection);
        key.readDword(L"DoOutline", m_bEnvelope);
    }
    m_Histories.init(ID_DISTANCE);
    m_bKeepSource = m_pSetting->m_iKeepOrgGraphic;
    m_bOnlyOuter = m_pSetting->m_iOnlyOut;
    // Must follow the reading of m_iColorIndex, which it checks against the palette and may reset.
    fillColours();
    fillConnections(*this, ID_CONNECTION, m_iConnection);
    updateData(false);
    enable(ID_KEEP, m_bEnvelope == 0);
}

// Rebuilds the list so that an item's position equals its palette index, which lets onSelect store
// the position directly. An empty palette first gets white, so there is at least one item to
// select.
void CKGenerateFigureModel::fillColours()
{
    CKColorPalette* palette = m_pDoc->getColorPalette();
    if (palette->getCount() == 0)
        palette->findOrAddColor(RGB(255, 255, 255));
    resetItems(ID_COLOUR);
    for (int i = 0; i < palette->getCount(); ++i) {
        CString text;
        text.Format(L"%d", i);
        addItem(ID_COLOUR, text, palette->getColor(i));
    }
    // A stored index can come from a document with more colours: 7 in a palette of five falls back
    // to 0.
    if (m_iColorIndex < 0 || m_iColorIndex >= palette->getCount())
        m_iColorIndex = 0;
    setSel(ID_COLOUR, m_iColorIndex);
}

void CKGenerateFigureModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_DISTANCE, m_dDistance, -1000.0, 1000.0);
    dx.check(ID_KEEP, m_bKeepSource);
    dx.check(ID_ENVELOPE, m_bEnvelope);
    dx.check(ID_ONLY_OUT, m_bOnlyOuter);
}

void CKGenerateFigureModel::onSelect(int id, int index)
{
    if (id == ID_COLOUR && index >= 0)
        m_iColorIndex = index;
    else if (id == ID_CONNECTION && index >= 0)
        m_iConnection = index;
}

bool CKGenerateFigureModel::onClick(int id)
{
    if (id == ID_ENVELOPE) {
        updateData(true);
        // Keeping the source can be chosen only while the envelope is off; onInitDialog applies
        // the same rule at the start.
        enable(ID_KEEP, m_bEnvelope == 0);
        return true;
    }
    if (id != ID_MORE_COLOUR)
        return false;
    COLORREF colour = 0;
    if (!pickColour(0, colour))
        return true;
    CKColorPalette* palette = m_pDoc->getColorPalette();
    if (palette->findColor(colour) < 0) {
        // The index is set before the list is rebuilt, so that fillColours selects the new colour.
        m_iColorIndex = palette->findOrAddColor(colour);
        fillColours();
        if (m_pDisplay != nullptr)
            m_pDisplay->refreshLayerDisplay();
    }
    return true;
}

void CKGenerateFigureModel::onOK()
{
    if (!updateData(true))
        return;
    // The exchange accepts -1000 to 1000, but an envelope needs a distance above zero. The test
    // stands before the writes, so a refusal stores nothing.
    if (m_bEnvelope != 0 && m_dDistance <= 0) {
        messageBox(IDS_INPUT_POSITIVE);
        return;
    }
    {
        ProgramKey key;
        key.writeDword(L"FigureColorIndex", m_iColorIndex);
        // Must mirror the read in onInitDialog: the distance times 1000, as eight bytes under the
        // DWORD type, so 2.5 is written as 2500.0.
        const double stored = m_dDistance * 1000.0;
        if (key.key != nullptr)
            RegSetValueExW(key.key, L"FigureDistance", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                           sizeof(stored));
        key.writeDword(L"FigureConnection", getSel(ID_CONNECTION));
        key.writeDword(L"DoOutline", m_bEnvelope);
    }
    m_Histories.add(ID_DISTANCE, getText(ID_DISTANCE));
    // These two options live in the settings object, not under the registry values written above,
    // and change only when OK succeeds.
    m_pSetting->m_iKeepOrgGraphic = m_bKeepSource;
    m_pSetting->m_iOnlyOut = m_bOnlyOuter;
    endDialog(IDOK);
}
