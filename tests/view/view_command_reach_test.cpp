// Every command of the main window within reach: each command the view and
// its document take has a menu item, a toolbar button, a context-menu item
// or a key; every key the menu names runs the command it names.
#include "view_test_support.h"

#include "orvex/res/main_menu.h"
#include "orvex/res/window_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

using platform::AcceleratorEntry;
using platform::FCONTROL;
using platform::FSHIFT;
using platform::FVIRTKEY;

constexpr BYTE kCtrl = FVIRTKEY | FCONTROL;
constexpr BYTE kShift = FVIRTKEY | FSHIFT;

std::vector<UINT> handledCommands(std::initializer_list<const CCmdTarget*> targets)
{
    std::vector<UINT> ids;
    for (const CCmdTarget* t : targets)
        for (const auto& [first, last] : t->GetCommandRanges())
            for (UINT id = first; id <= last; ++id)
                ids.push_back(id);
    return ids;
}

std::string idList(const std::vector<UINT>& ids)
{
    std::string out;
    for (UINT id : ids)
        out += (out.empty() ? "" : ", ") + std::to_string(id);
    return out;
}

// A key text of a menu item ("Ctrl+F6", "F10", "Delete") as an accelerator;
// a key of 0 for a name this reader does not know.
AcceleratorEntry parseKey(std::wstring name)
{
    AcceleratorEntry a;
    for (const auto& [prefix, flag] : {std::pair<std::wstring, BYTE>{L"Ctrl+", FCONTROL}, {L"Shift+", FSHIFT}})
        if (name.rfind(prefix, 0) == 0) {
            a.flags |= flag;
            name = name.substr(prefix.size());
        }
    if (name.size() == 1 && name[0] >= L'A' && name[0] <= L'Z')
        a.key = static_cast<WORD>(name[0]);
    else if (name.size() >= 2 && name[0] == L'F')
        a.key = static_cast<WORD>(VK_F1 + std::stoi(name.substr(1)) - 1);
    else if (name == L"Delete")
        a.key = VK_DELETE;
    else if (name == L"Insert")
        a.key = VK_INSERT;
    return a;
}

void walkEntries(const std::vector<CKMenuEntry>& entries, const std::function<void(const CKMenuEntry&)>& visit)
{
    for (const CKMenuEntry& e : entries) {
        visit(e);
        walkEntries(e.items, visit);
    }
}

}  // namespace

TEST(CommandReach, EveryCommandOfTheViewAndItsDocumentHasAWayIn)
{
    registerWindowResources();
    ViewRig rig;  // the first view registers its context menus
    const std::vector<UINT> handled = handledCommands({rig.view.get(), &rig.doc});
    // The view's and the document's own commands are among them.
    for (UINT id : {57642u, 32813u, 57603u})
        ASSERT_NE(std::find(handled.begin(), handled.end(), id), handled.end()) << id;
    const std::vector<UINT> missing = commandsWithoutWayIn(handled, {CKView::MENU_EDIT, CKView::MENU_ORDER,
                                                                     CKView::MENU_DEBUG});
    EXPECT_TRUE(missing.empty()) << "commands without a way in: " << idList(missing);
}

TEST(CommandReach, ACommandWithNoWayInIsNamed)
{
    registerWindowResources();
    // Reached: a menu item (Select All), a button of the colour bar, a
    // key only (the framework's copy), an item of the order menu (when it
    // is asked for); not reached: 40000 and an order menu left out.
    const std::vector<UINT> handled = {57642, 33003, 57634, 40000, 32830, 40000};
    EXPECT_EQ(commandsWithoutWayIn(handled, {}), (std::vector<UINT>{40000, 32830}));
    ViewRig rig;
    EXPECT_EQ(commandsWithoutWayIn(handled, {CKView::MENU_ORDER}), (std::vector<UINT>{40000}));
}

TEST(MainMenuKeys, EveryNamedKeyRunsItsCommand)
{
    struct Case {
        const char* name;
        BYTE flags;
        WORD key;
        UINT command;
    };
    static const Case cases[] = {
        {"Ctrl+N", kCtrl, 'N', 57600},      {"Ctrl+O", kCtrl, 'O', 57601},     {"Ctrl+S", kCtrl, 'S', 57603},
        {"Ctrl+I", kCtrl, 'I', 32773},      {"Ctrl+Z", kCtrl, 'Z', 57643},     {"Ctrl+Y", kCtrl, 'Y', 57644},
        {"Ctrl+C", kCtrl, 'C', 32994},      {"Ctrl+V", kCtrl, 'V', 32992},     {"Ctrl+A", kCtrl, 'A', 57642},
        {"Ctrl+G", kCtrl, 'G', 32781},      {"Ctrl+U", kCtrl, 'U', 32782},     {"Ctrl+E", kCtrl, 'E', 32797},
        {"Ctrl+B", kCtrl, 'B', 33026},      {"Ctrl+D", kCtrl, 'D', 32970},     {"Ctrl+T", kCtrl, 'T', 33067},
        {"Ctrl+Q", kCtrl, 'Q', 32960},      {"F1", FVIRTKEY, VK_F1, 32852},    {"F2", FVIRTKEY, VK_F2, 32813},
        {"F5", FVIRTKEY, VK_F5, 32882},     {"F6", FVIRTKEY, VK_F6, 33125},    {"F7", FVIRTKEY, VK_F7, 32883},
        {"Ctrl+F6", kCtrl, VK_F6, 32815},   {"F8", FVIRTKEY, VK_F8, 33018},    {"F10", FVIRTKEY, VK_F10, 32795},
        {"F11", FVIRTKEY, VK_F11, 32776},   {"Ctrl+Insert", kCtrl, VK_INSERT, 57634},
        {"Shift+Insert", kShift, VK_INSERT, 57637},
    };
    const std::vector<AcceleratorEntry> table = mainAccelerators();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UINT> commands;
        for (const AcceleratorEntry& a : table)
            if (a.flags == c.flags && a.key == c.key)
                commands.push_back(a.command);
        EXPECT_EQ(commands, std::vector<UINT>{c.command});
    }
    // The keys the view handles itself stay out of the table: Delete (which
    // deletes a segment in node editing), the arrows, Enter and Esc.
    for (const AcceleratorEntry& a : table)
        for (WORD own : {VK_DELETE, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN, VK_ESCAPE})
            EXPECT_FALSE(a.key == own && (a.flags & (FCONTROL | FSHIFT)) == 0) << "key " << own;
}

// The key text of every item names exactly the keys that run its command:
// its accelerators and the keys the view handles itself (Delete, Ctrl+W).
TEST(MainMenuKeys, ItemKeyTextsNameTheirKeys)
{
    const std::map<std::wstring, UINT> viewKeys = {{L"Delete", 33244}, {L"Ctrl+W", 32960}};
    int named = 0;
    walkEntries(mainMenuEntries(), [&](const CKMenuEntry& e) {
        if (e.id == 0)
            return;
        SCOPED_TRACE(std::to_string(e.id));
        std::set<std::pair<BYTE, WORD>> shown;
        const std::wstring text = e.text.GetString();
        const size_t tab = text.find(L'\t');
        if (tab != std::wstring::npos) {
            std::wstring rest = text.substr(tab + 1);
            for (size_t from = 0; from <= rest.size();) {
                const size_t to = std::min(rest.find(L'\\', from), rest.size());
                const std::wstring name = rest.substr(from, to - from);
                from = to + 1;
                ++named;
                auto own = viewKeys.find(name);
                if (own != viewKeys.end()) {
                    EXPECT_EQ(own->second, e.id);
                    continue;
                }
                const AcceleratorEntry a = parseKey(name);
                ASSERT_NE(a.key, 0) << std::string(name.begin(), name.end());
                shown.insert({a.flags, a.key});
            }
        }
        std::set<std::pair<BYTE, WORD>> keys;
        for (const AcceleratorEntry& a : e.keys)
            keys.insert({a.flags, a.key});
        if (!e.text.IsEmpty()) {
            EXPECT_EQ(shown, keys);
        }
    });
    EXPECT_GE(named, 25);
}

TEST(MainMenu, PopupsInOrderAndChecksOnTheToggles)
{
    const platform::MenuTemplate bar = mainMenuTemplate();
    std::vector<CString> titles;
    for (const platform::MenuTemplate& p : bar.items)
        titles.push_back(p.text);
    EXPECT_EQ(titles, (std::vector<CString>{L"File(&F)", L"Edit(&E)", L"View(&V)", L"Draw(&D)", L"Process(&P)",
                                            L"Layer(&L)", L"Machine(&M)", L"Setting(&S)", L"Help(&H)"}));
    // An item whose update handler sets a check mark can show it: the
    // view's toggles in a state where each is checked.
    ViewRig rig;
    rig.addPath({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    std::map<UINT, bool> checkable;
    std::function<void(const platform::MenuTemplate&)> walk = [&](const platform::MenuTemplate& m) {
        if (m.id != 0)
            checkable[m.id] = m.check;
        for (const platform::MenuTemplate& i : m.items)
            walk(i);
    };
    walk(bar);
    struct Toggle {
        UINT command;
        UINT check;  // the command whose check mark the first turns on
    };
    for (const Toggle t : {Toggle{32788, 32788}, Toggle{32776, 32776}, Toggle{32804, 32804}, Toggle{32970, 32970},
                           Toggle{32890, 32890}, Toggle{32924, 32924}, Toggle{32911, 32911}, Toggle{32968, 32968},
                           Toggle{32813, 32813}, Toggle{32797, 32797}, Toggle{33026, 33026}}) {
        SCOPED_TRACE(std::to_string(t.command));
        rig.view->resetMode();
        rig.view->OnCmdMsg(t.command, CN_COMMAND, nullptr, nullptr);
        CCmdUI ui;
        ui.m_nID = t.check;
        rig.view->OnCmdMsg(t.check, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        EXPECT_EQ(ui.m_nCheck, 1);
        EXPECT_TRUE(checkable[t.check]);
    }
}
