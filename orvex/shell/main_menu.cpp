// The main window's menu bar and accelerators from one list of commands.
#include "orvex/shell/main_menu.h"

#include "orvex/res/command_ids.h"
#include "orvex/shell/machine_menu.h"
#include "orvex/shell/window_resources.h"

#include <algorithm>
#include <functional>
#include <set>

namespace {

using platform::AcceleratorEntry;
using platform::FCONTROL;
using platform::FSHIFT;
using platform::FVIRTKEY;

// The command stays 0 in this and the two helpers below; mainAccelerators() fills it in from the
// entry that holds the key, so a menu line names its id only once.
AcceleratorEntry key(WORD vk)
{
    return AcceleratorEntry{FVIRTKEY, vk, 0};
}

// FVIRTKEY makes the value a virtual-key code instead of a character. The menus can therefore pass
// 'Z' or 'C' directly, as a letter's virtual-key code equals its capital in ASCII; a small letter
// would mean a different key.
AcceleratorEntry ctrl(WORD vk)
{
    return AcceleratorEntry{static_cast<BYTE>(FVIRTKEY | FCONTROL), vk, 0};
}

AcceleratorEntry shift(WORD vk)
{
    return AcceleratorEntry{static_cast<BYTE>(FVIRTKEY | FSHIFT), vk, 0};
}

// The base of the other command helpers. The key name after the tab in the text is for display,
// while the working key comes from `keys`, so a changed shortcut has to be changed in both places.
CKMenuEntry command(const wchar_t* text, UINT id, std::vector<AcceleratorEntry> keys = {})
{
    CKMenuEntry e;
    e.text = text;
    e.id = id;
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

// A default entry has neither text nor id. toTemplate() depends on the id being 0 here to tell a
// separator from a keys-only entry, whose text is empty as well.
CKMenuEntry separator()
{
    return CKMenuEntry{};
}

// A popup gets no id and no keys of its own. Its items may be popups again, since toTemplate() and
// walk() both descend to any depth.
CKMenuEntry popup(const wchar_t* text, std::vector<CKMenuEntry> items)
{
    CKMenuEntry e;
    e.text = text;
    e.items = std::move(items);
    return e;
}

// The two keys-only entries at the end put no line into the menu, as toTemplate() drops them. They
// stand in this list so that walk() finds their keys for the accelerator table.
std::vector<CKMenuEntry> editMenu()
{
    return {
        command(L"Undo(&U)\tCtrl+Z", ID_EDIT_UNDO, {ctrl('Z')}),
        command(L"Redo(&R)\tCtrl+Y", ID_EDIT_REDO, {ctrl('Y')}),
        separator(),
        command(L"Copy\tCtrl+C", ID_COPY, {ctrl('C')}),
        command(L"Paste\tCtrl+V", ID_PASTE, {ctrl('V')}),
        // The Delete key is the view's own (it deletes nodes' segments in
        // node editing), so the item names it without taking it.
        command(L"Delete\tDelete", ID_DELETE),
        command(L"Select All(&A)\tCtrl+A", ID_EDIT_SELECT_ALL, {ctrl('A')}),
        separator(),
        command(L"Group(&G)\tCtrl+G", ID_GROUP, {ctrl('G')}),
        command(L"Ungroup(&N)\tCtrl+U", ID_UNGROUP, {ctrl('U')}),
        command(L"Ungroup All(&Q)", ID_UNGROUP_ALL),
        command(L"Auto-Group", ID_AUTO_GROUP),
        command(L"Convert to Vector(&C)", ID_CONVERT_TO_VECTOR),
        separator(),
        command(L"To Front", ID_TO_FRONT),
        command(L"To Back(&F)", ID_TO_BACK),
        // The framework's copy and paste, on the usual keys beside Ctrl+C
        // and Ctrl+V.
        keysOnly(ID_EDIT_COPY, {ctrl(VK_INSERT)}),
        keysOnly(ID_EDIT_PASTE, {shift(VK_INSERT)}),
    };
}

// The console command appears here and again in machineMenu(). Neither entry has keys, so the
// repeated id adds nothing to the accelerator table.
std::vector<CKMenuEntry> viewMenu()
{
    return {
        command(L"View All", ID_VIEW_ALL),
        command(L"View Region", ID_VIEW_REGION),
        checked(L"Zoom(&Z)", ID_VIEW_ZOOM),
        separator(),
        checked(L"Toolbar(&T)", ID_VIEW_TOOLBAR),
        checked(L"Status Bar(&S)", ID_VIEW_STATUS_BAR),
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

// The nested LGP popup puts its commands one level deeper than the search in registerMachineMenu()
// looks; the recursive walk() and collectTemplateIds() still reach them.
std::vector<CKMenuEntry> drawMenu()
{
    return {
        command(L"Draw Line", ID_DRAW_LINE),
        checked(L"Draw Curve/&Line(&L)", ID_DRAW_CURVE_LINE),
        checked(L"Draw &Ellipse(&E)", ID_DRAW_ELLIPSE),
        checked(L"Draw &Rectangle(&R)", ID_DRAW_RECTANGLE),
        checked(L"Draw Circle(&I)", ID_DRAW_CIRCLE),
        checked(L"Draw Arc(&C)", ID_DRAW_ARC),
        checked(L"Draw S&pline(&P)", ID_DRAW_SPLINE),
        checked(L"Draw Polygon", ID_DRAW_POLYGON),
        separator(),
        command(L"Text(&T)", ID_INSERT_TEXT),
        command(L"Location Frame", ID_LOCATION_FRAME),
        command(L"File number", ID_FILE_NUMBER),
        separator(),
        checked(L"Edit Node(&J)", ID_EDIT_NODE),
        checked(L"Add Node(&A)", ID_ADD_NODE),
        checked(L"Delete Node(&D)", ID_DELETE_NODE),
        checked(L"Modify Path Start(&M)", ID_MODIFY_START),
        checked(L"Separate Segment", ID_SEPARATE),
        checked(L"Connect Segment", ID_CONNECT),
        command(L"To Curve(&T)", ID_TO_CURVE),
        command(L"To Line(&G)", ID_TO_LINE),
        command(L"Delete Segment", ID_DELETE_SEGMENT),
        command(L"Make Closed", ID_MAKE_CLOSED),
        separator(),
        checked(L"Locate Node(&L)", ID_LOCATE_NODE),
        // Ctrl+W, the profile without its dialog, is the view's own key.
        command(L"Create Profile\tCtrl+Q\\Ctrl+W", ID_CREATE_PROFILE, {ctrl('Q')}),
        command(L"Marker convert", ID_MARKER_CONVERT),
        separator(),
        popup(L"LGP", {command(L"New Dot Grid", ID_LGP_NEW_DOT_GRID), command(L"New Line Grid", ID_LGP_NEW_LINE_GRID),
                       command(L"LGP-Fill", ID_LGP_FILL), command(L"LGP-GridFill", ID_LGP_GRID_FILL),
                       command(L"LGP-Table", ID_LGP_TABLE), checked(L"Measurement", ID_LGP_MEASURE),
                       command(L"Info of LGP", ID_LGP_INFO)}),
    };
}

// On Windows a plain F10 otherwise activates the menu bar; the accelerator entry claims it for
// Batch Replicate.
std::vector<CKMenuEntry> processMenu()
{
    return {
        popup(L"Alignment(&A)",
              {command(L"Left(&L)", ID_ALIGN_LEFT), command(L"Right(&R)", ID_ALIGN_RIGHT),
               command(L"Vertical Center(&V)", ID_ALIGN_VCENTER), command(L"Top(&T)", ID_ALIGN_TOP),
               command(L"Bottom(&B)", ID_ALIGN_BOTTOM), command(L"Horizontal Center(&H)", ID_ALIGN_HCENTER),
               command(L"Center(&C)", ID_ALIGN_CENTER)}),
        command(L"H-Mirror(&H)", ID_H_MIRROR),
        command(L"V-Mirror(&V)", ID_V_MIRROR),
        separator(),
        command(L"Interval Compensation\tCtrl+T", ID_INTERVAL_COMPENSATION, {ctrl('T')}),
        command(L"Batch Replicate(&B)\tF10", ID_BATCH_REPLICATE, {key(VK_F10)}),
        command(L"Fill Graphics", ID_FILL_GRAPHICS),
        command(L"Split Graph", ID_SPLIT_GRAPH),
        separator(),
        command(L"Smoothing(&S)", ID_SMOOTHING),
        checked(L"Smoo&thing Setting(&T)", ID_SMOOTHING_SETTING),
        command(L"Smooth PolyLine", ID_SMOOTH_POLYLINE),
        command(L"Merge Lines", ID_MERGE_LINES),
        command(L"Opposite Direction", ID_OPPOSITE),
        command(L"Delete SuperPosition", ID_DELETE_SUPERPOSITION),
        separator(),
        checked(L"Sort(&O)\tF11", ID_SORT, {key(VK_F11)}),
        separator(),
        popup(L"Bitmap", {command(L"90 degrees anti-clockwise rotation", ID_ROTATE_ANTI),
                          command(L"90 degrees clockwise rotation", ID_ROTATE_CLOCK),
                          command(L"Anti-color bitmap", ID_ANTI_COLOR), command(L"Vector bitmap", ID_VECTOR_BITMAP),
                          separator(), command(L"External Filter", ID_EXTERNAL_FILTER),
                          command(L"Internal Filter", ID_INTERNAL_FILTER), command(L"Un_Filter", ID_UN_FILTER)}),
        command(L"Cut Material", ID_CUT_MATERIAL),
    };
}

// All menus share one accelerator table, so a key given to an item here must not be in use in
// another menu. Ctrl+E, Ctrl+B and Ctrl+D each occur once across the lists.
std::vector<CKMenuEntry> layerMenu()
{
    return {
        checked(L"&Cut Setting(&C)\tF2", ID_CUT_SETTING, {key(VK_F2)}),
        checked(L"&Engrave Setting(&E)\tCtrl+E", ID_ENGRAVE_SETTING, {ctrl('E')}),
        checked(L"Bitmap Setting(&B)\tCtrl+B", ID_BITMAP_SETTING, {ctrl('B')}),
        separator(),
        command(L"Define Engraving Area", ID_DEFINE_AREA),
        command(L"Batch Define Engraving Area", ID_BATCH_DEFINE_AREA),
        checked(L"Define Rectangle Engraving Area\tCtrl+D", ID_RECT_AREA, {ctrl('D')}),
        checked(L"Define Polygon Engraving Area(&P)", ID_POLY_AREA),
        command(L"Define Enveloping Engraving Area", ID_ENVELOPING_AREA),
        command(L"Release Engraving Area(&E)", ID_RELEASE_AREA),
        command(L"EngraveAreaToBmp", ID_AREA_TO_BMP),
        separator(),
        popup(L"Bridge Location",
              {checked(L"1.2mm Bridge Location", ID_BRIDGE_1_2), checked(L"3.0mm Bridge Location", ID_BRIDGE_3_0),
               checked(L"5.0mm Bridge Location", ID_BRIDGE_5_0), checked(L"Other", ID_BRIDGE_OTHER)}),
    };
}

// The System Log item is what registerMachineMenu() searches for. While it stands directly in this
// popup, that function finds it and adds no second Machine popup; moved into a nested popup, it
// would no longer be found. Download and Start share F6 and differ only by the Ctrl flag.
std::vector<CKMenuEntry> machineMenu()
{
    return {
        command(L"Download\tF6", ID_JOB_DOWNLOAD, {key(VK_F6)}),
        command(L"Preview\tF7", ID_JOB_PREVIEW, {key(VK_F7)}),
        command(L"Start\tCtrl+F6", ID_JOB_START, {ctrl(VK_F6)}),
        command(L"Run Setting\tF5", ID_JOB_RUN_SETTING, {key(VK_F5)}),
        separator(),
        command(L"System Test", ID_SYSTEM_TEST),
        command(L"System Log", ID_SYSTEM_LOG),
        command(L"Speed debug", ID_SPEED_DEBUG),
        separator(),
        checked(L"Console", ID_VIEW_CONSOLE),
    };
}

// The commands of this menu are handled by the application object, which registers their handlers
// in the CKApp constructor, and not by a view.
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
        command(L"About Software(&A)...", ID_APP_ABOUT),
    };
}

// Copies an entry and its whole subtree into the platform's form. The keys are left behind,
// because they travel separately through mainAccelerators().
platform::MenuTemplate toTemplate(const CKMenuEntry& entry)
{
    platform::MenuTemplate t;
    t.text = entry.text;
    t.id = entry.id;
    t.check = entry.check;
    // Keeps an item that has a text, and one without text only if its id is 0, which is a
    // separator. An empty text with an id is a keys-only entry and would otherwise show up as a
    // blank line.
    for (const CKMenuEntry& item : entry.items)
        if (!item.text.IsEmpty() || item.id == 0)
            t.items.push_back(toTemplate(item));
    return t;
}

// Visits each entry before its items, in menu order. Popups and separators are visited too, so a
// visitor has to cope with entries that have no id and no keys.
void walk(const std::vector<CKMenuEntry>& entries, const std::function<void(const CKMenuEntry&)>& visit)
{
    for (const CKMenuEntry& e : entries) {
        visit(e);
        walk(e.items, visit);
    }
}

// Gathers the ids of a template and everything below it. Popups and separators carry 0 and are
// passed over, and an id found in several menus is kept once by the set.
void collectTemplateIds(const platform::MenuTemplate& menu, std::set<UINT>& ids)
{
    if (menu.id != 0)
        ids.insert(menu.id);
    for (const platform::MenuTemplate& item : menu.items)
        collectTemplateIds(item, ids);
}

}  // namespace

// The recent-file item must keep the id kRecentFileFirst: CKApp enables or grays it by that id,
// and commandsWithoutWayIn() takes its presence as a sign that the whole recent range can be
// reached.
std::vector<CKMenuEntry> fileMenuEntries()
{
    return {
        command(L"New(&N)\tCtrl+N", ID_FILE_NEW, {ctrl('N')}),
        command(L"Open(&O)...\tCtrl+O", ID_FILE_OPEN, {ctrl('O')}),
        command(L"Import(&I)...\tCtrl+I", ID_IMPORT, {ctrl('I')}),
        command(L"Save(&S)\tCtrl+S", ID_FILE_SAVE, {ctrl('S')}),
        command(L"Save As(&A)...", ID_FILE_SAVE_AS),
        separator(),
        command(L"Save As Offline File", ID_SAVE_OFFLINE),
        separator(),
        // The place of the recent files: the frame puts the list's entries
        // here (this item, grayed, while the list is empty).
        command(L"Recent File", kRecentFileFirst),
        separator(),
        command(L"Exit(&X)", ID_APP_EXIT),
    };
}

// Builds the full list anew on each call, in the order of the bar. Help has to stay last, because
// registerMachineMenu() inserts its popup before whatever comes last.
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

// The bar is a root entry without text or id; only its items, the popups, matter to the result.
platform::MenuTemplate mainMenuTemplate()
{
    CKMenuEntry bar;
    bar.items = mainMenuEntries();
    return toTemplate(bar);
}

// Flattens the keys of all entries into one table. An entry with two keys would give two rows with
// the same command.
std::vector<AcceleratorEntry> mainAccelerators()
{
    std::vector<AcceleratorEntry> table;
    walk(mainMenuEntries(), [&table](const CKMenuEntry& e) {
        // Taken by value, so the command can be set without touching the list. For Undo, the
        // Ctrl+Z key arrives with command 0 and leaves with ID_EDIT_UNDO.
        for (AcceleratorEntry k : e.keys) {
            k.command = e.id;
            table.push_back(k);
        }
    });
    return table;
}

// Menu and accelerators go under the same resource id, the one CKApp::InitInstance() loads the
// main frame with, so this has to run before the frame is loaded.
void registerMainMenu()
{
    platform::registerMenuTemplate(IDR_MAINFRAME, mainMenuTemplate());
    platform::registerAccelerators(IDR_MAINFRAME, mainAccelerators());
}

// Returns the handled commands that no menu, toolbar or accelerator leads to. It reads the
// registered templates and not the lists above, so it gives a useful answer only after
// registration; before that, nearly everything would count as missing.
std::vector<UINT> commandsWithoutWayIn(const std::vector<UINT>& handled, const std::vector<UINT>& contextMenus)
{
    std::set<UINT> reached;
    std::vector<UINT> menus = contextMenus;
    menus.push_back(IDR_MAINFRAME);
    // A menu id with no registered template is passed over, and so are unregistered toolbars
    // below; their commands then count as reached only through another way in.
    for (UINT id : menus)
        if (const platform::MenuTemplate* menu = platform::findMenuTemplate(id))
            collectTemplateIds(*menu, reached);
    for (const ToolbarIds& bar : {kMainToolbar, kDrawToolbar, kNodeToolbar, kAlignToolbar, kLgpToolbar, kRunToolbar,
                                  kEngraveToolbar, kBridgeToolbar, kVisionToolbar, kColorToolbar, kBitmapToolbar})
        if (const platform::ToolbarTemplate* toolbar = platform::findToolbarTemplate(bar.resource))
            reached.insert(toolbar->buttons.begin(), toolbar->buttons.end());
    // The recent files take the place of the first one's item.
    if (reached.count(kRecentFileFirst) != 0)
        for (UINT i = 1; i < kRecentFileCount; ++i)
            reached.insert(kRecentFileFirst + i);
    // This is what makes the keys-only commands count as reached, since toTemplate() leaves them
    // out of the menu.
    if (const auto* table = platform::findAccelerators(IDR_MAINFRAME))
        for (const AcceleratorEntry& a : *table)
            reached.insert(a.command);
    std::vector<UINT> missing;
    // Keeps the order of `handled`, skips 0 and reports a repeated id once: with 7 reached, {5, 0,
    // 7, 5} gives {5}.
    for (UINT id : handled)
        if (id != 0 && reached.count(id) == 0 && std::find(missing.begin(), missing.end(), id) == missing.end())
            missing.push_back(id);
    return missing;
}
