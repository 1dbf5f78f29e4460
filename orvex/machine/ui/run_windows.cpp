#include "orvex/machine/ui/run_windows.h"

#include "orvex/document/document.h"
#include "orvex/machine/face_plate.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wx_support.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <iterator>
#include <vector>

CKRunWnd::CKRunWnd(CWnd* parent, CKDoc* doc, CWnd* view, CKSetting* setting)
    : CModelWindow<CKRunDlg>(parent, doc, view, setting), m_alive(std::make_shared<std::atomic<bool>>(true))
{
    installRunWindows();
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    model().setQueryNotifier([this, alive] {
        // On the worker: the interface thread takes the result.
        if (wxTheApp == nullptr)
            return;
        wxTheApp->CallAfter([this, alive] {
            if (!alive->load())
                return;
            model().finishStateQuery();
            ShowModel();
        });
    });
}

CKRunWnd::~CKRunWnd()
{
    m_alive->store(false);
}

BOOL CKExtendSettingWnd::OnInitDialog()
{
    const BOOL result = CKListCtrlWindow<CKExtendSettingDlg>::OnInitDialog();
    for (int id : {CKExtendSettingDlg::ID_PRE_LIST, CKExtendSettingDlg::ID_NEXT_LIST}) {
        CKListCtrl* list = listCtrl(id);
        if (list == nullptr)
            continue;
        list->setColumnWidths(std::vector<int>(std::begin(CKExtendSettingDlg::COLUMN_WIDTHS),
                                               std::end(CKExtendSettingDlg::COLUMN_WIDTHS)));
        list->setColumnFormats({2, 2, 2});
        CKListCtrl::DragHandlers drag;
        drag.begin = Guarded([this, id](int row) { model().beginDrag(id, row); });
        drag.move = Guarded([this](const std::vector<int>& tops, int y) { model().dragTo(tops, y); });
        drag.drop = Guarded([this](const std::vector<int>& tops, int y) { model().dropAt(tops, y); });
        drag.cancel = Guarded([this] { model().cancelDrag(); });
        list->setDragHandlers(std::move(drag));
        // The right button selects the row under the cursor (on the empty
        // space below the rows no row stays selected); the toolkit then
        // sends the context-menu event (also sent by the menu key), which
        // opens the rows' menu over the selected row only.
        BindWx(list, wxEVT_RIGHT_DOWN, [this, id, list](wxMouseEvent& e) {
            e.Skip();
            list->SetFocus();
            if (e.GetY() < CKListCtrl::HEADER_HEIGHT)
                return;
            model().pressRightButton(id, list->rowAt(e.GetY()));
            ShowModel();
        });
        BindWx(list, wxEVT_CONTEXT_MENU, [this, id, list](wxContextMenuEvent& e) {
            wxPoint at = e.GetPosition();
            const int row = model().getSel(id);
            if (at == wxDefaultPosition) {
                // From the keyboard: below the selected row's number.
                const RECT cell = list->cellRect(row, 0);
                at = list->ClientToScreen(wxPoint(cell.left + 4, cell.bottom));
            } else if (row < 0 || list->rowAt(list->ScreenToClient(at).y) != row) {
                // The mouse: only over the selected row.
                return;
            }
            showRowMenu(id, at.x, at.y);
        });
    }
    return result;
}

void CKExtendSettingWnd::showRowMenu(int listId, int screenX, int screenY)
{
    const int row = model().getSel(listId);
    if (row < 0)
        return;
    CMenu menu;
    if (!menu.LoadMenu(CKExtendSettingDlg::ID_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr)
        return;
    const int command = popup->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, screenX, screenY, this);
    model().contextCommand(listId, row, command);
    ShowModel();
}

CKListCtrl* CKExtendSettingWnd::listCtrl(int listId) const
{
    wxWindow* root = GetWx();
    if (root == nullptr)
        return nullptr;
    return dynamic_cast<CKListCtrl*>(root->FindWindow(platform::ui::toWxId(static_cast<UINT>(listId))));
}

namespace {

// Dispatches what is pending, a bounded number of events at a time, so a
// job keeps its windows painted and its Cancel button pressable.
void pumpPending()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop == nullptr)
        return;
    for (int n = 0; n < 64 && loop->Pending(); ++n)
        loop->Dispatch();
    if (wxTheApp != nullptr)
        wxTheApp->ProcessPendingEvents();
}

CKZCalibration::Drawing firstDrawing()
{
    CKZCalibration::Drawing drawing;
    CWinApp* app = AfxGetApp();
    if (app == nullptr || app->GetDocTemplates().empty())
        return drawing;
    CDocTemplate* t = app->GetDocTemplates().front();
    POSITION pos = t->GetFirstDocPosition();
    auto* doc = pos != nullptr ? dynamic_cast<CKDoc*>(t->GetNextDoc(pos)) : nullptr;
    if (doc == nullptr)
        return drawing;
    drawing.doc = doc;
    return drawing;
}

// The machine panel's "Setting" opens the Additional Control window, with
// its owner-drawn lists (check cells, row drags) and the lists' columns.
[[maybe_unused]] const bool g_additionalControl = [] {
    CKTabFacePlateModel::setAdditionalControlOpener([](CKSetting* setting) {
        CKExtendSettingWnd window(nullptr, setting);
        window.DoModal();
    });
    return true;
}();

} // namespace

void installRunWindows()
{
    CKRunHooks hooks = runHooks();
    if (!hooks.pump) {
        hooks.pump = pumpPending;
        setRunHooks(hooks);
    }
    CKZCalibration::setDrawingFinder(firstDrawing);
}
