// Helpers of the bitmap tests: BMP files and DIB blocks built byte by byte,
// pictures as rows of colours, a class factory of the program's element
// kinds, and the Debian tools that make fixtures and anchors.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/document/die_position.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/spline_to.h"
#include "platform/dib.h"
#include "shapecore/model/class_factory.h"

namespace bmp_test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// What goes into a test picture.
struct DibShape {
    int width = 4;
    int height = 3;             // negative: stored top row first
    int bits = 1;
    std::vector<uint32_t> table = {0x000000, 0xFFFFFF}; // 0xRRGGBB
    int32_t xppm = 0;
    int32_t yppm = 0;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    uint32_t clrUsed = 0;       // 0: the table's size is written when it is not the depth's default
    // The value (index or 0xRRGGBB) of picture pixel (x, y), y = 0 the top row.
    std::function<uint32_t(int, int)> pixel = [](int x, int y) { return static_cast<uint32_t>((x + y) & 1); };
};

inline size_t rowBytes(int width, int bits)
{
    return ((static_cast<size_t>(bits) * width + 31) / 32) * 4;
}

// The pixel rows of the shape in storage order.
inline Bytes rows(const DibShape& s)
{
    const int h = s.height < 0 ? -s.height : s.height;
    const size_t row = rowBytes(s.width, s.bits);
    Bytes out(row * h, 0);
    for (int stored = 0; stored < h; ++stored) {
        const int y = s.height < 0 ? stored : h - 1 - stored;
        uint8_t* r = out.data() + row * stored;
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = s.pixel(x, y);
            switch (s.bits) {
            case 1:
            case 2:
            case 4: {
                const int per = 8 / s.bits;
                const int shift = 8 - s.bits * (x % per + 1);
                r[x / per] |= static_cast<uint8_t>((v & ((1u << s.bits) - 1)) << shift);
                break;
            }
            case 8:
                r[x] = static_cast<uint8_t>(v);
                break;
            case 16:
                r[2 * x] = static_cast<uint8_t>(v);
                r[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                break;
            case 24:
                r[3 * x] = static_cast<uint8_t>(v);
                r[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                r[3 * x + 2] = static_cast<uint8_t>(v >> 16);
                break;
            case 32:
                r[4 * x] = static_cast<uint8_t>(v);
                r[4 * x + 1] = static_cast<uint8_t>(v >> 8);
                r[4 * x + 2] = static_cast<uint8_t>(v >> 16);
                break;
            default:  // a depth no picture has: the rows stay zero
                break;
            }
        }
    }
    return out;
}

inline size_t tableCount(const DibShape& s)
{
    return s.bits <= 8 ? s.table.size() : 0;
}

// Information header and table (the start of a packed DIB).
inline Bytes infoAndTable(const DibShape& s)
{
    Bytes b;
    put32(b, s.headerSize);
    put32(b, static_cast<uint32_t>(s.width));
    put32(b, static_cast<uint32_t>(s.height));
    put16(b, 1);
    put16(b, static_cast<uint32_t>(s.bits));
    put32(b, s.compression);
    put32(b, 0);
    put32(b, static_cast<uint32_t>(s.xppm));
    put32(b, static_cast<uint32_t>(s.yppm));
    const size_t n = tableCount(s);
    const size_t standard = s.bits <= 8 ? (size_t{1} << s.bits) : 0;
    put32(b, s.clrUsed != 0 ? s.clrUsed : (n != standard ? static_cast<uint32_t>(n) : 0u));
    put32(b, 0);
    while (b.size() < s.headerSize)
        b.push_back(0);
    for (size_t i = 0; i < n; ++i)
        put32(b, s.table[i]);
    return b;
}

// A packed DIB as a bitmap element holds it.
inline Bytes dib(const DibShape& s)
{
    Bytes b = infoAndTable(s);
    const Bytes r = rows(s);
    b.insert(b.end(), r.begin(), r.end());
    return b;
}

// A whole BMP file; `offset` 0 puts the rows right behind the table.
inline Bytes bmpFile(const DibShape& s, uint32_t offset = 0)
{
    const Bytes info = infoAndTable(s);
    const Bytes r = rows(s);
    const uint32_t pixels = offset != 0 ? offset : static_cast<uint32_t>(14 + info.size());
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    put32(b, static_cast<uint32_t>(pixels + r.size()));
    put32(b, 0);
    put32(b, pixels);
    b.insert(b.end(), info.begin(), info.end());
    while (b.size() < pixels)
        b.push_back(0xEE);
    b.insert(b.end(), r.begin(), r.end());
    return b;
}

// A bitmap element holding the shape's picture, placed at (0, 0) on
// width x height mm (one pixel a millimetre unless told).
inline CKBitmap* element(const DibShape& s, double widthMm = -1, double heightMm = -1)
{
    const Bytes d = dib(s);
    BYTE* block = new BYTE[d.size()];
    std::memcpy(block, d.data(), d.size());
    const int h = s.height < 0 ? -s.height : s.height;
    return new CKBitmap(0, CString(), static_cast<int>(d.size()), block, widthMm < 0 ? s.width : widthMm,
                        heightMm < 0 ? h : heightMm, CKPoint(0, 0));
}

// The colours (0xRRGGBB) of a bitmap's picture, top row first.
inline std::vector<std::vector<uint32_t>> colours(const BYTE* image, size_t count)
{
    platform::DibView view;
    std::vector<std::vector<uint32_t>> out;
    if (!view.parse(image, count))
        return out;
    for (int y = 0; y < view.height(); ++y) {
        std::vector<uint32_t> row;
        for (int x = 0; x < view.width(); ++x) {
            const COLORREF c = view.pixelColor(view.pictureRow(y), x);
            row.push_back((uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c));
        }
        out.push_back(row);
    }
    return out;
}
inline std::vector<std::vector<uint32_t>> colours(const CKBitmap& b)
{
    return colours(b.getImage(), static_cast<size_t>(b.getByteCount()));
}

// The geometry library's classes and the program's element kinds.
class ElementFactory : public CKBaseClassFactory {
public:
    using IKClassFactory::create;
    void* create(const CString& name) override
    {
        if (void* made = CKBaseClassFactory::create(name))
            return made;
        if (name == L"CKBitmap")
            return static_cast<CObject*>(new CKBitmap());
        if (name == L"CKEngraveArea")
            return static_cast<CObject*>(new CKEngraveArea(0));
        if (name == L"CKSplineTo")
            return static_cast<CObject*>(new CKSplineTo());
        if (name == L"CKDiePosition")
            return static_cast<CObject*>(new CKDiePosition());
        return nullptr;
    }
};

inline void writeFile(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a program with arguments (no shell); its exit status, -1 when it
// could not run.
inline int run(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder under the test's settings folder.
inline std::string scratch(const std::string& name)
{
    const char* home = std::getenv("ORVEX_HOME");
    const std::filesystem::path dir = std::filesystem::path(home != nullptr ? home : "/tmp") / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace bmp_test
