/*
 * Both constructors just store message and type, differing only in the string type accepted.
 */
#include "shapecore/model/exception.h"

CKException::CKException(const char* message, int type)
    : m_sMessage(message), m_iType(type)
{
}

CKException::CKException(const CString& message, int type)
    : m_sMessage(message), m_iType(type)
{
}
