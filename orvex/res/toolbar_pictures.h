// The pictures of the toolbar buttons: SVG documents kept as files in
// orvex/res/icons (compiled into the program as text, one per file name),
// and which command shows which. Commands the desktop has a standard
// picture for (undo, redo, copy, paste) show that one.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

// One picture file: its name without ".svg" and its text (ends with a 0).
struct ToolbarPictureFile {
    const char* name;
    const unsigned char* text;
};
// Every picture file, then {nullptr, nullptr}.
extern const ToolbarPictureFile toolbarPictureFiles[];

// The text of the picture of that name; empty when there is none.
std::string toolbarPicture(const char* name);

// The picture of each of the program's own toolbar commands.
struct CommandPicture {
    UINT command;
    const char* picture;
};
const std::vector<CommandPicture>& commandPictures();

// Puts the pictures (and the standard pictures of undo, redo, copy and
// paste) into the commands' button faces.
void registerToolbarPictures();
