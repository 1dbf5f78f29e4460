// The string-table texts the ARM link shows. Each is looked up in the
// program's string table by its id; the text here is what the table holds
// for it and is used while the table lacks the id (tools and tests that run
// without the program's resources).
#pragma once

#include "orvex/res/string_ids.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The text of one of the link's string ids (IDS_SOCKET_INIT_FAILED to
// IDS_SEND_FAILED and IDS_CONNECTING, orvex/res/string_ids.h).
CString armLinkString(UINT id);

// Shows the text of the id in a plain message box with an OK button.
void armLinkMessageBox(UINT id);
