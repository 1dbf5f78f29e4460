// The frame, grid and input dialog models (see input_dialogs.h).
#include "orvex/editing/input_dialogs.h"

#include "orvex/document/die_position.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/store_ranges.h"

namespace {

// The string and integer dialogs share both of these ids; the bridge dialog reuses the prompt id
// but has an edit of its own.
constexpr int ID_PROMPT = 1086;
constexpr int ID_INPUT = 1087;
constexpr int ID_BRIDGE_WIDTH = 1802;

} // namespace

CString inputDialogCaption(const CString& caption)
{
    return caption.IsEmpty() ? LoadString(128) : caption;
}

// ------------------------------------------------------------ text input

CKInputStringModel::CKInputStringModel(const CString& caption, const CString& prompt, bool masked)
    : CKInputStringModel(IDD_INPUT_STRING, caption, prompt, masked)
{
}

// The public constructor delegates here with the standard template, so a derived dialog with its
// own template gets the same caption, prompt and masking.
CKInputStringModel::CKInputStringModel(UINT templateId, const CString& caption, const CString& prompt, bool masked)
    : platform::CDialogModel(templateId), m_sPrompt(prompt), m_bMasked(masked)
{
    setCaption(inputDialogCaption(caption));
    // A template without this edit is tolerated: the masking then stays only in m_bMasked, which
    // takeText goes by.
    if (platform::ModelControl* edit = findControl(ID_INPUT))
        edit->password = masked;
}

CKInputStringModel::~CKInputStringModel()
{
    clear();
}

// Both the member and the edit's model are emptied, since after a data exchange each holds the
// text. Runs from takeText in masked mode and from the destructor in either mode.
void CKInputStringModel::clear()
{
    // Overwrite before letting go, so the text does not linger.
    for (int i = 0; i < m_sText.GetLength(); ++i)
        m_sText.SetAt(i, L'\0');
    m_sText.Empty();
    if (platform::ModelControl* edit = findControl(ID_INPUT))
        edit->text.Empty();
}

CString CKInputStringModel::takeText()
{
    // The copy has to be made before clear() empties the member. In masked mode a second call
    // therefore returns an empty string, while an unmasked text can be read repeatedly.
    CString text = m_sText;
    if (m_bMasked)
        clear();
    return text;
}

void CKInputStringModel::onInitDialog()
{
    setText(ID_PROMPT, m_sPrompt);
    // Passing false moves member values into the controls, so a text given through setTextValue
    // before the dialog opens appears as the initial content.
    updateData(false);
}

// One routine serves both directions: updateData(false) shows the member and updateData(true)
// reads the edit back into it.
void CKInputStringModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_INPUT, m_sText);
}

// --------------------------------------------------------- integer input

CKInputIntegerModel::CKInputIntegerModel(const CString& caption, const CString& prompt, int lowest, int highest)
    : platform::CDialogModel(IDD_INPUT_INTEGER), m_sPrompt(prompt), m_iLowest(lowest), m_iHighest(highest)
{
    setCaption(inputDialogCaption(caption));
}

void CKInputIntegerModel::onInitDialog()
{
    setText(ID_PROMPT, m_sPrompt);
    updateData(false);
}

void CKInputIntegerModel::doDataExchange(platform::CModelExchange& dx)
{
    // The limits travel with the exchange, so the bounds given to the constructor apply here
    // without a separate check in an OK handler.
    dx.text(ID_INPUT, m_iValue, m_iLowest, m_iHighest);
}

// ---------------------------------------------------------- bridge input

CKBridgeInputModel::CKBridgeInputModel(const CString& caption, const CString& prompt)
    : platform::CDialogModel(IDD_BRIDGE_INPUT), m_sPrompt(prompt)
{
    setCaption(inputDialogCaption(caption));
}

void CKBridgeInputModel::onInitDialog()
{
    // An empty prompt leaves the template's own wording in place, unlike the string and integer
    // dialogs, which set the prompt unconditionally.
    if (!m_sPrompt.IsEmpty())
        setText(ID_PROMPT, m_sPrompt);
    updateData(false);
}

void CKBridgeInputModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_BRIDGE_WIDTH, m_dWidth, 0.0, 50.0);
}

// ------------------------------------------------------------------ grid

CKGridModel::CKGridModel(CKSetting* setting) : platform::CDialogModel(IDD_GRID), m_pSetting(setting) {}

// Works on copies of the settings: corrected values reach the setting object only through onOK, so
// leaving the dialog another way changes nothing there.
void CKGridModel::onInitDialog()
{
    // A gap outside 1 to 500 is replaced by 20 rather than moved to the nearest limit: 500 stays,
    // 501 and 0 both become 20.
    auto gap = [](int v) { return v <= 0 || v > 500 ? 20 : v; };
    // Out-of-range choices fall back to 0, not to the highest value: a stored style of 3 with a
    // limit of 2 becomes 0.
    auto within = [](int v, int high) { return v < 0 || v > high ? 0 : v; };
    m_iGapX = gap(m_pSetting->m_iGridSpaceX);
    m_iGapY = gap(m_pSetting->m_iGridSpaceY);
    m_iStyle = within(m_pSetting->m_iGridStyle, 2);
    m_iShow = within(m_pSetting->m_iShowGrid, 1);
    m_iSnap = within(m_pSetting->m_iSnapToGrid, 1);
    m_iSnapCorner = within(m_pSetting->m_iSnapMode, 3);
    updateData(false);
}

void CKGridModel::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, 1156, m_iGapX, storeRange::GRID_SPACE);
    exchangeInRange(dx, 1157, m_iGapY, storeRange::GRID_SPACE);
    dx.radio(1158, m_iStyle);
    dx.check(1161, m_iShow);
    dx.check(1162, m_iSnap);
    dx.radio(1163, m_iSnapCorner);
}

void CKGridModel::onOK()
{
    // When the exchange fails, the dialog stays open and none of the settings is written.
    if (!updateData(true))
        return;
    m_pSetting->m_iGridSpaceX = m_iGapX;
    m_pSetting->m_iGridSpaceY = m_iGapY;
    m_pSetting->m_iGridStyle = m_iStyle;
    m_pSetting->m_iShowGrid = m_iShow;
    m_pSetting->m_iSnapToGrid = m_iSnap;
    m_pSetting->m_iSnapMode = m_iSnapCorner;
    endDialog(IDOK);
}

// ------------------------------------------------------ localization frame

namespace {

constexpr int ID_LAYER_COMBO = 1383;
constexpr int ID_MORE_COLOUR = 1384;

} // namespace

CKDiePositionModel::CKDiePositionModel(CKDiePosition* frame, int newFrame, CKDoc* doc)
    : platform::CDialogModel(IDD_DIE_POSITION), m_pFrame(frame), m_iNewFrame(newFrame), m_pDoc(doc)
{
}

// Rebuilds the layer list from the document's palette. Entries are added in palette order, so a
// list position is also the colour index that onOK gives the frame.
void CKDiePositionModel::fillLayers()
{
    CKColorPalette* palette = m_pDoc->getColorPalette();
    // An empty palette gets white first, so the list has at least one entry and index 0 is valid
    // below.
    if (palette->getCount() == 0)
        palette->findOrAddColor(RGB(255, 255, 255));
    resetItems(ID_LAYER_COMBO);
    for (int i = 0; i < palette->getCount(); ++i) {
        CString text;
        text.Format(L"%d", i);
        addItem(ID_LAYER_COMBO, text, palette->getColor(i));
    }
    // Covers the initial -1 as well as an index past the palette's end: with 4 colours, 5 becomes
    // 0 while 3 is kept.
    if (m_iLayerIndex < 0 || m_iLayerIndex >= palette->getCount())
        m_iLayerIndex = 0;
    // The list, built again when it drops down, keeps showing the layer the
    // frame will take: showing the first entry while another index stays
    // stored would put the frame on a layer the box does not show.
    setSel(ID_LAYER_COMBO, m_iLayerIndex);
}

void CKDiePositionModel::onInitDialog()
{
    fillLayers();
    m_dWidth = m_pFrame->m_dRectWidth;
    m_dHeight = m_pFrame->m_dRectHigh;
    m_dPinholeWidth = m_pFrame->m_dApertureWidth;
    m_dPinholeHeight = m_pFrame->m_dApertureHigh;
    m_dSidePinholeToSide = m_pFrame->m_dMidApertureSideDist;
    m_dSidePinholeToBottom = m_pFrame->m_dMidApertureDownDist;
    m_dBottomPinholeToSide = m_pFrame->m_dDownApertureSideDist;
    m_dBottomPinholeToBottom = m_pFrame->m_dDownApertureDownDist;
    m_dBridgeSize = m_pFrame->m_dBridgePosDist;
    // With a newFrame of 0 the frame's own colour index replaces the one fillLayers settled on;
    // otherwise that one stays. The list must already be filled for the selection to have an entry
    // to land on.
    if (m_iNewFrame == 0) {
        m_iLayerIndex = m_pFrame->getColorIndex();
        setSel(ID_LAYER_COMBO, m_iLayerIndex);
    }
    updateData(false);
}

void CKDiePositionModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(1293, m_dWidth);
    dx.text(1294, m_dHeight);
    dx.text(1295, m_dPinholeWidth);
    dx.text(1296, m_dPinholeHeight);
    dx.text(1297, m_dSidePinholeToSide);
    dx.text(1298, m_dSidePinholeToBottom);
    dx.text(1299, m_dBottomPinholeToSide);
    dx.text(1300, m_dBottomPinholeToBottom);
    dx.text(1301, m_dBridgeSize);
}

// Keeps the stored index in step with the list, because onOK takes the layer from m_iLayerIndex
// and doDataExchange does not carry it.
void CKDiePositionModel::onSelect(int id, int index)
{
    if (id == ID_LAYER_COMBO)
        m_iLayerIndex = index;
}

bool CKDiePositionModel::onClick(int id)
{
    // Sizes typed so far must be read before updateData(false) runs, or the older member values
    // would overwrite them in the edits.
    if (id == ID_LAYER_COMBO) {
        // Opening the drop-down list: the values are read, the list is
        // rebuilt and the values shown again.
        updateData(true);
        fillLayers();
        updateData(false);
        return true;
    }
    if (id != ID_MORE_COLOUR)
        return false;
    COLORREF colour = 0;
    // Only a confirmed colour enters the palette; the list is then refilled so that it can show
    // the new entry.
    if (pickColour(0, colour)) {
        m_pDoc->getColorPalette()->findOrAddColor(colour);
        fillLayers();
    }
    // Confirmed or not, the last layer becomes the chosen one.
    const int last = getItemCount(ID_LAYER_COMBO) - 1;
    setSel(ID_LAYER_COMBO, last);
    m_iLayerIndex = last;
    return true;
}

void CKDiePositionModel::onOK()
{
    if (!updateData(true))
        return;
    struct Size {
        double value;
        int label;
    };
    // Pairs each size with the label that names it in the message. The array order decides which
    // error is reported: if bridge size and width are both 0, only the bridge size is mentioned.
    const Size order[] = {{m_dBridgeSize, 1382},         {m_dPinholeHeight, 1377},       {m_dPinholeWidth, 1376},
                          {m_dBottomPinholeToBottom, 1381}, {m_dBottomPinholeToSide, 1380},
                          {m_dSidePinholeToBottom, 1379}, {m_dSidePinholeToSide, 1378},   {m_dHeight, 1375},
                          {m_dWidth, 1374}};
    for (const Size& s : order)
        if (s.value <= 0) {
            messageBox(getText(s.label) + LoadString(IDS_NOT_MORE_THAN_ZERO));
            return;
        }
    // Both pinholes share one height, so the one placed higher decides. Distances of 30 and 10
    // with a pinhole height of 5 need a frame height of at least 35; exactly 35 passes.
    if (std::max(m_dSidePinholeToBottom, m_dBottomPinholeToBottom) + m_dPinholeHeight > m_dHeight) {
        messageBox(IDS_PINHOLE_OUT_OF_HEIGHT);
        return;
    }
    // The same test across the width, using the larger side distance.
    if (std::max(m_dSidePinholeToSide, m_dBottomPinholeToSide) + m_dPinholeWidth > m_dWidth) {
        messageBox(IDS_PINHOLE_OUT_OF_WIDTH);
        return;
    }
    // The frame is written only after every check has passed, so a rejected entry leaves all its
    // sizes and its layer as they were.
    m_pFrame->m_dRectWidth = m_dWidth;
    m_pFrame->m_dRectHigh = m_dHeight;
    m_pFrame->m_dApertureWidth = m_dPinholeWidth;
    m_pFrame->m_dApertureHigh = m_dPinholeHeight;
    m_pFrame->m_dMidApertureSideDist = m_dSidePinholeToSide;
    m_pFrame->m_dMidApertureDownDist = m_dSidePinholeToBottom;
    m_pFrame->m_dDownApertureSideDist = m_dBottomPinholeToSide;
    m_pFrame->m_dDownApertureDownDist = m_dBottomPinholeToBottom;
    m_pFrame->m_dBridgePosDist = m_dBridgeSize;
    m_pFrame->setColorIndex(m_iLayerIndex);
    endDialog(IDOK);
}
