// The main window's menu bar and accelerators from one list of commands.
#include "orvex/res/main_menu.h"

#include "orvex/res/machine_menu.h"
#include "orvex/res/window_resources.h"

#include <algorithm>
#include <functional>
#include <set>

namespace {

using platform::AcceleratorEntry;
using platform::FCONTROL;
using platform::FSHIFT;
using platform::FVIRTKEY;

// Makes a key without modifiers. The command stays 0 here, because the entry does not yet know its
// menu item; mainAccelerators fills it in.
AcceleratorEntry key(WORD vk)
{
    return AcceleratorEntry{FVIRTKEY, vk, 0};
}

AcceleratorEntry ctrl(WORD vk)
{
    // FVIRTKEY makes vk a virtual key code. For letters that is the upper-case character, so write
    // 'Z' and not 'z', whose value 0x7A is the code of F11. Combining the flags yields an int,
    // hence the cast back to BYTE.
    return AcceleratorEntry{static_cast<BYTE>(FVIRTKEY | FCONTROL), vk, 0};
}

AcceleratorEntry shift(WORD vk)
{
    return AcceleratorEntry{static_cast<BYTE>(FVIRTKEY | FSHIFT), vk, 0};
}

// Makes an ordinary item. The part of the text after the tab is only displayed; the key that works
// is the one in keys, so the two have to be changed together.
CKMenuEntry command(const wchar_t* text, UINT id, std::vector<AcceleratorEntry> keys = {})
{
    CKMenuEntry e;
    e.text = text;
    e.id = id;
    // The list was passed by value, so it can be moved into the entry instead of being copied
    // again.
    e.keys = std::move(keys);
    return e;
}

// A command whose item carries a check mark while its mode or window is on.
CKMenuEntry checked(const wchar_t* text, UINT id, std::vector<AcceleratorEntry> keys = {})
{
    CKMenuEntry e = command(text, id, std::move(keys));
    e.check = true;
    return e;
}

// A command reached by its keys only.
CKMenuEntry keysOnly(UINT id, std::vector<AcceleratorEntry> keys)
{
    return command(L"", id, std::move(keys));
}

// A default entry has neither text nor id, and that combination is what toTemplate keeps as a
// separator.
CKMenuEntry separator()
{
    return CKMenuEntry{};
}

// Makes a submenu. It gets no id of its own, since choosing it only opens its items.
CKMenuEntry popup(const wchar_t* text, std::vector<CKMenuEntry> items)
{
    CKMenuEntry e;
    e.text = text;
    e.items = std::move(items);
    return e;
}

// The only menu here with entries that have keys but no visible item; toTemplate leaves those out
// and mainAccelerators still collects them.
std::vector<CKMenuEntry> editMenu()
{
    return {
        command(L"Undo(&U)\tCtrl+Z", 57643, {ctrl('Z')}),
        command(L"Redo(&R)\tCtrl+Y", 57644, {ctrl('Y')}),
        separator(),
        command(L"Copy\tCtrl+C", 32994, {ctrl('C')}),
        command(L"Paste\tCtrl+V", 32992, {ctrl('V')}),
        // The Delete key is the view's own (it deletes nodes' segments in
        // node editing), so the item names it without taking it.
        command(L"Delete\tDelete", 33244),
        command(L"Select All(&A)\tCtrl+A", 57642, {ctrl('A')}),
        separator(),
        command(L"Group(&G)\tCtrl+G", 32781, {ctrl('G')}),
        command(L"Ungroup(&N)\tCtrl+U", 32782, {ctrl('U')}),
        command(L"Ungroup All(&Q)", 32912),
        command(L"Auto-Group", 33080),
        command(L"Convert to Vector(&C)", 32955),
        separator(),
        command(L"To Front", 32946),
        command(L"To Back(&F)", 32945),
        // The framework's copy and paste, on the usual keys beside Ctrl+C
        // and Ctrl+V.
        keysOnly(57634, {ctrl(VK_INSERT)}),
        keysOnly(57637, {shift(VK_INSERT)}),
    };
}

// Most items are switches for bars and windows, so they are made with checked. The console switch
// appears in the Machine menu too, under the same id, so a single handler serves both places.
std::vector<CKMenuEntry> viewMenu()
{
    return {
        command(L"View All", 32771),
        command(L"View Region", 32772),
        checked(L"Zoom(&Z)", 32788),
        separator(),
        checked(L"Toolbar(&T)", 59392),
        checked(L"Status Bar(&S)", 59393),
        separator(),
        checked(L"Insert(&D)", ID_VIEW_DRAW_BAR),
        checked(L"Edit(&E)", ID_VIEW_NODE_BAR),
        checked(L"A&lignment(&A)", ID_VIEW_ALIGN_BAR),
        checked(L"LGP", ID_VIEW_LGP_BAR),
        checked(L"Engraving", ID_VIEW_ENGRAVE_BAR),
        checked(L"Bridge Location", ID_VIEW_BRIDGE_BAR),
        checked(L"Vision Bar", ID_VIEW_VISION_BAR),
        checked(L"Color", ID_VIEW_COLOR_BAR),
        checked(L"Bitmap", ID_VIEW_BITMAP_BAR),
        checked(L"Console", ID_VIEW_CONSOLE),
        checked(L"Pan/Zoom", ID_VIEW_ATTRIBUTE_BAR),
    };
}

// Uses checked for tools and modes that stay on, and a nested popup for the LGP commands, which
// the recursive functions below handle like any other level.
std::vector<CKMenuEntry> drawMenu()
{
    return {
        command(L"Draw Line", 33101),
        checked(L"Draw Curve/&Line(&L)", 32905),
        checked(L"Draw &Ellipse(&E)", 32922),
        checked(L"Draw &Rectangle(&R)", 32924),
        checked(L"Draw Circle(&I)", 32928),
        checked(L"Draw Arc(&C)", 32933),
        checked(L"Draw S&pline(&P)", 32947),
        checked(L"Draw Polygon", 33000),
        separator(),
        command(L"Text(&T)", 32954),
        command(L"Location Frame", 32977),
        command(L"File number", 32978),
        separator(),
        checked(L"Edit Node(&J)", 32911),
        checked(L"Add Node(&A)", 32929),
        checked(L"Delete Node(&D)", 32932),
        checked(L"Modify Path Start(&M)", 32896),
        checked(L"Separate Segment", 32940),
        checked(L"Connect Segment", 32942),
        command(L"To Curve(&T)", 32935),
        command(L"To Line(&G)", 32936),
        command(L"Delete Segment", 32937),
        command(L"Make Closed", 32944),
        separator(),
        checked(L"Locate Node(&L)", 32804),
        // Ctrl+W, the profile without its dialog, is the view's own key.
        command(L"Create Profile\tCtrl+Q\\Ctrl+W", 32960, {ctrl('Q')}),
        command(L"Marker convert", 32921),
        separator(),
        popup(L"LGP", {command(L"New Dot Grid", 33102), command(L"New Line Grid", 33123),
                       command(L"LGP-Fill", 33105), command(L"LGP-GridFill", 33127),
                       command(L"LGP-Table", 33189), checked(L"Measurement", 33084),
                       command(L"Info of LGP", 33074)}),
    };
}

// F10 would normally activate the menu bar in Windows; listing it as an accelerator gives it to
// Batch Replicate instead.
std::vector<CKMenuEntry> processMenu()
{
    return {
        popup(L"Alignment(&A)", {command(L"Left(&L)", 32898), command(L"Right(&R)", 32900),
                                 command(L"Vertical Center(&V)", 32899), command(L"Top(&T)", 32901),
                                 command(L"Bottom(&B)", 32903), command(L"Horizontal Center(&H)", 32906),
                                 command(L"Center(&C)", 32904)}),
        command(L"H-Mirror(&H)", 32806),
        command(L"V-Mirror(&V)", 32807),
        separator(),
        command(L"Interval Compensation\tCtrl+T", 33067, {ctrl('T')}),
        command(L"Batch Replicate(&B)\tF10", 32795, {key(VK_F10)}),
        command(L"Fill Graphics", 33073),
        command(L"Split Graph", 33057),
        separator(),
        command(L"Smoothing(&S)", 32842),
        checked(L"Smoo&thing Setting(&T)", 32841),
        command(L"Smooth PolyLine", 33085),
        command(L"Merge Lines", 33062),
        command(L"Opposite Direction", 33025),
        command(L"Delete SuperPosition", 33079),
        separator(),
        checked(L"Sort(&O)\tF11", 32776, {key(VK_F11)}),
        separator(),
        popup(L"Bitmap", {command(L"90 degrees anti-clockwise rotation", 33032),
                          command(L"90 degrees clockwise rotation", 33034), command(L"Anti-color bitmap", 33037),
                          command(L"Vector bitmap", 33054), separator(), command(L"External Filter", 33070),
                          command(L"Internal Filter", 33071), command(L"Un_Filter", 33072)}),
        command(L"Cut Material", 33075),
    };
}

// A new key must not be taken by another menu, because all menus end up in one accelerator table.
// Ctrl+E, Ctrl+B, Ctrl+D and F2 belong to this one.
std::vector<CKMenuEntry> layerMenu()
{
    return {
        checked(L"&Cut Setting(&C)\tF2", 32813, {key(VK_F2)}),
        checked(L"&Engrave Setting(&E)\tCtrl+E", 32797, {ctrl('E')}),
        checked(L"Bitmap Setting(&B)\tCtrl+B", 33026, {ctrl('B')}),
        separator(),
        command(L"Define Engraving Area", 32971),
        command(L"Batch Define Engraving Area", 33094),
        checked(L"Define Rectangle Engraving Area\tCtrl+D", 32970, {ctrl('D')}),
        checked(L"Define Polygon Engraving Area(&P)", 32890),
        command(L"Define Enveloping Engraving Area", 32988),
        command(L"Release Engraving Area(&E)", 32794),
        command(L"EngraveAreaToBmp", 33066),
        separator(),
        popup(L"Bridge Location", {checked(L"1.2mm Bridge Location", 32968), checked(L"3.0mm Bridge Location", 32995),
                                   checked(L"5.0mm Bridge Location", 32967), checked(L"Other", 33055)}),
    };
}

// F6 and Ctrl+F6 are different entries, told apart by their modifier flags, so Download and Start
// do not collide.
std::vector<CKMenuEntry> machineMenu()
{
    return {
        command(L"Download\tF6", 33125, {key(VK_F6)}),
        command(L"Preview\tF7", 32883, {key(VK_F7)}),
        command(L"Start\tCtrl+F6", 32815, {ctrl(VK_F6)}),
        command(L"Run Setting\tF5", 32882, {key(VK_F5)}),
        separator(),
        command(L"System Test", 33139),
        command(L"System Log", ID_SYSTEM_LOG),
        command(L"Speed debug", ID_SPEED_DEBUG),
        separator(),
        checked(L"Console", ID_VIEW_CONSOLE),
    };
}

std::vector<CKMenuEntry> settingMenu()
{
    return {
        command(L"System Setting\tF8", ID_SYSTEM_SETTING, {key(VK_F8)}),
        command(L"Options(&O)", ID_OPTIONS),
        command(L"Grid Setting(&G)", ID_GRID_SETTING),
        command(L"Firmware &Upgrade", ID_FIRMWARE_UPGRADE),
    };
}

std::vector<CKMenuEntry> helpMenu()
{
    return {
        command(L"User's Manual(&H)\tF1", ID_HELP_MANUAL, {key(VK_F1)}),
        command(L"About Software(&A)...", 57664),
    };
}

// Converts an entry and everything below it for the platform layer. Keys are not carried over, as
// they go into the accelerator table.
platform::MenuTemplate toTemplate(const CKMenuEntry& entry)
{
    platform::MenuTemplate t;
    t.text = entry.text;
    t.id = entry.id;
    t.check = entry.check;
    // Drops items with an id but no text, the ones made by keysOnly. Separators pass because their
    // id is 0, and submenus pass because they have a text.
    for (const CKMenuEntry& item : entry.items)
        if (!item.text.IsEmpty() || item.id == 0)
            t.items.push_back(toTemplate(item));
    return t;
}

// Visits each entry before its children, in menu order and at any depth.
void walk(const std::vector<CKMenuEntry>& entries, const std::function<void(const CKMenuEntry&)>& visit)
{
    for (const CKMenuEntry& e : entries) {
        visit(e);
        walk(e.items, visit);
    }
}

// Gathers the ids of a menu and its submenus into the set; an id of 0, as on separators and
// submenus, is no command and is skipped.
void collectTemplateIds(const platform::MenuTemplate& menu, std::set<UINT>& ids)
{
    if (menu.id != 0)
        ids.insert(menu.id);
    for (const platform::MenuTemplate& item : menu.items)
        collectTemplateIds(item, ids);
}

}  // namespace

std::vector<CKMenuEntry> fileMenuEntries()
{
    return {
        command(L"New(&N)\tCtrl+N", 57600, {ctrl('N')}),
        command(L"Open(&O)...\tCtrl+O", 57601, {ctrl('O')}),
        command(L"Import(&I)...\tCtrl+I", 32773, {ctrl('I')}),
        command(L"Save(&S)\tCtrl+S", 57603, {ctrl('S')}),
        command(L"Save As(&A)...", 57604),
        separator(),
        command(L"Save As Offline File", 32997),
        separator(),
        // The place of the recent files: the frame puts the list's entries
        // here (this item, grayed, while the list is empty).
        command(L"Recent File", kRecentFileFirst),
        separator(),
        command(L"Exit(&X)", 57665),
    };
}

// Builds the whole tree anew on each call, in the order of the menu bar. The menu and the
// accelerators both start from it, so an item and its key cannot carry different ids.
std::vector<CKMenuEntry> mainMenuEntries()
{
    return {
        popup(L"File(&F)", fileMenuEntries()), popup(L"Edit(&E)", editMenu()),
        popup(L"View(&V)", viewMenu()),        popup(L"Draw(&D)", drawMenu()),
        popup(L"Process(&P)", processMenu()),  popup(L"Layer(&L)", layerMenu()),
        popup(L"Machine(&M)", machineMenu()),  popup(L"Setting(&S)", settingMenu()),
        popup(L"Help(&H)", helpMenu()),
    };
}

platform::MenuTemplate mainMenuTemplate()
{
    // A nameless root that holds the top-level menus, so one toTemplate call converts the entire
    // bar.
    CKMenuEntry bar;
    bar.items = mainMenuEntries();
    return toTemplate(bar);
}

std::vector<AcceleratorEntry> mainAccelerators()
{
    std::vector<AcceleratorEntry> table;
    // The temporary tree lives until walk returns, which is long enough for the references passed
    // to the lambda.
    walk(mainMenuEntries(), [&table](const CKMenuEntry& e) {
        // Copies the key, so that the command id can be set without touching the constant entry.
        // An entry with several keys yields several rows.
        for (AcceleratorEntry k : e.keys) {
            k.command = e.id;
            table.push_back(k);
        }
    });
    return table;
}

// Stores the menu and the keys under the same resource id. Unlike the dialog templates this needs
// an explicit call, and it must come before commandsWithoutWayIn, which looks both up in the
// registry.
void registerMainMenu()
{
    platform::registerMenuTemplate(IDR_MAINFRAME, mainMenuTemplate());
    platform::registerAccelerators(IDR_MAINFRAME, mainAccelerators());
}

// Lists the handled commands that no registered menu, toolbar or accelerator reaches, in the order
// of handled and each once. With handled {5, 0, 7, 5} and only 7 reached, the result is {5}.
std::vector<UINT> commandsWithoutWayIn(const std::vector<UINT>& handled, const std::vector<UINT>& contextMenus)
{
    std::set<UINT> reached;
    std::vector<UINT> menus = contextMenus;
    menus.push_back(IDR_MAINFRAME);
    // An id without a registered template is passed over, so the commands of a menu that was not
    // registered count as unreached unless something else leads to them.
    for (UINT id : menus)
        if (const platform::MenuTemplate* menu = platform::findMenuTemplate(id))
            collectTemplateIds(*menu, reached);
    // A new toolbar has to be added to this list, or commands found only on it will be reported as
    // missing.
    for (const ToolbarIds& bar : {kMainToolbar, kDrawToolbar, kNodeToolbar, kAlignToolbar, kLgpToolbar, kRunToolbar,
                                  kEngraveToolbar, kBridgeToolbar, kVisionToolbar, kColorToolbar, kBitmapToolbar})
        if (const platform::ToolbarTemplate* toolbar = platform::findToolbarTemplate(bar.resource))
            reached.insert(toolbar->buttons.begin(), toolbar->buttons.end());
    // The recent files take the place of the first one's item.
    if (reached.count(kRecentFileFirst) != 0)
        for (UINT i = 1; i < kRecentFileCount; ++i)
            reached.insert(kRecentFileFirst + i);
    // Keys count as a way in on their own, which covers the keysOnly entries that the menu
    // template lacks.
    if (const auto* table = platform::findAccelerators(IDR_MAINFRAME))
        for (const AcceleratorEntry& a : *table)
            reached.insert(a.command);
    std::vector<UINT> missing;
    // Skips the id 0 and searches the result so far to avoid duplicates; a set would lose the
    // order of handled.
    for (UINT id : handled)
        if (id != 0 && reached.count(id) == 0 && std::find(missing.begin(), missing.end(), id) == missing.end())
            missing.push_back(id);
    return missing;
}
