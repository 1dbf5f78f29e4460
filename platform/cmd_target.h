// Command targets: objects that handle numbered commands and the update
// requests that enable, check or rename the menu items and toolbar buttons
// of those commands. A target's handlers are registered by its constructors
// (a derived class registers after its base, so its entry wins, as a derived
// message map does); OnCmdMsg looks the command up and routes it further
// where a class overrides it (view, document, frames, application).
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

#include <functional>
#include <utility>
#include <vector>

class CCmdTarget;

// Notification codes passed to OnCmdMsg.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// One update request for a command: the menu item or toolbar button it stands
// for. Handlers call Enable, SetCheck, SetRadio and SetText; the window layer
// derives a class per kind of item that applies them.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0 clear, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCTSTR text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Routes this request to the target; when nobody handles it and
    // disableIfNoHandler is set, the item is disabled unless a command
    // handler exists. Answers whether a handler was found.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    // What the handlers asked for (the base class only records it).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    bool m_bTextSet = false;
    CString m_strText;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // Looks the command up in this target's own handlers: CN_COMMAND runs the
    // command handler; CN_UPDATE_COMMAND_UI runs the update handler with the
    // CCmdUI in pExtra. A non-null pHandlerInfo only asks whether a handler
    // exists (nothing runs). Answers whether a handler took the command.
    // Overrides route to other targets.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

    // True when this target has a command handler for the id.
    BOOL HasCommandHandler(UINT nID) const;
    // The ids this target's own command handlers take, each registration as
    // its first and last id (update handlers not included).
    std::vector<std::pair<UINT, UINT>> GetCommandRanges() const;

protected:
    // Handlers, registered by constructors. A later registration for the
    // same id replaces the earlier one.
    void OnCommandId(UINT id, std::function<void()> handler);
    void OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    // A handler that answers whether it took the command (FALSE routes on).
    void OnCommandEx(UINT id, std::function<BOOL(UINT)> handler);
    void OnUpdateId(UINT id, std::function<void(CCmdUI*)> handler);
    void OnUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

    // This target's own handler lookup (no routing).
    BOOL DispatchOwn(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

private:
    struct CommandEntry {
        UINT first;
        UINT last;
        std::function<BOOL(UINT)> handler;
    };
    struct UpdateEntry {
        UINT first;
        UINT last;
        std::function<void(CCmdUI*)> handler;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};
