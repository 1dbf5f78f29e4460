// Where a save of a file really writes: the file the symbolic links of its
// name lead to, and whether that file exists read-only. A save writes
// through a link (the link stays) and refuses a read-only file, as the
// platform's file dialogs and writes do.
#pragma once

#include "platform/types.h"

#include <string>

namespace platform {

// The path (this system's) the links of `fileName` lead to, the name itself
// when it is no link; `readOnly` tells whether that path is an existing
// file without the owner's write permission or not writable for this user.
std::string saveTargetPath(LPCTSTR fileName, bool& readOnly);

} // namespace platform
