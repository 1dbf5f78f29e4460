// The program's window resources as data: dialog templates (controls with
// ids, texts and places in dialog units), menus, toolbars (button command
// ids in order, 0 a separator) and accelerator tables, each registered under
// its resource id by the program at start and read by the window layer.
// Nothing here draws; a resource is plain data that tests can read too.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <string>
#include <vector>

// The system's icons a picture static shows (a model's setIcon).
inline constexpr UINT IDI_ERROR = 32513;
inline constexpr UINT IDI_QUESTION = 32514;
inline constexpr UINT IDI_WARNING = 32515;
inline constexpr UINT IDI_INFORMATION = 32516;

namespace platform {

enum class ControlKind {
    Static,
    Edit,
    Button,
    DefButton,
    CheckBox,
    Radio,
    GroupBox,
    ComboDropList,  // a list to pick from
    ComboDropDown,  // an edit with a list
    ListBox,
    ListCtrl,       // report view with columns
    Progress,
    Slider,
    Spin,
    Tab,
};

// Style bit of a control that starts a new group (radio buttons: the
// consecutive radios up to the next group start form one group).
inline constexpr DWORD CONTROL_GROUP_START = 0x00020000;
// Style bit of a list box whose rows are selected several at a time (click,
// Shift and Ctrl as the system's extended selection has them).
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
// Style of a static that shows a picture (the icon its model sets) in place
// of a text.
inline constexpr DWORD SS_ICON = 0x0003;
// Style bits of an up-down control: its buddy is the control just before it
// in the template (UDS_AUTOBUDDY), and its arrows step the number the buddy
// shows (UDS_SETBUDDYINT).
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;

struct ControlTemplate {
    ControlKind kind = ControlKind::Static;
    int id = -1;  // -1: no id (labels)
    CString text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = 0;                   // ES_NUMBER, ES_READONLY, ... where they matter
};

struct DialogTemplate {
    UINT id = 0;
    CString caption;
    int cx = 0, cy = 0;     // dialog units
    bool caption_bar = true;  // false: a pop-up without caption
    std::vector<ControlTemplate> controls;
};

// A menu item: a command (id non-zero), a separator (id 0, no items) or a
// pop-up (items non-empty).
struct MenuTemplate {
    CString text;
    UINT id = 0;
    bool check = false;  // the item can carry a check mark
    std::vector<MenuTemplate> items;
};

struct ToolbarTemplate {
    UINT id = 0;
    std::vector<UINT> buttons;  // command ids; 0 separates
};

// Accelerator flags.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct AcceleratorEntry {
    BYTE flags = FVIRTKEY;
    WORD key = 0;  // a virtual-key code (VK_*) or an upper-case letter
    UINT command = 0;
};

void registerDialogTemplate(const DialogTemplate& dialog);
const DialogTemplate* findDialogTemplate(UINT id);
void registerMenuTemplate(UINT id, const MenuTemplate& menu);
const MenuTemplate* findMenuTemplate(UINT id);
void registerToolbarTemplate(const ToolbarTemplate& toolbar);
const ToolbarTemplate* findToolbarTemplate(UINT id);

// The desktop's standard pictures of common commands.
enum class StockPicture { None, New, Open, Save, Undo, Redo, Copy, Paste, Delete, Help };

// The face of a command's toolbar button, the first that is there of: the
// desktop theme's standard picture, a drawn picture (an SVG document, drawn
// at the size the toolbar asks for), a tile filled with a given colour
// (0x00BBGGRR; the colour buttons), a short text (a letter or a symbol) on
// a tile of the command's own colour. A command without a face shows the
// first letter of its tooltip.
struct ButtonFace {
    CString text;
    bool filled = false;
    COLORREF fill = 0;
    std::string picture{};
    StockPicture stock = StockPicture::None;
};
void registerButtonFace(UINT command, const ButtonFace& face);
const ButtonFace* findButtonFace(UINT command);
void registerAccelerators(UINT id, const std::vector<AcceleratorEntry>& table);
const std::vector<AcceleratorEntry>* findAccelerators(UINT id);

} // namespace platform

// Virtual-key codes the program's key handling and accelerators use.
inline constexpr WORD VK_BACK = 0x08;
inline constexpr WORD VK_TAB = 0x09;
inline constexpr WORD VK_RETURN = 0x0D;
inline constexpr WORD VK_SHIFT = 0x10;
inline constexpr WORD VK_CONTROL = 0x11;
inline constexpr WORD VK_MENU = 0x12;
inline constexpr WORD VK_ESCAPE = 0x1B;
inline constexpr WORD VK_SPACE = 0x20;
inline constexpr WORD VK_PRIOR = 0x21;
inline constexpr WORD VK_NEXT = 0x22;
inline constexpr WORD VK_END = 0x23;
inline constexpr WORD VK_HOME = 0x24;
inline constexpr WORD VK_LEFT = 0x25;
inline constexpr WORD VK_UP = 0x26;
inline constexpr WORD VK_RIGHT = 0x27;
inline constexpr WORD VK_DOWN = 0x28;
inline constexpr WORD VK_INSERT = 0x2D;
inline constexpr WORD VK_DELETE = 0x2E;
inline constexpr WORD VK_F1 = 0x70;
inline constexpr WORD VK_F2 = 0x71;
inline constexpr WORD VK_F3 = 0x72;
inline constexpr WORD VK_F4 = 0x73;
inline constexpr WORD VK_F5 = 0x74;
inline constexpr WORD VK_F6 = 0x75;
inline constexpr WORD VK_F7 = 0x76;
inline constexpr WORD VK_F8 = 0x77;
inline constexpr WORD VK_F9 = 0x78;
inline constexpr WORD VK_F10 = 0x79;
inline constexpr WORD VK_F11 = 0x7A;
inline constexpr WORD VK_F12 = 0x7B;

// Key and button flags of the mouse messages.
inline constexpr UINT MK_LBUTTON = 0x0001;
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;
// The client area's hit-test code of the cursor message.
inline constexpr UINT HTCLIENT = 1;
