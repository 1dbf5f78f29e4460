// Logical fonts over fontconfig (finding the face) and FreeType (reading its
// outlines), and the native glyph outline format built from them.
#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_LEAK_CHECKER 1
#endif
#endif
#ifndef ORVEX_LEAK_CHECKER
#define ORVEX_LEAK_CHECKER 0
#endif
#if ORVEX_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dc.h"
#include "platform/debug_output.h"
#include "platform/font_render.h"
#include "platform/path_map.h"

struct HFONT__ {
    FT_Face face = nullptr;
    double scale = 1.0;  // font units to outline units
    std::string family;
    FT_Pos embolden = 0;  // synthetic bold: outline growth in font units, 0 for none
    bool oblique = false; // synthetic slant of an upright face
    int escapement = 0;   // direction of text lines, tenths of a degree
};

namespace {

// FreeType's library object is not safe across threads: every call on it or
// on a face goes through this lock.
std::mutex& fontLock()
{
    static std::mutex lock;
    return lock;
}

FT_Library library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            return static_cast<FT_Library>(nullptr);
        return l;
    }();
    return lib;
}

// fontconfig's configuration with the fonts of this system, loaded once.
// Parsing the system's configuration files loses a few blocks inside
// fontconfig itself; under the leak checker those are not ours to report.
FcConfig* fontConfig()
{
    static FcConfig* config = [] {
#if ORVEX_LEAK_CHECKER
        __lsan_disable();
#endif
        FcConfig* c = FcInitLoadConfigAndFonts();
#if ORVEX_LEAK_CHECKER
        __lsan_enable();
#endif
        return c;
    }();
    return config;
}

// The file and face index fontconfig matches for the request.
// A family without a bold or italic face gives its regular one, which the
// caller then emboldens or slants itself.
bool matchFace(const std::string& family, bool bold, bool italic, std::string& file, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(fontConfig(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fontConfig(), pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcChar8* path = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
    if (found) {
        file = reinterpret_cast<const char*>(path);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
    }
    FcPatternDestroy(match);
    return found;
}

void putU16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void putU32(std::vector<unsigned char>& out, uint32_t v)
{
    putU16(out, static_cast<uint16_t>(v & 0xFFFF));
    putU16(out, static_cast<uint16_t>(v >> 16));
}

void putFixed(std::vector<unsigned char>& out, double v)
{
    const FIXED f = doubleToFixed(v);
    putU16(out, f.fract);
    putU16(out, static_cast<uint16_t>(f.value));
}

struct OutlinePoint {
    double x;
    double y;
    int tag;  // FT_CURVE_TAG_ON, _CONIC or _CUBIC
};

// One contour as a native polygon: header, then records.
void appendContour(std::vector<unsigned char>& out, std::vector<OutlinePoint> pts)
{
    const size_t n = pts.size();
    if (n < 2)
        return;
    // Start on an on-curve point: the first, else the last, else the first
    // on-curve point in order; a contour of off-curve points only (a
    // quadratic one: its on-curve points are the midpoints) starts at the
    // midpoint of its first two.
    if (pts[0].tag != FT_CURVE_TAG_ON) {
        size_t on = n - 1;
        if (pts[on].tag != FT_CURVE_TAG_ON) {
            on = 0;
            while (on < n && pts[on].tag != FT_CURVE_TAG_ON)
                ++on;
        }
        if (on < n) {
            std::rotate(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(on), pts.end());
        } else {
            const OutlinePoint mid{(pts[0].x + pts[1].x) / 2, (pts[0].y + pts[1].y) / 2, FT_CURVE_TAG_ON};
            std::rotate(pts.begin(), pts.begin() + 1, pts.end());
            pts.insert(pts.begin(), mid);
        }
    }
    pts.push_back(pts[0]);  // back to the start

    struct Record {
        uint16_t type;
        std::vector<OutlinePoint> points;
    };
    std::vector<Record> records;
    size_t i = 1;
    while (i < pts.size()) {
        if (pts[i].tag == FT_CURVE_TAG_ON) {
            if (records.empty() || records.back().type != TT_PRIM_LINE)
                records.push_back({TT_PRIM_LINE, {}});
            records.back().points.push_back(pts[i]);
            ++i;
            continue;
        }
        const bool cubic = pts[i].tag == FT_CURVE_TAG_CUBIC;
        const uint16_t type = cubic ? TT_PRIM_CSPLINE : TT_PRIM_QSPLINE;
        if (cubic && !records.empty() && records.back().type == TT_PRIM_CSPLINE) {
            // Cubic pieces in a row share one record.
        } else {
            records.push_back({type, {}});
        }
        // The off-curve points up to the next on-curve point, which ends the piece.
        while (i < pts.size() && pts[i].tag != FT_CURVE_TAG_ON)
            records.back().points.push_back(pts[i++]);
        if (i < pts.size())
            records.back().points.push_back(pts[i++]);
    }
    // The closing straight line is implied.
    if (!records.empty() && records.back().type == TT_PRIM_LINE) {
        records.back().points.pop_back();
        if (records.back().points.empty())
            records.pop_back();
    }
    size_t size = 16;
    for (const Record& r : records)
        size += 4 + 8 * r.points.size();
    putU32(out, static_cast<uint32_t>(size));
    putU32(out, TT_POLYGON_TYPE);
    putFixed(out, pts[0].x);
    putFixed(out, pts[0].y);
    for (const Record& r : records) {
        putU16(out, r.type);
        putU16(out, static_cast<uint16_t>(r.points.size()));
        for (const OutlinePoint& p : r.points) {
            putFixed(out, p.x);
            putFixed(out, p.y);
        }
    }
}

} // namespace

FIXED doubleToFixed(double d)
{
    double scaled = d * 65536.0;
    if (!(scaled > -2147483648.0))
        scaled = -2147483648.0;
    if (!(scaled < 2147483647.0))
        scaled = 2147483647.0;
    const auto v = static_cast<int32_t>(scaled);
    FIXED f;
    f.fract = static_cast<WORD>(static_cast<uint32_t>(v) & 0xFFFF);
    f.value = static_cast<SHORT>(v >> 16);
    return f;
}

HFONT CreateFontIndirectW(const LOGFONTW* logFont)
{
    if (logFont == nullptr)
        return nullptr;
    std::wstring face;
    for (int i = 0; i < LF_FACESIZE && logFont->lfFaceName[i] != 0; ++i)
        face.push_back(logFont->lfFaceName[i]);
    std::string file;
    int index = 0;
    // Weight 700 and above is the bold face; any lighter weight (the
    // program asks for 100) is the regular face, never a thin one.
    const bool bold = logFont->lfWeight >= FW_BOLD;
    const bool italic = logFont->lfItalic != 0;
    std::lock_guard<std::mutex> guard(fontLock());
    if (library() == nullptr || !matchFace(platform::toUtf8(face), bold, italic, file, index)) {
        DebugTrace("CreateFontIndirectW: no face found");
        return nullptr;
    }
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library(), file.c_str(), index, &ftFace) != 0 || !FT_IS_SCALABLE(ftFace)) {
        if (ftFace != nullptr)
            FT_Done_Face(ftFace);
        DebugTrace("CreateFontIndirectW: cannot read %s", file.c_str());
        return nullptr;
    }
    auto* font = new HFONT__;
    font->face = ftFace;
    font->family = ftFace->family_name != nullptr ? ftFace->family_name : "";
    // The face's own weight and slant, from its OS/2 table (fontconfig's
    // answer already carries the synthetic style it would apply).
    const auto* os2Table = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
    const bool faceBold = (ftFace->style_flags & FT_STYLE_FLAG_BOLD) != 0 ||
                          (os2Table != nullptr && os2Table->usWeightClass >= 600);
    const bool faceItalic = (ftFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ||
                            (os2Table != nullptr && (os2Table->fsSelection & 0x201) != 0);
    // A family without a bold face is emboldened as FreeType does it (a
    // 24th of the em), one without an italic or oblique face slanted.
    if (bold && !faceBold)
        font->embolden = ftFace->units_per_EM / 24;
    font->oblique = italic && !faceItalic;
    font->escapement = logFont->lfEscapement;
    double denominator = 0.0;
    double height = logFont->lfHeight;
    if (height < 0) {
        denominator = ftFace->units_per_EM;
        height = -height;
    } else {
        if (height == 0)
            height = 100;  // no height asked for: a cell of 100 units
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
        if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0)
            denominator = os2->usWinAscent + os2->usWinDescent;
        else if (ftFace->ascender - ftFace->descender > 0)
            denominator = ftFace->ascender - ftFace->descender;
        else
            denominator = ftFace->units_per_EM;
    }
    font->scale = denominator > 0 ? height / denominator : 1.0;
    return font;
}

BOOL DeleteObject(HFONT font)
{
    if (font == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> guard(fontLock());
    FT_Done_Face(font->face);
    delete font;
    return TRUE;
}

const char* GetFontFamilyName(HFONT font) { return font != nullptr ? font->family.c_str() : ""; }

DWORD GetGlyphOutlineW(CDC* dc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix)
{
    HFONT font = dc != nullptr ? dc->GetCurrentFont() : nullptr;
    if (font == nullptr || (format != GGO_NATIVE && format != GGO_METRICS))
        return GDI_ERROR;
    // Only the identity transformation is supported.
    if (matrix != nullptr &&
        (matrix->eM11.value != 1 || matrix->eM11.fract != 0 || matrix->eM22.value != 1 || matrix->eM22.fract != 0 ||
         matrix->eM12.value != 0 || matrix->eM12.fract != 0 || matrix->eM21.value != 0 || matrix->eM21.fract != 0))
        return GDI_ERROR;

    std::lock_guard<std::mutex> guard(fontLock());
    FT_Face face = font->face;
    if (FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return GDI_ERROR;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return GDI_ERROR;
    const double k = font->scale;
    FT_Outline& outline = slot->outline;
    FT_Pos advance = slot->metrics.horiAdvance;
    if (font->oblique) {
        // FreeType's own slant: x += 0.2126 y.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(&outline, &shear);
    }
    if (font->embolden > 0 && outline.n_points > 0) {
        FT_Outline_EmboldenXY(&outline, font->embolden, font->embolden);
        advance += font->embolden;
    }
    if (metrics != nullptr) {
        FT_BBox box{};
        FT_Outline_Get_CBox(&outline, &box);
        const bool empty = outline.n_points == 0;
        metrics->gmBlackBoxX = empty ? 1 : static_cast<UINT>(std::ceil((box.xMax - box.xMin) * k));
        metrics->gmBlackBoxY = empty ? 1 : static_cast<UINT>(std::ceil((box.yMax - box.yMin) * k));
        metrics->gmptGlyphOrigin.x = empty ? 0 : static_cast<LONG>(std::floor(box.xMin * k));
        metrics->gmptGlyphOrigin.y = empty ? 0 : static_cast<LONG>(std::ceil(box.yMax * k));
        metrics->gmCellIncX = static_cast<SHORT>(std::lround(advance * k));
        metrics->gmCellIncY = 0;
    }
    if (format == GGO_METRICS)
        return 0;

    std::vector<unsigned char> bytes;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        std::vector<OutlinePoint> pts;
        for (int p = first; p <= last && p < outline.n_points; ++p)
            pts.push_back({outline.points[p].x * k, outline.points[p].y * k, FT_CURVE_TAG(outline.tags[p])});
        appendContour(bytes, std::move(pts));
        first = last + 1;
    }
    const auto size = static_cast<DWORD>(bytes.size());
    if (bufferSize == 0 || buffer == nullptr)
        return size;
    if (bufferSize < size)
        return GDI_ERROR;
    std::memcpy(buffer, bytes.data(), size);
    return size;
}

// ---- Text lines (platform/font_render.h) ----

namespace {

struct DecomposeContext {
    platform::TextOutlineSink* sink;
    double scale;
    double originX;
    double lastX = 0.0, lastY = 0.0;
    bool open = false;
    double x(const FT_Vector* v) const { return originX + v->x * scale; }
    double y(const FT_Vector* v) const { return -v->y * scale; }
};

int decomposeMove(const FT_Vector* to, void* user)
{
    auto* c = static_cast<DecomposeContext*>(user);
    if (c->open)
        c->sink->closeFigure();
    c->lastX = c->x(to);
    c->lastY = c->y(to);
    c->sink->moveTo(c->lastX, c->lastY);
    c->open = true;
    return 0;
}

int decomposeLine(const FT_Vector* to, void* user)
{
    auto* c = static_cast<DecomposeContext*>(user);
    c->lastX = c->x(to);
    c->lastY = c->y(to);
    c->sink->lineTo(c->lastX, c->lastY);
    return 0;
}

int decomposeConic(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* c = static_cast<DecomposeContext*>(user);
    const double qx = c->x(control), qy = c->y(control);
    const double ex = c->x(to), ey = c->y(to);
    // The quadratic piece raised to a cubic one.
    c->sink->cubicTo(c->lastX + 2.0 / 3.0 * (qx - c->lastX), c->lastY + 2.0 / 3.0 * (qy - c->lastY),
                     ex + 2.0 / 3.0 * (qx - ex), ey + 2.0 / 3.0 * (qy - ey), ex, ey);
    c->lastX = ex;
    c->lastY = ey;
    return 0;
}

int decomposeCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* c = static_cast<DecomposeContext*>(user);
    c->lastX = c->x(to);
    c->lastY = c->y(to);
    c->sink->cubicTo(c->x(c1), c->y(c1), c->x(c2), c->y(c2), c->lastX, c->lastY);
    return 0;
}

// Lays the text out glyph after glyph; with a sink, hands it the outlines.
bool layOutText(HFONT font, const CString& text, platform::TextOutlineSink* sink, platform::TextMetrics& metrics)
{
    metrics = platform::TextMetrics{};
    if (font == nullptr || font->face == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(fontLock());
    FT_Face face = font->face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
        metrics.ascent = os2->usWinAscent * font->scale;
        metrics.descent = os2->usWinDescent * font->scale;
    } else {
        metrics.ascent = face->ascender * font->scale;
        metrics.descent = -face->descender * font->scale;
    }
    FT_Outline_Funcs funcs{};
    funcs.move_to = decomposeMove;
    funcs.line_to = decomposeLine;
    funcs.conic_to = decomposeConic;
    funcs.cubic_to = decomposeCubic;
    double pen = 0.0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(text[i]));
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        if (sink != nullptr && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            DecomposeContext context{sink, font->scale, pen};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &context);
            if (context.open)
                sink->closeFigure();
        }
        pen += face->glyph->advance.x * font->scale;
    }
    metrics.advance = pen;
    return true;
}

}  // namespace

namespace platform {

bool measureText(HFONT font, const CString& text, TextMetrics& metrics)
{
    return layOutText(font, text, nullptr, metrics);
}

bool walkTextOutline(HFONT font, const CString& text, TextOutlineSink& sink, TextMetrics& metrics)
{
    return layOutText(font, text, &sink, metrics);
}

int getFontEscapement(HFONT font)
{
    return font != nullptr ? font->escapement : 0;
}

}  // namespace platform

// ---------------------------------------------------------------- font table

namespace {

// The font files added to the process's table, with their addition counts
// and the faces each brought in.
struct AddedFontFile {
    std::string path;
    int count = 0;
    int faces = 0;
};

std::vector<AddedFontFile>& addedFontFiles()
{
    static std::vector<AddedFontFile> files;
    return files;
}

int applicationFaceCount()
{
    FcFontSet* set = FcConfigGetFonts(fontConfig(), FcSetApplication);
    return set != nullptr ? set->nfont : 0;
}

// Adds one file to fontconfig's application set; the faces it brought.
int addApplicationFontFile(const std::string& path)
{
    const int before = applicationFaceCount();
#if ORVEX_LEAK_CHECKER
    __lsan_disable();
#endif
    const FcBool added = FcConfigAppFontAddFile(fontConfig(), reinterpret_cast<const FcChar8*>(path.c_str()));
#if ORVEX_LEAK_CHECKER
    __lsan_enable();
#endif
    return added ? applicationFaceCount() - before : 0;
}

} // namespace

int EnumFontFamiliesExW(CDC* /*dc*/, LOGFONTW* logFont, FONTENUMPROCW proc, LPARAM lParam, DWORD /*flags*/)
{
    if (logFont == nullptr || proc == nullptr)
        return 0;
    std::wstring wanted;
    for (int i = 0; i < LF_FACESIZE && logFont->lfFaceName[i] != 0; ++i)
        wanted.push_back(logFont->lfFaceName[i]);
    const bool ansiOnly = logFont->lfCharSet == ANSI_CHARSET;

    struct Entry {
        std::wstring family;
        DWORD type;
    };
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> guard(fontLock());
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_OUTLINE, FC_CHARSET, nullptr);
        FcFontSet* set = pattern != nullptr && objects != nullptr ? FcFontList(fontConfig(), pattern, objects) : nullptr;
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            FcChar8* family = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr)
                continue;
            std::wstring name = platform::fromUtf8(reinterpret_cast<const char*>(family));
            if (name.size() >= LF_FACESIZE)
                name.resize(LF_FACESIZE - 1);
            if (!wanted.empty() && name != wanted)
                continue;
            if (ansiOnly) {
                FcCharSet* chars = nullptr;
                if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || chars == nullptr ||
                    !FcCharSetHasChar(chars, 'A') || !FcCharSetHasChar(chars, 'z'))
                    continue;
                // Once per family for one character set.
                if (std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.family == name; }))
                    continue;
            }
            FcBool outline = FcFalse;
            FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
            FcChar8* format = nullptr;
            FcPatternGetString(font, FC_FONTFORMAT, 0, &format);
            const std::string kind = format != nullptr ? reinterpret_cast<const char*>(format) : "";
            const bool trueType = outline && (kind == "TrueType" || kind == "CFF");
            entries.push_back({name, trueType ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE});
        }
        if (set != nullptr)
            FcFontSetDestroy(set);
        if (objects != nullptr)
            FcObjectSetDestroy(objects);
        if (pattern != nullptr)
            FcPatternDestroy(pattern);
    }
    // The callback runs without the lock: it may create fonts.
    int result = 1;
    for (const Entry& e : entries) {
        LOGFONTW lf{};
        lf.lfCharSet = ansiOnly ? ANSI_CHARSET : DEFAULT_CHARSET;
        std::copy(e.family.begin(), e.family.end(), lf.lfFaceName);
        result = proc(&lf, nullptr, e.type, lParam);
        if (result == 0)
            break;
    }
    return result;
}

int AddFontResourceW(LPCWSTR fileName)
{
    if (fileName == nullptr || *fileName == 0)
        return 0;
    const std::string path = platform::mapPath(fileName);
    std::lock_guard<std::mutex> guard(fontLock());
    auto& files = addedFontFiles();
    for (AddedFontFile& f : files)
        if (f.path == path) {
            ++f.count;
            return f.faces;
        }
    const int faces = addApplicationFontFile(path);
    if (faces > 0)
        files.push_back({path, 1, faces});
    return faces;
}

BOOL RemoveFontResourceW(LPCWSTR fileName)
{
    if (fileName == nullptr || *fileName == 0)
        return FALSE;
    const std::string path = platform::mapPath(fileName);
    std::lock_guard<std::mutex> guard(fontLock());
    auto& files = addedFontFiles();
    auto it = std::find_if(files.begin(), files.end(), [&](const AddedFontFile& f) { return f.path == path; });
    if (it == files.end())
        return FALSE;
    if (--it->count > 0)
        return TRUE;
    files.erase(it);
    // fontconfig takes no single file back: the application set is built
    // again from the files still added.
    FcConfigAppFontClear(fontConfig());
    for (AddedFontFile& f : files)
        f.faces = addApplicationFontFile(f.path);
    return TRUE;
}
