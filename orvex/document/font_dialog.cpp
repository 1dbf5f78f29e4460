/*
 * Runs the font dialog's logic: it gathers installed faces, registered single-line font files and
 * palette colours into lists, and keeps the operator's choices as indices into them. One type list
 * serves both kinds of font and is rebuilt by fillTypeList whenever the kind or the lists change.
 * updateData moves the numbers and checks between members and controls and must succeed before
 * applyAndSave, which writes the font description and the registry. That happens on OK, and also
 * when a font file is added, so an added font survives a later cancel.
 */
#include "orvex/document/font_dialog.h"

#include "orvex/document/document.h"
#include "orvex/document/font_dialog_support.h"
#include "orvex/document/font_info.h"
#include "orvex/document/font_mgr.h"
#include "orvex/document/palettes.h"
#include "orvex/document/registry_values.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/setting.h"
#include "platform/app_profile.h"
#include "platform/file_dialog.h"

#include <algorithm>
#include <cmath>

namespace {

// A registered single-line font path is read with a buffer this large.
constexpr DWORD kShxPathBytes = 512;

int indexOf(const std::vector<CString>& list, const CString& name)
{
    auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

} // namespace

// The document and the profile may be null and are tested where used. The font description is used
// without a test, so it must be given and must outlive the dialog.
CKFontModel::CKFontModel(CKDoc* doc, CKFontInfo* fontInfo, int mode, CAppProfile* profile)
    : platform::CDialogModel(IDD_FONT), m_pDoc(doc), m_pFontInfo(fontInfo), m_iMode(mode), m_pProfile(profile)
{
}

void CKFontModel::onInitDialog()
{
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    font_dialogs::fillColourItems(*this, ID_COLOUR, palette);
    m_Faces = font_dialogs::trueTypeFaceNames();
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &root) ==
        ERROR_SUCCESS) {
        HKEY shx = nullptr;
        if (RegOpenKeyExW(root, L"ShxFont", 0, KEY_READ, &shx) == ERROR_SUCCESS) {
            // Preset to 0, so that a missing ShxCount means no registered fonts.
            DWORD count = 0;
            registry_values::getDword(shx, L"ShxCount", count);
            const double tolerance = settingsMergeTolerance();
            for (DWORD i = 0; i < count; ++i) {
                CString name;
                name.Format(L"Shx%d", static_cast<int>(i));
                CString fromProfile, fromRegistry;
                // Each name may be held in the profile, in the registry or in both; the profile's
                // path is tried first. Only paths that load are kept, so list positions can differ
                // from the numbers: with Shx0 unreadable, Shx1 becomes entry 0.
                if (m_pProfile != nullptr)
                    fromProfile = m_pProfile->GetProfileString(L"KelmFont", name.GetString(), L"");
                registry_values::getString(shx, name.GetString(), fromRegistry, kShxPathBytes);
                for (const CString& path : {fromProfile, fromRegistry})
                    if (!path.IsEmpty() && CKFontMgr::get()->loadShxFont(path, tolerance))
                        m_ShxFiles.push_back(path);
            }
            RegCloseKey(shx);
        }
        DWORD value = 0;
        // The stored index lasts only for the kind of font not in use. For the kind in use the
        // description's font is looked up below and wins; a font not found there becomes entry 0.
        if (registry_values::getDword(root, L"CurrentFont", value))
            m_iFace = static_cast<int>(value);
        if (registry_values::getDword(root, L"CurrentShxFont", value))
            m_iShx = static_cast<int>(value);
        DWORD fontColour = RGB(255, 255, 255);
        registry_values::getDword(root, L"FontColor", fontColour);
        RegCloseKey(root);

        m_dSize = m_pFontInfo->m_dFontHeight;
        m_dSpace = m_pFontInfo->m_dFontSpace;
        m_bBold = m_pFontInfo->m_bBold != 0;
        m_bItalic = m_pFontInfo->m_bItalic != 0;
        m_bSingleLine = m_pFontInfo->m_bSingleLine != 0;
        // The entry of the description's font in the list of its kind; a
        // single-line font is named by the description's EN name.
        if (m_bSingleLine != 0)
            m_iShx = std::max(0, indexOf(m_ShxFiles, m_pFontInfo->getFontFaceNameEN()));
        else
            m_iFace = std::max(0, indexOf(m_Faces, m_pFontInfo->getFontFaceName()));
        // The colour was stored by value, so it is looked up among the items and its position may
        // differ from last time. Without a match entry 0 stays.
        m_iColour = 0;
        for (int i = 0; i < getItemCount(ID_COLOUR); ++i)
            if (getItemData(ID_COLOUR, i) == fontColour) {
                m_iColour = i;
                break;
            }
    }
    // A list may have shrunk since the index was stored: 7 with three faces left becomes 0. For an
    // empty list 0 is no valid entry either, so later uses test the range again.
    if (m_iFace < 0 || m_iFace >= static_cast<int>(m_Faces.size()))
        m_iFace = 0;
    if (m_iShx < 0 || m_iShx >= static_cast<int>(m_ShxFiles.size()))
        m_iShx = 0;
    setSel(ID_COLOUR, m_iColour);
    // The members must reach the controls before the type list is built, and the final selections
    // must already be in range by then.
    updateData(false);
    fillTypeList();
}

void CKFontModel::doDataExchange(platform::CModelExchange& dx)
{
    // The limits belong to the exchange: a height outside 0 to 2000 or a spacing beyond 1000
    // either way makes updateData(true) fail.
    dx.text(ID_SIZE, m_dSize, 0.0, 2000.0);
    dx.text(ID_SPACE, m_dSpace, -1000.0, 1000.0);
    dx.check(ID_SINGLE_LINE, m_bSingleLine);
    dx.check(ID_BOLD, m_bBold);
    dx.check(ID_ITALIC, m_bItalic);
}

void CKFontModel::fillTypeList()
{
    resetItems(ID_TYPE);
    if (m_bSingleLine != 0) {
        for (const CString& path : m_ShxFiles)
            addItem(ID_TYPE, font_dialogs::fileTitle(path));
        // This entry follows the fonts, so its index equals m_ShxFiles.size(); onSelect recognises
        // it by that. With no fonts it is entry 0 and is what m_iShx selects.
        addItem(ID_TYPE, LoadString(IDS_ADD_FONT));
        setSel(ID_TYPE, m_iShx);
    } else {
        for (const CString& face : m_Faces)
            addItem(ID_TYPE, face);
        setSel(ID_TYPE, m_Faces.empty() ? -1 : m_iFace);
    }
}

// Returns true when a font ends up selected, newly loaded or already known. On false neither the
// list nor the selection has changed, and the caller restores the display.
bool CKFontModel::addShxFont()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, L"Font(*.shx)|");
    if (dialog.DoModal() != IDOK)
        return false;
    const CString path = dialog.GetPathName();
    if (path.IsEmpty())
        return false;
    // A path already in the list is only selected, which avoids a second entry and a second load.
    const int known = indexOf(m_ShxFiles, path);
    if (known >= 0) {
        m_iShx = known;
        fillTypeList();
        return true;
    }
    // Loaded before it is listed, so that a file that cannot be used is neither shown nor written
    // to the registry.
    if (!CKFontMgr::get()->loadShxFont(path, settingsMergeTolerance()))
        return false;
    m_ShxFiles.push_back(path);
    m_iShx = static_cast<int>(m_ShxFiles.size()) - 1;
    // If the fields then fail their range check, the font stays in the list and is saved by a
    // later OK.
    fillTypeList();
    // A font added is applied and remembered at once.
    if (updateData(true))
        applyAndSave();
    return true;
}

void CKFontModel::onSelect(int id, int index)
{
    if (id == ID_COLOUR) {
        m_iColour = index;
        return;
    }
    if (id != ID_TYPE)
        return;
    if (m_bSingleLine == 0) {
        m_iFace = index;
        return;
    }
    // Any index below the number of fonts is stored as it comes, even a negative one; applyAndSave
    // tests the range before using it.
    if (index < static_cast<int>(m_ShxFiles.size())) {
        m_iShx = index;
        return;
    }
    // "Add Font...": a font chosen is selected, otherwise the previous one.
    if (!addShxFont())
        fillTypeList();
}

bool CKFontModel::onClick(int id)
{
    if (id == ID_SINGLE_LINE) {
        m_bSingleLine = getCheck(ID_SINGLE_LINE) == 1 ? 1 : 0;
        fillTypeList();
        // Without registered fonts "Add Font..." is the selection: the file
        // dialog opens at once, and nothing chosen switches the mode back.
        if (m_bSingleLine != 0 && m_ShxFiles.empty() && !addShxFont()) {
            // The member and the check box are set back together, since the next updateData would
            // copy a box left checked into the member again.
            m_bSingleLine = 0;
            setCheck(ID_SINGLE_LINE, 0);
            fillTypeList();
        }
        return true;
    }
    if (id == ID_MORE_COLOUR) {
        COLORREF colour = 0;
        CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
        // The list is refilled from the palette after the colour is added, so that the last item
        // can be selected below.
        if (pickColour(0, colour) && palette != nullptr) {
            palette->findOrAddColor(colour);
            font_dialogs::fillColourItems(*this, ID_COLOUR, palette);
        }
        // Confirmed or not, the last colour becomes the chosen one.
        m_iColour = getItemCount(ID_COLOUR) - 1;
        // An empty list gives -1, no selection; applyAndSave turns that into colour index 0.
        setSel(ID_COLOUR, m_iColour);
        return true;
    }
    return false;
}

void CKFontModel::onFocus(int id)
{
    if (id != ID_COLOUR)
        return;
    // The colour list is built again from the palette each time it gets the
    // focus, keeping the chosen item while the palette still has it.
    font_dialogs::fillColourItems(*this, ID_COLOUR, m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr);
    if (m_iColour >= getItemCount(ID_COLOUR))
        m_iColour = 0;
    setSel(ID_COLOUR, m_iColour);
}

void CKFontModel::applyAndSave()
{
    m_pFontInfo->m_dFontHeight = m_dSize;
    m_pFontInfo->m_dFontSpace = m_dSpace;
    m_pFontInfo->m_bBold = m_bBold;
    m_pFontInfo->m_bItalic = m_bItalic;
    m_pFontInfo->m_bSingleLine = m_bSingleLine;
    // The list position is used directly as the palette index, so fillColourItems has to list the
    // colours in palette order.
    m_pFontInfo->m_iColorIndex = std::max(0, m_iColour);
    // Labels draw a single-line font from the EN name.
    if (m_bSingleLine != 0) {
        // With no fonts registered, m_iShx is 0 but names no entry; the description then keeps its
        // former name.
        if (m_iShx >= 0 && m_iShx < static_cast<int>(m_ShxFiles.size()))
            m_pFontInfo->setFontFaceNameEN(m_ShxFiles[static_cast<size_t>(m_iShx)]);
    } else if (m_iFace >= 0 && m_iFace < static_cast<int>(m_Faces.size())) {
        m_pFontInfo->setFontFaceName(m_Faces[static_cast<size_t>(m_iFace)]);
    }
    // The description is already changed at this point. If the key cannot be made, the choices
    // hold for this description but are not remembered.
    HKEY root = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS)
        return;
    HKEY shx = nullptr;
    if (RegCreateKeyExW(root, L"ShxFont", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &shx,
                        nullptr) == ERROR_SUCCESS) {
        // onInitDialog reads exactly this many names, so higher-numbered values left from a longer
        // list are ignored: with a count of 2, an old Shx2 is not read.
        registry_values::setDword(shx, L"ShxCount", static_cast<DWORD>(m_ShxFiles.size()));
        for (size_t i = 0; i < m_ShxFiles.size(); ++i) {
            CString name;
            name.Format(L"Shx%d", static_cast<int>(i));
            registry_values::setString(shx, name.GetString(), m_ShxFiles[i], true);
        }
        RegCloseKey(shx);
    }
    // Only a non-zero mode stores the description itself; the list, the indices and the colour are
    // stored in either mode.
    if (m_iMode != 0)
        m_pFontInfo->saveToRegistry(root);
    registry_values::setDword(root, L"CurrentFont", static_cast<DWORD>(m_iFace));
    registry_values::setDword(root, L"CurrentShxFont", static_cast<DWORD>(m_iShx));
    // Saved as a colour value rather than a position, so that it can be found again in another
    // palette; no selection is saved as white.
    const int colour = getSel(ID_COLOUR);
    registry_values::setDword(root, L"FontColor",
                              static_cast<DWORD>(colour >= 0 ? getItemData(ID_COLOUR, colour) : RGB(255, 255, 255)));
    RegCloseKey(root);
}

void CKFontModel::onOK()
{
    // Each early return leaves the dialog open with the operator's entries in place.
    if (!updateData(true))
        return;
    if (m_dSize < 0) {
        messageBox(L"The text height must not be negative.");
        return;
    }
    // Spacing may be at most half the height either way: height 10 allows -5 to 5, and height 0
    // allows only 0.
    if (std::fabs(m_dSpace) > m_dSize / 2) {
        messageBox(IDS_FONT_SPACE_TOO_BIG);
        return;
    }
    applyAndSave();
    endDialog(IDOK);
}
