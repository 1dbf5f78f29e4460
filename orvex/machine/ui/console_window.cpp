// The System Setting dialog's window (see console_window.h).
#include "orvex/machine/ui/console_window.h"

#include "orvex/controls/ui/list_wnd_window.h"
#include "orvex/machine/rd_settings_pages.h"
#include "platform/ui/controls.h"
#include "platform/ui/model_dialog.h"
#include "platform/ui/wx_support.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

using namespace platform::ui;

namespace {

// Every control of a container by id (direct children only, so a page's
// controls never stand in for the dialog's).
std::map<int, wxWindow*> controlsOf(wxWindow* container)
{
    std::map<int, wxWindow*> out;
    for (wxWindow* child : container->GetChildren())
        if (child->GetId() != wxID_ANY && child->GetId() >= 0)
            out.emplace(static_cast<int>(fromWxId(child->GetId())), child);
    return out;
}

// Shows the model's own controls on their widgets (every kind of control
// the platform's model windows show).
void mirror(platform::CDialogModel& model, const std::map<int, wxWindow*>& widgets)
{
    for (const auto& [id, w] : widgets)
        if (const platform::ModelControl* c = model.findControl(id))
            platform::ui::showModelControl(w, *c);
}

// Passes one control notification to the model.
void dispatch(platform::CDialogModel& model, wxWindow* w, int id, UINT code)
{
    const platform::ModelControl* c = model.findControl(id);
    if (c == nullptr || w == nullptr)
        return;
    switch (c->kind) {
    case platform::ControlKind::Edit:
        if (code == EN_CHANGE) {
            if (auto* text = dynamic_cast<wxTextCtrl*>(w))
                model.typeText(id, fromWx(text->GetValue()));
        } else if (code == EN_KILLFOCUS) {
            model.leave(id);
        }
        break;
    case platform::ControlKind::Button:
    case platform::ControlKind::DefButton:
    case platform::ControlKind::CheckBox:
    case platform::ControlKind::Radio:
        if (code == BN_CLICKED)
            model.click(id);
        break;
    case platform::ControlKind::ListBox:
    case platform::ControlKind::ComboDropList:
    case platform::ControlKind::ComboDropDown:
        if (code == LBN_SELCHANGE || code == CBN_SELCHANGE) {
            auto* items = dynamic_cast<wxItemContainer*>(w);
            model.select(id, items != nullptr && items->GetSelection() != wxNOT_FOUND ? items->GetSelection() : -1);
        }
        break;
    default:
        break;
    }
}

} // namespace

// One page on the tab control: a panel with the page's template controls,
// passing their events to the page model.
class CKSettingsPageWnd : public CWnd {
public:
    CKSettingsPageWnd(CKSystemSettingWnd& owner, wxWindow* parent, platform::CDialogModel* page)
        : m_Owner(owner), m_pPage(page)
    {
        auto* panel = new wxPanel(parent);
        if (const platform::DialogTemplate* t = platform::findDialogTemplate(page->getTemplateId()))
            for (const platform::ControlTemplate& c : t->controls)
                createControl(panel, c);
        m_Widgets = controlsOf(panel);
        AttachWx(panel, false);
        // The history edits of a page that keeps them (the motion page's
        // accelerations) get their drop-down lists.
        m_pHistoryLists = std::make_unique<CKHistoryLists>(panel, page, Guarded([this] { m_Owner.ShowModel(); }));
    }
    ~CKSettingsPageWnd() override
    {
        m_pHistoryLists.reset();
        DetachWx();
    }

    wxWindow* panel() const { return GetWx(); }
    wxWindow* widget(int id) const
    {
        auto it = m_Widgets.find(id);
        return it == m_Widgets.end() ? nullptr : it->second;
    }
    void show() { mirror(*m_pPage, m_Widgets); }
    CKHistoryLists* historyLists() const { return m_pHistoryLists.get(); }

    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        const int id = LOWORD(wParam);
        if (!m_Owner.isShowingModel())
            dispatch(*m_pPage, widget(id), id, HIWORD(wParam));
        // A page's control reports from inside the toolkit's own signals
        // (a focus leaving an edit, often because its page is being taken
        // off the tab control): the tabs are not rebuilt from here.
        const bool was = m_Owner.m_bInPageEvent;
        m_Owner.m_bInPageEvent = true;
        m_Owner.followResult();
        m_Owner.m_bInPageEvent = was;
        return TRUE;
    }

private:
    CKSystemSettingWnd& m_Owner;
    platform::CDialogModel* m_pPage;
    std::map<int, wxWindow*> m_Widgets;
    std::unique_ptr<CKHistoryLists> m_pHistoryLists;
};

CKSystemSettingWnd::CKSystemSettingWnd(CWnd* parent, CKSetting* setting, CKDevice* device, int startPage)
    : CDialog(IDD_CONSOLE, parent), m_Model(setting, device, startPage)
{
}

CKSystemSettingWnd::~CKSystemSettingWnd()
{
    *m_pAlive = false;
    m_Panels.clear();
}

BOOL CKSystemSettingWnd::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_Own = controlsOf(GetWx());
    m_Model.init();
    ShowModel();
    return TRUE;
}

CKSettingsPageWnd* CKSystemSettingWnd::panelOf(platform::CDialogModel* page)
{
    auto it = m_Panels.find(page);
    if (it != m_Panels.end())
        return it->second.get();
    auto tabs = m_Own.find(CKConsoleDlg::ID_TAB);
    if (tabs == m_Own.end())
        return nullptr;
    auto panel = std::make_unique<CKSettingsPageWnd>(*this, tabs->second, page);
    CKSettingsPageWnd* raw = panel.get();
    m_Panels.emplace(page, std::move(panel));
    return raw;
}

CKHistoryLists* CKSystemSettingWnd::historyLists(platform::CDialogModel* page)
{
    auto it = m_Panels.find(page);
    return it == m_Panels.end() ? nullptr : it->second->historyLists();
}

wxWindow* CKSystemSettingWnd::pageControl(platform::CDialogModel* page, int id)
{
    auto it = m_Panels.find(page);
    return it == m_Panels.end() ? nullptr : it->second->widget(id);
}

void CKSystemSettingWnd::syncTabs()
{
    auto it = m_Own.find(CKConsoleDlg::ID_TAB);
    auto* tabs = it != m_Own.end() ? dynamic_cast<wxNotebook*>(it->second) : nullptr;
    if (tabs == nullptr)
        return;
    // The pages of the edited device's family, in tab order.
    std::vector<platform::CDialogModel*> wanted;
    const CKDevice* device = m_Model.getDevice();
    if (device != nullptr)
        for (int i = 0; i < m_Model.tabCount(); ++i)
            wanted.push_back(m_Model.tabPage(i));
    if (wanted != m_ShownTabs) {
        // Inside a notification of one of the tab control's own pages, or
        // of a rebuild already running (taking a page off moves the focus
        // out of its edit, which reports), the pages change once that
        // notification is over: the toolkit is still using them.
        if (m_bInPageEvent || m_bRebuilding) {
            showLater();
            return;
        }
        m_bRebuilding = true;
        while (tabs->GetPageCount() > 0)
            tabs->RemovePage(0);
        for (size_t i = 0; i < wanted.size(); ++i)
            if (CKSettingsPageWnd* p = panelOf(wanted[i]))
                tabs->AddPage(p->panel(), toWx(m_Model.tabCaption(static_cast<int>(i))), false);
        m_ShownTabs = wanted;
        m_bRebuilding = false;
    }
    const int active = m_Model.activeTab();
    if (active >= 0 && static_cast<size_t>(active) < tabs->GetPageCount() &&
        tabs->GetSelection() != active)
        tabs->ChangeSelection(static_cast<size_t>(active));
    for (platform::CDialogModel* page : m_ShownTabs)
        if (CKSettingsPageWnd* p = panelOf(page))
            p->show();
}

void CKSystemSettingWnd::showLater()
{
    if (m_bShowPending || wxTheApp == nullptr)
        return;
    m_bShowPending = true;
    std::shared_ptr<bool> alive = m_pAlive;
    wxTheApp->CallAfter([this, alive] {
        // The window may have ended in between.
        if (!*alive)
            return;
        m_bShowPending = false;
        ShowModel();
    });
}

void CKSystemSettingWnd::ShowModel()
{
    if (GetWx() == nullptr)
        return;
    const bool was = m_bShowing;
    m_bShowing = true;
    mirror(m_Model, m_Own);
    syncTabs();
    m_bShowing = was;
}

void CKSystemSettingWnd::followPageFocus()
{
    for (platform::CDialogModel* page : m_ShownTabs) {
        auto* rd = dynamic_cast<CKRdConsolePage*>(page);
        const int id = rd != nullptr ? rd->takeFocusRequest() : 0;
        CKSettingsPageWnd* panel = id != 0 ? panelOf(page) : nullptr;
        if (wxWindow* target = panel != nullptr ? panel->widget(id) : nullptr)
            target->SetFocus();
    }
}

void CKSystemSettingWnd::followResult()
{
    ShowModel();
    followPageFocus();
    const int result = m_Model.getResult();
    if (result != platform::CDialogModel::RESULT_OPEN && !IsEnded())
        EndDialog(result);
}

BOOL CKSystemSettingWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (m_bShowing || id == IDOK || id == IDCANCEL || m_Model.findControl(id) == nullptr)
        return CDialog::OnCommand(wParam, lParam);
    auto it = m_Own.find(id);
    dispatch(m_Model, it != m_Own.end() ? it->second : nullptr, id, HIWORD(wParam));
    followResult();
    return TRUE;
}

BOOL CKSystemSettingWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    const int id = static_cast<int>(wParam);
    if (m_bShowing || header == nullptr || id != CKConsoleDlg::ID_TAB || header->code != TCN_SELCHANGE)
        return CDialog::OnNotify(wParam, lParam, result);
    auto it = m_Own.find(id);
    if (auto* tabs = it != m_Own.end() ? dynamic_cast<wxNotebook*>(it->second) : nullptr)
        m_Model.select(id, tabs->GetSelection());
    followResult();
    return TRUE;
}

void CKSystemSettingWnd::OnOK()
{
    m_Model.click(IDOK);
    followResult();
}

void CKSystemSettingWnd::OnCancel()
{
    m_Model.click(IDCANCEL);
    followResult();
}

bool runSystemSettingWindow(CWnd* parent, CKSetting* setting, CKDevice* device, int startPage)
{
    CKSystemSettingWnd window(parent, setting, device, startPage);
    window.DoModal();
    return !window.model().getQuitFlag();
}
