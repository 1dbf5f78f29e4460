// Menus over wxMenuBar and wxMenu.
#include "platform/ui/menu.h"

#include "platform/app_profile.h"
#include "platform/dialog_hook.h"
#include "platform/ui/window.h"
#include "platform/ui/wx_support.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <algorithm>

using namespace platform::ui;

// Puts Win32-style menu calls on top of wx menus. A CMenu holds either a menu bar or a single
// menu, never both, with a flag telling whether it must delete it; loading, creating or attaching
// first drops what was held. The editing and query calls find an item by position or by command id
// and then work on the wx item directly, so no second copy of the menu's state is kept. Sub-menus
// are handed out as non-owning wrappers, and a pop-up is tracked as a temporary copy through the
// dialog hook. The last part swaps the recent-file entries of a bar in place.
CMenu::CMenu() = default;

CMenu::~CMenu()
{
    DestroyMenu();
}

// Leaves the object empty but reusable. The wx object is deleted only while owned, and ownership
// returns to true so that whatever is created next is deleted with this object. A second call
// finds null pointers and does nothing more.
BOOL CMenu::DestroyMenu()
{
    m_subMenus.clear();
    if (m_bOwns) {
        delete m_pBar;
        delete m_pMenu;
    }
    m_pBar = nullptr;
    m_pMenu = nullptr;
    m_bOwns = true;
    return TRUE;
}

namespace {

// The label of an item: its text with the key text after a tab in the key
// column. The key column holds one key: a key text naming several keys
// ("Ctrl+Q\Ctrl+W") follows the item's text instead, so that it is shown
// whole and not read as one key.
CString itemLabel(const CString& text)
{
    // The backslash is looked for only from the tab on, so one inside the item's own text does not
    // count. "Exit\tCtrl+Q\Ctrl+W" has its tab at 4 and becomes "Exit", four spaces,
    // "Ctrl+Q\Ctrl+W"; "Open\tCtrl+O" is returned unchanged.
    const int tab = text.Find(L'\t');
    if (tab < 0 || text.Find(L'\\', tab) < 0)
        return text;
    return text.Left(tab) + L"    " + text.Mid(tab + 1);
}

} // namespace

// Recurses through the template. An entry with children becomes a sub-menu whatever its id; only a
// childless entry with id 0 is a separator. Each sub-menu belongs to the menu it is appended to.
void CMenu::buildItems(wxMenu* menu, const platform::MenuTemplate& item)
{
    for (const platform::MenuTemplate& child : item.items) {
        if (!child.items.empty()) {
            auto* sub = new wxMenu;
            buildItems(sub, child);
            menu->AppendSubMenu(sub, toWx(child.text));
        } else if (child.id == 0) {
            menu->AppendSeparator();
        } else {
            // The command's prompt shows in the status bar while the item is
            // highlighted.
            CString prompt, tip;
            commandTexts(child.id, prompt, tip);
            menu->Append(toWxId(child.id), toWx(itemLabel(child.text)), toWx(prompt),
                         child.check ? wxITEM_CHECK : wxITEM_NORMAL);
        }
    }
}

BOOL CMenu::LoadMenu(UINT resourceId)
{
    // The template is looked up before the old menu is dropped, so an unknown id returns FALSE and
    // leaves the current menu as it was.
    const platform::MenuTemplate* tmpl = platform::findMenuTemplate(resourceId);
    if (tmpl == nullptr)
        return FALSE;
    DestroyMenu();
    m_nResourceId = resourceId;
    m_pBar = new wxMenuBar;
    for (const platform::MenuTemplate& top : tmpl->items) {
        auto* menu = new wxMenu;
        buildItems(menu, top);
        m_pBar->Append(menu, toWx(top.text));
    }
    return TRUE;
}

BOOL CMenu::CreateMenu()
{
    DestroyMenu();
    m_pBar = new wxMenuBar;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    DestroyMenu();
    m_pMenu = new wxMenu;
    return TRUE;
}

// Hands the bar to the caller, who must delete it from now on. The pointer stays here, so this
// object can still edit the bar, but only for as long as the bar lives.
wxMenuBar* CMenu::TakeBar()
{
    wxMenuBar* bar = m_pBar;
    m_bOwns = false;
    return bar;
}

void CMenu::AttachWx(wxMenuBar* bar)
{
    // This must come before the two assignments, because it clears the pointer and sets the
    // ownership flag back to true.
    DestroyMenu();
    m_pBar = bar;
    m_bOwns = false;
}

namespace {

// The item by command id anywhere in the menu or bar.
wxMenuItem* findById(wxMenuBar* bar, wxMenu* menu, UINT id)
{
    // Command ids are stored in wx menus in their wx form, so every lookup has to convert first.
    // The wx search descends into sub-menus.
    int wxId = toWxId(id);
    if (bar != nullptr)
        return bar->FindItem(wxId);
    return menu != nullptr ? menu->FindItem(wxId) : nullptr;
}

} // namespace

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCTSTR text)
{
    // The largest UINT is beyond any item count, and InsertMenu treats a position past the end as
    // an append.
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text)
{
    if ((flags & MF_POPUP) != 0) {
        // With MF_POPUP the argument is the address of a CMenu, not a command id. That CMenu must
        // hold a menu; one that is empty or holds a bar is refused.
        auto* popup = reinterpret_cast<CMenu*>(idOrPopup);
        if (popup == nullptr || popup->m_pMenu == nullptr)
            return FALSE;
        wxMenu* sub = popup->m_pMenu;
        popup->m_bOwns = false;  // the parent menu owns it now
        if (m_pBar != nullptr) {
            if (position >= m_pBar->GetMenuCount())
                return m_pBar->Append(sub, toWx(text));
            return m_pBar->Insert(position, sub, toWx(text));
        }
        if (m_pMenu == nullptr)
            return FALSE;
        if (position >= m_pMenu->GetMenuItemCount())
            m_pMenu->AppendSubMenu(sub, toWx(text));
        else
            m_pMenu->Insert(position, wxID_ANY, toWx(text), sub);
        return TRUE;
    }
    // A bar takes only whole menus, so a plain item or separator needs a pop-up menu here.
    if (m_pMenu == nullptr)
        return FALSE;
    // Clamped to the item count, which wx accepts as the end: position 9 in a menu of 4 items
    // inserts at 4.
    size_t pos = position >= m_pMenu->GetMenuItemCount() ? m_pMenu->GetMenuItemCount() : position;
    wxMenuItem* item;
    if ((flags & MF_SEPARATOR) != 0)
        item = m_pMenu->InsertSeparator(pos);
    else {
        // The command's prompt, as for the items of a menu resource.
        CString prompt, tip;
        commandTexts(static_cast<UINT>(idOrPopup), prompt, tip);
        item = m_pMenu->Insert(pos, toWxId(static_cast<UINT>(idOrPopup)), toWx(text), toWx(prompt),
                               (flags & MF_CHECKED) != 0 ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    // A separator can arrive with MF_CHECKED set but is not checkable, and wx allows marks only on
    // checkable items.
    if ((flags & MF_CHECKED) != 0 && item->IsCheckable())
        item->Check(true);
    if ((flags & (MF_GRAYED | MF_DISABLED)) != 0)
        item->Enable(false);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    // The cached wrappers point at wx menus that the deletion may free, so they go first. Pointers
    // obtained earlier from GetSubMenu are invalid after this call.
    m_subMenus.clear();
    if ((flags & MF_BYPOSITION) != 0) {
        if (m_pBar != nullptr && position < m_pBar->GetMenuCount()) {
            // Remove only detaches the menu from the bar and returns it, which leaves the deletion
            // to us.
            delete m_pBar->Remove(position);
            return TRUE;
        }
        if (m_pMenu != nullptr && position < m_pMenu->GetMenuItemCount()) {
            m_pMenu->Destroy(m_pMenu->FindItemByPosition(position));
            return TRUE;
        }
        return FALSE;
    }
    // Without MF_BYPOSITION the position argument is a command id.
    wxMenuItem* item = findById(m_pBar, m_pMenu, position);
    if (item == nullptr)
        return FALSE;
    // The item may sit in a nested sub-menu, so it is destroyed through the menu that directly
    // holds it.
    item->GetMenu()->Destroy(item);
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR newId, LPCTSTR text)
{
    wxMenuItem* item = nullptr;
    if ((flags & MF_BYPOSITION) != 0) {
        if (m_pMenu != nullptr && position < m_pMenu->GetMenuItemCount())
            item = m_pMenu->FindItemByPosition(position);
    } else {
        item = findById(m_pBar, m_pMenu, position);
    }
    if (item == nullptr)
        return FALSE;
    // A null text keeps the label, just as a zero id below keeps the id, so either can be changed
    // alone.
    if (text != nullptr)
        item->SetItemLabel(toWx(text));
    if (newId != 0 && (flags & MF_POPUP) == 0)
        item->SetId(toWxId(static_cast<UINT>(newId)));
    return TRUE;
}

// Returns the state before the change, or 0xFFFFFFFF when no item matches. MF_GRAYED and
// MF_DISABLED have the same effect. By position on a bar, a whole top-level menu is enabled or
// greyed.
UINT CMenu::EnableMenuItem(UINT id, UINT enable)
{
    wxMenuItem* item = nullptr;
    if ((enable & MF_BYPOSITION) != 0) {
        if (m_pBar != nullptr && id < m_pBar->GetMenuCount()) {
            bool was = m_pBar->IsEnabledTop(id);
            m_pBar->EnableTop(id, (enable & (MF_GRAYED | MF_DISABLED)) == 0);
            return was ? MF_ENABLED : MF_GRAYED;
        }
        if (m_pMenu != nullptr && id < m_pMenu->GetMenuItemCount())
            item = m_pMenu->FindItemByPosition(id);
    } else {
        item = findById(m_pBar, m_pMenu, id);
    }
    if (item == nullptr)
        return 0xFFFFFFFF;
    UINT previous = item->IsEnabled() ? MF_ENABLED : MF_GRAYED;
    item->Enable((enable & (MF_GRAYED | MF_DISABLED)) == 0);
    return previous;
}

UINT CMenu::CheckMenuItem(UINT id, UINT check)
{
    wxMenuItem* item = nullptr;
    if ((check & MF_BYPOSITION) != 0) {
        if (m_pMenu != nullptr && id < m_pMenu->GetMenuItemCount())
            item = m_pMenu->FindItemByPosition(id);
    } else {
        item = findById(m_pBar, m_pMenu, id);
    }
    if (item == nullptr)
        return 0xFFFFFFFF;
    // IsCheckable is asked first because wx allows IsChecked only on checkable items. A plain item
    // therefore reports MF_UNCHECKED.
    UINT previous = item->IsCheckable() && item->IsChecked() ? MF_CHECKED : MF_UNCHECKED;
    // A plain item becomes a check item only to carry a mark: unchecking
    // it leaves it plain (shown without a check box).
    if (!item->IsCheckable() && (check & MF_CHECKED) == 0)
        return previous;
    // The kind has to change before Check is called, since a plain item cannot carry a mark.
    if (!item->IsCheckable())
        item->SetKind(wxITEM_CHECK);
    item->Check((check & MF_CHECKED) != 0);
    return previous;
}

// Combines the flags that apply: a greyed item with a mark gives MF_GRAYED | MF_CHECKED, and an
// enabled plain item gives 0. A missing item gives 0xFFFFFFFF, so test for that before testing
// single bits.
UINT CMenu::GetMenuState(UINT id, UINT flags) const
{
    wxMenuItem* item = nullptr;
    if ((flags & MF_BYPOSITION) != 0) {
        if (m_pMenu != nullptr && id < m_pMenu->GetMenuItemCount())
            item = m_pMenu->FindItemByPosition(id);
    } else {
        item = findById(m_pBar, m_pMenu, id);
    }
    if (item == nullptr)
        return 0xFFFFFFFF;
    UINT state = 0;
    if (!item->IsEnabled())
        state |= MF_GRAYED;
    if (item->IsCheckable() && item->IsChecked())
        state |= MF_CHECKED;
    if (item->IsSeparator())
        state |= MF_SEPARATOR;
    if (item->IsSubMenu())
        state |= MF_POPUP;
    return state;
}

// Counts top-level menus for a bar and items, separators included, for a menu; -1 means that
// nothing is held.
int CMenu::GetMenuItemCount() const
{
    if (m_pBar != nullptr)
        return static_cast<int>(m_pBar->GetMenuCount());
    return m_pMenu != nullptr ? static_cast<int>(m_pMenu->GetMenuItemCount()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const
{
    // The negative test must precede the cast to size_t, which would turn -1 into a huge index.
    if (m_pMenu == nullptr || position < 0 || static_cast<size_t>(position) >= m_pMenu->GetMenuItemCount())
        return static_cast<UINT>(-1);
    wxMenuItem* item = m_pMenu->FindItemByPosition(static_cast<size_t>(position));
    // A sub-menu has no command of its own and answers -1, the same as a bad position; a separator
    // answers 0.
    if (item->IsSubMenu())
        return static_cast<UINT>(-1);
    if (item->IsSeparator())
        return 0;
    return fromWxId(item->GetId());
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const
{
    // Emptied first, so an item that is not found leaves an empty text and a result of 0. The
    // labels come back with their ampersands and key text.
    text.Empty();
    if ((flags & MF_BYPOSITION) != 0) {
        if (m_pBar != nullptr && id < m_pBar->GetMenuCount())
            text = fromWx(m_pBar->GetMenuLabel(id));
        else if (m_pMenu != nullptr && id < m_pMenu->GetMenuItemCount())
            text = fromWx(m_pMenu->FindItemByPosition(id)->GetItemLabel());
    } else if (wxMenuItem* item = findById(m_pBar, m_pMenu, id)) {
        text = fromWx(item->GetItemLabel());
    }
    return text.GetLength();
}

// Makes one wrapper per position, with an empty one for an item that has no sub-menu, so that the
// vector index equals the menu position. In a menu of Open, separator, Export (a sub-menu),
// wrappers 0 and 1 are empty and 2 holds the Export menu. The wrappers do not own their menus.
void CMenu::refreshSubMenus() const
{
    m_subMenus.clear();
    auto wrap = [this](wxMenu* menu) {
        auto sub = std::make_unique<CMenu>();
        sub->m_nResourceId = m_nResourceId;
        if (menu != nullptr) {
            sub->m_pMenu = menu;
            sub->m_bOwns = false;
        }
        m_subMenus.push_back(std::move(sub));
    };
    if (m_pBar != nullptr) {
        for (size_t i = 0; i < m_pBar->GetMenuCount(); ++i)
            wrap(m_pBar->GetMenu(i));
    } else if (m_pMenu != nullptr) {
        for (size_t i = 0; i < m_pMenu->GetMenuItemCount(); ++i)
            wrap(m_pMenu->FindItemByPosition(i)->GetSubMenu());
    }
}

CMenu* CMenu::GetSubMenu(int position) const
{
    // The wrappers are rebuilt on every call, so a pointer returned earlier by this object dies
    // here. Callers should finish with one sub-menu before asking for the next.
    refreshSubMenus();
    if (position < 0 || static_cast<size_t>(position) >= m_subMenus.size())
        return nullptr;
    CMenu* sub = m_subMenus[static_cast<size_t>(position)].get();
    return sub->m_pMenu != nullptr ? sub : nullptr;
}

namespace {

// A free-standing copy of a menu: its items with their ids, texts,
// prompts, kinds and grey and check states, sub-menus copied alike. A
// menu of a menu bar (or a sub-menu of another menu) belongs to its
// parent: the toolkit neither gives it an invoking window nor delivers
// its commands, and tracking it leaves its event loop behind, so a
// pop-up is always tracked as a copy of its own.
std::unique_ptr<wxMenu> freeCopy(const wxMenu& source)
{
    auto copy = std::make_unique<wxMenu>();
    for (const wxMenuItem* item : source.GetMenuItems()) {
        // A nested copy is released to the menu it is appended to, so deleting the outermost copy
        // frees the whole tree.
        wxMenuItem* made = nullptr;
        if (item->IsSeparator())
            made = copy->AppendSeparator();
        else if (item->IsSubMenu())
            made = copy->AppendSubMenu(freeCopy(*item->GetSubMenu()).release(), item->GetItemLabel(), item->GetHelp());
        else
            made = copy->Append(item->GetId(), item->GetItemLabel(), item->GetHelp(), item->GetKind());
        if (!item->IsSeparator())
            made->Enable(item->IsEnabled());
        if (made->IsCheckable())
            made->Check(item->IsChecked());
    }
    return copy;
}

} // namespace

// Returns 0 when nothing is picked. Otherwise the result is the command id with TPM_RETURNCMD, or
// TRUE after the command has been posted to the window.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, const void* /*rect*/)
{
    if (m_pMenu == nullptr)
        return FALSE;
    platform::DialogRequest request;
    request.kind = platform::DialogKind::PopupMenu;
    request.resourceId = m_nResourceId;
    // The enabled commands, in menu order, for whoever answers.
    std::function<void(wxMenu*)> listEnabled = [&](wxMenu* menu) {
        // Builds a comma-separated list of ids, sub-menus in place: enabled commands 101 and 103
        // around a greyed 102 give "101,103".
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu())
                listEnabled(item->GetSubMenu());
            else if (!item->IsSeparator() && item->IsEnabled())
                request.text += CString((request.text.IsEmpty() ? L"" : L",")) +
                                CString(std::to_wstring(fromWxId(item->GetId())).c_str());
        }
    };
    listEnabled(m_pMenu);
    // The real pop-up is shown only when this callback runs. It needs a live window, and x and y
    // are screen coordinates that wx wants relative to that window.
    request.runReal = [this, wnd, x, y]() -> int {
        if (wnd == nullptr || wnd->GetWx() == nullptr)
            return 0;
        wxWindow* w = wnd->GetWx();
        // The copy keeps the item ids, so the id picked from it is the command id of the original
        // item. It lives until the selection has returned.
        const std::unique_ptr<wxMenu> shown = freeCopy(*m_pMenu);
        int picked = w->GetPopupMenuSelectionFromUser(*shown, w->ScreenToClient(wxPoint(x, y)));
        return picked == wxID_NONE ? 0 : static_cast<int>(fromWxId(picked));
    };
    int picked = platform::runDialog(request).result;
    if (picked <= 0)
        return 0;
    if ((flags & TPM_RETURNCMD) != 0)
        return picked;
    // Posted rather than sent, so the handler runs only after this call has returned. The id
    // travels in the low word, and a zero high word is what a menu command carries.
    if (wnd != nullptr)
        wnd->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(picked), 0), 0);
    return TRUE;
}

// Lists the command ids depth first in menu order, greyed items included, leaving out separators
// and the sub-menu entries themselves.
std::vector<UINT> CMenu::CommandIds() const
{
    std::vector<UINT> ids;
    std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu())
                walk(item->GetSubMenu());
            else if (!item->IsSeparator())
                ids.push_back(fromWxId(item->GetId()));
        }
    };
    if (m_pBar != nullptr)
        for (size_t i = 0; i < m_pBar->GetMenuCount(); ++i)
            walk(m_pBar->GetMenu(i));
    else if (m_pMenu != nullptr)
        walk(m_pMenu);
    return ids;
}

// ---- the recent-file entries of a menu bar ----

namespace platform::ui {

namespace {

// The framework's numbered recent-file commands.
constexpr UINT kRecentFirst = 0xE110;
// The range is inclusive and covers 16 ids. Membership in it is the only mark by which recent-file
// items are recognised.
constexpr UINT kRecentLast = 0xE11F;

bool isRecentFileItem(const wxMenuItem* item)
{
    if (item == nullptr || item->IsSeparator() || item->IsSubMenu())
        return false;
    const UINT id = fromWxId(item->GetId());
    return id >= kRecentFirst && id <= kRecentLast;
}

// The menu holding the recent-file items (or their placeholder), searched
// through the sub-menus; null when there is none.
wxMenu* recentFileMenu(wxMenu* menu)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (isRecentFileItem(item))
            return menu;
        if (item->IsSubMenu())
            if (wxMenu* found = recentFileMenu(item->GetSubMenu()))
                return found;
    }
    return nullptr;
}

} // namespace

void showRecentFiles(wxMenuBar* bar, const CRecentFileList* list, int entries)
{
    if (bar == nullptr)
        return;
    wxMenu* menu = nullptr;
    for (size_t i = 0; i < bar->GetMenuCount() && menu == nullptr; ++i)
        menu = recentFileMenu(bar->GetMenu(i));
    if (menu == nullptr)
        return;
    // The old entries go; the new ones take the place of the first.
    size_t at = menu->GetMenuItemCount();
    // A copy of the item list, since Destroy changes the menu's own list during the loop.
    const wxMenuItemList items = menu->GetMenuItems();
    // Counts only the items that stay, so it is an index into the menu after the removals. With
    // New, Open, separator, two recent files, separator, Exit, both files are met at position 3,
    // and the new entries go in at 3, before the second separator.
    size_t position = 0;
    for (wxMenuItem* item : items) {
        if (isRecentFileItem(item)) {
            at = std::min(at, position);
            menu->Destroy(item);
            continue;
        }
        ++position;
    }
    const int count = list != nullptr ? std::min(list->GetCount(), entries) : 0;
    CString prompt, tip;
    commandTexts(kRecentFirst, prompt, tip);
    // The placeholder carries the first id of the range, which lets the next call find this menu
    // again.
    if (count == 0) {
        // The placeholder, greyed, until a file is opened or saved.
        menu->Insert(at, toWxId(kRecentFirst), wxString(L"Recent File"), toWx(prompt))->Enable(false);
        return;
    }
    for (int i = 0; i < count; ++i) {
        wxString path = toWx((*list)[i]);
        // A single ampersand in a label marks the access key, so those in a path are doubled to
        // show as written: "R&D.txt" becomes "R&&D.txt". The one before the number is added
        // afterwards and stays single.
        path.Replace(L"&", L"&&");
        const wxString text = wxString::Format(L"&%d %s", i + 1, path);
        menu->Insert(at + static_cast<size_t>(i), toWxId(kRecentFirst + static_cast<UINT>(i)), text, toWx(prompt));
    }
}

} // namespace platform::ui
