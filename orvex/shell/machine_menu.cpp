/*
 * Works on a copy of the registered main menu and registers it again only when the copy has gained
 * the popup, so repeated calls add nothing.
 */
#include "orvex/shell/machine_menu.h"

#include "orvex/shell/window_resources.h"
#include "platform/resources.h"

#include <algorithm>

void registerMachineMenu()
{
    const platform::MenuTemplate* registered = platform::findMenuTemplate(IDR_MAINFRAME);
    if (registered == nullptr)
        return;
    platform::MenuTemplate menu = *registered;
    const bool present = std::any_of(menu.items.begin(), menu.items.end(), [](const platform::MenuTemplate& p) {
        return std::any_of(p.items.begin(), p.items.end(),
                           [](const platform::MenuTemplate& i) { return i.id == ID_SYSTEM_LOG; });
    });
    if (present)
        return;
    platform::MenuTemplate machine{L"Machine(&M)", 0, false, {}};
    machine.items.push_back({L"System Log", ID_SYSTEM_LOG, false, {}});
    machine.items.push_back({L"Speed debug", ID_SPEED_DEBUG, false, {}});
    // An empty bar has no last popup to step back to, so the new one simply goes at the end. With
    // popups A, B and Help it lands at index 2 and Help moves to 3.
    const auto at = menu.items.empty() ? menu.items.end() : menu.items.end() - 1;
    menu.items.insert(at, machine);
    platform::registerMenuTemplate(IDR_MAINFRAME, menu);
}
