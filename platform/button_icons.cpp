/*
 * Keeps one process-wide table from a template and control pair to an icon id; registering a pair
 * again replaces its icon, and both functions hold the same lock while they touch the table.
 */
#include "platform/button_icons.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex& iconLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::pair<UINT, int>, UINT>& icons()
{
    static std::map<std::pair<UINT, int>, UINT> table;
    return table;
}

} // namespace

void registerButtonIcon(UINT templateId, int controlId, UINT iconId)
{
    std::lock_guard<std::mutex> hold(iconLock());
    icons()[{templateId, controlId}] = iconId;
}

UINT findButtonIcon(UINT templateId, int controlId)
{
    std::lock_guard<std::mutex> hold(iconLock());
    const auto it = icons().find({templateId, controlId});
    // An icon registered as 0 reads the same as none.
    return it != icons().end() ? it->second : 0;
}

} // namespace platform
