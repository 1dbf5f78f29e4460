// orvextool edithistory: one history edit box's remembered values, read
// from "KEditSetting.ini", with texts added as the box adds them, printed
// newest first and written back as the box writes them when it goes away.
#include "orvex/controls/edit_history.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using orvextool::fail;

// The whole text must be a number from 0 to 0x7FFFFFFF: "12x" fails because end stops at the x,
// and "-1" fails the range. The range is tested before the cast to int, and value is left alone on
// failure.
bool toNumber(const char* text, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == 0 || *end != 0 || v < 0 || v > 0x7FFFFFFF)
        return false;
    value = static_cast<int>(v);
    return true;
}

int runEditHistory(int argc, char** argv)
{
    int owner = 0, id = 0;
    if (argc < 2 || !toNumber(argv[0], owner) || !toNumber(argv[1], id))
        return fail(2, "usage: edithistory OWNER ID [--add TEXT]...");
    // The texts are collected before the history is touched, so a bad argument ends the command
    // with nothing read or written.
    std::vector<std::string> added;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--add") != 0 || i + 1 >= argc)
            return fail(2, std::string("edithistory: unexpected argument ") + argv[i]);
        added.emplace_back(argv[++i]);
    }
    CKEditHistory history(owner, id);
    history.read();
    // A refused text is reported and the loop goes on; the remaining texts are still added and the
    // command still returns 0.
    for (const std::string& text : added)
        if (!history.add(CString(orvextool::wide(text.c_str()).c_str())))
            std::fprintf(stderr, "edithistory: not added (empty or holding \"+\"): %s\n", text.c_str());
    std::string line = "history " + std::to_string(id);
    const auto& entries = history.entries();
    // The first entry follows a space and later ones a comma: for id 7 with entries b and a the
    // line is: history 7 "b","a". With no entries it is just: history 7.
    for (size_t i = 0; i < entries.size(); ++i)
        line += (i == 0 ? " \"" : ",\"") + orvextool::utf8(entries[i].GetString()) + "\"";
    std::printf("%s\n", line.c_str());
    history.write();
    return 0;
}

} // namespace

TOOL_COMMAND("edithistory", "edithistory OWNER ID [--add TEXT]...\n"
                            "reads a history edit box's values from KEditSetting.ini, adds the texts,\n"
                            "prints them newest first and writes them back",
             runEditHistory);
