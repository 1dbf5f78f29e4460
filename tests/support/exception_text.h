// The text a platform exception tells, for tests that check what a failure
// said.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"

#include <string>

namespace testsupport {

// The exception's message (GetErrorMessage) in UTF-8; the exception is
// deleted.
inline std::string takeExceptionText(CException* e)
{
    wchar_t text[512] = L"";
    e->GetErrorMessage(text, 512);
    e->Delete();
    return CString(text).ToUtf8();
}

} // namespace testsupport
