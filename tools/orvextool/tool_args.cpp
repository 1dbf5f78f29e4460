/*
 * Turns command-line words into the values the commands work with, and gives their failures one
 * form on standard error. Text crosses between UTF-8 and wide strings through the platform's
 * converters, and filePath builds on that conversion. The number readers refuse trailing
 * characters and leave the caller's variable unchanged when they refuse; planRdFailure relies on
 * them before it hands its plan to the virtual controller.
 */
#include "tools/orvextool/tool_args.h"

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/path_map.h"
#include "rdcam/virtual_controller.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace orvextool {

std::wstring wide(const char* utf8Text)
{
    return platform::fromUtf8(utf8Text == nullptr ? "" : utf8Text);
}

std::string utf8(std::wstring_view text)
{
    return platform::toUtf8(text);
}

std::wstring filePath(const char* arg)
{
    std::wstring path = wide(arg);
    bool absolute = !path.empty() && (path[0] == L'/' || path[0] == L'\\');
    bool drive = path.size() >= 2 && path[1] == L':';
    // A drive prefix counts as complete, so "C:x" is returned as it stands; only other relative
    // names are joined to the current directory.
    if (absolute || drive)
        return path;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec)
        return path;
    return platform::fromUtf8(here.string()) + L'/' + path;
}

bool takeSizeOption(int& argc, char**& argv, unsigned long& size)
{
    // A missing --size is no error: the answer is true and size keeps the caller's default.
    if (argc < 1 || std::strcmp(argv[0], "--size") != 0)
        return true;
    if (argc < 2) {
        std::fprintf(stderr, "orvextool: --size needs a number\n");
        return false;
    }
    char* end = nullptr;
    unsigned long n = std::strtoul(argv[1], &end, 10);
    // The upper limit keeps the size within a signed 32-bit number.
    if (end == argv[1] || *end != 0 || n == 0 || n > 0x7FFFFFFFul || argv[1][0] == '-') {
        std::fprintf(stderr, "orvextool: bad size '%s'\n", argv[1]);
        return false;
    }
    size = n;
    argc -= 2;
    argv += 2;
    return true;
}

// Hands the code back, so a caller can report and leave in one statement.
int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "orvextool: %s\n", message.c_str());
    return code;
}

std::string cannotWrite(const std::string& path, int error)
{
    // An error number of 0 would name no failure, so EIO stands in for it.
    const CString reason = fileErrorReason(error != 0 ? error : EIO);
    return "cannot write " + path + ": " + reason.ToUtf8();
}

} // namespace orvextool

bool orvextool::parseLong(const char* text, long lo, long hi, long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool orvextool::planRdFailure(const std::string& option)
{
    // "NAME@3+2" gives first 3 and count 2, "NAME@3" gives 3 and 1, and a bare "NAME" gives 1 and
    // 1.
    std::string name = option;
    long first = 1;
    long count = 1;
    const size_t at = option.find('@');
    if (at != std::string::npos) {
        name = option.substr(0, at);
        std::string range = option.substr(at + 1);
        const size_t plus = range.find('+');
        if (plus != std::string::npos) {
            // "NAME@3+" fails here, because parseLong refuses an empty text.
            if (!parseLong(range.substr(plus + 1).c_str(), 1, 1000000000, count))
                return false;
            range = range.substr(0, plus);
        }
        if (!parseLong(range.c_str(), 1, 1000000000, first))
            return false;
    }
    return rdcam::planFailure(name, static_cast<int>(first), static_cast<int>(count));
}
