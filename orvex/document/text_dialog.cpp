/*
 * Drives the dialog that creates or edits a text element and shows a live preview of it. Control
 * events first store the choice, then run rebuildPreview, which calls applyControls to carry the
 * controls into the font info and the edited element, builds a separate preview text and has it
 * painted. The element and the remembered last text therefore change while the user is still
 * typing, whereas the registry is written only on OK. Controls have to be filled before the first
 * rebuildPreview, because it reads them back.
 */
#include "orvex/document/text_dialog.h"

#include "orvex/document/document.h"
#include "orvex/document/font_mgr.h"
#include "orvex/document/outline_paint.h"
#include "orvex/document/palettes.h"
#include "orvex/document/registry_values.h"
#include "orvex/document/text_element.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/setting.h"
#include "platform/dc_cairo.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/profile_ini.h"

#include <algorithm>
#include <cmath>

namespace {

// The last text is read with a buffer of this many characters.
constexpr DWORD kLastTextChars = 128;
// Longer texts are cut while typing; OK offers to cut what is over the
// element's limit.
constexpr int kTypedLimit = 512;
// A typed text of 512 characters stays whole; one of 513 is cut to 511, below the limit.
constexpr int kTypedKeep = 511;
constexpr int kTextLimit = 256;
// On OK 256 characters still pass; 257 are cut to 254 if the user agrees.
constexpr int kTextKeep = 254;

// The direction matters only when a name occurs more than once: from the end the last one is
// found, otherwise the first. A missing name gives -1.
int indexOf(const std::vector<CString>& list, const CString& name, bool fromEnd)
{
    if (fromEnd) {
        for (size_t i = list.size(); i > 0; --i)
            if (list[i - 1] == name)
                return static_cast<int>(i - 1);
        return -1;
    }
    auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Line breaks as the text element keeps them: a bare LF (as an edit of
// this system gives it) becomes CR LF.
CString withCrLf(const CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Looks at the source text, not at the output, so an existing CR LF is left alone and
        // running the function twice changes nothing: "a", LF, "b" gains one CR, once.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            out += L'\r';
        out += text[i];
    }
    return out;
}

// An index outside the list, such as -1 for no selection or 0 in an empty list, gives an empty
// name.
CString entry(const std::vector<CString>& list, int index)
{
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : CString();
}

} // namespace

// doc and setting may be null and are tested where they are used here. text is used without a
// test, so it must exist for as long as the dialog does.
CKTextModel::CKTextModel(CKDoc* doc, CKText* text, CKSetting* setting, int mode)
    : platform::CDialogModel(IDD_TEXT), m_pDoc(doc), m_pText(text), m_pSetting(setting), m_iMode(mode)
{
}

CKTextModel::~CKTextModel() = default;

CString CKTextModel::fontTextIniPath()
{
    return getModuleFolder() + L"ini\\Setting\\FontText.ini";
}

// The frame is kept at least one pixel in size. Before the dialog is initialised the size is only
// stored; afterwards a repaint is enough, as the preview outline does not depend on the frame.
void CKTextModel::setPreviewSize(int width, int height)
{
    m_iPreviewWidth = std::max(1, width);
    m_iPreviewHeight = std::max(1, height);
    if (isInitialized())
        paintPreview();
}

void CKTextModel::onInitDialog()
{
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    // The colour items must be there before the stored colour is looked up among them further
    // down.
    font_dialogs::fillColourItems(*this, ID_COLOUR, palette);
    setSel(ID_COLOUR, 0);

    // A new text starts from the last text typed; an edit from its own.
    if (m_iMode != 0) {
        WCHAR last[kLastTextChars] = {};
        // The buffer holds 127 characters and the terminator, so a longer remembered text comes
        // back shortened. "Laser" is used when nothing is stored.
        GetPrivateProfileStringW(L"FontInfo", L"TextEdit", L"Laser", last, kLastTextChars,
                                 fontTextIniPath().GetString());
        m_pText->setText(CString(last));
    }
    m_sText = m_pText->getText();

    m_FontInfo = m_pText->m_FontInfo;
    HKEY root = nullptr;
    const bool haveKey = RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ,
                                       &root) == ERROR_SUCCESS;
    // Only a new text takes its font from the registry; an edited one keeps the font info copied
    // from the element.
    if (haveKey && m_iMode != 0)
        m_FontInfo.loadFromRegistry(root);
    m_iColour = font_dialogs::paletteIndex(palette, m_FontInfo.m_iColorIndex);

    m_Faces = font_dialogs::sortedFaceNames();
    const double tolerance = m_pSetting != nullptr ? m_pSetting->m_dMergToLerance : settingsMergeTolerance();
    m_EnFonts = font_dialogs::shxFontFiles(L"EN", tolerance);
    m_ChFonts = font_dialogs::shxFontFiles(L"CH", tolerance);

    if (haveKey) {
        DWORD fontColour = RGB(255, 255, 255);
        registry_values::getDword(root, L"FontColor", fontColour);
        RegCloseKey(root);
        m_bBold = m_FontInfo.m_bBold != 0;
        m_bItalic = m_FontInfo.m_bItalic != 0;
        m_dHeight = m_FontInfo.m_dFontHeight;
        m_dRowSpace = m_FontInfo.m_dLineSpacing;
        m_dSpace = m_FontInfo.m_dFontSpace;
        m_iKind = m_FontInfo.m_bSingleLine != 0 ? KIND_SINGLE_LINE : KIND_WINDOWS;
        // A font that is no longer installed gives -1, which becomes the first entry. Faces are
        // searched from the end and the font files from the start.
        m_iFace = std::max(0, indexOf(m_Faces, m_FontInfo.getFontFaceName(), true));
        m_iEn = std::max(0, indexOf(m_EnFonts, m_FontInfo.getFontFaceNameEN(), false));
        m_iCh = std::max(0, indexOf(m_ChFonts, m_FontInfo.getFontFaceNameCH(), false));
        m_iColour = 0;
        // The colour is stored as a value, not as an index, so it is found by comparing item data;
        // without a match the first item is taken.
        for (int i = 0; i < getItemCount(ID_COLOUR); ++i)
            if (getItemData(ID_COLOUR, i) == fontColour) {
                m_iColour = i;
                break;
            }
    }
    setSel(ID_COLOUR, m_iColour);

    resetItems(ID_FACES);
    for (const CString& face : m_Faces)
        addItem(ID_FACES, face);
    resetItems(ID_EN_FONTS);
    for (const CString& path : m_EnFonts)
        addItem(ID_EN_FONTS, font_dialogs::fileTitle(path));
    resetItems(ID_CH_FONTS);
    for (const CString& path : m_ChFonts)
        addItem(ID_CH_FONTS, font_dialogs::fileTitle(path));
    if (m_iFace >= static_cast<int>(m_Faces.size()))
        m_iFace = 0;
    if (m_iEn >= static_cast<int>(m_EnFonts.size()))
        m_iEn = 0;
    if (m_iCh >= static_cast<int>(m_ChFonts.size()))
        m_iCh = 0;
    setSel(ID_FACES, m_Faces.empty() ? -1 : m_iFace);
    setSel(ID_EN_FONTS, m_EnFonts.empty() ? -1 : m_iEn);
    setSel(ID_CH_FONTS, m_ChFonts.empty() ? -1 : m_iCh);
    // Single-line text needs both an EN and a CH font file. If either list is empty the choice is
    // disabled and a stored single-line setting falls back to a Windows font.
    if (m_EnFonts.empty() || m_ChFonts.empty()) {
        enable(ID_SINGLE_LINE, false);
        m_iKind = KIND_WINDOWS;
    }
    // Has to come before rebuildPreview, whose applyControls reads the controls back; unfilled
    // controls would overwrite the members just loaded.
    updateData(false);
    enable(IDOK, !m_sText.IsEmpty());
    enableForKind();
    rebuildPreview();
}

// Serves both directions of updateData. The ranges are the outer limits of the fields; onOK ties
// the character space to the height as well.
void CKTextModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_TEXT, m_sText);
    dx.radio(ID_WINDOWS, m_iKind);
    dx.text(ID_SIZE, m_dHeight, 0.0, 2000.0);
    dx.text(ID_SPACE, m_dSpace, -1000.0, 1000.0);
    dx.text(ID_ROW_SPACE, m_dRowSpace, 0.0, 1000.0);
    dx.check(ID_BOLD, m_bBold);
    dx.check(ID_ITALIC, m_bItalic);
}

// Called whenever m_iKind changes, so that only the font source in use can be operated. Bold and
// italic stay available for an added font and are shut off for single-line fonts.
void CKTextModel::enableForKind()
{
    enable(ID_FACES, m_iKind == KIND_WINDOWS);
    enable(ID_EN_FONTS, m_iKind == KIND_SINGLE_LINE);
    enable(ID_CH_FONTS, m_iKind == KIND_SINGLE_LINE);
    enable(ID_ADD, m_iKind == KIND_NEW_FONT);
    enable(ID_BOLD, m_iKind != KIND_SINGLE_LINE);
    enable(ID_ITALIC, m_iKind != KIND_SINGLE_LINE);
}

// Copies the controls into m_FontInfo and from there into the edited element, and remembers the
// text for the next new one. It runs on every preview rebuild with save false; onOK passes true to
// write the registry too.
void CKTextModel::applyControls(bool save)
{
    updateData(true);
    m_FontInfo.m_dLineSpacing = m_dRowSpace;
    m_FontInfo.m_dFontHeight = m_dHeight;
    m_FontInfo.m_dFontSpace = m_dSpace;
    m_FontInfo.m_bBold = m_bBold;
    m_FontInfo.m_bItalic = m_bItalic;
    m_FontInfo.m_bSingleLine = m_iKind == KIND_SINGLE_LINE ? 1 : 0;
    m_FontInfo.m_iColorIndex = std::max(0, m_iColour);
    m_FontInfo.setFontFaceName(entry(m_Faces, m_iFace));
    m_FontInfo.setFontFaceNameEN(entry(m_EnFonts, m_iEn));
    m_FontInfo.setFontFaceNameCH(entry(m_ChFonts, m_iCh));
    // An added file overrides the list choices set just above. An SHX file stands in for both the
    // EN and the CH font and switches to single-line text although m_iKind stays KIND_NEW_FONT.
    // Until a file is added the list choices remain in force.
    if (m_iKind == KIND_NEW_FONT && !m_sAddedPath.IsEmpty()) {
        if (font_dialogs::isShxFile(m_sAddedPath)) {
            m_FontInfo.setFontFaceNameEN(m_sAddedPath);
            m_FontInfo.setFontFaceNameCH(m_sAddedPath);
            m_FontInfo.m_bSingleLine = 1;
        } else {
            m_FontInfo.setFontFaceName(m_sAddedFace);
        }
    }
    m_pText->setText(withCrLf(m_sText));
    m_pText->m_FontInfo = m_FontInfo;
    m_pText->setColorIndex(m_FontInfo.m_iColorIndex);
    if (save)
        saveRegistry();
    const CString folder = CKSetting::getSettingFolder();
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    // A text that cannot be kept is told at the end of the run.
    writeIniText(fontTextIniPath().GetString(), L"FontInfo", L"TextEdit", m_sText.GetString());
}

void CKTextModel::saveRegistry()
{
    HKEY root = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS)
        return;
    // The EN list, for the font dialog.
    HKEY shx = nullptr;
    if (RegCreateKeyExW(root, L"ShxFont", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &shx,
                        nullptr) == ERROR_SUCCESS) {
        // Three files give ShxCount 3 and the values Shx0 to Shx2. Values left from a longer list
        // are not deleted here, so the count tells which ones are current.
        registry_values::setDword(shx, L"ShxCount", static_cast<DWORD>(m_EnFonts.size()));
        for (size_t i = 0; i < m_EnFonts.size(); ++i) {
            CString name;
            name.Format(L"Shx%d", static_cast<int>(i));
            registry_values::setString(shx, name.GetString(), m_EnFonts[i], true);
        }
        RegCloseKey(shx);
    }
    // Editing an existing text leaves the stored font info for new texts alone; the list positions
    // and the colour below are saved in either mode.
    if (m_iMode != 0)
        m_FontInfo.saveToRegistry(root);
    registry_values::setDword(root, L"CurrentFont", static_cast<DWORD>(m_iFace));
    registry_values::setDword(root, L"CurrentShxFontEN", static_cast<DWORD>(m_iEn));
    registry_values::setDword(root, L"CurrentShxFontCH", static_cast<DWORD>(m_iCh));
    const int colour = getSel(ID_COLOUR);
    // Saves the item's colour value, which onInitDialog searches for, so the choice does not
    // depend on the order of the palette. No selection is saved as white.
    registry_values::setDword(root, L"FontColor",
                              static_cast<DWORD>(colour >= 0 ? getItemData(ID_COLOUR, colour) : RGB(255, 255, 255)));
    RegCloseKey(root);
}

void CKTextModel::rebuildPreview()
{
    applyControls(false);
    m_pPreviewText = std::make_unique<CKText>();
    m_pPreviewText->m_FontInfo = m_FontInfo;
    // The preview has its own height and no extra character space, so changing those two fields
    // does not alter the picture. Only the copy is changed; m_FontInfo keeps the user's values.
    m_pPreviewText->m_FontInfo.m_dFontHeight = PREVIEW_HEIGHT;
    m_pPreviewText->m_FontInfo.m_dFontSpace = 0.0;
    m_pPreviewText->setColorIndex(m_FontInfo.m_iColorIndex);
    // The placeholder goes into the preview text alone; the edited element stays empty.
    m_pPreviewText->setText(m_sText.IsEmpty() ? CString(L"LASER") : withCrLf(m_sText));
    // This one-pixel context only serves generatePaths and is then dropped; the visible image is
    // made by paintPreview.
    CImageDC dc(1, 1, PREVIEW_GROUND);
    m_pPreviewText->generatePaths(&dc);
    paintPreview();
}

// Starts from a fresh image each time, so a missing preview text or an invalid box leaves the
// plain background.
void CKTextModel::paintPreview()
{
    m_pPreview = std::make_unique<CImageDC>(m_iPreviewWidth, m_iPreviewHeight, PREVIEW_GROUND);
    if (!m_pPreview->IsValid() || m_pPreviewText == nullptr)
        return;
    const CKRect box = m_pPreviewText->getBBox();
    if (!box.isValid())
        return;
    // 0.8 pixel per millimetre, the outline's box centred in the frame.
    const double k = PREVIEW_SCALE;
    // Example: frame width 200, k = 0.8, box from x = 10 to 110. dx is (200 - 80) / 2 - 8 = 52, so
    // the box lands on 60 to 140 with 60 pixels free on either side. Subtracting k * box.left is
    // what allows for a box that does not start at zero.
    const double dx = (m_iPreviewWidth - k * box.width()) / 2 - k * box.left;
    const double dy = (m_iPreviewHeight - k * box.height()) / 2 - k * box.top;
    CKTransformer t(k, 0.0, dx, 0.0, k, dy);
    outline_paint::drawOutline(m_pPreviewText.get(), m_pPreview.get(),
                               m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr, &t);
}

void CKTextModel::onChange(int id)
{
    if (id != ID_TEXT || m_bCutting)
        return;
    CString text = getText(ID_TEXT);
    enable(IDOK, !text.IsEmpty());
    if (text.GetLength() > kTypedLimit) {
        messageBox(157);
        // Setting the text can bring another change event; the flag makes onChange ignore it, so
        // the preview is rebuilt once, with the cut text.
        m_bCutting = true;
        setText(ID_TEXT, text.Left(kTypedKeep));
        m_bCutting = false;
    }
    rebuildPreview();
}

// Stores the choice under its own list; other ids return before the preview is rebuilt.
void CKTextModel::onSelect(int id, int index)
{
    switch (id) {
    case ID_FACES:
        m_iFace = index;
        break;
    case ID_EN_FONTS:
        m_iEn = index;
        break;
    case ID_CH_FONTS:
        m_iCh = index;
        break;
    case ID_COLOUR:
        m_iColour = index;
        break;
    default:
        return;
    }
    rebuildPreview();
}

// The answer tells whether the id was handled. Bold and italic need no code of their own here,
// because rebuildPreview reads the boxes through applyControls.
bool CKTextModel::onClick(int id)
{
    switch (id) {
    case ID_WINDOWS:
    case ID_SINGLE_LINE:
    case ID_NEW_FONT:
        m_iKind = id == ID_WINDOWS ? KIND_WINDOWS : id == ID_SINGLE_LINE ? KIND_SINGLE_LINE : KIND_NEW_FONT;
        // m_iKind must be set first, since enableForKind decides by it.
        enableForKind();
        rebuildPreview();
        return true;
    case ID_BOLD:
    case ID_ITALIC:
        rebuildPreview();
        return true;
    case ID_MORE_COLOUR: {
        COLORREF colour = 0;
        CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
        if (pickColour(0, colour) && palette != nullptr) {
            palette->findOrAddColor(colour);
            font_dialogs::fillColourItems(*this, ID_COLOUR, palette);
        }
        // Confirmed or not, the last colour becomes the chosen one.
        m_iColour = getItemCount(ID_COLOUR) - 1;
        setSel(ID_COLOUR, m_iColour);
        rebuildPreview();
        return true;
    }
    case ID_ADD:
        addFontFile();
        return true;
    default:
        return false;
    }
}

// Cancelling or picking a file that does not exist keeps the font added before. Otherwise the face
// and the path are replaced together, as applyControls uses the path to tell the file's kind and
// the face for the name.
void CKTextModel::addFontFile()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY,
                       L"TtfFiles(*.ttf)|*.ttf|ShxFiles(*.shx)|*.shx|FonFiles(*.fon)|*.fon|TtcFiles(*.ttc)|*.ttc||");
    dialog.m_strTitle = LoadString(144);
    if (dialog.DoModal() != IDOK) {
        rebuildPreview();
        return;
    }
    const CString path = dialog.GetPathName();
    if (!PathFileExistsW(path.GetString())) {
        messageBox(IDS_FILE_NOT_EXIST);
        return;
    }
    if (font_dialogs::isShxFile(path)) {
        // A single-line font is only remembered; a file added earlier in
        // this dialog leaves the font table.
        m_AddedFile.remove();
        m_sAddedFace = font_dialogs::fileTitle(path);
    } else {
        // A later file takes the place of an earlier one, whose face then
        // leaves the font table with it.
        m_sAddedFace = m_AddedFile.add(path);
    }
    m_sAddedPath = path;
    setText(ID_ADDED_PATH, path);
    rebuildPreview();
}

// Each failed check returns with the dialog still open. Only when they all pass are the values
// applied, the registry written and the dialog closed.
void CKTextModel::onOK()
{
    if (!updateData(true))
        return;
    if (m_sText.IsEmpty()) {
        messageBox(L"Please type in an text.", MB_OK);
        return;
    }
    if (m_dHeight < 0) {
        messageBox(L"The text height must not be negative.");
        return;
    }
    // The space may be at most half the height in either direction: at height 10, 5 and -5 pass
    // and 5.1 is refused. At height 0 only a space of 0 passes.
    if (std::fabs(m_dSpace) > m_dHeight / 2) {
        messageBox(IDS_FONT_SPACE_TOO_BIG);
        return;
    }
    if (m_sText.GetLength() > kTextLimit) {
        if (messageBox(157, MB_YESNO) != IDYES)
            return;
        m_sText = m_sText.Left(kTextKeep);
        // The cut text must be put into the control, because applyControls reads the controls
        // again and would otherwise bring back the long one.
        updateData(false);
    }
    applyControls(true);
    endDialog(IDOK);
}
