// CKfiledialogEx and its preview window CFileDialogCtrl.
#include "orvex/document/file_dialog_ex.h"

#include <algorithm>
#include <cmath>

#include "orvex/document/bitmap.h"
#include "orvex/document/element_types.h"
#include "orvex/document/import_file.h"
#include "orvex/document/outline_paint.h"
#include "platform/dc.h"
#include "platform/dc_cairo.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/pen.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

CKfiledialogEx::Runner& runnerSlot()
{
    // Made on the first call, so setRunner also works from a static initialiser in another source
    // file.
    static CKfiledialogEx::Runner runner;
    return runner;
}

}  // namespace

// -------------------------------------------------------- the preview window

CFileDialogCtrl::CFileDialogCtrl() = default;
CFileDialogCtrl::~CFileDialogCtrl() = default;

// Fits a box with 10 pixels free on each side and centres it. A box from 0,0 to 100,50 in a client
// of 420 x 320 gives s = min(400/100, 300/50) = 4 and offsets (420 - 400) / 2 = 10 and (320 - 200)
// / 2 = 60, so it covers x 10..410 and y 60..260.
bool CFileDialogCtrl::fitTransform(const CKRect& box, const CRect& client, CKTransformer& out)
{
    const double bw = box.width(), bh = box.height();
    // A straight horizontal or vertical line has one side near zero. Dividing by it would blow up
    // the scale, so only the other side is used then.
    const bool noWidth = bw < 0.0001, noHeight = bh < 0.0001;
    if (!box.isValid() || (noWidth && noHeight))
        return false;
    const double w = client.Width(), h = client.Height();
    double s;
    if (noWidth)
        s = (h - 20.0) / bh;
    else if (noHeight)
        s = (w - 20.0) / bw;
    else
        s = std::min((w - 20.0) / bw, (h - 20.0) / bh);
    // A client of 20 pixels or less leaves no room inside the margins and makes the scale zero or
    // negative. The negated test also catches a NaN.
    if (!(s > 0.0) || !std::isfinite(s))
        return false;
    out.set(s, 0.0, (w - s * (box.left + box.right)) / 2.0 + client.left, 0.0, s,
            (h - s * (box.top + box.bottom)) / 2.0 + client.top);
    return true;
}

void CFileDialogCtrl::drawScene(CDC* dc, const CRect& client)
{
    if (dc == nullptr)
        return;
    // Drawing selects the palette's pens and changes the background mode. Restoring the DC puts
    // the caller's objects back, so no palette pen stays selected after the scene.
    const int saved = dc->SaveDC();
    dc->FillSolidRect(client, 0x000000);
    // A failed fit leaves m_transformer at its last successful value and only the black ground is
    // painted.
    if (m_pElement != nullptr && fitTransform(m_pElement->getBBox(), client, m_transformer)) {
        const CKRect clip(static_cast<RECT>(client));
        drawElement(m_pElement, dc, m_pPalette, &m_transformer, 3, &clip);
    }
    dc->RestoreDC(saved);
}

void CFileDialogCtrl::onPaint(CDC* paintDC, const CRect& client)
{
    if (paintDC == nullptr)
        return;
    const int width = client.Width(), height = client.Height();
    if (CImageDC* buffer = m_Buffer.ensure(width, height, 0)) {
        // The buffer is drawn from its own origin and moved to the client's position by BitBlt. If
        // there is no buffer, or the copy fails, the scene is drawn directly with the client's
        // offsets.
        drawScene(buffer, CRect(0, 0, width, height));
        if (paintDC->BitBlt(client.left, client.top, width, height, buffer, 0, 0, SRCCOPY))
            return;
    }
    drawScene(paintDC, client);
}

void CFileDialogCtrl::drawElement(CKElement* element, CDC* dc, CKColorPalette* palette, CKTransformer* t, int flags,
                                  const CKRect* clip, int type)
{
    if (element == nullptr || dc == nullptr)
        return;
    // A type passed in applies to this element only; the recursion below omits it, so children are
    // drawn by their own type.
    if (type == 0)
        type = element->getElementType();
    if ((type & element_types::TYPE_COMPOUND_KINDS) != 0) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        if (compound == nullptr || compound->getChildElementList() == nullptr)
            return;
        CKTransformer combined;
        // Own transformer first, then the parent's. The result goes to the children as their t, so
        // nested groups accumulate down the tree.
        CKTransformer* passed = CKTransformer::getCombinedTransformer(element->getTransformer(), t, combined);
        for (POSITION pos = compound->getChildElementList()->GetHeadPosition(); pos != nullptr;) {
            auto* child = static_cast<CKElement*>(compound->getChildElementList()->GetNext(pos));
            if (child == nullptr)
                continue;
            if (clip != nullptr) {
                // The child's box is brought to pixels with the accumulated transformer. A child
                // outside the clip is dropped with its whole subtree, before any recursion.
                CKRect box = child->getBBox();
                if (passed != nullptr)
                    passed->transform(box);
                if (!box.Intersects(*clip))
                    continue;
            }
            drawElement(child, dc, palette, passed, flags, clip);
        }
        return;
    }
    if ((type & CKElement::TYPE_PATH) != 0) {
        auto* path = dynamic_cast<CKPath*>(element);
        if (path == nullptr)
            return;
        const bool closed = path->isClosed();
        if ((closed && (flags & 1) == 0) || (!closed && (flags & 2) == 0))
            return;
        dc->SetBkMode(TRANSPARENT);
        CPen* solid = nullptr;
        CPen* dotted = nullptr;
        // Without a palette no layer test is made and no pen is selected here.
        if (palette != nullptr) {
            if (path->getColorIndex() >= palette->getCount())
                return;
            // This changes the path itself, not just its drawing: a previewed tree taken by the
            // caller keeps the 0.
            if (path->getColorIndex() < 0)
                path->setColorIndex(0);
            if (!palette->isLayerDisplayed(path->getColorIndex()))
                return;
            solid = palette->getPen(path->getColorIndex(), false);
            if (solid == nullptr)
                return;
            dotted = palette->getPen(path->getColorIndex(), true);
            dc->SelectObject(solid);
        }
        CKTransformer combined;
        outline_paint::drawSegments(path, dc,
                                    CKTransformer::getCombinedTransformer(path->getTransformer(), t, combined), solid,
                                    dotted);
        return;
    }
    // Unlike a path, a bitmap is handed t without its own transformer combined in.
    if ((type & CKBitmap::TYPE_BITMAP) != 0)
        if (auto* bitmap = dynamic_cast<CKBitmap*>(element))
            bitmap->draw(dc, nullptr, t, flags, clip);
}

// ------------------------------------------------------------ the dialog

CKfiledialogEx::CKfiledialogEx(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags,
                               LPCTSTR filter, CWnd* parent)
    : CFileDialog(openFileDialog, defaultExt, fileName, flags, filter, parent),
      m_sFilter(filter != nullptr ? filter : L""),
      m_sInitialName(fileName != nullptr ? fileName : L""),
      m_dwFlags(flags)
{
    resetPalette();
    m_preview.setPalette(&m_palette);
    // The hook captures `this`, so it is tied to this dialog object. The runner is copied out of
    // the slot first, so that a setRunner call while the dialog is open cannot destroy the
    // function being run.
    m_realDialog = [this](std::vector<CString>& paths) {
        Runner runner = runnerSlot();
        return runner ? runner(*this, paths) : static_cast<int>(IDCANCEL);
    };
}

void CKfiledialogEx::setRunner(Runner runner)
{
    runnerSlot() = std::move(runner);
}

INT_PTR CKfiledialogEx::DoModal()
{
    // Without the window the path is previewed once chosen.
    const bool shown = static_cast<bool>(runnerSlot());
    // The hook is dropped for the life of this object; a runner installed later does not reach it.
    if (!shown)
        m_realDialog = nullptr;
    const INT_PTR result = CFileDialog::DoModal();
    CString chosen = GetPathName();
    chosen.Trim(L" ");
    // Normally the windowed dialog has already read the chosen file and nothing is done. A file
    // that could not be read has no tree but is still the last path, so onFileNameChange returns
    // without reading it again.
    if (result == IDOK && m_bPreview && (m_pPreviewTree == nullptr || chosen.CompareNoCase(m_sLastPath) != 0))
        onFileNameChange(chosen);
    return result;
}

CKfiledialogEx::~CKfiledialogEx()
{
    // The preview window holds a plain pointer into the tree and must drop it before the tree is
    // deleted.
    m_preview.setElement(nullptr);
    clearPreview();
}

void CKfiledialogEx::setSetting(CKSetting* setting)
{
    m_pSetting = setting;
    m_pPreviewTree = nullptr;
}

void CKfiledialogEx::resetPalette()
{
    // White takes index 0, the layer to which drawElement moves paths with a negative index.
    m_palette.getIndexColorList()->DeleteAll();
    m_palette.findOrAddColor(kWhite);
}

int CKfiledialogEx::getFileState(const CString& pathIn, CString* foundName)
{
    CString path = pathIn;
    path.Trim(L" ");
    if (path.IsEmpty())
        return 0;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path, &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(find);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 2;
    // The found name is the entry's name without its folder, and is written only for a file; with
    // results 0 and 2 `foundName` is untouched.
    if (foundName != nullptr)
        *foundName = data.cFileName;
    return 1;
}

void CKfiledialogEx::clearPreview()
{
    if (m_preview.getElement() == m_pPreviewTree)
        m_preview.setElement(nullptr);
    delete m_pPreviewTree;
    m_pPreviewTree = nullptr;
}

CKRootCompound* CKfiledialogEx::takePreviewTree()
{
    CKRootCompound* tree = m_pPreviewTree;
    // The caller owns the tree from here and may delete it, so the window must stop pointing at
    // it.
    if (m_preview.getElement() == tree)
        m_preview.setElement(nullptr);
    m_pPreviewTree = nullptr;
    return tree;
}

void CKfiledialogEx::onFileNameChange(const CString& path)
{
    CString found;
    if (getFileState(path, &found) != 1) {
        // The preview is gone, so the file selected next is read again even
        // when it was the one shown before.
        clearPreview();
        m_sLastPath.Empty();
        m_preview.setElement(nullptr);
        return;
    }
    CString trimmed = path;
    trimmed.Trim(L" ");
    // The palette belongs to the drawing shown: it is made anew only when
    // a new file is read, so a file selected again keeps its colours.
    if (!m_bPreview || trimmed.CompareNoCase(m_sLastPath) == 0)
        return;
    // Recorded before the reading, so an unreadable file is not tried again on each repeated
    // selection. The comparison ignores case.
    m_sLastPath = trimmed;
    clearPreview();
    resetPalette();
    ++m_iReads;
    // The import's reading without its layer presets: the BMP reader, or the
    // import library with the DXF and plotter settings and the mirror. A file
    // that cannot be read leaves the preview empty.
    m_pPreviewTree = importDrawing(trimmed, &m_palette, nullptr, m_pSetting);
    // An import may leave the palette without colours; one entry is kept so that index 0 has a
    // layer and a pen.
    if (m_palette.getCount() == 0)
        m_palette.findOrAddColor(kWhite);
    m_preview.setPalette(&m_palette);
    m_preview.setElement(m_pPreviewTree);
}

void CKfiledialogEx::onPreviewCheck(bool on)
{
    m_bPreview = on;
    if (on) {
        // Switching on reads nothing by itself. Switching off dropped the tree, so the preview
        // stays empty until the next onFileNameChange.
        m_preview.setElement(m_pPreviewTree);
        return;
    }
    // Forgetting the path lets the same file be read again after the box is switched back on.
    m_sLastPath.Empty();
    clearPreview();
    m_preview.setElement(nullptr);
}
