// The answer a message box gives for what its window (or the answering
// handler) returned: the button pressed, or, for a box closed without a
// button (Esc, its close button, the window manager), the answer that
// closing means for its type.
#pragma once

#include "platform/types.h"

namespace platform {

// The answer of a box closed without a button: Cancel when the box has a
// Cancel button, No for a Yes/No question (closing a question never does
// what it asked about), Abort for Abort/Retry/Ignore, OK for an OK box.
int closedMessageBoxAnswer(UINT type);
// What a box of this type answers when its window gave `given`: that button
// when it is one of the box's buttons, else the closed answer.
int messageBoxAnswer(UINT type, int given);

} // namespace platform
