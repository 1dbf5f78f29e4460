/*
 * Writes narrow text to the file given at construction or, without one, widens it for the debugger
 * output; both report methods end in emit, which makes that choice.
 */
#include "shapecore/model/reporter.h"

#include <cstring>
#include <string_view>

#include "platform/cstring.h"
#include "platform/debug_output.h"
#include "platform/file.h"

CKReporter::CKReporter()
    : CKReporter(nullptr)
{
}

CKReporter::CKReporter(CFile* file)
    : m_pFile(file)
{
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void CKReporter::report()
{
    // The length search stops at the buffer's size, so a full buffer needs no terminating zero.
    emit(m_buffer, static_cast<int>(strnlen(m_buffer, sizeof m_buffer)));
}

void CKReporter::report(const char* text)
{
    if (text == nullptr)
        return;
    emit(text, static_cast<int>(std::strlen(text)));
}

void CKReporter::emit(const char* text, int length)
{
    if (length <= 0)
        return;
    if (m_pFile != nullptr) {
        m_pFile->Write(text, static_cast<UINT>(length));
        return;
    }
    const CString wide = CString::FromNarrow(std::string_view(text, static_cast<size_t>(length)));
    OutputDebugStringW(wide.GetString());
}
