// Where the shape fonts of imported texts are found: the "Font" folder of
// the program's writable folder ($ORVEX_HOME, else $XDG_DATA_HOME/orvex,
// else ~/.local/share/orvex) when it holds the file asked for, else the
// "Font" folder beside the running executable, where the build and the
// installation put the fonts the project ships.
#pragma once

#include "platform/cstring.h"

// The folder, ending in a separator, to put before a font file name such as
// "EN\romans.shx" (backslashes are folder separators). Without a file name,
// the writable folder's "Font" folder when it exists. Empty when neither
// folder can be found (no executable path, no writable folder holding it).
CString getFontFolder(const CString& fileName = CString());

// getFontFolder(fileName) followed by the file name.
CString getFontPath(const CString& fileName);
