// orvextool spans and powerlevels: the clean-up of one engraving scan line
// and the grey levels of the ARM engraving passes, one result a line.
//   spans merge MAXLEN S:E ...          short spans and gaps (mm)
//   spans merge-runs MAXLEN S:E:P ...   short power runs and gaps
//   spans drop-runs MAXLEN POWER S:E:P ...
//   powerlevels A B [--device N]
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/armctl/engrave_cleanup.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvextool::fail;

bool parseReal(const std::string& text, double& value)
{
    // An empty text must be refused here. strtod would return 0 with end on the terminator, which
    // the test below would take for a full number.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old error would otherwise
    // fail a good number. "1e999" is refused by errno or as infinite, and "inf" and "nan" by
    // isfinite.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return *end == 0 && errno == 0 && std::isfinite(value);
}

// The limits passed to parseLong fit an int, so the cast loses nothing. On failure value is left
// as it was.
bool parseInt(const std::string& text, int& value)
{
    long v = 0;
    if (!orvextool::parseLong(text.c_str(), -2147483647L, 2147483647L, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

// "S:E" or "S:E:P" into numbers; false for anything else.
bool parseRecord(const std::string& text, size_t fields, std::vector<std::string>& parts)
{
    // The callers use one vector for all their records, so the parts of the last one must go
    // first.
    parts.clear();
    std::stringstream in(text);
    std::string part;
    // Empty parts between colons are kept: "1::3" gives "1", "" and "3". The count is then right
    // for a run, and it is left to the number parsers to judge each part.
    while (std::getline(in, part, ':'))
        parts.push_back(part);
    return parts.size() == fields;
}

int spansUsage() { return fail(2, "usage: spans merge MAXLEN S:E... | spans merge-runs MAXLEN S:E:P... | "
                                  "spans drop-runs MAXLEN POWER S:E:P..."); }

// merge works on spans with real ends, while merge-runs and drop-runs share the second half, which
// works on runs of whole numbers. Each half fills a list in argument order, cleans it up in place
// and prints what is left.
int runSpans(int argc, char** argv)
{
    // Both the operation and MAXLEN are read below without another test. Having no spans at all is
    // allowed and gives an empty list.
    if (argc < 2)
        return spansUsage();
    const std::string what = argv[0];
    std::vector<std::string> parts;
    if (what == "merge") {
        double maxLen = 0;
        if (!parseReal(argv[1], maxLen))
            return fail(2, std::string("spans merge: bad length ") + argv[1]);
        CKSpanPool pool(64);
        CPtrList list;
        for (int i = 2; i < argc; ++i) {
            double s = 0, e = 0;
            // parseRecord must come first: only its count of 2 makes parts[0] and parts[1] valid
            // to read.
            if (!parseRecord(argv[i], 2, parts) || !parseReal(parts[0], s) || !parseReal(parts[1], e)) {
                // The spans already in the list belong to the pool, so they go back to it before
                // the error return too.
                releaseSpans(list, &pool);
                return fail(2, std::string("spans merge: bad span ") + argv[i] + " (S:E)");
            }
            list.AddTail(makeSpan(s, e, &pool, 0));
        }
        mergeShortPoolSpans(list, maxLen, &pool);
        if (list.IsEmpty())
            std::printf("empty\n");
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            const auto* s = static_cast<const CKSpan*>(list.GetNext(pos));
            // Ten significant digits hide the rounding noise of doubles: 0.1 + 0.2 prints as 0.3.
            std::printf("%.10g %.10g\n", s->start, s->end);
        }
        releaseSpans(list, &pool);
        return 0;
    }
    // merge has returned by now, so only the two run operations are left and one flag tells them
    // apart.
    const bool drop = what == "drop-runs";
    if (!drop && what != "merge-runs")
        return spansUsage();
    int maxLen = 0, power = 0;
    int first = 2;
    if (!parseInt(argv[1], maxLen))
        return fail(2, "spans " + what + ": bad length " + argv[1]);
    if (drop) {
        // The count is tested before argv[2] is read. POWER takes that place, so the runs of
        // drop-runs start at argv[3] and those of merge-runs at argv[2].
        if (argc < 3 || !parseInt(argv[2], power))
            return fail(2, "spans drop-runs: bad power");
        first = 3;
    }
    CKLineElementPool pool(64);
    CPtrList list;
    // Empties the list into the pool. It serves both the error return in the loop and the normal
    // end, and works on a list of any length.
    auto giveBack = [&] {
        while (!list.IsEmpty())
            pool.release(static_cast<CKLineElement*>(list.RemoveHead()));
    };
    for (int i = first; i < argc; ++i) {
        int s = 0, e = 0, p = 0;
        if (!parseRecord(argv[i], 3, parts) || !parseInt(parts[0], s) || !parseInt(parts[1], e) ||
            !parseInt(parts[2], p)) {
            giveBack();
            return fail(2, "spans " + what + ": bad run " + argv[i] + " (S:E:P, whole numbers)");
        }
        // The whole element is assigned after allocation, so no field keeps a value from before. P
        // goes into the level that is printed at the end.
        CKLineElement* run = pool.allocate();
        *run = CKLineElement{s, e, 0, p};
        list.AddTail(run);
    }
    if (drop)
        dropShortRuns(list, maxLen, power, &pool);
    else
        mergeShortPowerRuns(list, maxLen, &pool);
    if (list.IsEmpty())
        std::printf("empty\n");
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        const auto* r = static_cast<const CKLineElement*>(list.GetNext(pos));
        // The casts make the arguments fit %g. Ten digits are enough for the largest int,
        // 2147483647, so whole numbers print in full.
        std::printf("%.10g %.10g %.10g\n", static_cast<double>(r->start), static_cast<double>(r->end),
                    static_cast<double>(r->level));
    }
    giveBack();
    return 0;
}

// A runner that writes nothing, for its grey levels.
class LevelRunner : public CKArmRunnerBase {
public:
    explicit LevelRunner(CKSetting* settings) : CKArmRunnerBase(L"levels", nullptr, settings, nullptr) {}
    void run(double, double, const wchar_t*) override {}
    void compileElements(CKObList*, void*) override {}
};

int runPowerLevels(int argc, char** argv)
{
    double a = 0, b = 0;
    // -1 means that no device was named; the option accepts numbers from 0 up, so it cannot be
    // given by the user.
    long device = -1;
    std::vector<char*> numbers;
    for (int i = 0; i < argc; ++i) {
        const std::string opt = argv[i];
        // A --device with a missing or bad number fails this test and ends as a bad argument,
        // because it starts with "--". A number such as -5 has one dash and is collected, and
        // options may stand before, between or after the numbers.
        if (opt == "--device" && i + 1 < argc && orvextool::parseLong(argv[i + 1], 0, 1000000, device))
            ++i;
        else if (opt.rfind("--", 0) != 0)
            numbers.push_back(argv[i]);
        else
            return fail(2, "powerlevels: bad argument " + opt);
    }
    if (numbers.size() != 2 || !parseReal(numbers[0], a) || !parseReal(numbers[1], b))
        return fail(2, "usage: powerlevels A B [--device N]");
    CKSetting setting;
    setting.loadAll();
    orvextool::resultUses(&setting);
    // The program-wide setting points at a local object from here on. Restore puts the earlier one
    // back on every return, and as it is declared after setting it runs before setting is
    // destroyed.
    CKSetting* previous = setAppSetting(&setting);
    struct Restore {
        CKSetting* previous;
        ~Restore() { setAppSetting(previous); }
    } restore{previous};
    CKDevice* chosen = nullptr;
    // Owns only the default device made below. A device from the settings is merely borrowed
    // through chosen and must not be deleted here.
    std::unique_ptr<CKDevice> owned;
    if (device >= 0) {
        CString why;
        chosen = setting.getUsableDevice(static_cast<int>(device), &why);
        if (chosen == nullptr)
            return fail(1, "powerlevels: " + orvextool::utf8(why.GetString()));
        chosen->noteFilesUsed();
    } else {
        chosen = setting.getCurrentDevice();
        if (chosen == nullptr) {
            owned.reset(CKDevice::newDefaultArmDevice());
            chosen = owned.get();
        }
    }
    LevelRunner runner(&setting);
    // The device must be set before the levels are built, since they depend on its slope energies.
    runner.useDevice(chosen);
    runner.buildPowerLevels(static_cast<float>(a), static_cast<float>(b));
    for (int i = 0; i < 16; ++i)
        std::printf(i == 0 ? "%u" : " %u", runner.getGreyLevels()[i]);
    std::printf("\n");
    return 0;
}

} // namespace

TOOL_COMMAND("spans",
             "spans merge MAXLEN S:E ...\n"
             "spans merge-runs MAXLEN S:E:P ...\n"
             "spans drop-runs MAXLEN POWER S:E:P ...\n"
             "the clean-up of one engraving scan line over the list in the order given: merge joins or\n"
             "drops spans (mm) no longer than MAXLEN and bridges gaps no longer than it; merge-runs does\n"
             "the same for power runs (P their level); drop-runs gives short runs to the touching\n"
             "neighbour whose level is nearer to POWER. Prints what is left, one 'S E' or 'S E P' a line,\n"
             "or 'empty'",
             runSpans);

TOOL_COMMAND("powerlevels",
             "powerlevels A B [--device N]\n"
             "the 16 grey levels of the ARM engraving passes for the larger of A and B (percent) with the\n"
             "slope energies of device N (else the current device, else the default ARM device), on one line",
             runPowerLevels);
