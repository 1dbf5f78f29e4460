// Menus: a menu bar or a pop-up menu, built from a menu resource or item by
// item, with items addressed by command id (MF_BYCOMMAND) or position
// (MF_BYPOSITION). A pop-up is tracked through the dialog hook, so tests
// pick the command instead of a person.
#pragma once

#include "platform/cstring.h"
#include "platform/resources.h"
#include "platform/types.h"

#include <memory>
#include <vector>

class wxMenu;
class wxMenuBar;
class CWnd;
class CRecentFileList;

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // A menu bar from the menu resource (its top items are pop-ups).
    BOOL LoadMenu(UINT resourceId);
    BOOL CreateMenu();       // an empty menu bar
    BOOL CreatePopupMenu();  // an empty pop-up
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags) { return DeleteMenu(position, flags); }
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR newId = 0, LPCTSTR text = nullptr);
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT CheckMenuItem(UINT item, UINT check);
    // MF_GRAYED/MF_CHECKED/MF_SEPARATOR/MF_POPUP flags of the item, or
    // 0xFFFFFFFF when there is none.
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;  // 0 separator, -1 pop-up
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    // The pop-up at that position (owned by this menu), or null.
    CMenu* GetSubMenu(int position) const;

    // Shows the pop-up at the screen point and sends the picked command to
    // the window (or, with TPM_RETURNCMD, answers it). 0 when nothing was
    // picked.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, const void* rect = nullptr);

    // The command ids of every item, pop-ups walked in order.
    std::vector<UINT> CommandIds() const;

    // Internal: the wx objects (one of them is set). The bar is handed to
    // a frame with Detach-like ownership by the frame (TakeBar).
    wxMenuBar* GetWxBar() const { return m_pBar; }
    wxMenu* GetWxMenu() const { return m_pMenu; }
    wxMenuBar* TakeBar();
    void AttachWx(wxMenuBar* bar);

private:
    void buildItems(wxMenu* menu, const platform::MenuTemplate& item);
    void refreshSubMenus() const;

    wxMenuBar* m_pBar = nullptr;
    wxMenu* m_pMenu = nullptr;
    bool m_bOwns = true;
    mutable std::vector<std::unique_ptr<CMenu>> m_subMenus;
    // The menu resource this menu (or the menu it belongs to) was loaded from.
    UINT m_nResourceId = 0;
};

namespace platform::ui {
// Shows the first `entries` files of the list ("&1 path", ...) in the menu
// of the bar that holds the recent-file commands (ID_FILE_MRU_FILE1 and on),
// in place of the entries shown before; an empty list shows the greyed
// placeholder "Recent File".
void showRecentFiles(wxMenuBar* bar, const CRecentFileList* list, int entries);
} // namespace platform::ui
