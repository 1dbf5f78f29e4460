// orvextool rasterfit, raster, engrave, intersect, clipspans: the
// rasterisers' resolution fit, an element rendered and read row by row, the
// vector engraver's and the scan-line intersector's spans of scan lines, and
// the clipping of span lists.
#include "orvex/document/bitmap.h"
#include "orvex/document/block_pools.h"
#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/document/path_geometry.h"
#include "orvex/document/scanline_intersector.h"
#include "orvex/jobs/engraver.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/memory_dc.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace orvextool;

namespace {

// Hands the text to strtod and accepts it when the whole of it was consumed, so "12mm" is refused.
// The isfinite test is there for "nan" and "inf", which strtod reads without setting errno. value
// may be overwritten even when the result is false, so callers have to test the result first.
bool number(const char* text, double& value)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    value = std::strtod(text, &end);
    return *end == 0 && errno == 0 && std::isfinite(value);
}

// Reads through number(), so "1e3" and "5.0" count as 1000 and 5. The range is tested before the
// cast, because casting a double outside int's range is undefined. On a refusal value keeps what
// it held, which lets callers preset a default.
bool wholeNumber(const char* text, int& value, int low, int high)
{
    double v = 0;
    if (!number(text, v) || v != std::floor(v) || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

// "S-E,S-E,..." (an empty text is no span).
bool parseSpans(const char* text, std::vector<std::pair<double, double>>& out)
{
    const char* p = text;
    // Traced on "1-2,3-4": strtod stops at the '-', the second strtod at the ',', and p moves on
    // to '3'. Since just the first '-' after a number is the separator, "1--2" is the span from 1
    // to -2. A trailing comma is accepted, as the loop then meets the end of the text.
    while (*p != 0) {
        char* end = nullptr;
        errno = 0;
        const double s = std::strtod(p, &end);
        if (end == p || *end != '-' || errno != 0)
            return false;
        p = end + 1;
        const double e = std::strtod(p, &end);
        if (end == p || errno != 0 || (*end != 0 && *end != ','))
            return false;
        // Pairs go in as written, without sorting. When a later pair is malformed, the earlier
        // ones remain in out, so the result must be tested before out is used.
        out.emplace_back(s, e);
        p = *end == ',' ? end + 1 : end;
    }
    return true;
}

// A null list and an empty one print the same "none", so a caller can pass on a missing result
// without a test of its own.
void printSpans(const char* label, double y, const CPtrList* spans)
{
    std::printf("%s %.6f:", label, y);
    if (spans == nullptr || spans->IsEmpty()) {
        std::printf(" none\n");
        return;
    }
    for (POSITION pos = spans->GetHeadPosition(); pos != nullptr;) {
        // GetNext returns the current entry and moves pos on, which is why the loop header has no
        // step.
        const auto* span = static_cast<const CKSpan*>(spans->GetNext(pos));
        std::printf(" %.6f-%.6f", span->start, span->end);
    }
    std::printf("\n");
}

// Root child index (or the first child the predicate takes).
CKElement* pickElement(CKRootCompound* root, int index, bool (*fits)(CKElement*))
{
    // A negative index means "take the first child that fits". With an index from 0 the predicate
    // is not consulted, so the child returned can be of another type and the caller has to check
    // it. Null covers a missing list, an index past the end and no fitting child.
    CKObList* children = root->getChildElementList();
    if (children == nullptr)
        return nullptr;
    int i = 0;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr; ++i) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (index >= 0 ? i == index : fits(child))
            return child;
    }
    return nullptr;
}

// The default choice of raster. A compound that is neither area nor bitmap does not match, so
// raster takes one only when --element names it.
bool isAreaOrBitmap(CKElement* e)
{
    return dynamic_cast<CKEngraveArea*>(e) != nullptr || dynamic_cast<CKBitmap*>(e) != nullptr;
}

bool isArea(CKElement* e)
{
    return dynamic_cast<CKEngraveArea*>(e) != nullptr;
}

// The layer of an element: the engraving palette for areas, the bitmap
// palette for bitmaps; fallback (the default record) otherwise.
CKEngraveSetting* layerOf(const Drawing& drawing, CKElement* element, CKEngraveSetting* fallback)
{
    // A missing document, palette or record ends in fallback, so the result is null only if
    // fallback is. The result may be the caller's own fallback object, which therefore has to
    // outlive whatever is given the pointer.
    if (drawing.document == nullptr)
        return fallback;
    CKEngraveSetting* s = nullptr;
    if (dynamic_cast<CKBitmap*>(element) != nullptr) {
        if (CKBmpPalette* p = drawing.document->getBmpPalette())
            s = p->getEngraveSetting(element->getColorIndex());
    } else if (CKEngravingPalette* p = drawing.document->getEngravingPalette()) {
        s = p->getEngraveSetting(element->getColorIndex());
    }
    return s != nullptr ? s : fallback;
}

// Takes "--name VALUE" pairs and flags off the arguments; the rest stay.
struct Options {
    // The arguments that are neither options nor option values, in their order; the commands count
    // them to check their usage.
    std::vector<std::string> rest;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;
    std::vector<double> ys;

    // Returns the first match, so when an option is given twice the earlier value counts. Null
    // means the option was absent. The pointer leads into values and is good as long as that
    // vector is left unchanged.
    const char* value(const std::string& name) const
    {
        for (const auto& v : values)
            if (v.first == name)
                return v.second.c_str();
        return nullptr;
    }
    bool flag(const std::string& name) const
    {
        for (const auto& f : flags)
            if (f == name)
                return true;
        return false;
    }
};

// valued: options taking one value; ys: "--y" takes every number after it.
bool parseOptions(int argc, char** argv, const std::vector<std::string>& valued,
                  const std::vector<std::string>& flags, Options& out, std::string& error)
{
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--y") {
            double y = 0;
            while (i + 1 < argc && number(argv[i + 1], y)) {
                out.ys.push_back(y);
                ++i;
            }
            continue;
        }
        bool known = false;
        for (const auto& v : valued) {
            if (a == v) {
                if (i + 1 >= argc) {
                    error = a + " takes a value";
                    return false;
                }
                // The value is taken without a look at its form, so it may itself begin with "--".
                // a is a copy made before i moves, which keeps the comparisons in the rest of this
                // loop and in the flag loop on the option's name.
                out.values.emplace_back(a, argv[++i]);
                known = true;
            }
        }
        for (const auto& f : flags) {
            if (a == f) {
                out.flags.push_back(a);
                known = true;
            }
        }
        if (!known) {
            // An unknown word is refused only when it starts with two dashes. "-5" stays a plain
            // argument, and so does "-o" for a command that does not list it, where the count of
            // plain arguments then turns it down.
            if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
                error = "unknown option " + a;
                return false;
            }
            out.rest.push_back(a);
        }
    }
    return true;
}

// Pure arithmetic on a rasteriser without a device or an element: the box goes through
// fitResolution, and the values printed are read back from the rasteriser, since the fit may
// change both the resolution and the factor.
int runRasterFit(int argc, char** argv)
{
    const char* usage = "usage: rasterfit BOXW BOXH DPI FACTOR [--pulses P]";
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, {"--pulses"}, {}, o, error))
        return fail(2, error);
    double w = 0, h = 0, dpi = 0, pulses = 0;
    int factor = 0;
    if (o.rest.size() != 4 || !number(o.rest[0].c_str(), w) || !number(o.rest[1].c_str(), h) ||
        !number(o.rest[2].c_str(), dpi) || !wholeNumber(o.rest[3].c_str(), factor, 1, 1000) || w < 0 || h < 0 ||
        !(dpi > 0))
        return fail(2, usage);
    if (o.value("--pulses") != nullptr && (!number(o.value("--pulses"), pulses) || !(pulses > 0)))
        return fail(2, "--pulses takes a positive number");
    CKRasterizer r(nullptr);
    // pulses is still 0 when --pulses was not given. The option itself refuses 0, so 0 can stand
    // for "no snapping" here and in the test further down.
    r.setYPulsesPerInch(pulses);
    r.fitResolution(CKRect(0, 0, w, h), dpi, factor);
    // The dpi printed comes from the fit before any snapping, while the resolution and the size
    // come after it. With --pulses, resolution divided by factor can therefore differ from the
    // printed dpi.
    const double fitted = r.getResolution() / r.getFactor();
    double resolution = r.getResolution();
    if (pulses > 0)
        resolution = r.snapResolution(resolution);
    // Pixels per mm, at 25.4 mm to the inch. A resolution of 508 gives 20, so a box 100 mm wide is
    // 2000 pixels; the casts below drop a fraction of a pixel.
    const double s = resolution / 25.4;
    std::printf("dpi %.6f factor %d resolution %.6f width %d height %d\n", fitted, r.getFactor(), resolution,
                static_cast<int>(w * s), static_cast<int>(h * s));
    return 0;
}

// Writes a binary PBM: a text header, then rows of packed bits with the leftmost pixel in the top
// bit, each row padded to a whole byte. The picture is built in memory first and handed over in
// one piece.
bool writePbm(const std::string& path, CKRasterizer& r)
{
    const int w = r.getWidth(), h = r.getHeight();
    std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    // Rounded up to whole bytes: 13 pixels need 2. The mask below is then 0xFF << 3, cut to 0xF8,
    // which keeps the 5 pixels of the last byte and clears its 3 padding bits.
    const int bytes = (w + 7) / 8;
    std::vector<unsigned char> row(static_cast<size_t>(bytes));
    const unsigned char* bits = r.getBits();
    for (int y = 0; y < h; ++y) {
        // Source rows lie getRowStride() bytes apart, which need not equal the packed width, so
        // each row's start is worked out from the stride and not from bytes.
        const unsigned char* from = bits + static_cast<size_t>(y) * static_cast<size_t>(r.getRowStride());
        // An inverted raster holds the opposite bits, so they are flipped to keep 1 as the pixel
        // to engrave. The operator ~ widens the byte to int, hence the cast back.
        for (int b = 0; b < bytes; ++b)
            row[static_cast<size_t>(b)] = r.isInverted() ? static_cast<unsigned char>(~from[b]) : from[b];
        // Bits beyond the width are 0.
        if (w % 8 != 0)
            row[static_cast<size_t>(bytes - 1)] &= static_cast<unsigned char>(0xFF << (8 - w % 8));
        out.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    // Replaced whole: a write that fails leaves the file as it was.
    return platform::replaceFile(path, out);
}

// Checks the option values before opening the document, then picks the element and its layer,
// renders, calls prepare() and reads the result. Size, matrix, bits, runs and spans are all read
// after prepare(), so new output belongs below it.
int runRaster(int argc, char** argv)
{
    const char* usage = "usage: raster DOC [--element I] [--dpi D] [--factor F] [--pulses P] [--invert] "
                        "[--slope N,W] [--runs] [--spans] [-o OUT.pbm]";
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, {"--element", "--dpi", "--factor", "--pulses", "--slope", "-o"},
                      {"--invert", "--runs", "--spans"}, o, error))
        return fail(2, error);
    if (o.rest.size() != 1)
        return fail(2, usage);
    // The defaults double as "not given": index -1 lets pickElement use the predicate, and levels
    // and width stay 0 for a flat raster.
    int index = -1, factor = 1, levels = 0, width = 0;
    double dpi = 0, pulses = 0;
    if (o.value("--element") != nullptr && !wholeNumber(o.value("--element"), index, 0, 1 << 30))
        return fail(2, "--element takes a child number from 0");
    if (o.value("--factor") != nullptr && !wholeNumber(o.value("--factor"), factor, 1, 64))
        return fail(2, "--factor takes a whole number from 1 to 64");
    if (o.value("--dpi") != nullptr && (!number(o.value("--dpi"), dpi) || !(dpi >= 1)))
        return fail(2, "--dpi takes a number of at least 1");
    if (o.value("--pulses") != nullptr && (!number(o.value("--pulses"), pulses) || !(pulses > 0)))
        return fail(2, "--pulses takes a positive number");
    const bool sloping = o.value("--slope") != nullptr;
    if (sloping) {
        const std::string text = o.value("--slope");
        const size_t comma = text.find(',');
        // "20,5" gives 20 levels and a width of 5. "20,5,1" is refused, because the text after the
        // first comma has to be one whole number.
        if (comma == std::string::npos || !wholeNumber(text.substr(0, comma).c_str(), levels, 1, 1000) ||
            !wholeNumber(text.substr(comma + 1).c_str(), width, 0, 100000))
            return fail(2, "--slope takes N,W (levels and width in pixels)");
    }
    // Locals are destroyed in reverse order, so the drawing goes before the session and the
    // session before the box handler. Keep this order when adding to it.
    MessageBoxesToStderr boxes;
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(o.rest[0].c_str()), drawing))
        return 1;
    CKElement* element = pickElement(drawing.root, index, isAreaOrBitmap);
    if (element == nullptr)
        return fail(1, index >= 0 ? "no root child " + std::to_string(index) : "no engraving area or bitmap");
    // Needed for --element, which can name a child of any type; the default choice has already
    // passed the first half of the test.
    if (!isAreaOrBitmap(element) && dynamic_cast<CKCompound*>(element) == nullptr)
        return fail(1, "root child " + std::to_string(index) + " is not an engraving area, compound or bitmap");
    // layer may point at this object, so it has to be declared before the rasteriser that is given
    // the pointer and thus be destroyed after it.
    CKEngraveSetting fallback;
    CKEngraveSetting* layer = layerOf(drawing, element, &fallback);
    // 0 means that --dpi was not given, as the option accepts nothing below 1. The layer's own
    // scan resolution is used then.
    if (dpi == 0)
        dpi = layer->m_iScanDpi;
    CKSetting* setting = getAppSetting();
    CKDevice* device = setting != nullptr ? setting->getCurrentDevice() : nullptr;
    std::unique_ptr<CKRasterizer> r(sloping ? new CKSlopingRasterizer(device) : new CKRasterizer(device));
    r->setYPulsesPerInch(pulses);
    auto* bitmap = dynamic_cast<CKBitmap*>(element);
    // Covers setting the source and rendering. --factor goes into the element call alone; a bitmap
    // is rendered from dpi without it.
    try {
        if (bitmap != nullptr) {
            r->setBitmap(bitmap, layer);
            r->rasterizeBitmap(bitmap, nullptr, dpi);
        } else {
            r->setElement(element, layer);
            r->rasterizeElement(element, layer, nullptr, dpi, factor);
        }
    } catch (const CKException& e) {
        return fail(1, "rendering failed: " + utf8(e.getMessage().GetString()));
    }
    // The level count is set after rendering and before prepare(), which gets the same number
    // again together with the width.
    if (sloping)
        r->setLevelCount(levels);
    if (!r->prepare(o.flag("--invert"), levels, width))
        return fail(1, "nothing to rasterise (empty box or no bitmap)");
    const CKTransformer* t = r->getTransformer();
    std::printf("resolution %.6f factor %d size %d %d pixel %.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", r->getResolution(),
                r->getFactor(), r->getWidth(), r->getHeight(), t->xx, t->xy, t->x0, t->yx, t->yy, t->y0);
    if (o.value("-o") != nullptr) {
        if (sloping)
            return fail(2, "-o writes the flat raster only (leave out --slope)");
        // errno is read directly after the failed write, before another call can change it.
        if (!writePbm(o.value("-o"), *r))
            return fail(1, cannotWrite(o.value("-o"), errno));
    }
    if (o.flag("--runs")) {
        for (int row = 0; row < r->getHeight(); ++row) {
            // A row's list belongs to the rasteriser: it is handed back through releaseRuns before
            // the next row is asked for, so nothing may keep a run pointer beyond its row.
            CPtrList* runs = r->runsOfRow(row);
            std::printf("row %d:", row);
            for (POSITION pos = runs != nullptr ? runs->GetHeadPosition() : nullptr; pos != nullptr;) {
                const auto* run = static_cast<const CKLineElement*>(runs->GetNext(pos));
                if (sloping)
                    std::printf(" %d-%d:%d", run->start, run->end, run->level);
                else
                    std::printf(" %d-%d", run->start, run->end);
            }
            std::printf("\n");
            r->releaseRuns(runs);
        }
    }
    if (o.flag("--spans")) {
        // One pool serves all rows. getRowLines and releaseSpans have to be given the same one, so
        // that spans return to where they were taken from.
        CKSpanPool pool(1000);
        for (int row = 0; row < r->getHeight(); ++row) {
            CPtrList* spans = r->getRowLines(row, &pool);
            std::printf("row %d:", row);
            for (POSITION pos = spans != nullptr ? spans->GetHeadPosition() : nullptr; pos != nullptr;) {
                const auto* span = static_cast<const CKSpan*>(spans->GetNext(pos));
                // For a sloping raster the span's data field carries the level, matching the level
                // printed with --runs.
                if (sloping)
                    std::printf(" %.6f-%.6f:%d", span->start, span->end, static_cast<int>(span->data));
                else
                    std::printf(" %.6f-%.6f", span->start, span->end);
            }
            std::printf("\n");
            if (spans != nullptr) {
                releaseSpans(*spans, &pool);
                // The spans go back to the pool in both modes, but the list object is deleted here
                // for the flat rasteriser alone; a sloping one's list must not be deleted by this
                // loop.
                if (!sloping)
                    delete spans;
            }
        }
    }
    return 0;
}

// Gives 0.001 when the option is absent. 0 is accepted, a negative number is not. The value
// returned after a refusal is meaningless, so callers test ok before using it.
double toleranceOption(const Options& o, bool& ok)
{
    double tolerance = 0.001;
    ok = o.value("--tolerance") == nullptr || (number(o.value("--tolerance"), tolerance) && tolerance >= 0);
    return tolerance;
}

int runEngrave(int argc, char** argv)
{
    const char* usage = "usage: engrave DOC [--element I] [--tolerance T] --y Y...";
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, {"--element", "--tolerance"}, {}, o, error))
        return fail(2, error);
    bool ok = true;
    const double tolerance = toleranceOption(o, ok);
    int index = -1;
    if (o.rest.size() != 1 || o.ys.empty() || !ok ||
        (o.value("--element") != nullptr && !wholeNumber(o.value("--element"), index, 0, 1 << 30)))
        return fail(2, usage);
    MessageBoxesToStderr boxes;
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(o.rest[0].c_str()), drawing))
        return 1;
    CKElement* element = pickElement(drawing.root, index, isArea);
    // One test serves both ways of choosing: the default choice must be an area, an index may name
    // anything, and either has to be a compound for the engraver.
    if (element == nullptr || dynamic_cast<CKCompound*>(element) == nullptr)
        return fail(1, index >= 0 ? "root child " + std::to_string(index) + " is not an engraving area or compound"
                                  : "no engraving area");
    CKEngraveSetting fallback;
    // One engraver handles all the lines, so its failure count runs on from one y to the next. The
    // fallback layer is declared before it because the engraver is given a pointer that may lead
    // there.
    CKEngraver engraver(element, layerOf(drawing, element, &fallback), nullptr, tolerance);
    for (double y : o.ys) {
        // Taken before the line is generated, so that a rise shows this line failed. With a count
        // of 2 before and 3 after, an empty result prints as "failed" instead of "none"; a line
        // that still yielded spans is printed normally.
        const int failed = engraver.getFailedLineCount();
        CPtrList* spans = engraver.generateScanLines(y);
        if (engraver.getFailedLineCount() != failed && (spans == nullptr || spans->IsEmpty())) {
            std::printf("y %.6f: failed %s\n", y, utf8(engraver.getFirstFailure().GetString()).c_str());
            continue;
        }
        printSpans("y", y, spans);
    }
    return 0;
}

int runIntersect(int argc, char** argv)
{
    const char* usage = "usage: intersect DOC [--tolerance T] --y Y...";
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, {"--tolerance"}, {}, o, error))
        return fail(2, error);
    bool ok = true;
    const double tolerance = toleranceOption(o, ok);
    if (o.rest.size() != 1 || o.ys.empty() || !ok)
        return fail(2, usage);
    MessageBoxesToStderr boxes;
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(o.rest[0].c_str()), drawing))
        return 1;
    // The root is no compound to the scan: its children are scanned.
    drawing.root->applyTransformer(nullptr);
    std::vector<CKElement*> children;
    if (CKObList* list = drawing.root->getChildElementList())
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            children.push_back(static_cast<CKElement*>(list->GetNext(pos)));
    // Done once, after the transformers are baked in and before the first scan line, since it
    // changes the loaded drawing that every y is then cut from.
    for (CKElement* child : children)
        pathsToCurves(child);
    CKScanlineIntersector intersector(tolerance);
    for (double y : o.ys) {
        // The crossings of all children collect in one list before buildSpans runs, so the spans
        // describe the drawing as a whole and not child by child. Both lists start afresh for each
        // y.
        CPtrList points, spans;
        try {
            for (CKElement* child : children)
                intersector.intersectCompound(child, y, points);
            intersector.buildSpans(points, spans);
        } catch (const CKException& e) {
            // An exception can leave either list partly filled, so both are released before going
            // on. One failed line does not end the command; the next y is still tried.
            intersector.releasePoints(points);
            intersector.releaseSpans(spans);
            std::printf("y %.6f: failed %s\n", y, utf8(e.getMessage().GetString()).c_str());
            continue;
        }
        printSpans("y", y, &spans);
        intersector.releaseSpans(spans);
    }
    return 0;
}

int runClipSpans(int argc, char** argv)
{
    const char* usage = "usage: clipspans intersect|subtract A B  (spans S-E,S-E,...)";
    if (argc != 3)
        return fail(2, usage);
    const std::string mode = argv[0];
    if (mode != "intersect" && mode != "subtract")
        return fail(2, usage);
    std::vector<std::pair<double, double>> a, b;
    if (!parseSpans(argv[1], a) || !parseSpans(argv[2], b))
        return fail(2, "spans are written S-E,S-E,...");
    // Touching spans pass and overlapping ones do not: "1-2,2-3" is accepted, "1-3,2-4" is refused
    // because 2 lies below 3. A is not held to this rule.
    for (size_t i = 1; i < b.size(); ++i)
        if (b[i].first < b[i - 1].second)
            return fail(2, "the clip spans B must be sorted and must not overlap");
    // Declared before the lists, and used for making and releasing the spans of all three of them.
    CKSpanPool pool(1000);
    CPtrList la, lb, out;
    for (const auto& s : a)
        la.AddTail(makeSpan(s.first, s.second, &pool, 0));
    for (const auto& s : b)
        lb.AddTail(makeSpan(s.first, s.second, &pool, 0));
    if (lb.IsEmpty()) {
        // Nothing is inside an empty clip; nothing is taken away by it.
        if (mode == "subtract")
            for (const auto& s : a)
                out.AddTail(makeSpan(s.first, s.second, &pool, 0));
    } else {
        // The last argument chooses the part of A to keep, inside B or outside it. With A 0-10 and
        // B 2-4, intersect gives 2-4 and subtract gives 0-2 and 4-10.
        clipSpans(la, lb, &pool, out, mode == "intersect");
    }
    for (POSITION pos = out.GetHeadPosition(); pos != nullptr;) {
        const auto* span = static_cast<const CKSpan*>(out.GetNext(pos));
        std::printf("%.6f-%.6f\n", span->start, span->end);
    }
    releaseSpans(la, &pool);
    releaseSpans(lb, &pool);
    releaseSpans(out, &pool);
    return 0;
}

} // namespace

// The quoted output line mirrors the printf in runRasterFit, so a change to one has to be made in
// the other.
TOOL_COMMAND("rasterfit",
             "rasterfit BOXW BOXH DPI FACTOR [--pulses P]\n"
             "                         the rasterisers' fit of a box (mm) below 32760 pixels a side,\n"
             "                         snapped to whole Y pulses with P pulses per inch:\n"
             "                         'dpi D factor F resolution R width W height H'",
             runRasterFit);
TOOL_COMMAND("raster",
             "raster DOC [--element I] [--dpi D] [--factor F] [--pulses P] [--invert]\n"
             "       [--slope N,W] [--runs] [--spans] [-o OUT.pbm]\n"
             "                         root child I (the first engraving area or bitmap) rendered\n"
             "                         with its layer; the runs of each row in pixels, or as spans in\n"
             "                         mm; -o writes the raster as PBM (1 = a pixel to engrave)",
             runRaster);
TOOL_COMMAND("engrave",
             "engrave DOC [--element I] [--tolerance T] --y Y...\n"
             "                         the vector engraver's spans of each scan line:\n"
             "                         'y Y: S-E ...', 'y Y: none' or 'y Y: failed TEXT'",
             runEngrave);
// The output matches that of engrave because both commands print through printSpans and word a
// failed line alike.
TOOL_COMMAND("intersect",
             "intersect DOC [--tolerance T] --y Y...\n"
             "                         the scan-line intersector's spans over the whole drawing\n"
             "                         (transformers baked in, paths as curves), as engrave prints them",
             runIntersect);
TOOL_COMMAND("clipspans",
             "clipspans intersect|subtract A B\n"
             "                         spans A (S-E,S-E,...) intersected with or minus B, one S-E a line",
             runClipSpans);
