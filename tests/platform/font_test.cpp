// Fonts and native glyph outlines against FreeType's own reading of the
// same face (Debian fonts-dejavu-core): contour and on-curve point counts,
// the cell-height units, metrics, and the failures.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/dc.h"
#include "platform/font.h"

namespace {

// FreeType opens this file directly while the code under test is asked for the family by name. The
// counts can only agree if both end at the same face.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The braces zero the cross terms and the fractions, so only the two diagonal values need setting.
MAT2 identity()
{
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    return m;
}

// A positive height is that of the whole cell, a negative one that of the em. The structure starts
// zeroed, so copying at most LF_FACESIZE - 1 characters keeps the name terminated.
HFONT dejaVu(LONG height = 100)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    std::wcsncpy(lf.lfFaceName, L"DejaVu Sans", LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

// The totals over all contours of one glyph. maxY starts far below any real point, so the first
// one replaces it.
struct NativeCounts {
    int contours = 0;
    int onCurve = 0;
    double maxY = -1e9;
};

// Walks a GGO_NATIVE buffer: each contour is a header whose cb counts its bytes, header included,
// followed by records of a 2-byte type, a 2-byte count and count points of 8 bytes. Values are
// copied out with memcpy, so the walk does not depend on how the buffer is aligned.
NativeCounts readNative(const std::vector<unsigned char>& buf)
{
    NativeCounts n;
    size_t at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= buf.size()) {
        TTPOLYGONHEADER h;
        std::memcpy(&h, buf.data() + at, sizeof h);
        EXPECT_EQ(h.dwType, TT_POLYGON_TYPE);
        ++n.contours;
        int on = 1;  // the start
        n.maxY = std::max(n.maxY, fixedToDouble(h.pfxStart.y));
        size_t q = at + sizeof h;
        WORD lastType = TT_PRIM_LINE;
        POINTFX lastPoint = h.pfxStart;
        while (q < at + h.cb) {
            WORD type = 0;
            WORD count = 0;
            std::memcpy(&type, buf.data() + q, 2);
            std::memcpy(&count, buf.data() + q + 2, 2);
            for (WORD k = 0; k < count; ++k) {
                POINTFX p;
                std::memcpy(&p, buf.data() + q + 4 + 8 * k, sizeof p);
                // Control points are included because the FreeType side also takes its maximum
                // over all outline points, on the curve or off it.
                n.maxY = std::max(n.maxY, fixedToDouble(p.y));
                lastPoint = p;
            }
            // A line record of 4 points adds 4. A quadratic record of 3 points holds two controls
            // and one end, so it adds 1. A cubic record of 6 points is two curves and adds 2.
            if (type == TT_PRIM_LINE)
                on += count;
            else if (type == TT_PRIM_QSPLINE)
                on += 1;  // only its last point lies on the curve
            else
                on += count / 3;
            lastType = type;
            q += 4 + 8 * static_cast<size_t>(count);
        }
        // The records must end exactly where cb says. A wrong count or a wrong cb shows up here.
        EXPECT_EQ(q, at + h.cb);
        // The points are compared bit for bit, without a tolerance. A contour of two quadratic
        // records that closes on its start counts 1 + 1 + 1 = 3, and taking one off leaves the
        // true 2.
        if (lastType != TT_PRIM_LINE && std::memcmp(&lastPoint, &h.pfxStart, sizeof lastPoint) == 0)
            --on;  // a closing curve ends on the start again
        n.onCurve += on;
        at += h.cb;
    }
    // No bytes may be left over after the last contour, not even fewer than a header takes.
    EXPECT_EQ(at, buf.size());
    return n;
}

TEST(GlyphOutline, CountsAndUnitsMatchFreeTypesOwnOutline)
{
    HFONT font = dejaVu();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(GetFontFamilyName(font), "DejaVu Sans");
    CDC dc;
    dc.SelectObject(font);

    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, kDejaVu, 0, &face), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // Height 100 means that win ascent plus win descent fill 100 units. In a font where they add
    // up to 2400, a point at y 1200 lands at 50.
    const double scale = 100.0 / (os2->usWinAscent + os2->usWinDescent);

    const MAT2 m = identity();
    for (wchar_t ch : {L'A', L'O', L'g', L'&', L'8', L'H'}) {
        // Without scaling and hinting the points stay in whole font units, so scale is the only
        // conversion applied to them.
        ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const FT_Outline& o = face->glyph->outline;
        int on = 0;
        FT_Pos yMax = -100000;
        for (int i = 0; i < o.n_points; ++i) {
            on += FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON ? 1 : 0;
            yMax = std::max(yMax, o.points[i].y);
        }
        GLYPHMETRICS gm{};
        // With no buffer the call only returns the number of bytes needed. The second call, with a
        // buffer of that size, must return the same number.
        const DWORD size = GetGlyphOutlineW(&dc, ch, GGO_NATIVE, &gm, 0, nullptr, &m);
        // This has to stop the test before the vector is made, as GDI_ERROR taken as a size would
        // ask for about 4 GB.
        ASSERT_NE(size, GDI_ERROR);
        std::vector<unsigned char> buf(size);
        ASSERT_EQ(GetGlyphOutlineW(&dc, ch, GGO_NATIVE, &gm, size, buf.data(), &m), size);
        const NativeCounts n = readNative(buf);
        EXPECT_EQ(n.contours, o.n_contours) << static_cast<char>(ch);
        EXPECT_EQ(n.onCurve, on) << static_cast<char>(ch);
        // Heights come back in 16.16 fixed point, so they may be off by one step of 1/65536. The
        // small extra term covers rounding in the double arithmetic.
        EXPECT_NEAR(n.maxY, yMax * scale, 1.0 / 65536 + 1e-9) << static_cast<char>(ch);
        EXPECT_EQ(gm.gmCellIncX, static_cast<SHORT>(std::lround(face->glyph->metrics.horiAdvance * scale)));
        EXPECT_EQ(gm.gmCellIncY, 0);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // A space has no outline but advances.
    GLYPHMETRICS gm{};
    // Zero is a valid size here and differs from GDI_ERROR. The metrics must be filled in even so.
    EXPECT_EQ(GetGlyphOutlineW(&dc, L' ', GGO_NATIVE, &gm, 0, nullptr, &m), 0u);
    EXPECT_GT(gm.gmCellIncX, 0);
    // A buffer too small, a matrix that is not the identity, another format.
    std::vector<unsigned char> small(8);
    // Eight bytes cannot hold even the header of the first contour.
    EXPECT_EQ(GetGlyphOutlineW(&dc, L'A', GGO_NATIVE, &gm, 8, small.data(), &m), GDI_ERROR);
    MAT2 twice = m;
    twice.eM11.value = 2;
    EXPECT_EQ(GetGlyphOutlineW(&dc, L'A', GGO_NATIVE, &gm, 0, nullptr, &twice), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(&dc, L'A', 1, &gm, 0, nullptr, &m), GDI_ERROR);
    // Taking the font out sets up the next check, a context without a font, and also ends its use
    // before DeleteObject.
    dc.SelectObject(nullptr);
    EXPECT_EQ(GetGlyphOutlineW(&dc, L'A', GGO_NATIVE, &gm, 0, nullptr, &m), GDI_ERROR);
    EXPECT_EQ(DeleteObject(font), TRUE);
    EXPECT_EQ(DeleteObject(nullptr), FALSE);
}

TEST(GlyphOutline, HeightSetsTheCellOrTheEm)
{
    const MAT2 m = identity();
    GLYPHMETRICS a{};
    GLYPHMETRICS b{};
    HFONT cell = dejaVu(100);
    HFONT em = dejaVu(-100);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(em, nullptr);
    CDC dc;
    dc.SelectObject(cell);
    // Only the metrics are wanted, so no buffer is passed. If the cell were 1.2 times the em, cell
    // height 100 would leave an em of about 83, and the advance would shrink in the same
    // proportion.
    GetGlyphOutlineW(&dc, L'M', GGO_METRICS, &a, 0, nullptr, &m);
    dc.SelectObject(em);
    GetGlyphOutlineW(&dc, L'M', GGO_METRICS, &b, 0, nullptr, &m);
    // DejaVu's cell (win ascent + descent) is larger than its em.
    EXPECT_LT(a.gmCellIncX, b.gmCellIncX);
    DeleteObject(cell);
    DeleteObject(em);
}

// The advance (or, with box, the black box's right edge) FreeType reads
// from a font file, in cell units of 100.
double fileAdvance(const char* file, wchar_t ch, bool box = false)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // Stays -1 if the library, the file or the character fails to load, which no real advance
    // matches.
    double advance = -1;
    // The face is opened only once the library is ready, and it is closed inside this block,
    // before the library that owns it.
    if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, file, 0, &face) == 0) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Without an OS/2 table the face's own ascender and descender give the cell. The descender
        // is normally negative, so subtracting adds it: 1900 - (-500) = 2400.
        const double cell = os2 != nullptr ? os2->usWinAscent + os2->usWinDescent : face->ascender - face->descender;
        if (FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
            FT_BBox b{};
            // The control box also covers off-curve points, so for round glyphs it can be wider
            // than the ink. For a straight stem the two are the same.
            FT_Outline_Get_CBox(&face->glyph->outline, &b);
            advance = (box ? b.xMax : face->glyph->metrics.horiAdvance) * 100.0 / cell;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return advance;
}

// Makes a font of cell height 100, measures one glyph and frees the font again. If no font is
// made, the failure is recorded and zeroed metrics are returned, since a function with a result
// cannot use the ASSERT macros.
GLYPHMETRICS metricsOf(const wchar_t* faceName, LONG weight, BYTE italic, wchar_t ch, std::string* family = nullptr)
{
    LOGFONTW lf{};
    lf.lfHeight = 100;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    std::wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    GLYPHMETRICS gm{};
    EXPECT_NE(font, nullptr);
    if (font == nullptr)
        return gm;
    if (family != nullptr)
        *family = GetFontFamilyName(font);
    CDC dc;
    dc.SelectObject(font);
    const MAT2 m = identity();
    EXPECT_NE(GetGlyphOutlineW(&dc, ch, GGO_METRICS, &gm, 0, nullptr, &m), GDI_ERROR);
    // The font is taken out of the context before it is deleted, so dc never holds a dead handle.
    dc.SelectObject(nullptr);
    DeleteObject(font);
    return gm;
}

// Weight 700 is the bold face, any lighter weight the regular face (the
// program's 100 is not Cantarell Thin); an unknown name is the default sans.
TEST(GlyphOutline, WeightChoosesTheBoldOrTheRegularFace)
{
    // Regular and bold share a family name, so the family alone cannot show which face was taken.
    // The file column does: its advance and stem edge are what the result is measured against.
    const struct {
        const wchar_t* face;
        LONG weight;
        const char* file;
        const char* family;
    } cases[] = {
        {L"DejaVu Sans", 100, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"},
        {L"DejaVu Sans", 700, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans"},
        {L"Cantarell", 100, "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", "Cantarell"},
        {L"Cantarell", 400, "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", "Cantarell"},
        {L"Cantarell", 700, "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf", "Cantarell"},
        {L"", 100, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"},
        {L"No Such Face", 100, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        std::string family;
        const GLYPHMETRICS gm = metricsOf(c.face, c.weight, 0, L'l', &family);
        EXPECT_EQ(family, c.family) << c.file;
        EXPECT_EQ(gm.gmCellIncX, std::lround(fileAdvance(c.file, L'l'))) << c.file << " weight " << c.weight;
        // Origin plus box width is the right edge of the ink. The metrics are whole units and the
        // file's value is not, hence the tolerance of 1.
        EXPECT_NEAR(gm.gmptGlyphOrigin.x + static_cast<double>(gm.gmBlackBoxX), fileAdvance(c.file, L'l', true), 1.0)
            << c.file << " weight " << c.weight;
    }
    // The thin face's stem really differs, so the check above tells them apart.
    EXPECT_GT(std::fabs(fileAdvance("/usr/share/fonts/opentype/cantarell/Cantarell-Thin.otf", L'l', true) -
                        fileAdvance("/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", L'l', true)),
              2.0);
}

// Cantarell has no italic face: the regular one is slanted by 0.2126, so
// the top of an upright stem moves right and the advance stays.
TEST(GlyphOutline, ItalicWithoutAnItalicFaceIsSlanted)
{
    for (const wchar_t* face : {L"Cantarell"}) {
        const GLYPHMETRICS upright = metricsOf(face, 100, 0, L'I');
        const GLYPHMETRICS slanted = metricsOf(face, 100, 1, L'I');
        EXPECT_EQ(slanted.gmCellIncX, upright.gmCellIncX);
        // The origin's y is the top of the black box. Slanting moves points sideways only, so it
        // must not change.
        EXPECT_EQ(slanted.gmptGlyphOrigin.y, upright.gmptGlyphOrigin.y);
        const double right = upright.gmptGlyphOrigin.x + static_cast<double>(upright.gmBlackBoxX);
        const double slantedRight = slanted.gmptGlyphOrigin.x + static_cast<double>(slanted.gmBlackBoxX);
        // A point moves right by 0.2126 times its height, and the top of the stem moves furthest:
        // at 70 units that is about 14.9. The tolerance allows for edges rounded to whole units.
        EXPECT_NEAR(slantedRight - right, 0.2126 * upright.gmptGlyphOrigin.y, 2.0);
    }
}

// Cantarell's outlines are cubic: TT_PRIM_CSPLINE records of whole
// (control, control, end) triples, contours as FreeType counts them, each
// closing back on its start.
TEST(GlyphOutline, CubicOutlinesGiveCubicRecords)
{
    const char* file = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, file, 0, &face), 0);
    LOGFONTW lf{};
    lf.lfHeight = 100;
    lf.lfWeight = 100;
    std::wcsncpy(lf.lfFaceName, L"Cantarell", LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    CDC dc;
    dc.SelectObject(font);
    const MAT2 m = identity();
    // Each of these letters has curves, so each one must give at least one cubic record.
    for (wchar_t ch : {L'O', L'S', L'g', L'8'}) {
        ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const int contours = face->glyph->outline.n_contours;
        GLYPHMETRICS gm{};
        const DWORD size = GetGlyphOutlineW(&dc, ch, GGO_NATIVE, &gm, 0, nullptr, &m);
        ASSERT_NE(size, GDI_ERROR);
        std::vector<unsigned char> buf(size);
        ASSERT_EQ(GetGlyphOutlineW(&dc, ch, GGO_NATIVE, &gm, size, buf.data(), &m), size);
        int seen = 0;
        int cubic = 0;
        size_t at = 0;
        // The same walk as in readNative, but here the record types matter and not the points.
        // Line records remain allowed beside the cubic ones.
        while (at + sizeof(TTPOLYGONHEADER) <= buf.size()) {
            TTPOLYGONHEADER h;
            std::memcpy(&h, buf.data() + at, sizeof h);
            ++seen;
            size_t q = at + sizeof h;
            while (q < at + h.cb) {
                WORD type = 0;
                WORD count = 0;
                std::memcpy(&type, buf.data() + q, 2);
                std::memcpy(&count, buf.data() + q + 2, 2);
                EXPECT_NE(type, TT_PRIM_QSPLINE);
                if (type == TT_PRIM_CSPLINE) {
                    ++cubic;
                    EXPECT_EQ(count % 3, 0);
                }
                // Four bytes of type and count, then 8 for each point: a single curve of 3 points
                // takes 28 bytes.
                q += 4 + 8 * static_cast<size_t>(count);
            }
            at += h.cb;
        }
        EXPECT_EQ(seen, contours) << static_cast<char>(ch);
        EXPECT_GT(cubic, 0) << static_cast<char>(ch);
    }
    dc.SelectObject(nullptr);
    DeleteObject(font);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

TEST(GlyphOutline, FixedPointConversionTruncates)
{
    // The value is rounded down and the fraction is added to it, also below zero: -1.5 is -2 +
    // 0x8000/65536, and -0.25 is -1 + 0xC000/65536. The inputs are multiples of 1/65536, so they
    // must come back exactly.
    const struct {
        double in;
        SHORT value;
        WORD fract;
    } cases[] = {{1.5, 1, 0x8000}, {-1.5, -2, 0x8000}, {0.0, 0, 0}, {-0.25, -1, 0xC000}, {100.0, 100, 0}};
    for (const auto& c : cases) {
        const FIXED f = doubleToFixed(c.in);
        EXPECT_EQ(f.value, c.value) << c.in;
        EXPECT_EQ(f.fract, c.fract) << c.in;
        EXPECT_DOUBLE_EQ(fixedToDouble(f), c.in);
    }
}

// The font table: families by character set, one family asked for, the
// callback's stop, and files added and taken back by count.
struct Listed {
    // Names and types are filled together, so the same index in both belongs to one callback.
    std::vector<std::wstring> names;
    std::vector<DWORD> types;
    // The default -1 never equals a number of names, so the listing runs to its end.
    int stopAfter = -1;
};

// The enumeration callback: lParam carries the address of the Listed to fill. Returning 0 ends the
// enumeration, which happens once stopAfter names are in.
int collect(const LOGFONTW* lf, const void*, DWORD type, LPARAM lParam)
{
    auto* listed = reinterpret_cast<Listed*>(lParam);
    listed->names.emplace_back(lf->lfFaceName);
    listed->types.push_back(type);
    return static_cast<int>(listed->names.size()) == listed->stopAfter ? 0 : 1;
}

// The callbacks run inside EnumFontFamiliesExW, so passing the address of a local is fine. An
// empty face name asks for all families.
Listed families(BYTE charSet, const wchar_t* face = L"", int stopAfter = -1)
{
    Listed listed;
    listed.stopAfter = stopAfter;
    LOGFONTW lf{};
    lf.lfCharSet = charSet;
    std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    EnumFontFamiliesExW(nullptr, &lf, collect, reinterpret_cast<LPARAM>(&listed), 0);
    return listed;
}

TEST(FontTable, FamiliesByCharacterSetAndByName)
{
    const Listed ansi = families(ANSI_CHARSET);
    // With a named character set a family must appear once, however many faces it has.
    EXPECT_EQ(std::count(ansi.names.begin(), ansi.names.end(), L"DejaVu Sans"), 1);
    const Listed all = families(DEFAULT_CHARSET);
    // One entry per face: DejaVu Sans has its regular and bold faces at least.
    EXPECT_GE(std::count(all.names.begin(), all.names.end(), L"DejaVu Sans"), 2);
    const Listed named = families(DEFAULT_CHARSET, L"Cantarell");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(named.names.empty());
    for (size_t i = 0; i < named.names.size(); ++i) {
        EXPECT_EQ(named.names[i], L"Cantarell");
        EXPECT_EQ(named.types[i], TRUETYPE_FONTTYPE);  // OpenType outlines count as TrueType
    }
    // More than two names would mean that the callback's 0 was ignored.
    EXPECT_EQ(families(DEFAULT_CHARSET, L"", 2).names.size(), 2u);
}

TEST(FontTable, FilesAddedAreTakenBackByCount)
{
    EXPECT_EQ(AddFontResourceW(L"/nowhere/none.ttf"), 0);
    EXPECT_FALSE(RemoveFontResourceW(L"/nowhere/none.ttf"));
    const wchar_t* file = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The result is the number of faces in the file, and 0 means that nothing was added.
    const int faces = AddFontResourceW(file);
    EXPECT_EQ(faces, 1);
    EXPECT_EQ(AddFontResourceW(file), faces);
    EXPECT_TRUE(RemoveFontResourceW(file));
    // Two additions need two removals. The third finds no addition left to undo and must fail.
    EXPECT_TRUE(RemoveFontResourceW(file));
    EXPECT_FALSE(RemoveFontResourceW(file));
}

} // namespace
