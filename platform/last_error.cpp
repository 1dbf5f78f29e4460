/*
 * Keeps one error number per thread, so a failure on one thread does not overwrite another's, and
 * translates errno values to error numbers and error numbers to text. The translations neither
 * read nor change the stored number, so a caller must pass a translated errno to SetLastError
 * itself.
 */
#include "platform/last_error.h"

#include <cerrno>
#include <cwchar>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

DWORD platform::errorFromErrno(int err)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    // Several causes share this number, so the errno value cannot be recovered from it.
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_HANDLE_DISK_FULL;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    // Every errno value without a case ends here, whatever kind of call it came from.
    default:
        return ERROR_WRITE_FAULT;
    }
}

std::wstring platform::errorText(DWORD error, size_t maxChars)
{
    const wchar_t* text = nullptr;
    switch (error) {
    case ERROR_SUCCESS:
        text = L"The operation completed successfully.";
        break;
    case ERROR_FILE_NOT_FOUND:
        text = L"The system cannot find the file specified.";
        break;
    case ERROR_PATH_NOT_FOUND:
        text = L"The system cannot find the path specified.";
        break;
    case ERROR_ACCESS_DENIED:
        text = L"Access is denied.";
        break;
    case ERROR_INVALID_HANDLE:
        text = L"The handle is invalid.";
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        text = L"Not enough memory resources are available to process this command.";
        break;
    case ERROR_INVALID_DATA:
        text = L"The data is invalid.";
        break;
    case ERROR_SHARING_VIOLATION:
        text = L"The process cannot access the file because it is being used by another process.";
        break;
    case ERROR_INVALID_PARAMETER:
        text = L"The parameter is incorrect.";
        break;
    default:
        break;
    }
    std::wstring result;
    if (text != nullptr) {
        result = text;
    } else {
        // Large enough: the fixed text takes 15 characters and a 32-bit number at most 10 digits.
        wchar_t buffer[64];
        std::swprintf(buffer, 64, L"Unknown error %u.", static_cast<unsigned>(error));
        result = buffer;
    }
    // Tested first because maxChars - 1 would wrap round to a huge limit.
    if (maxChars == 0)
        return std::wstring();
    // Leaves one place for a terminator: with maxChars 5, "Access is denied." becomes "Acce".
    if (result.size() > maxChars - 1)
        result.resize(maxChars - 1);
    return result;
}
