// CKException: the exception of the whole system, a message text and a type
// number. Thrown and caught by value (the DST reader alone throws a pointer
// to a new one, which its catcher deletes).
#pragma once

#include "platform/cstring.h"

class CKException {
public:
    // Type numbers used in the system.
    static constexpr int TYPE_NONE = 0;
    // A job the operator cancelled; thrown with an empty message.
    static constexpr int TYPE_CANCELLED = 1;
    // A file that does not exist ("File does not exist.").
    static constexpr int TYPE_FILE_NOT_FOUND = 2;

    // Narrow messages are text in the narrow code page; a null message is empty.
    explicit CKException(const char* message, int type = TYPE_NONE);
    explicit CKException(const CString& message, int type = TYPE_NONE);
    CKException(const CKException&) = default;
    CKException& operator=(const CKException&) = default;
    virtual ~CKException() = default;

    CString getMessage() const { return m_sMessage; }
    int getType() const { return m_iType; }

private:
    CString m_sMessage;
    int m_iType;
};
