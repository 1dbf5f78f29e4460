// CKViewWnd: the main view's window over wx.
#include "orvex/view/ui/view_wnd.h"
#include "orvex/controls/ui/window_support.h"
#include "orvex/document/ui/text_dialogs.h"
#include "orvex/editing/conversion_operations.h"
#include "orvex/layers/ele_attribute_bar_model.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/machine/ui/settings_dialogs.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/root_compound.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstring>

#include "orvex/document/document.h"
#include "orvex/document/file_dialog_ex.h"
#include "orvex/editing/ui/editing_dialogs.h"
#include "orvex/layers/ui/ele_attribute_bar.h"
#include "orvex/lgp/lgp_table_dlg.h"
#include "orvex/lgp/ui/lgp_dialogs.h"
#include "orvex/machine/ui/run_windows.h"
#include "orvex/res/cursor_resources.h"
#include "orvex/settings/program.h"
#include "orvex/view/rd_smooth_dialog.h"
#include "orvex/view/ui/rd_smooth_window.h"
#include "orvex/view/ui/view_frame.h"
#include "orvex/view/ui/view_wnd_job_hooks.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "platform/ui/menu.h"
#include "platform/ui/winapp.h"

IMPLEMENT_DYNCREATE(CKViewWnd, CView)

namespace {

// The virtual-key code of a wx key.
UINT virtualKey(int code)
{
    switch (code) {
    case WXK_LEFT: return VK_LEFT;
    case WXK_RIGHT: return VK_RIGHT;
    case WXK_UP: return VK_UP;
    case WXK_DOWN: return VK_DOWN;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_DELETE: return VK_DELETE;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_CONTROL: return VK_CONTROL;
    default: return code >= 'a' && code <= 'z' ? static_cast<UINT>(code - 32) : static_cast<UINT>(code);
    }
}

// The keys the view handles itself: the arrows, Enter, Esc and Delete.
bool isViewKey(UINT key)
{
    return (key >= VK_LEFT && key <= VK_DOWN) || key == VK_RETURN || key == VK_ESCAPE || key == VK_DELETE;
}

// A click in the view gives it the keyboard: its window becomes the active
// one when it is not (without a window manager nothing else would make it
// so, and no key would arrive), and the focus moves into the view.
void takeKeyboard(wxWindow* panel)
{
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(panel));
    if (top != nullptr && !top->IsActive())
        top->Raise();
    if (wxWindow::FindFocus() != panel)
        panel->SetFocus();
}

}  // namespace

// The program's dialogs behind the view: the location frame's, the text's
// and the numbering label's dialogs; the rest answer as CKViewHooks does
// until their dialogs exist.
// The smoothing dialog's template.
constexpr UINT IDD_SMOOTHING_WND = 162;

class CKViewWndHooks : public CKViewHooks, public IKLayerDialogView {
public:
    explicit CKViewWndHooks(CKViewWnd* wnd) : m_pWnd(wnd) {}
    ~CKViewWndHooks() override
    {
        for (CDialog* d : {static_cast<CDialog*>(m_pCutDlg.get()), static_cast<CDialog*>(m_pEngraveDlg.get()),
                           static_cast<CDialog*>(m_pBmpDlg.get()), static_cast<CDialog*>(m_pSmoothingDlg.get()),
                           static_cast<CDialog*>(m_pInnerOutlineDlg.get())})
            if (d != nullptr)
                d->DestroyWindow();
    }

    // The modeless dialogs by template: the three layer dialogs (made on
    // first use; showing one runs its refresh), smoothing and interval
    // compensation.
    void showModeless(UINT templateId, bool show) override
    {
        CKView* view = m_pWnd->getView();
        IKProgram* app = getProgram();
        CKSetting* setting = app != nullptr ? app->getSetting() : nullptr;
        CKDoc* doc = view != nullptr ? view->getDocument() : nullptr;
        CDialog* dialog = nullptr;
        if (templateId == IDD_SMOOTHING_WND)
            dialog = smoothingDialog(setting);
        else if (templateId == IDD_INNER_OUTLINE)
            dialog = innerOutlineDialog(setting, doc);
        else if (templateId == IDD_INDEX_COLOR)
            present(layerDialog(m_pCutDlg, IDD_INDEX_COLOR), show);
        else if (templateId == IDD_ENGRAVE_SETTING)
            present(layerDialog(m_pEngraveDlg, IDD_ENGRAVE_SETTING), show);
        else if (templateId == IDD_BMP_SETTING)
            present(layerDialog(m_pBmpDlg, IDD_BMP_SETTING), show);
        if (dialog != nullptr)
            dialog->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    // A double-click on an element: its layer dialog on the element's row.
    void showCutSetting(int colorIndex) override
    {
        if (CKIndexColorDlg* dialog = layerDialog(m_pCutDlg, IDD_INDEX_COLOR)) {
            dialog->model().setCurrentLayer(colorIndex);
            if (dialog->model().isShown())
                dialog->model().refreshLayers();
            present(dialog, true);
        }
    }
    void showEngraveSetting(int colorIndex) override
    {
        if (CKEngravingSettingDlg* dialog = layerDialog(m_pEngraveDlg, IDD_ENGRAVE_SETTING)) {
            dialog->model().setCurrentLayer(colorIndex);
            // Shown again, so that the new row is loaded.
            dialog->model().showWindow(false);
            present(dialog, true);
        }
    }
    void showBitmapSetting() override { present(layerDialog(m_pBmpDlg, IDD_BMP_SETTING), true); }
    // The shown Cut Setting dialog's layers again (a layer was added or
    // changed by a placement or the bus).
    void refreshCutDlg() override
    {
        if (m_pCutDlg && m_pCutDlg->model().isShown()) {
            m_pCutDlg->model().refreshLayers();
            m_pCutDlg->ShowModel();
        }
    }
    // The colours of the selection changed: the layer dialogs show the
    // layers they have now.
    void refreshLayerDialogs() override
    {
        refreshCutDlg();
        if (m_pEngraveDlg && m_pEngraveDlg->model().isShown()) {
            m_pEngraveDlg->model().refreshLayers();
            m_pEngraveDlg->ShowModel();
        }
        if (m_pBmpDlg && m_pBmpDlg->model().isShown()) {
            m_pBmpDlg->model().syncLayerList();
            m_pBmpDlg->ShowModel();
        }
    }
    void enableCutDlgPages() override
    {
        if (m_pCutDlg && m_pCutDlg->model().isShown()) {
            m_pCutDlg->model().enablePages();
            m_pCutDlg->ShowModel();
        }
    }
    // A layer dialog, made on first use over the view's document.
    template <class Dlg>
    Dlg* layerDialog(std::unique_ptr<Dlg>& slot, UINT templateId)
    {
        if (!slot) {
            CKView* view = m_pWnd->getView();
            IKProgram* app = getProgram();
            slot = std::make_unique<Dlg>(m_pWnd, this, app != nullptr ? app->getSetting() : nullptr,
                                         view != nullptr ? view->getDocument() : nullptr);
            if (!slot->Create(templateId)) {
                slot.reset();
                return nullptr;
            }
        }
        return slot.get();
    }
    // Shows or hides a layer dialog; its model hears of it first (showing
    // refreshes it) and the window then mirrors the model.
    template <class Dlg>
    static void present(Dlg* dialog, bool show)
    {
        if (dialog == nullptr)
            return;
        dialog->model().showWindow(show);
        dialog->ShowWindow(show ? SW_SHOW : SW_HIDE);
        dialog->ShowModel();
    }
    // The smoothing dialog (made on first use, filled each time it shows);
    // hiding itself clears the view's shown flag.
    CDialog* smoothingDialog(CKSetting* setting)
    {
        if (!m_pSmoothingDlg) {
            if (setting == nullptr)
                return nullptr;
            m_pSmoothingDlg = std::make_unique<CKSmoothingWnd>(m_pWnd, setting->getSmoothingPara(), [this] {
                if (CKView* view = m_pWnd->getView())
                    view->m_bSmoothingDlgShown = false;
            });
            if (!m_pSmoothingDlg->Create(IDD_SMOOTHING_WND)) {
                m_pSmoothingDlg.reset();
                return nullptr;
            }
        }
        m_pSmoothingDlg->model().showSettings();
        return m_pSmoothingDlg.get();
    }
    // Interval compensation, running its operation on the view's document.
    CDialog* innerOutlineDialog(CKSetting* setting, CKDoc* doc)
    {
        if (!m_pInnerOutlineDlg) {
            m_pInnerOutlineDlg = std::make_unique<CKInnerOutlineDlg>(m_pWnd, setting, doc, &m_innerOutline);
            if (!m_pInnerOutlineDlg->Create(IDD_INNER_OUTLINE)) {
                m_pInnerOutlineDlg.reset();
                return nullptr;
            }
        }
        return m_pInnerOutlineDlg.get();
    }
    // Offsets the sources as one undo step; the sources whose offset failed
    // (still in the root) leave the list.
    class InnerOutlineRunner : public IKInnerOutlineRunner {
    public:
        explicit InnerOutlineRunner(CKViewWnd* wnd) : m_pWnd(wnd) {}
        void run(std::vector<CKElement*>& sources, double compensation, int cornerOption) override
        {
            CKView* view = m_pWnd->getView();
            CKDoc* doc = view != nullptr ? view->getDocument() : nullptr;
            if (doc == nullptr || sources.empty())
                return;
            auto* list = new CKObList();
            for (CKElement* e : sources)
                list->AddTail(e);
            doc->executeOperation(new CKOpInnerOutline(list, compensation, cornerOption, doc, view));
            CKRootCompound* root = doc->findRootCompound();
            std::vector<CKElement*> done;
            for (CKElement* e : sources)
                if (root == nullptr || root->getChildElementPosition(e) < 0)
                    done.push_back(e);
            sources.swap(done);
            view->invalidate(true);
        }

    private:
        CKViewWnd* m_pWnd;
    };

    void redrawView() override
    {
        if (CKView* view = m_pWnd->getView())
            view->invalidate(true);
    }
    void layerDialogHidden(UINT templateId) override
    {
        CKView* view = m_pWnd->getView();
        if (view == nullptr)
            return;
        if (templateId == IDD_INDEX_COLOR)
            view->m_bCutDlgShown = false;
        else if (templateId == IDD_ENGRAVE_SETTING)
            view->m_bEngraveDlgShown = false;
        else if (templateId == IDD_BMP_SETTING)
            view->m_bBmpDlgShown = false;
    }
    bool editFrame(CKDiePosition* frame, int mode) override
    {
        CKView* view = m_pWnd->getView();
        CKDiePositionDlg dialog(m_pWnd, frame, mode, view != nullptr ? view->getDocument() : nullptr);
        return dialog.DoModal() == IDOK;
    }
    bool editText(CKDoc* doc, CKText* text, int mode) override
    {
        IKProgram* app = getProgram();
        CKTextDlg dialog(doc, text, app != nullptr ? app->getSetting() : nullptr, mode, m_pWnd);
        return dialog.DoModal() == IDOK;
    }
    // The cut-material dialog of the machine panel, modal.
    int runCutMaterial(CKSetting* setting, CKDoc* doc) override
    {
        if (setting == nullptr)
            return IDCANCEL;
        CKCutMaterialWnd dialog(m_pWnd, setting, doc, m_pWnd);
        return static_cast<int>(dialog.DoModal());
    }
    // The RD smoothing dialog with its preview of the selection, modal.
    int runRdSmoothing(CKDoc* /*doc*/, const CObList* selection, CKSmoothingPara* para, const RECT& preview) override
    {
        if (para == nullptr)
            return IDCANCEL;
        CKRdlcSmoothDlg model(static_cast<const CKObList*>(selection), para,
                              CKRect(preview.left, preview.top, preview.right, preview.bottom));
        CKRdlcSmoothWnd dialog(&model, m_pWnd);
        return static_cast<int>(dialog.DoModal());
    }
    bool editLabel(CKJumpFileLabel* label, int mode) override
    {
        CKView* view = m_pWnd->getView();
        CKJumpFileLabelDlg dialog(m_pWnd, label, mode, view != nullptr ? view->getDocument() : nullptr);
        return dialog.DoModal() == IDOK;
    }

    // The open dialog with its preview; the previewed drawing goes to the
    // view with the dialog's palette (kept until the next import).
    bool chooseImportFile(const CString& filter, DWORD flags, CString& path, CKRootCompound** previewed,
                          CKColorPalette** previewPalette, bool* previewRead) override
    {
        m_pImportDialog = std::make_unique<CKfiledialogEx>(TRUE, nullptr, nullptr, flags, filter);
        IKProgram* app = getProgram();
        m_pImportDialog->setSetting(app != nullptr ? app->getSetting() : nullptr);
        if (previewed != nullptr)
            *previewed = nullptr;
        if (previewPalette != nullptr)
            *previewPalette = nullptr;
        if (previewRead != nullptr)
            *previewRead = false;
        if (m_pImportDialog->DoModal() != IDOK)
            return false;
        path = m_pImportDialog->GetPathName();
        // The preview read the chosen file (its last path is that file's).
        CString chosen = path;
        chosen.Trim(L" ");
        if (previewRead != nullptr)
            *previewRead = m_pImportDialog->isPreviewOn() && chosen.CompareNoCase(m_pImportDialog->getLastPath()) == 0;
        if (previewed != nullptr && previewPalette != nullptr) {
            *previewed = m_pImportDialog->takePreviewTree();
            *previewPalette = *previewed != nullptr ? m_pImportDialog->getPalette() : nullptr;
        }
        return true;
    }

    // The measuring window: made on first use as a modeless child of the
    // view's window and kept for the view's life; its close box takes the
    // view back to the selection mode.
    void setMeasurement(const CKMeasurement& m) override
    {
        CKLGPMeasureDlg* window = measureWindow();
        if (window == nullptr)
            return;
        window->model().setMeasurement(m.length, m.gap1, m.gap2, m.gap3, m.gap4, m.point, m.vertical != 0);
        window->ShowModel();
    }
    // The table tool, modal over the view (its window through the dialog
    // hook); OK hands the grid to the document itself.
    void showLgpTable(CKElement* areaOrGrid, bool isGrid) override
    {
        runLgpTableDialog(m_pWnd->getView(), areaOrGrid, isGrid);
    }
    void showMeasureWindow(bool show) override
    {
        if (!show && !m_pMeasure)
            return;
        CKLGPMeasureDlg* window = measureWindow();
        if (window == nullptr)
            return;
        window->model().showWindow(show);
        window->ShowWindow(show ? SW_SHOW : SW_HIDE);
        window->ShowModel();
    }

private:
    CKLGPMeasureDlg* measureWindow()
    {
        if (m_pMeasure)
            return m_pMeasure.get();
        m_pMeasure = std::make_unique<CKLGPMeasureDlg>(m_pWnd, [this] {
            if (CKView* view = m_pWnd->getView()) {
                view->setMode(CKView::MODE_SELECT);
                view->invalidate(true);
            }
            if (m_pMeasure)
                m_pMeasure->ShowWindow(SW_HIDE);
        });
        if (!m_pMeasure->Create(IDD_LGP_MEASURE, m_pWnd)) {
            m_pMeasure.reset();
            return nullptr;
        }
        return m_pMeasure.get();
    }

    CKViewWnd* m_pWnd;
    std::unique_ptr<CKfiledialogEx> m_pImportDialog;
    std::unique_ptr<CKIndexColorDlg> m_pCutDlg;
    std::unique_ptr<CKSmoothingWnd> m_pSmoothingDlg;
    InnerOutlineRunner m_innerOutline{m_pWnd};
    std::unique_ptr<CKInnerOutlineDlg> m_pInnerOutlineDlg;
    std::unique_ptr<CKEngravingSettingDlg> m_pEngraveDlg;
    std::unique_ptr<CKBmpSettingDlg> m_pBmpDlg;
    std::unique_ptr<CKLGPMeasureDlg> m_pMeasure;
};

CKViewWnd::CKViewWnd() : CKWxViewHost(this)
{
}

CKViewWnd::~CKViewWnd()
{
    // The view unsubscribes and lets go of this window before it goes.
    m_pView.reset();
    m_pHooks.reset();
}

BOOL CKViewWnd::Create(CFrameWnd* frame, CCreateContext* context)
{
    if (frame == nullptr || frame->GetWx() == nullptr)
        return FALSE;
    auto* panel = new wxPanel(frame->GetWx(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxWANTS_CHARS | wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE);
    panel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    auto* sizer = frame->GetWx()->GetSizer();
    if (sizer == nullptr) {
        sizer = new wxBoxSizer(wxVERTICAL);
        frame->GetWx()->SetSizer(sizer);
    }
    sizer->Add(panel, 1, wxEXPAND);
    AttachWx(panel, true);
    m_dwStyle = WS_CHILD | WS_VISIBLE;
    if (context != nullptr && context->m_pCurrentDoc != nullptr) {
        m_pDocument = context->m_pCurrentDoc;
        m_pDocument->AddView(this);
    }
    IKProgram* app = getProgram();
    m_pView = std::make_unique<CKView>(this, dynamic_cast<CKDoc*>(m_pDocument),
                                       app != nullptr ? app->getSetting() : nullptr,
                                       app != nullptr ? app->getMessageBus() : nullptr);
    m_pHooks = std::make_unique<CKViewWndHooks>(this);
    m_pView->setHooks(m_pHooks.get());
    m_pJobHooks = std::make_unique<CKViewWndJobHooks>(this);
    m_pView->setJobHooks(m_pJobHooks.get());

    BindWx(panel, wxEVT_PAINT, [this, panel](wxPaintEvent&) {
        wxPaintDC dc(panel);
        // While a job is drawn live the window shows the job's picture: a
        // repaint then must not put the bare drawing over the moves so far.
        if (m_pLivePicture != nullptr && m_pLivePicture->IsValid()) {
            dc.DrawBitmap(toBitmap(*m_pLivePicture), 0, 0);
            return;
        }
        paintPicture();
        if (m_pPicture && m_pPicture->IsValid())
            dc.DrawBitmap(toBitmap(*m_pPicture), 0, 0);
    });
    // The paint covers every pixel: nothing is erased first.
    panel->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    panel->Bind(wxEVT_SIZE, [panel](wxSizeEvent& e) {
        panel->Refresh(false);
        e.Skip();
    });
    BindWx(panel, wxEVT_MOUSEWHEEL, [this, panel](wxMouseEvent& e) {
        const wxPoint screen = panel->ClientToScreen(e.GetPosition());
        const int delta = e.GetWheelRotation() >= 0 ? 120 : -120;
        if (!m_pView->onMouseWheel(0, static_cast<short>(delta), POINT{screen.x, screen.y}))
            e.Skip();
    });
    auto scroll = [this](wxScrollWinEvent& e, UINT code) {
        const UINT pos = static_cast<UINT>(e.GetPosition());
        if (e.GetOrientation() == wxHORIZONTAL)
            m_pView->onHScroll(code, pos);
        else
            m_pView->onVScroll(code, pos);
    };
    bindWindowScrolls(*this, panel, scroll, true);
    BindWx(panel, wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        m_keysDown.insert(e.GetKeyCode());
        const bool handled = SendMessage(WM_KEYDOWN, static_cast<WPARAM>(e.GetKeyCode()), 0) != 0;
        const UINT key = virtualKey(e.GetKeyCode());
        m_pView->OnKeyDown(key, 1, 0);
        // The keys the view acts on end here: passed on, an arrow would
        // move the focus out of the view (so only the first press would
        // nudge) and Delete would reach the menu's Delete item as well.
        if (!handled && !isViewKey(key))
            e.Skip();
    });
    BindWx(panel, wxEVT_KEY_UP, [this](wxKeyEvent& e) {
        // W comes with its scan code (0x11 on a standard keyboard) in the
        // flags, which tells the profile key from other W keys.
        const UINT key = virtualKey(e.GetKeyCode());
        // The release of a key pressed elsewhere (the Esc or Return that
        // closed a menu or a dialog) is not the view's.
        if (m_keysDown.erase(e.GetKeyCode()) > 0)
            m_pView->OnKeyUp(key, 1, key == 0x57 ? 0x11 : 0);
        e.Skip();
    });
    // Keys held when the focus leaves are released elsewhere.
    BindWx(panel, wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        m_keysDown.clear();
        e.Skip();
    });
    auto mouse = [this, panel](const wxEventTypeTag<wxMouseEvent>& type, void (CKView::*handler)(UINT, CPoint)) {
        BindWx(panel, type, [this, panel, handler](wxMouseEvent& e) {
            if (e.ButtonDown())
                takeKeyboard(panel);
            const wxPoint p = e.GetPosition();
            m_ptMouse = POINT{p.x, p.y};
            m_bMouseKnown = true;
            (m_pView.get()->*handler)(wxMouseFlags(e), CPoint(p.x, p.y));
            if (m_pView->getMode() != CKView::MODE_PAN && !m_pView->OnSetCursor(HTCLIENT))
                setCursor(0);
            e.Skip();
        });
    };
    // Outside the window the cursor is read from the system again.
    BindWx(panel, wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        m_bMouseKnown = false;
        e.Skip();
    });
    mouse(wxEVT_LEFT_DOWN, &CKView::OnLButtonDown);
    mouse(wxEVT_LEFT_UP, &CKView::OnLButtonUp);
    mouse(wxEVT_MOTION, &CKView::OnMouseMove);
    mouse(wxEVT_RIGHT_DOWN, &CKView::OnRButtonDown);
    mouse(wxEVT_RIGHT_UP, &CKView::OnRButtonUp);
    mouse(wxEVT_MIDDLE_DOWN, &CKView::OnMButtonDown);
    mouse(wxEVT_MIDDLE_UP, &CKView::OnMButtonUp);
    mouse(wxEVT_LEFT_DCLICK, &CKView::OnLButtonDblClk);
    m_pView->onCreate();
    frame->GetWx()->Layout();
    return TRUE;
}

void CKViewWnd::OnDraw(CDC* pDC)
{
    if (m_pView)
        m_pView->onPaint(pDC);
}

BOOL CKViewWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (m_pView && m_pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CKViewWnd::paintView(CImageDC* picture)
{
    if (m_pView)
        m_pView->onPaint(picture);
}

void CKViewWnd::showPicturePart(CImageDC& picture, const RECT& part)
{
    const int left = std::max(0, static_cast<int>(part.left));
    const int top = std::max(0, static_cast<int>(part.top));
    const int right = std::min(picture.GetWidth(), static_cast<int>(part.right));
    const int bottom = std::min(picture.GetHeight(), static_cast<int>(part.bottom));
    if (m_pWx == nullptr || !picture.IsValid() || left >= right || top >= bottom)
        return;
    {
        wxClientDC dc(m_pWx);
        dc.DrawBitmap(toBitmap(picture, left, top, right - left, bottom - top), left, top);
    }
    // Onto the screen now (the work that draws does not return to the event
    // loop until it ends): a pending repaint runs, then the display is
    // flushed.
    m_pWx->Update();
}

void CKViewWnd::OnTimer(UINT_PTR id)
{
    if (m_pView)
        m_pView->onTimer(id);
    CView::OnTimer(id);
}

void CKViewWnd::setCursor(int resourceId)
{
    if (m_pWx == nullptr)
        return;
    CKWxViewHost::setCursor(resourceId);
    m_iCursor = resourceId;
}

int CKViewWnd::trackPopupMenu(UINT menuId, int subMenu, POINT client, const CKPopupState& state)
{
    CMenu menu;
    if (!menu.LoadMenu(menuId))
        return -1;
    CMenu* popup = menu.GetSubMenu(subMenu);
    if (popup == nullptr)
        return -1;
    // The resource's items start grayed; the state enables and checks.
    for (UINT id : popup->CommandIds()) {
        bool enabled = state.enableAll;
        for (UINT e : state.enabled)
            enabled = enabled || e == id;
        popup->EnableMenuItem(id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        bool checked = false;
        for (UINT c : state.checked)
            checked = checked || c == id;
        popup->CheckMenuItem(id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
    // A sub-menu ("Engrave", "LGP") is grayed with all of its items.
    for (int i = 0; i < popup->GetMenuItemCount(); ++i)
        if (const CMenu* sub = popup->GetSubMenu(i)) {
            bool any = false;
            for (UINT id : sub->CommandIds())
                any = any || (sub->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) == 0;
            popup->EnableMenuItem(static_cast<UINT>(i), MF_BYPOSITION | (any ? MF_ENABLED : MF_GRAYED));
        }
    // The keys of the menu are the menu's: a release that follows it
    // belongs to a press the view did not see.
    m_keysDown.clear();
    POINT screen = client;
    if (m_pWx != nullptr) {
        const wxPoint p = m_pWx->ClientToScreen(wxPoint(client.x, client.y));
        screen = POINT{p.x, p.y};
    }
    return popup->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this);
}

void CKViewWnd::setStatusText(int pane, const CString& text)
{
    if (auto* frame = dynamic_cast<IKViewFrame*>(AfxGetMainWnd()))
        frame->setStatusText(pane, text);
}

void CKViewWnd::refreshAttributeBar(CKDoc* doc)
{
    // The view that refreshes is the one the user works in: the bar binds
    // to it (and refreshes) when it shows another view, else refreshes.
    if (auto* frame = dynamic_cast<IKViewFrame*>(AfxGetMainWnd())) {
        CKEleAttributeBar& bar = frame->getAttributeBar();
        if (bar.getView() != this || (bar.getModel() != nullptr && bar.getModel()->getDocument() != doc))
            bar.bindView(this, doc, getView());
        else
            bar.refresh();
    }
}
