// The main view's context menus.
#include "orvex/view/view_menus.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "orvex/res/command_ids.h"

#include "platform/resources.h"

namespace {

using platform::MenuTemplate;

// Builds a plain command entry. Its `items` are left alone, because enabledPopupItems takes an
// entry with items for a sub-menu and never reads that entry's id. `check` is passed as true only
// for the two debug commands that fillDebugPopup can tick.
MenuTemplate item(const wchar_t* text, UINT id, bool check = false)
{
    MenuTemplate m;
    m.text = text;
    m.id = id;
    m.check = check;
    return m;
}

MenuTemplate separator()
{
    return MenuTemplate{};
}

// The list comes in by value and is moved into the entry, so nested braces build a whole tree
// without a second copy here. No id is set: a pop-up only opens its list.
MenuTemplate popup(const wchar_t* text, std::vector<MenuTemplate> items)
{
    MenuTemplate m;
    m.text = text;
    m.items = std::move(items);
    return m;
}

// Adds the outer level that enabledPopupItems relies on: the bar holds exactly one pop-up, and the
// commands lie inside that one, not directly in the bar.
MenuTemplate menuBar(const wchar_t* text, std::vector<MenuTemplate> items)
{
    MenuTemplate bar;
    bar.items.push_back(popup(text, std::move(items)));
    return bar;
}

}  // namespace

void registerViewMenus()
{
    static std::once_flag once;
    // Later calls return without registering again. If the registration throws, the flag stays
    // unset and the next call tries once more.
    std::call_once(once, [] {
        platform::registerMenuTemplate(
            381, menuBar(L"RBUTTON",
                         {item(L"Copy\tCtrl+C", ID_COPY), item(L"Paste\tCtrl+V", ID_PASTE),
                          item(L"Delete\tDelete", ID_DELETE), separator(), item(L"Opposite Direction", ID_OPPOSITE),
                          item(L"Make Closed", ID_MAKE_CLOSED), item(L"Delete SuperPosition", ID_DELETE_SUPERPOSITION),
                          item(L"Fill Graphics", ID_FILL_GRAPHICS), item(L"Generate Figure", ID_CREATE_PROFILE),
                          separator(), popup(L"Engrave", {item(L"Batch Define Engraving Area", ID_BATCH_DEFINE_AREA)}),
                          popup(L"LGP", {item(L"LGP-Fill", ID_LGP_FILL), item(L"LGP-GridFill", ID_LGP_GRID_FILL),
                                         item(L"LGP-Table", ID_LGP_TABLE)})}));
        platform::registerMenuTemplate(
            168, menuBar(L"Debug...",
                         {item(L"Output To File", ID_DEBUG_OUTPUT_TO_FILE, true), item(L"Job File", ID_DEBUG_JOB_FILE),
                          item(L"Trace", ID_DEBUG_TRACE, true), item(L"Batch color", ID_BATCH_COLOR),
                          item(L"Speed debug", ID_SPEED_DEBUG),
                          popup(L"Debug", {item(L"Change Settings", ID_DEBUG_CHANGE_SETTINGS),
                                           item(L"Output Settings", ID_DEBUG_OUTPUT_SETTINGS),
                                           item(L"test", ID_DEBUG_TEST), item(L"KE_TimeTest", ID_DEBUG_TIME_TEST)})}));
        platform::registerMenuTemplate(
            159,
            menuBar(L"order",
                    {item(L"Enter Ordinal", ID_ENTER_ORDINAL), item(L"Enter Group", ID_ENTER_GROUP),
                     item(L"Leave Group", ID_LEAVE_GROUP), separator(),
                     item(L"Start Click Sorting", ID_START_CLICK_SORT), item(L"End Click Sorting", ID_END_CLICK_SORT),
                     separator(), item(L"Auto Sort", ID_AUTO_SORT), item(L"Mouse Guided Sorting", ID_MOUSE_SORT),
                     item(L"End Mouse Guided Sorting", ID_END_MOUSE_SORT), separator(),
                     item(L"Optimize Path Start", ID_OPTIMIZE_START), item(L"Color order", ID_COLOR_ORDER)}));
    });
}

std::vector<UINT> enabledPopupItems(UINT menuId, const CKPopupState& state)
{
    std::vector<UINT> out;
    const MenuTemplate* menu = platform::findMenuTemplate(menuId);
    // An unknown menu id or a menu without entries gives an empty list, not an error.
    if (menu == nullptr || menu->items.empty())
        return out;
    // A std::function, because the lambda has to call itself by name for sub-menus.
    std::function<void(const MenuTemplate&)> walk = [&](const MenuTemplate& m) {
        for (const MenuTemplate& i : m.items) {
            // A sub-menu is entered whatever the state says, and only its commands are tested. The
            // order of `state.enabled` has no effect: with {ID_LGP_FILL, ID_COPY}, menu 381 yields
            // ID_COPY first and ID_LGP_FILL second. Entries with id 0 are dropped.
            if (!i.items.empty())
                walk(i);
            else if (i.id != 0 && (state.enableAll || std::find(state.enabled.begin(), state.enabled.end(), i.id) !=
                                                          state.enabled.end()))
                out.push_back(i.id);
        }
    };
    walk(menu->items.front());
    return out;
}
