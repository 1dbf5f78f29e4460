// The string-table texts the ARM link shows. Each is looked up in the
// program's string table by its id; the text here is what the table holds
// for it and is used while the table lacks the id (tools and tests that run
// without the program's resources).
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

inline constexpr UINT IDS_ARM_SOCKET_INIT_FAILED = 63514;
inline constexpr UINT IDS_ARM_SOCKET_CREATE_FAILED = 63515;
inline constexpr UINT IDS_ARM_INVALID_ADDRESS = 63516;
inline constexpr UINT IDS_ARM_CONNECT_FAILED = 63517;
inline constexpr UINT IDS_ARM_NOT_CONNECTED = 63518;
inline constexpr UINT IDS_ARM_SEND_FAILED = 63519;
inline constexpr UINT IDS_ARM_CONNECTING = 63650;

// The text of one of the ids above.
CString armLinkString(UINT id);

// Shows the text of the id in a plain message box with an OK button.
void armLinkMessageBox(UINT id);
