// The RD smoothing dialog (see rd_smooth_dialog.h).
#include "orvex/view/rd_smooth_dialog.h"

#include "orvex/document/path_geometry.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/view/view_ctrl.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <algorithm>

namespace {

// The new path of every path below `element` that the map replaces, in the
// order of the tree; each is taken out of the map.
void collectInOrder(CKElement* element, CMapPtrToPtr& map, std::vector<CKPath*>& out)
{
    if (element == nullptr)
        return;
    void* value = nullptr;
    if (map.Lookup(element, value)) {
        out.push_back(static_cast<CKPath*>(value));
        // What stays in the map after the walk are new paths whose key was not met in the tree;
        // applyPreview appends those at the end. Children of a replaced element are not visited.
        map.RemoveKey(element);
        return;
    }
    if (element->getElementType() == CKElement::TYPE_PATH)
        return;
    auto* compound = dynamic_cast<CKCompound*>(element);
    CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        collectInOrder(dynamic_cast<CKElement*>(children->GetNext(pos)), map, out);
}

} // namespace

CKRdlcSmoothDlg::CKRdlcSmoothDlg(const CKObList* elements, CKSmoothingPara* para, const CKRect& rect)
    : platform::CDialogModel(IDD_RD_SMOOTH), m_pElements(elements), m_pPara(para),
      m_iWidth(static_cast<int>(rect.width())), m_iHeight(static_cast<int>(rect.height())),
      m_pOwnPreview(std::make_unique<CKViewCtrl>()), m_pPreview(m_pOwnPreview.get())
{
    // A negative size becomes 0 first, as the cast to unsigned would turn -1 into a huge one.
    m_pPreview->setWorkSize(static_cast<unsigned>(std::max(m_iWidth, 0)), static_cast<unsigned>(std::max(m_iHeight, 0)));
}

CKRdlcSmoothDlg::~CKRdlcSmoothDlg() = default;

void CKRdlcSmoothDlg::attachPreview(CKViewCtrl* ctrl)
{
    // Null goes back to the dialog's own control, so m_pPreview is never null.
    m_pPreview = ctrl != nullptr ? ctrl : m_pOwnPreview.get();
    m_pPreview->setWorkSize(static_cast<unsigned>(std::max(m_iWidth, 0)), static_cast<unsigned>(std::max(m_iHeight, 0)));
    // Before initialization there is nothing to do here, since onInitDialog sets up whichever
    // control is attached by then.
    if (isInitialized() && ctrl != nullptr)
        setupPreview();
}

const CKObList& CKRdlcSmoothDlg::previewElements() const
{
    return m_pPreview->getElements();
}

void CKRdlcSmoothDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.index(ID_APPROX, m_iApprox);
    dx.check(ID_ROUND, m_iRound);
    dx.index(ID_SHARP, m_iSharp);
    dx.text(ID_VALUE, m_iSmoothness);
}

void CKRdlcSmoothDlg::onInitDialog()
{
    resetItems(ID_SHARP);
    // The exchange works with list indexes, so the string ids must be consecutive and in the order
    // of the values kept in CKSmoothingPara: the first string is value 0.
    for (UINT s = IDS_SHARP_NONE; s <= IDS_SHARP_MOST; ++s)
        addItem(ID_SHARP, LoadString(s));
    resetItems(ID_APPROX);
    for (UINT s = IDS_APPROX_VERY_GOOD; s <= IDS_APPROX_NORMAL; ++s)
        addItem(ID_APPROX, LoadString(s));
    // The order matters: the lists are filled first, then the members are loaded, and only then
    // does updateData(false) carry them to the controls.
    loadParameters();
    updateData(false);
    setupPreview();
}

void CKRdlcSmoothDlg::setupPreview()
{
    CKViewCtrl& view = *m_pPreview;
    view.m_bRecolor = true;
    view.m_bShowHandles = false;
    view.m_bRotateToggle = false;
    view.setSelectable(false);
    view.setPenColor(COLOUR_PLAIN, RGB(255, 255, 255));
    view.setPenColor(COLOUR_SMOOTHED, RGB(255, 0, 0));
    // Cleared first, so setting up the same control again does not show the elements twice.
    view.clearElements();
    if (m_pElements != nullptr)
        view.addElements(m_pElements);
}

void CKRdlcSmoothDlg::loadParameters()
{
    if (m_pPara == nullptr)
        return;
    m_iApprox = m_pPara->getApproxType();
    m_iRound = m_pPara->getRoundCorner() ? 1 : 0;
    // The clamp keeps the value on the slider: a tolerance of 0 gives 1, and 1.5 gives 100.
    m_iSharp = m_pPara->getSharpCorner();
    // The slider takes the nearest whole percentage (a plain truncation
    // would turn 0.29 into 28).
    m_iSmoothness = std::clamp(roundToInt(m_pPara->getTolerance() * 100.0), 1, 100);
    CString pos;
    pos.Format(L"%d", m_iSmoothness);
    setText(ID_SLIDER, pos);
}

void CKRdlcSmoothDlg::storeParameters()
{
    if (m_pPara == nullptr)
        return;
    m_pPara->setApproxType(m_iApprox);
    m_pPara->setRoundCorner(m_iRound != 0);
    m_pPara->setSharpCorner(m_iSharp);
    // Turns the percentage back into a fraction, so 29 is stored as 0.29.
    m_pPara->setTolerance(m_iSmoothness * 0.01);
}

void CKRdlcSmoothDlg::slide(int position)
{
    // Takes over the choices made in the other controls first; without this the updateData(false)
    // below would put the old ones back. The smoothness it reads is replaced by the position.
    updateData(true);
    m_iSmoothness = std::clamp(position, 1, 100);
    CString pos;
    pos.Format(L"%d", m_iSmoothness);
    setText(ID_SLIDER, pos);
    updateData(false);
}

void CKRdlcSmoothDlg::releaseSlider()
{
    m_iFocus = ID_PREVIEW;
}

bool CKRdlcSmoothDlg::wheel(short delta, POINT screen)
{
    m_iFocus = ID_PREVIEW;
    return m_pPreview->onMouseWheel(0, delta, screen);
}

// Hands out a request once: the id is cleared on reading, and 0 means that no focus change is
// wanted.
int CKRdlcSmoothDlg::takeFocusRequest()
{
    const int id = m_iFocus;
    m_iFocus = 0;
    return id;
}

void CKRdlcSmoothDlg::onSelect(int id, int /*index*/)
{
    // A new sharp-corner or approximation choice hands the keyboard to the
    // preview, as the slider's release does.
    if (id == ID_SHARP || id == ID_APPROX)
        m_iFocus = ID_PREVIEW;
}

void CKRdlcSmoothDlg::applyPreview()
{
    // Input that fails the exchange leaves the parameters and the preview as they were.
    if (!updateData(true))
        return;
    // The smoothing calls below read their settings from m_pPara, so the dialog's values must be
    // stored before them.
    storeParameters();
    CKViewCtrl& view = *m_pPreview;
    view.clearElements();
    if (m_pElements == nullptr)
        return;
    view.addElements(m_pElements);
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos));
        if (element == nullptr)
            continue;
        // Filled by smoothing with the original path as key and its new path as value, one map per
        // element. The 10 is the block size for allocation, not a limit.
        CMapPtrToPtr map(10);
        if (element->getElementType() == CKElement::TYPE_PATH)
            static_cast<CKPath*>(element)->smoothing(m_pPara, &map, nullptr);
        else if (element->getElementType() == CKElement::TYPE_COMPOUND)
            static_cast<CKCompound*>(element)->smoothing(m_pPara, &map, nullptr);
        else
            continue;
        std::vector<CKPath*> smoothed;
        collectInOrder(element, map, smoothed);
        // Map order is arbitrary, which is why the tree walk comes first and only the leftovers
        // are taken this way.
        for (POSITION m = map.GetStartPosition(); m != nullptr;) {
            void* key = nullptr;
            void* value = nullptr;
            map.GetNextAssoc(m, key, value);
            smoothed.push_back(static_cast<CKPath*>(value));
        }
        // The new paths belong to this method, which deletes each one after handing it to the
        // view; this relies on addElement not keeping the pointer.
        for (CKPath* path : smoothed) {
            view.addElement(path);
            delete path;
        }
    }
}

bool CKRdlcSmoothDlg::onClick(int id)
{
    // False tells the caller that the button was not handled here.
    switch (id) {
    case ID_APPLY:
        applyPreview();
        return true;
    case ID_FULL_FRAME:
        m_pPreview->zoomToFit();
        return true;
    default:
        return false;
    }
}

void CKRdlcSmoothDlg::onOK()
{
    // A failed exchange keeps the dialog open. On success only the parameters are stored; the
    // elements themselves are not smoothed here.
    if (!updateData(true))
        return;
    storeParameters();
    endDialog(IDOK);
}
