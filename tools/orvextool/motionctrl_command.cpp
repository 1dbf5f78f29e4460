// orvextool motionctrl: a motion-control library or a device's process
// lists, read plain or in the stored (scrambled) form and printed as text;
// optionally written again in the stored form.
#include "orvex/settings/process_control.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/entry_print.h"
#include "tools/orvextool/text_record_io.h"

#include <cerrno>
#include <cstring>

namespace {

using orvextool::cannotWrite;
using orvextool::fail;

// Reads the arguments, then tries the file as one record class and, if its text belongs to
// another, as the second. Printing and the optional write share one pointer to whichever record
// was filled.
int runCat(int argc, char** argv)
{
    bool scrambled = false;
    const char* file = nullptr;
    const char* out = nullptr;
    // A "-o" with no word after it, a second file name and an unlisted option all reach the last
    // branch and end with status 2.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scrambled") == 0)
            scrambled = true;
        else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (file == nullptr && argv[i][0] != '-')
            file = argv[i];
        else
            return fail(2, std::string("motionctrl cat: unknown argument ") + argv[i]);
    }
    if (file == nullptr)
        return fail(2, "motionctrl cat: [--scrambled] FILE [-o OUT]");
    const CString path = toolPath(file);
    char err[IKTextable::ERROR_SIZE] = "";
    CKMotionCtrlClassFactory factory;

    // Each reader ends at once with -12 when the text is another class.
    CKMotionCtrlManager library;
    CKProcessControl process;
    // Must follow the object that was read: printRecord and writeTextRecordFile below see nothing
    // but this pointer.
    IKTextable* record = &library;
    int rc = readTextRecordFile(library, path.GetString(), scrambled, err, &factory);
    if (rc == IKTextable::PARSE_UNKNOWN_PROPERTY) {
        record = &process;
        rc = readTextRecordFile(process, path.GetString(), scrambled, err, &factory);
    }
    // Reached with this code when both classes refused the text. It is tested before the general
    // rc < 0, which would otherwise report a foreign file as a damaged one.
    if (rc == IKTextable::PARSE_UNKNOWN_PROPERTY)
        return fail(1, "motionctrl cat: neither a motion-control library nor process lists");
    if (rc < 0)
        return fail(1, std::string("motionctrl cat: ") + file + " is damaged (" + readerReason(err).ToUtf8() + ")");
    printRecord(*record);
    // The text is already printed here, so a failed write still leaves it on standard output, with
    // status 1. The stored form is written whether or not the input was scrambled.
    if (out != nullptr && !writeTextRecordFile(*record, toolPath(out).GetString(), true))
        return fail(1, "motionctrl cat: " + cannotWrite(out, errno));
    return 0;
}

int runMotionCtrl(int argc, char** argv)
{
    if (argc < 1 || std::strcmp(argv[0], "cat") != 0)
        return fail(2, "motionctrl: cat [--scrambled] FILE [-o OUT]");
    return runCat(argc - 1, argv + 1);
}

} // namespace

TOOL_COMMAND("motionctrl",
             "motionctrl cat [--scrambled] FILE [-o OUT]\n"
             "reads a motion-control library or a device's process lists (by the class word), plain or\n"
             "scrambled as stored, and prints its text; -o also writes OUT in the stored (scrambled) form",
             runMotionCtrl);
