// shapetool vectorize: traces a BMP file and writes its outlines as a root
// compound in the text form.
//
//   vectorize [--tolerance T] [--sharp-corner N] [--round-corner]
//             [--approx-type N] [--rect L,T,R,B] [--clip L,T,R,B]
//             [--color N] FILE.bmp [-o OUT]
//
// The image rectangle defaults to 0,0,width,height (one unit per pixel, x
// right, y down); the clip defaults to the image rectangle. A tolerance of
// 0 traces polygons along the pixel edges; any other (0.15 by default)
// fits lines and cubic Beziers. BMP files are read strictly: 1,
// 4, 8 or 24 bits per pixel, uncompressed, an info header of 40 bytes or
// more, rows bottom-up or top-down. Exit codes: 0 done, 1 the file cannot be
// read or traced, 2 a wrong command line.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/point.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/bmp_file.h"
#include "tools/shapetool/commands.h"

namespace {

const char* const kUsage = "vectorize [--tolerance T] [--sharp-corner N] [--round-corner] [--approx-type N] "
                           "[--rect L,T,R,B] [--clip L,T,R,B] [--color N] FILE.bmp [-o OUT]";

bool parseNumber(const char* text, double& value)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && errno == 0 && std::isfinite(value);
}

bool parseInt(const char* text, int& value)
{
    double d = 0;
    if (!parseNumber(text, d) || d != std::floor(d) || std::fabs(d) > 1e9)
        return false;
    value = static_cast<int>(d);
    return true;
}

bool parseRect(const char* text, CKRect& r)
{
    if (text == nullptr)
        return false;
    double v[4];
    std::string s(text);
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = s.find(',', from);
        if ((i < 3) != (comma != std::string::npos))
            return false;
        std::string part = s.substr(from, i < 3 ? comma - from : std::string::npos);
        if (!parseNumber(part.c_str(), v[i]))
            return false;
        from = comma + 1;
    }
    r = CKRect(v[0], v[1], v[2], v[3]);
    return true;
}

int runVectorize(int argc, char** argv)
{
    CKVectorizingPara para;
    const char* input = nullptr;
    const char* output = nullptr;
    CKRect image, clip;
    bool haveImage = false, haveClip = false;
    int colour = 0;
    auto usage = [&](const char* what) {
        std::fprintf(stderr, "shapetool vectorize: %s\nusage: shapetool %s\n", what, kUsage);
        return 2;
    };
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        double d = 0;
        int n = 0;
        if (a == "--tolerance") {
            if (!parseNumber(next, d) || d < 0)
                return usage("--tolerance needs a number of 0 or more");
            para.setTolerance(d);
            ++i;
        } else if (a == "--sharp-corner" || a == "--approx-type" || a == "--color") {
            if (!parseInt(next, n))
                return usage((a + " needs an integer").c_str());
            if (a == "--sharp-corner")
                para.setSharpCorner(n);
            else if (a == "--approx-type")
                para.setApproxType(n);
            else
                colour = n;
            ++i;
        } else if (a == "--round-corner") {
            para.setRoundCorner(true);
        } else if (a == "--rect" || a == "--clip") {
            CKRect r;
            if (!parseRect(next, r))
                return usage((a + " needs L,T,R,B").c_str());
            (a == "--rect" ? image : clip) = r;
            (a == "--rect" ? haveImage : haveClip) = true;
            ++i;
        } else if (a == "-o") {
            if (next == nullptr)
                return usage("-o needs a file");
            output = next;
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (input == nullptr) {
            input = argv[i];
        } else {
            return usage("one input file only");
        }
    }
    if (input == nullptr)
        return usage("no input file");
    BmpFile bmp;
    const std::string error = readBmpFile(input, bmp);
    if (!error.empty()) {
        std::fprintf(stderr, "shapetool vectorize: %s: %s\n", input, error.c_str());
        return 1;
    }
    if (!haveImage)
        image = CKRect(0, 0, bmp.width, bmp.height);
    if (!haveClip)
        clip = image;
    KernelSession session;
    CKCompound* result = CKCompound::vectorize(bmp.dib.data(), &para, image, clip, colour);
    if (result == nullptr) {
        std::fprintf(stderr, "shapetool vectorize: %s: cannot be traced\n", input);
        return 1;
    }
    return writeElements("vectorize", output, {result});
}

} // namespace

TOOL_COMMAND("vectorize",
             "vectorize [--tolerance T] [--sharp-corner N] [--round-corner] [--approx-type N] [--rect L,T,R,B]\n"
             "          [--clip L,T,R,B] [--color N] FILE.bmp [-o OUT]\n"
             "                         traces the outlines of a BMP image into curves (tolerance 0: along the pixel edges)",
             runVectorize);
