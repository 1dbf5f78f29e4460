// The main window's menu bar (menu 128) and its accelerator table, both
// made from one list of commands. Each entry is a command with its menu
// text (the "&" mnemonics and the "\t" key text as the operator reads
// them), whether its item carries a check mark, and the keys that run it; a
// separator; or a pop-up with its entries. The menu items, like the toolbar
// buttons, are enabled, grayed and checked by the commands' update handlers.
#pragma once

#include "platform/cstring.h"
#include "platform/resources.h"

#include <vector>

// The commands of the recent files in the File menu: the first opens the
// most recent file; nine files are kept.
inline constexpr UINT kRecentFileFirst = 0xE110;
inline constexpr UINT kRecentFileCount = 9;

struct CKMenuEntry {
    // Empty for an entry whose keys alone reach its command (no item).
    CString text;
    // The command; 0 for a separator or a pop-up.
    UINT id = 0;
    bool check = false;
    std::vector<platform::AcceleratorEntry> keys;
    // The entries of a pop-up.
    std::vector<CKMenuEntry> items;
};

// The menu bar's pop-ups in order: File, Edit, View, Draw, Process, Layer,
// Machine, Setting, Help.
std::vector<CKMenuEntry> mainMenuEntries();
// The File pop-up's entries (the recent files take the place of the item
// kRecentFileFirst, before Exit).
std::vector<CKMenuEntry> fileMenuEntries();
// The menu bar as a menu resource (entries without text left out).
platform::MenuTemplate mainMenuTemplate();
// Every key of the entries, each running its entry's command.
std::vector<platform::AcceleratorEntry> mainAccelerators();
// Registers menu 128 and its accelerators.
void registerMainMenu();

// The command ids of `handled` that nothing reaches: no item of the menu
// bar or of the given context menus (registered menu resources), no button
// of the main window's toolbars, no accelerator of the main window. In the
// order given, each once.
std::vector<UINT> commandsWithoutWayIn(const std::vector<UINT>& handled, const std::vector<UINT>& contextMenus);
