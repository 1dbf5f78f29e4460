// orvextool extendop rdjob: writes additional operations into an RD job file
// as the RD job compiler does around a job, and prints the file's calls and
// the head position the operations leave behind.
#include "orvex/settings/extend_op.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/narrow_path.h"
#include "platform/path_map.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvextool::fail;

const char* const kUsage =
    "extendop rdjob OUT [--pos X,Y] [--transform XX,XY,X0,YX,YY,Y0] [--job-height H] OP...";

// Comma-separated numbers, exactly `count` of them.
bool parseNumbers(const char* text, size_t count, std::vector<double>& out)
{
    out.clear();
    std::stringstream in(text);
    std::string field;
    while (std::getline(in, field, ',')) {
        char* end = nullptr;
        const double v = std::strtod(field.c_str(), &end);
        if (field.empty() || *end != 0 || !std::isfinite(v))
            return false;
        out.push_back(v);
    }
    return out.size() == count;
}

int runRdJob(int argc, char** argv)
{
    const char* out = nullptr;
    CKPoint position(0, 0);
    CKTransformer transformer;
    double jobHeight = 0;
    std::vector<CKExtendOp> ops;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::vector<double> v;
        if (arg == "--pos" && value != nullptr) {
            if (!parseNumbers(value, 2, v))
                return fail(2, std::string("extendop rdjob: bad --pos ") + value);
            position = CKPoint(v[0], v[1]);
            ++i;
        } else if (arg == "--transform" && value != nullptr) {
            if (!parseNumbers(value, 6, v))
                return fail(2, std::string("extendop rdjob: bad --transform ") + value);
            transformer.set(v[0], v[1], v[2], v[3], v[4], v[5]);
            ++i;
        } else if (arg == "--job-height" && value != nullptr) {
            if (!parseNumbers(value, 1, v))
                return fail(2, std::string("extendop rdjob: bad --job-height ") + value);
            jobHeight = v[0];
            ++i;
        } else if (arg.rfind("--", 0) == 0) {
            return fail(2, "extendop rdjob: unknown option " + arg);
        } else if (out == nullptr) {
            out = argv[i];
        } else {
            // An operation in its text form, e.g. "(name=,type=1,delay=250)".
            if (arg.empty() || arg.front() != '(' || arg.back() != ')')
                return fail(2, "extendop rdjob: not an operation's text: " + arg);
            CKExtendOp op;
            op.fromText(CString(orvextool::wide(arg.c_str()).c_str()));
            ops.push_back(op);
        }
    }
    if (out == nullptr || ops.empty())
        return fail(2, std::string("usage: ") + kUsage);

    const std::wstring path = orvextool::filePath(out);
    // The library writes a new file beside OUT, which replaces OUT only when
    // the job is complete (an earlier OUT stays as it was otherwise). It
    // takes the path in the narrow code page: a name that cannot carry is
    // passed by another name of the new file.
    platform::ReplacingFile file;
    if (!file.open(platform::mapPath(path)))
        return fail(1, "extendop rdjob: " + orvextool::cannotWrite(out, errno));
    const platform::NarrowFilePath narrow(platform::fromUtf8(file.temporaryPath()));
    if (!narrow.ok() || RD_StrtWFile(narrow.c_str()) != RD_OK)
        return fail(1, "extendop rdjob: " + orvextool::cannotWrite(out, errno));
    for (const CKExtendOp& op : ops) {
        CString failed;
        if (!op.writeToRdJob(position, transformer, jobHeight, &failed)) {
            RD_wSetFileEnd();
            return fail(1, "extendop rdjob: " + orvextool::utf8(failed.GetString()) + " failed");
        }
    }
    // The job is read back from the new file before it is put in place: OUT
    // may be a pipe or a device that gives nothing back.
    std::string bytes;
    const bool ended = RD_wSetFileEnd() == RD_OK;
    const bool read = ended && platform::readWholeFile(file.temporaryPath(), bytes);
    if (!ended || !file.commit())
        return fail(1, "extendop rdjob: " + orvextool::cannotWrite(out, errno));
    std::vector<std::string> lines;
    std::string error;
    if (!read || !rdcam::checkJobFile(bytes, &lines, &error))
        return fail(1, "extendop rdjob: the written job does not read back: " + error);
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    std::printf("position %.3f %.3f\n", position.x, position.y);
    return 0;
}

int runExtendOp(int argc, char** argv)
{
    if (argc < 1 || std::strcmp(argv[0], "rdjob") != 0)
        return fail(2, std::string("usage: ") + kUsage);
    return runRdJob(argc - 1, argv + 1);
}

} // namespace

TOOL_COMMAND("extendop",
             "extendop rdjob OUT [--pos X,Y] [--transform XX,XY,X0,YX,YY,Y0] [--job-height H] OP...\n"
             "writes the additional operations OP (text forms, e.g. \"(name=,type=1,delay=250)\") into the\n"
             "RD job file OUT between RD_StrtWFile and RD_wSetFileEnd, from the head position X,Y (0,0)\n"
             "through the job transformer (x' = XX*x + XY*y + X0, y' = YX*x + YY*y + Y0) with the job\n"
             "height H (0) as automatic distance; prints the file's calls as rd dump does, then the\n"
             "position the operations leave (\"position X Y\")",
             runExtendOp);
