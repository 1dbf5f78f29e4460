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

uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8
        | static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The BMP file as a packed DIB with a 40-byte header, rows bottom-up; an
// empty string on success, else what is wrong.
std::string readBmp(const char* path, std::vector<uint8_t>& dib, int& width, int& height)
{
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return "cannot open";
    std::vector<uint8_t> file;
    uint8_t buf[65536];
    size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        file.insert(file.end(), buf, buf + got);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError)
        return "cannot read";
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M')
        return "not a BMP file";
    const uint32_t offBits = u32(file, 10), headerSize = u32(file, 14);
    if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > file.size())
        return "unsupported info header";
    const int32_t w = static_cast<int32_t>(u32(file, 18)), h = static_cast<int32_t>(u32(file, 22));
    const uint32_t bits = static_cast<uint32_t>(file[28]) | static_cast<uint32_t>(file[29]) << 8;
    const uint32_t compression = u32(file, 30), used = u32(file, 46);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return "unsupported depth " + std::to_string(bits) + " bits per pixel";
    if (compression != 0)
        return "compressed images are not supported";
    if (w <= 0 || h == 0 || h == INT32_MIN)
        return "bad image size";
    const uint64_t rows = static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
    const uint64_t entries = used != 0 ? used : (bits < 24 ? (1u << bits) : 0);
    if (bits < 24 && entries > (1u << bits))
        return "bad palette size";
    const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) >> 3) & ~uint64_t{3};
    const uint64_t pixels = stride * rows;
    if (pixels > (uint64_t{1} << 32))
        return "image too large";
    if (14 + static_cast<uint64_t>(headerSize) + 4 * entries > offBits || offBits + pixels > file.size())
        return "truncated file";
    dib.assign(40 + 4 * entries + pixels, 0);
    std::memcpy(dib.data(), file.data() + 14, 40);
    put32(dib, 0, 40);
    put32(dib, 8, static_cast<uint32_t>(rows));
    put32(dib, 32, static_cast<uint32_t>(entries));
    std::memcpy(dib.data() + 40, file.data() + 14 + headerSize, 4 * entries);
    uint8_t* out = dib.data() + 40 + 4 * entries;
    for (uint64_t r = 0; r < rows; ++r) {
        // Top-down files (negative height) are turned bottom-up.
        const uint64_t from = h < 0 ? rows - 1 - r : r;
        std::memcpy(out + r * stride, file.data() + offBits + from * stride, stride);
    }
    width = w;
    height = static_cast<int>(rows);
    return {};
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
    std::vector<uint8_t> dib;
    int width = 0, height = 0;
    const std::string error = readBmp(input, dib, width, height);
    if (!error.empty()) {
        std::fprintf(stderr, "shapetool vectorize: %s: %s\n", input, error.c_str());
        return 1;
    }
    if (!haveImage)
        image = CKRect(0, 0, width, height);
    if (!haveClip)
        clip = image;
    KernelSession session;
    CKCompound* result = CKCompound::vectorize(dib.data(), &para, image, clip, colour);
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
