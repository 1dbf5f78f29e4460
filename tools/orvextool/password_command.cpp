// orvextool password: writes the settings password file as an installer
// ships it (the hashed form only, private to the owner).
#include "orvex/settings/password.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace orvextool;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: orvextool password set TEXT|-   (-: the password is standard input's first line)\n");
    return 2;
}

int runPassword(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[0], "set") != 0)
        return usage();
    std::string text = argv[1];
    if (text == "-") {
        // Keeps the password out of the process list.
        if (!std::getline(std::cin, text))
            text.clear();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
    CString password(wide(text.c_str()).c_str());
    for (char& c : text)
        c = 0;
    const bool written = CKPassWord::storePassword(password);
    const int error = errno;
    for (int i = 0; i < password.GetLength(); ++i)
        password.SetAt(i, L'\0');
    const std::string path = CKPassWord::passwordFilePath().ToUtf8();
    if (!written) {
        std::fprintf(stderr, "orvextool password: cannot write %s: %s\n", path.c_str(), std::strerror(error));
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}

} // namespace

TOOL_COMMAND("password", "password set TEXT|-   write the settings password file (hashed)", runPassword);
