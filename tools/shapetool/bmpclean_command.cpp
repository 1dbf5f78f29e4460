// shapetool bmpclean: fills one-pixel holes or removes one-pixel noise in a
// one-bit BMP file.
//
//   bmpclean --holes|--noise [--rect L,T,R,B] IN.bmp -o OUT.bmp
//
// The rectangle counts rows from the top and is shrunk by one pixel on
// each side; without it the whole image less its one-pixel border is
// cleaned. The output keeps the input's header and palette. Exit codes: 0
// done, 1 the file cannot be read, cleaned or written, 2 a wrong command
// line.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shapecore/vectorize/bmp_util.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/bmp_file.h"

namespace {

const char* const kUsage = "bmpclean --holes|--noise [--rect L,T,R,B] IN.bmp -o OUT.bmp";

bool parseIntRect(const char* text, CRect& r)
{
    if (text == nullptr)
        return false;
    long v[4];
    const char* at = text;
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        errno = 0;
        v[i] = std::strtol(at, &end, 10);
        if (end == at || errno != 0 || v[i] < INT_MIN / 2 || v[i] > INT_MAX / 2)
            return false;
        if (i < 3 ? *end != ',' : *end != 0)
            return false;
        at = end + 1;
    }
    r = CRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    return true;
}

int runBmpClean(int argc, char** argv)
{
    int mode = 0; // 1 holes, 2 noise
    const char* input = nullptr;
    const char* output = nullptr;
    CRect rect;
    bool haveRect = false;
    auto usage = [&](const std::string& what) {
        std::fprintf(stderr, "shapetool bmpclean: %s\nusage: shapetool %s\n", what.c_str(), kUsage);
        return 2;
    };
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--holes" || a == "--noise") {
            const int m = a == "--holes" ? 1 : 2;
            if (mode != 0 && mode != m)
                return usage("--holes and --noise exclude each other");
            mode = m;
        } else if (a == "--rect") {
            if (!parseIntRect(next, rect))
                return usage("--rect needs L,T,R,B in whole pixels");
            haveRect = true;
            ++i;
        } else if (a == "-o") {
            if (next == nullptr)
                return usage("-o needs a file");
            output = next;
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option " + a);
        } else if (input == nullptr) {
            input = argv[i];
        } else {
            return usage("one input file only");
        }
    }
    if (mode == 0)
        return usage("--holes or --noise is needed");
    if (input == nullptr)
        return usage("no input file");
    if (output == nullptr)
        return usage("-o OUT.bmp is needed");
    BmpFile bmp;
    std::string error = readBmpFile(input, bmp);
    if (error.empty() && bmp.bits != 1)
        error = "only 1-bit images can be cleaned";
    if (!error.empty()) {
        std::fprintf(stderr, "shapetool bmpclean: %s: %s\n", input, error.c_str());
        return 1;
    }
    const bool done = mode == 1 ? CKBmpUtil::bmpHoleFilling(bmp.dib.data(), haveRect ? &rect : nullptr)
                                : CKBmpUtil::bmpNoiseCleaning(bmp.dib.data(), haveRect ? &rect : nullptr);
    if (!done) {
        std::fprintf(stderr, "shapetool bmpclean: %s: cannot be cleaned\n", input);
        return 1;
    }
    error = writeBmpFile(output, bmp);
    if (!error.empty()) {
        std::fprintf(stderr, "shapetool bmpclean: %s: %s\n", output, error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

TOOL_COMMAND("bmpclean",
             "bmpclean --holes|--noise [--rect L,T,R,B] IN.bmp -o OUT.bmp\n"
             "                         fills one-pixel holes or removes one-pixel noise in a 1-bit BMP",
             runBmpClean);
