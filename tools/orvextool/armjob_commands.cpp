// orvextool armrow and armramp: the engraving-line encoder and the ramp
// arithmetic of the ARM job writers, one command or one result a line.
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/jobs/job_exporter.h"
#include "orvex/jobs/speed_ramps.h"
#include "shapecore/model/exception.h"
#include "tools/common/command_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints every write, which the writers make one command each.
class PrintingSink : public CKJobExporter {
public:
    // Each call becomes one output line of two-digit upper-case hex bytes, so the bytes 27, 5
    // print as "1B 05". It reports success whatever is printed, so a writer never stops early
    // because of this sink.
    bool write(const void* bytes, int length) override
    {
        const BYTE* b = static_cast<const BYTE*>(bytes);
        std::string line;
        for (int i = 0; i < length; ++i) {
            // Room for the longest piece: a space, two digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", b[i]);
            line += hex;
        }
        std::printf("%s\n", line.c_str());
        return true;
    }
};

// A runner that only writes what it is asked to.
class WriterRunner : public CKArmRunnerBase {
public:
    // The base class gets the sink as its exporter and null for its last two arguments. The three
    // empty overrides below leave only the queueing and flushing of engraving runs at work.
    explicit WriterRunner(CKJobExporter* sink) : CKArmRunnerBase(L"armrow", sink, nullptr, nullptr) {}
    void run(double, double, const wchar_t*) override {}
    void compileElements(CKObList*, void*) override {}
    void beginLayer(CKEngraveSetting*, CKDevice*) override {}
};

// Accepts a whole decimal text up to max, inclusive. On failure value may already have been
// overwritten, so callers use it only after a true result.
bool parseUnsigned(const std::string& text, unsigned long long max, unsigned long long& value)
{
    // strtoull itself takes a sign and wraps a negative number around, so "-1" would come back as
    // the largest unsigned value. Signs are therefore refused before it is called.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    // strtoull sets errno to ERANGE on overflow but does not clear it on success, so an old error
    // would otherwise make a good number fail.
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    return *end == 0 && errno == 0 && value <= max;
}

// Every argument is parsed before the first run is queued, so a bad one returns 2 with no command
// printed. A failure while flushing returns 1, and by then some lines may be out.
int runArmRow(int argc, char** argv)
{
    bool energy = false;
    int first = 0;
    if (argc > 0 && std::strcmp(argv[0], "--energy") == 0) {
        energy = true;
        first = 1;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: orvextool armrow [--energy] L:P[:E] ...\n");
        return 2;
    }
    struct Run {
        int pulses;
        bool on;
        int power;
    };
    std::vector<Run> runs;
    for (int i = first; i < argc; ++i) {
        std::vector<std::string> parts;
        std::stringstream text(argv[i]);
        std::string part;
        // Splits at the colons: "1:200:128" gives "1", "200" and "128", that is l = 1, p = 200 and
        // e = 128.
        while (std::getline(text, part, ':'))
            parts.push_back(part);
        unsigned long long l = 0, p = 0, e = 0;
        const bool shape = parts.size() == (energy ? 3u : 2u);
        // The count of parts is tested first because the later tests index into the vector. P has
        // its own test against 0, since parseUnsigned has an upper limit only.
        if (!shape || !parseUnsigned(parts[0], 1, l) || !parseUnsigned(parts[1], 0xFFFFFFFFull, p) || p == 0 ||
            (energy && !parseUnsigned(parts[2], 255, e))) {
            std::fprintf(stderr, "orvextool armrow: bad run '%s' (L:P%s, L 0 or 1, P from 1, E 0 to 255)\n", argv[i],
                         energy ? ":E" : "");
            return 2;
        }
        // Anything beyond an int is too long for a run as well.
        runs.push_back({p > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int>(p), l != 0, static_cast<int>(e)});
    }
    WriterRunner runner(new PrintingSink);
    runner.setGreyLevel(energy);
    // Without --energy the power passed is -1, which keeps a run with no value apart from one with
    // a real E of 0.
    for (const Run& r : runs)
        runner.queueEngraveRun(r.pulses, r.on, energy ? r.power : -1);
    try {
        runner.flushEngraveLines();
    } catch (const CKException& e) {
        // Pushes out the lines already printed, so that they come before the message when both
        // streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.getMessage().ToUtf8().c_str());
        return 1;
    }
    return 0;
}

// One line of armramp: the results, or an empty string for a bad line.
std::string rampLine(const std::string& line)
{
    std::istringstream in(line);
    std::string name;
    in >> name;
    std::vector<uint32_t> args;
    std::string word;
    // One bad word makes the whole line bad. Arguments are limited to 32 bits, so the cast below
    // loses nothing.
    while (in >> word) {
        unsigned long long v = 0;
        if (!parseUnsigned(word, 0xFFFFFFFFull, v))
            return std::string();
        args.push_back(static_cast<uint32_t>(v));
    }
    // The count must match exactly. A known name with too many or too few arguments falls through
    // to the last branch, like an unknown name.
    auto need = [&](size_t n) { return args.size() == n; };
    // The longest result is two 32-bit numbers of ten digits each, a space and the terminating
    // zero, 22 characters in all.
    char out[64];
    if (name == "rampPulses" && need(3)) {
        std::snprintf(out, sizeof out, "%u", rampPulses(args[0], args[1], args[2]));
    } else if (name == "accelPulses" && need(3)) {
        std::snprintf(out, sizeof out, "%u", accelPulses(args[0], args[1], args[2]));
    } else if (name == "decelPulses" && need(3)) {
        std::snprintf(out, sizeof out, "%u", decelPulses(args[0], args[1], args[2]));
    } else if (name == "peakForPulses" && need(3)) {
        std::snprintf(out, sizeof out, "%u", peakForPulses(args[0], args[1], args[2]));
    } else if (name == "limitPeakSpeed" && need(5)) {
        uint32_t peak = args[0];
        // The call changes peak, so it needs a statement of its own. Written as an argument of
        // snprintf, it might run after peak had been read.
        const uint32_t r = limitPeakSpeed(peak, args[1], args[2], args[3], args[4]);
        // The new peak first, then the call's result.
        std::snprintf(out, sizeof out, "%u %u", peak, r);
    } else if (name == "fitAccelRamp" && need(4)) {
        // The fourth argument is both input and output: the function may change acc, and the
        // changed value is printed after the result, the reverse of the order for limitPeakSpeed.
        uint32_t acc = args[3];
        const uint32_t r = fitAccelRamp(args[0], args[1], args[2], acc);
        std::snprintf(out, sizeof out, "%u %u", r, acc);
    } else if (name == "fitDecelRamp" && need(4)) {
        uint32_t dec = args[3];
        const uint32_t r = fitDecelRamp(args[0], args[1], args[2], dec);
        std::snprintf(out, sizeof out, "%u %u", r, dec);
    } else if (name == "peakForTriangle" && need(6)) {
        std::snprintf(out, sizeof out, "%u", peakForTriangle(args[0], args[1], args[2], args[3], args[4], args[5]));
    } else {
        // Empty can stand for an error because each successful branch writes at least one digit.
        return std::string();
    }
    return out;
}

int runArmRamp(int argc, char**)
{
    if (argc != 0) {
        std::fprintf(stderr, "usage: orvextool armramp < LINES\n");
        return 2;
    }
    // A bad line turns the exit status to 1 for good, but the lines after it are still worked out
    // and printed.
    int result = 0;
    int number = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        // Blank lines are counted too, so the number in a message matches the line of the input.
        ++number;
        // The carriage return is in the set so that an empty line of a file with CR LF line ends
        // counts as blank.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const std::string out = rampLine(line);
        if (out.empty()) {
            std::fprintf(stderr, "orvextool armramp: line %d: not a ramp function with its arguments\n", number);
            result = 1;
            continue;
        }
        std::printf("%s\n", out.c_str());
    }
    return result;
}

} // namespace

TOOL_COMMAND("armrow",
             "armrow [--energy] RUN...\n"
             "                         RUN L:P (with --energy L:P:E): the engraving-line commands of\n"
             "                         the runs and the row end, one command a line in hex",
             runArmRow);
TOOL_COMMAND("armramp",
             "armramp                  lines 'NAME ARG...' on standard input (rampPulses a b n,\n"
             "                         accelPulses vs vp acc, decelPulses vp ve dec, peakForPulses vs\n"
             "                         acc P, limitPeakSpeed peak vs ve P acc, fitAccelRamp vs vt P acc,\n"
             "                         fitDecelRamp ve vs P dec, peakForTriangle vs ve P acc dec vmax):\n"
             "                         one line of results each (limitPeakSpeed: the new peak, then the\n"
             "                         result)",
             runArmRamp);
