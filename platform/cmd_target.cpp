// Command lookup and update requests.
#include "platform/cmd_target.h"

// Keeps two tables per target, one of command handlers and one of update handlers, and searches
// the newest entry first when a message arrives. DoUpdate passes the CCmdUI itself as pExtra
// through the virtual OnCmdMsg; DispatchOwn casts it back and runs the matching handler, whose
// calls leave their results in the CCmdUI fields. If nobody takes the request, DoUpdate may send a
// second, query-only message to settle whether the item is enabled.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

void CCmdUI::Enable(BOOL on)
{
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    m_nCheck = check;
}

void CCmdUI::SetRadio(BOOL on)
{
    // Shares m_nCheck with SetCheck, so the later of the two calls wins.
    m_nCheck = on ? 1 : 0;
}

void CCmdUI::SetText(LPCTSTR text)
{
    m_strText = text;
    m_bTextSet = true;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (target == nullptr)
        return FALSE;
    // Cleared first so that TRUE below can only come from this request: a handler may call Enable
    // and then ContinueRouting, which answers "not handled", and its choice must still stand.
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        // A command with no update handler is enabled exactly when someone
        // on the route handles the command itself.
        int found = 0;
        // The non-null &found turns this into a query, so the command itself does not run.
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &found));
    }
    return handled;
}

void CCmdTarget::OnCommandId(UINT id, std::function<void()> handler)
{
    OnCommandEx(id, [h = std::move(handler)](UINT) {
        h();
        return TRUE;
    });
}

void CCmdTarget::OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler)
{
    m_commands.push_back({first, last, [h = std::move(handler)](UINT id) {
                              h(id);
                              return TRUE;
                          }});
}

void CCmdTarget::OnCommandEx(UINT id, std::function<BOOL(UINT)> handler)
{
    m_commands.push_back({id, id, std::move(handler)});
}

void CCmdTarget::OnUpdateId(UINT id, std::function<void(CCmdUI*)> handler)
{
    m_updates.push_back({id, id, std::move(handler)});
}

void CCmdTarget::OnUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler)
{
    m_updates.push_back({first, last, std::move(handler)});
}

BOOL CCmdTarget::HasCommandHandler(UINT nID) const
{
    for (const CommandEntry& e : m_commands)
        if (nID >= e.first && nID <= e.last)
            return TRUE;
    return FALSE;
}

std::vector<std::pair<UINT, UINT>> CCmdTarget::GetCommandRanges() const
{
    std::vector<std::pair<UINT, UINT>> ranges;
    ranges.reserve(m_commands.size());
    for (const CommandEntry& e : m_commands)
        ranges.emplace_back(e.first, e.last);
    return ranges;
}

BOOL CCmdTarget::DispatchOwn(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (nCode == CN_UPDATE_COMMAND_UI) {
        // Latest registration first: a derived class's entry wins.
        for (auto it = m_updates.rbegin(); it != m_updates.rend(); ++it) {
            if (nID >= it->first && nID <= it->last) {
                if (pHandlerInfo != nullptr || pExtra == nullptr)
                    return TRUE;
                auto* ui = static_cast<CCmdUI*>(pExtra);
                // Reset before the handler runs, as an earlier target may have left it TRUE. A
                // handler that calls ContinueRouting makes this answer FALSE, and older update
                // entries here are not tried.
                ui->m_bContinueRouting = FALSE;
                it->handler(ui);
                return !ui->m_bContinueRouting;
            }
        }
        return FALSE;
    }
    if (nCode != CN_COMMAND)
        return FALSE;
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
        if (nID >= it->first && nID <= it->last) {
            if (pHandlerInfo != nullptr)
                return TRUE;
            // FALSE goes on to older entries for the same id, unlike the update branch above.
            if (it->handler(nID))
                return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    return DispatchOwn(nID, nCode, pExtra, pHandlerInfo);
}
