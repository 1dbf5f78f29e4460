// The main view's context menus.
#include "orvex/view/view_menus.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "platform/resources.h"

namespace {

using platform::MenuTemplate;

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

MenuTemplate popup(const wchar_t* text, std::vector<MenuTemplate> items)
{
    MenuTemplate m;
    m.text = text;
    m.items = std::move(items);
    return m;
}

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
    std::call_once(once, [] {
        platform::registerMenuTemplate(
            381, menuBar(L"RBUTTON",
                         {item(L"Copy\tCtrl+C", 32994), item(L"Paste\tCtrl+V", 32992),
                          item(L"Delete\tDelete", 33244), separator(), item(L"Opposite Direction", 33025),
                          item(L"Make Closed", 32944), item(L"Delete SuperPosition", 33079),
                          item(L"Fill Graphics", 33073), item(L"Generate Figure", 32960), separator(),
                          popup(L"Engrave", {item(L"Batch Define Engraving Area", 33094)}),
                          popup(L"LGP", {item(L"LGP-Fill", 33105), item(L"LGP-GridFill", 33127),
                                         item(L"LGP-Table", 33189)})}));
        platform::registerMenuTemplate(
            168, menuBar(L"Debug...",
                         {item(L"Output To File", 32823, true), item(L"Job File", 32849),
                          item(L"Trace", 32824, true), item(L"Batch color", 33058), item(L"Speed debug", 33045),
                          popup(L"Debug", {item(L"Change Settings", 32836), item(L"Output Settings", 32818),
                                           item(L"test", 33041), item(L"KE_TimeTest", 33088)})}));
        platform::registerMenuTemplate(
            159, menuBar(L"order",
                         {item(L"Enter Ordinal", 32829), item(L"Enter Group", 32830), item(L"Leave Group", 32831),
                          separator(), item(L"Start Click Sorting", 32832), item(L"End Click Sorting", 32833),
                          separator(), item(L"Auto Sort", 32953), item(L"Mouse Guided Sorting", 32957),
                          item(L"End Mouse Guided Sorting", 32958), separator(),
                          item(L"Optimize Path Start", 32889), item(L"Color order", 33048)}));
    });
}

std::vector<UINT> enabledPopupItems(UINT menuId, const CKPopupState& state)
{
    std::vector<UINT> out;
    const MenuTemplate* menu = platform::findMenuTemplate(menuId);
    if (menu == nullptr || menu->items.empty())
        return out;
    std::function<void(const MenuTemplate&)> walk = [&](const MenuTemplate& m) {
        for (const MenuTemplate& i : m.items) {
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
