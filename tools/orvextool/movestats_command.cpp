// orvextool movestats: the job runner's move statistics over a list of
// moves, with the estimate text the ARM compilers show after a run.
#include "orvex/jobs/job_exporter.h"
#include "orvex/jobs/job_runner.h"
#include "tools/common/command_table.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A runner that compiles nothing: it only keeps the move totals.
class StatisticsRunner : public CKJobRunner {
public:
    StatisticsRunner() : CKJobRunner(L"movestats", new CKJobExporter, nullptr, nullptr) { setStatistics(true); }
    void run(double, double, const wchar_t*) override {}
    void compileElements(CKObList*, void*) override {}
    int getCommandFlags(bool) override { return 0; }
    void beginLayer(CKEngraveSetting*, CKDevice*) override {}
};

// The divisor a move of the kind needs, which must not be 0.
bool speedsUsable(long kind, double vs, double vc, double ve, double a)
{
    // Each kind is asked just for the values it divides by, so a constant move may carry an
    // acceleration of 0. A kind that is not listed, including the -1 that runMoveStats sets for
    // unreadable text, is refused.
    switch (kind) {
    case CKJobRunner::MOVE_ACCEL_DECEL:
        return a != 0.0 && vc != 0.0;
    case CKJobRunner::MOVE_ACCEL:
        return a != 0.0 && ve != 0.0;
    case CKJobRunner::MOVE_DECEL:
        return a != 0.0 && vs != 0.0;
    case CKJobRunner::MOVE_CONSTANT:
        return vc != 0.0;
    default:
        return false;
    }
}

// Feeds the lines one by one to the runner, which adds them up. The totals are printed after the
// last line, so a bad line ends with status 1 and no totals at all.
int runMoveStats(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: orvextool movestats FILE\n");
        return 2;
    }
    std::ifstream in(argv[0]);
    if (!in) {
        std::fprintf(stderr, "Cannot open %s\n", argv[0]);
        return 1;
    }
    StatisticsRunner runner;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in a message matches the line in
        // the file.
        ++number;
        // The carriage return counts as blank, so an empty line of a CRLF file is skipped. The
        // second search runs only when some other character exists, which keeps its index valid.
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        std::istringstream fields(line);
        std::string kindText;
        double x0, y0, x1, y1, vs, vc, ve, a;
        int on = 0;
        std::string rest;
        // Exactly ten fields are accepted: a missing one fails the chain, and an eleventh is
        // caught by the read into rest.
        if (!(fields >> kindText >> x0 >> y0 >> x1 >> y1 >> on >> vs >> vc >> ve >> a) || (fields >> rest)) {
            std::fprintf(stderr, "orvextool movestats: line %d: expected KIND X0 Y0 X1 Y1 ON VS VC VE A\n", number);
            return 1;
        }
        long kind = -1;
        try {
            size_t used = 0;
            // Base 0 takes the prefix into account, so "129" and "0x81" both give 129. The used
            // count rejects trailing text: "129x" stops after 3 of 4 characters and becomes -1.
            // Text without a number, or one too large, throws and ends as -1 too.
            kind = std::stol(kindText, &used, 0);
            if (used != kindText.size())
                kind = -1;
        } catch (const std::exception&) {
            kind = -1;
        }
        if (!speedsUsable(kind, vs, vc, ve, a)) {
            std::fprintf(stderr,
                         "orvextool movestats: line %d: the kind must be 129, 131, 133 or 135 and its speeds "
                         "and acceleration not 0\n",
                         number);
            return 1;
        }
        // The narrowing to BYTE loses nothing, because speedsUsable let through just the four
        // kinds.
        runner.addMoveStatistics(CKPoint(x0, y0), CKPoint(x1, y1), on != 0, static_cast<BYTE>(kind), vs, vc, ve, a);
    }
    std::printf("on %.6f %.6f\n", runner.getLightOnLength(), runner.getLightOnTime());
    std::printf("off %.6f %.6f\n", runner.getLightOffLength(), runner.getLightOffTime());
    std::printf("%s\n", runner.getStatisticsText(1.1).ToUtf8().c_str());
    return 0;
}

} // namespace

TOOL_COMMAND("movestats",
             "movestats FILE\n"
             "                         the move totals of lines 'KIND X0 Y0 X1 Y1 ON VS VC VE A'\n"
             "                         (KIND 129, 131, 133, 135 or 0x81 ...; mm, mm/s, mm/s^2):\n"
             "                         'on LENGTH TIME', 'off LENGTH TIME' and the estimate text",
             runMoveStats);
