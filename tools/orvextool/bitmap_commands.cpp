// orvextool bitmap ...: the bitmap element's image operations on a ".bmp"
// file or a document's first bitmap, and orvextool element ...: listing,
// visiting, rendering, and the location frame and spline segment made from
// the command line. Failures exit with 1 and write no output file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/document/die_position.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/path_geometry.h"
#include "orvex/document/spline_to.h"
#include "platform/atomic_file.h"
#include "platform/dc_cairo.h"
#include "platform/numbers.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/tool_args.h"
#include "tools/shapetool/stdio_feeder.h"

using namespace orvextool;

namespace {

// Takes "-o OUT" (anywhere) off the arguments.
bool takeOutput(std::vector<std::string>& args, std::string& out)
{
    // Only the first -o is taken, and its name and value are both erased so that the operands
    // close up. False means that -o came last with no value; without any -o the result is true and
    // out stays as it was. A second -o stays in the list and is then treated like any other
    // argument.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 >= args.size())
                return false;
            out = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return true;
        }
    }
    return true;
}

// The whole text must be one number. strtod also reads "inf" and "nan", and the isfinite test
// turns these away, so callers need to check ranges only.
bool parseNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == 0 && std::isfinite(out);
}

// ext must be given in lower case, because only the characters of path are lowered: "A.BMP"
// matches ".bmp", but nothing would match ".BMP".
bool endsWithLower(const std::string& path, const char* ext)
{
    const size_t n = std::strlen(ext);
    // Without this test the subtraction below would wrap around for a path shorter than the
    // extension.
    if (path.size() < n)
        return false;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 names can be where char is signed.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i])
            return false;
    return true;
}

void printFacts(const CKBitmap& b)
{
    std::printf("px %d %d bits %d colours %d mm %s %s\n", b.getPixelWidth(), b.getPixelHeight(), b.getBitCount(),
                b.getColorCount(), platform::format("%.6f", b.getWidth()).c_str(),
                platform::format("%.6f", b.getHeight()).c_str());
}

// Writes the bitmap to OUT: a ".bmp" file, else a document holding it.
bool writeBitmapOut(const std::string& out, CKBitmap& b)
{
    // No OUT counts as success, so an operation without -o just prints the facts.
    if (out.empty())
        return true;
    if (endsWithLower(out, ".bmp"))
        return writeBmp(localPath(out.c_str()), b);
    CKRootCompound root;
    // The new root gets a duplicate, since the bitmap itself still belongs to the drawing it was
    // read from.
    root.addChildElement(b.duplicate());
    root.syncParent(nullptr);
    return writeDocument(localPath(out.c_str()), &root);
}

// The common frame of the image operations: read IN, find its bitmap, run
// op, print the facts, write OUT.
int runImageOperation(const char* usage, std::vector<std::string> args, size_t operands,
                      const std::function<bool(CKBitmap&, const std::vector<std::string>&)>& op)
{
    // args is a copy, so taking -o out does not touch the caller's list. What remains must be the
    // operands followed by IN: for "rotate 90 in.bmp -o out.bmp" that is "90" and "in.bmp", with
    // operands = 1.
    std::string out;
    if (!takeOutput(args, out) || args.size() != operands + 1)
        return fail(2, usage);
    MessageBoxesToStderr boxes;
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(args.back().c_str()), drawing))
        return 1;
    CKBitmap* bitmap = firstBitmap(drawing.root);
    if (bitmap == nullptr)
        return fail(1, args.back() + " holds no bitmap");
    // A failing operation ends the command before the facts are printed and before OUT is touched.
    if (!op(*bitmap, args))
        return 1;
    printFacts(*bitmap);
    return writeBitmapOut(out, *bitmap) ? 0 : 1;
}

int runBitmap(int argc, char** argv)
{
    const char* usage = "usage: bitmap info|mirror h|v|rotate DEG [--background RRGGBB]|invert|vectorize ... IN [-o OUT]";
    if (argc < 1)
        return fail(2, usage);
    const std::string sub = argv[0];
    std::vector<std::string> args(argv + 1, argv + argc);
    // The operation does nothing, so info prints the facts of the bitmap as read. With -o it also
    // writes that bitmap out, which makes it a plain conversion.
    if (sub == "info")
        return runImageOperation(usage, args, 0, [](CKBitmap&, const std::vector<std::string>&) { return true; });
    if (sub == "mirror")
        return runImageOperation(usage, args, 1, [](CKBitmap& b, const std::vector<std::string>& a) {
            if (a[0] != "h" && a[0] != "v") {
                std::fprintf(stderr, "orvextool: mirror h or v\n");
                return false;
            }
            // The image operations return a number and not a bool; only 1 is taken as success
            // here.
            return (a[0] == "h" ? b.mirrorHorizontal() : b.mirrorVertical()) == 1;
        });
    if (sub == "invert")
        return runImageOperation(usage, args, 0, [](CKBitmap& b, const std::vector<std::string>&) {
            return b.invert() == 1;
        });
    if (sub == "rotate") {
        // "--background RRGGBB", the program's black by default.
        COLORREF background = 0;
        // The option is removed before runImageOperation sees the list, since that function counts
        // the arguments: "90 --background FF8000 in.bmp" must shrink to "90 in.bmp".
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] != "--background")
                continue;
            char* end = nullptr;
            const unsigned long rgb = i + 1 < args.size() ? std::strtoul(args[i + 1].c_str(), &end, 16) : 0;
            // The missing value is tested first because end is still null in that case. Six
            // characters and a complete parse are both needed, so "FFF" and "GG0000" are refused.
            if (i + 1 >= args.size() || args[i + 1].size() != 6 || *end != 0)
                return fail(2, "--background takes RRGGBB");
            // The text has red first, while a COLORREF keeps red in its lowest byte, so the parts
            // are taken out one by one: FF8000 gives 255, 128 and 0, stored as 0x0080FF.
            background = RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            break;
        }
        return runImageOperation(usage, args, 1, [background](CKBitmap& b, const std::vector<std::string>& a) {
            double angle = 0;
            if (!parseNumber(a[0], angle)) {
                std::fprintf(stderr, "orvextool: bad angle '%s'\n", a[0].c_str());
                return false;
            }
            return b.rotate(angle, background) == 1;
        });
    }
    // This does not go through runImageOperation, because its result is an outline and not a
    // changed bitmap, and its options may stand before or after IN.
    if (sub == "vectorize") {
        int value = 1;
        bool oversample = false;
        std::string out;
        if (!takeOutput(args, out))
            return fail(2, usage);
        std::vector<std::string> rest;
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--oversample") {
                oversample = true;
            } else if (args[i] == "--value" && i + 1 < args.size()) {
                double v = 0;
                // The value is read as a general number first, so "1.0" passes as 1, while 0.5 and
                // 2 are refused.
                if (!parseNumber(args[++i], v) || (v != 0 && v != 1))
                    return fail(2, "--value takes 0 or 1");
                value = static_cast<int>(v);
            } else {
                rest.push_back(args[i]);
            }
        }
        if (rest.size() != 1)
            return fail(2, usage);
        MessageBoxesToStderr boxes;
        DocumentSession session;
        Drawing drawing;
        if (!readDrawing(localPath(rest[0].c_str()), drawing))
            return 1;
        CKBitmap* bitmap = firstBitmap(drawing.root);
        if (bitmap == nullptr)
            return fail(1, rest[0] + " holds no bitmap");
        // vectorize gets a separate copy as its source, which is deleted when this branch ends.
        std::unique_ptr<CKBitmap> source(bitmap->duplicate());
        CKCompound* outline = bitmap->vectorize(source.get(), value, oversample);
        if (outline == nullptr)
            return fail(1, "nothing to vectorize");
        CKRootCompound root;
        root.addChildElement(outline);
        if (out.empty()) {
            StdioTextFeeder feeder(stdout);
            // Without -o the outline goes to standard output as text. The status depends on end(),
            // so a write error there is reported as well.
            feeder.begin(true);
            root.writeText(&feeder);
            feeder.write("\n");
            return feeder.end() ? 0 : fail(1, "cannot write the outline");
        }
        // Replaced whole: a write that fails leaves the file as it was.
        CKStringTextFeeder text;
        // The text is built in memory first, so the file is replaced only when all of it is ready.
        text.begin(true);
        root.writeText(&text);
        text.write("\n");
        text.end();
        // errno is read directly after the failed call, before another library call can change it.
        if (!platform::replaceFile(out, text.text()))
            return fail(1, "cannot write " + out + ": " + std::strerror(errno));
        return 0;
    }
    return fail(2, usage);
}

// ------------------------------------------------------------------ element

std::string className(CKElement* e)
{
    // The name comes from the runtime class record, so it is that of the element's actual class
    // and not of the pointer's type.
    return e->GetRuntimeClass()->m_lpszClassName;
}

// Prints one line for the element and then calls itself for each child, indenting by two spaces a
// level, so a grandchild of the root starts after four spaces.
void listElement(CKElement* e, int depth)
{
    const CKRect box = e->getBBox();
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += className(e) + " clr=" + std::to_string(e->getColorIndex()) +
            platform::format(" box=%.6f,%.6f,%.6f,%.6f", box.left, box.top, box.right, box.bottom);
    if (CKBitmap* b = dynamic_cast<CKBitmap*>(e))
        line += " px=" + std::to_string(b->getPixelWidth()) + "x" + std::to_string(b->getPixelHeight()) +
                " bits=" + std::to_string(b->getBitCount());
    std::printf("%s\n", line.c_str());
    CKCompound* compound = dynamic_cast<CKCompound*>(e);
    // An element that is not a compound ends the recursion, and so does a compound without a child
    // list.
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return;
    // GetNext returns the current child and moves pos on, so the loop header has no step of its
    // own. Null entries in the list are passed over.
    for (POSITION pos = compound->getChildElementList()->GetHeadPosition(); pos != nullptr;) {
        if (CKElement* child = static_cast<CKElement*>(compound->getChildElementList()->GetNext(pos)))
            listElement(child, depth + 1);
    }
}

// Prints the calls it gets during a visit in the order they arrive, with coordinates to six
// decimals. Begin and end lines bracket what is reported for an element.
class PrintingVisitor : public CKElementVisitor {
public:
    explicit PrintingVisitor(int areaPasses) : m_iAreaPasses(areaPasses) {}
    void moveTo(const CKPoint& p) override { std::printf("move %s\n", xy(p).c_str()); }
    void lineTo(const CKPoint& p) override { std::printf("line %s\n", xy(p).c_str()); }
    void curveTo(const CKPoint& a, const CKPoint& b, const CKPoint& e) override
    {
        std::printf("curve %s %s %s\n", xy(a).c_str(), xy(b).c_str(), xy(e).c_str());
    }
    // Arcs print nothing, so an arc reported through this call leaves no line in the listing.
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement* e, CKTransformer*) override
    {
        std::printf("begin %s\n", className(e).c_str());
        // The number goes back to the walk that called: the --passes value for an engraving area
        // and 1 for everything else. --passes 0 is allowed and returns 0 for areas.
        return dynamic_cast<CKEngraveArea*>(e) != nullptr ? m_iAreaPasses : 1;
    }
    void endElement(CKElement* e) override { std::printf("end %s\n", className(e).c_str()); }

private:
    static std::string xy(const CKPoint& p) { return platform::format("%.6f %.6f", p.x, p.y); }
    int m_iAreaPasses;
};

// Scales the drawing so that its bounding box fills the image, with the box's left and top edges
// at pixel 0. The tree is walked twice with the same function, once for bitmaps and once for
// outlines.
int renderFile(const std::string& in, const std::string& out, double scale)
{
    MessageBoxesToStderr boxes;
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(in.c_str()), drawing))
        return 1;
    const CKRect box = drawing.root->getBBox();
    if (!box.isValid())
        return fail(1, in + " has nothing to draw");
    // Rounding up keeps a partly covered last row or column: a width of 12.34 at scale 10 is 123.4
    // and becomes 124 pixels.
    const double w = std::ceil(box.width() * scale), h = std::ceil(box.height() * scale);
    // The sizes are still doubles here, because casting one too large for an int would be
    // undefined. A drawing without width or height gives 0 and is refused as well.
    if (w < 1 || h < 1 || w > CImageDC::MAX_SIDE || h > CImageDC::MAX_SIDE)
        return fail(1, "the image would be " + platform::format("%.0f x %.0f", w, h) + " pixels");
    CImageDC dc(static_cast<int>(w), static_cast<int>(h), RGB(255, 255, 255));
    // Moves and scales in one step: with a left edge of 5 and scale 10, x = 7 becomes 7 * 10 - 50
    // = 20.
    CKTransformer toPixels(scale, 0, -box.left * scale, 0, scale, -box.top * scale);
    // A pen of width 0 draws lines one pixel wide whatever the scale.
    CPen black(PS_SOLID, 0, RGB(0, 0, 0));
    dc.SelectObject(&black);
    // Bitmaps are drawn first, wherever they lie, so outlines stay on top.
    std::function<void(CKElement*, CKTransformer*, bool)> walk = [&](CKElement* e, CKTransformer* t, bool bitmaps) {
        // A bitmap ends the walk in both passes but is drawn only in the first, so it never
        // reaches the outline drawing below.
        if (CKBitmap* b = dynamic_cast<CKBitmap*>(e)) {
            if (bitmaps)
                b->draw(&dc, drawing.bitmapPalette, t, 0, nullptr);
            return;
        }
        CKCompound* compound = dynamic_cast<CKCompound*>(e);
        // Engraving areas and location frames are not descended into. They fall through to the
        // outline drawing and are drawn as one element.
        if (compound != nullptr && dynamic_cast<CKEngraveArea*>(e) == nullptr &&
            dynamic_cast<CKDiePosition*>(e) == nullptr) {
            CKTransformer store;
            // The compound's own transformation is combined with the one from above, so it applies
            // to everything below it. store is local to this call and must last until the loop
            // over the children ends, since combined may point to it.
            CKTransformer* combined = CKTransformer::getCombinedTransformer(compound->getTransformer(), t, store);
            if (compound->getChildElementList() != nullptr)
                for (POSITION pos = compound->getChildElementList()->GetHeadPosition(); pos != nullptr;)
                    walk(static_cast<CKElement*>(compound->getChildElementList()->GetNext(pos)), combined, bitmaps);
            return;
        }
        if (!bitmaps)
            drawElementOutline(&dc, e, t, nullptr);
    };
    walk(drawing.root, &toPixels, true);
    // Selected again so that the outlines start with the black pen, whatever the bitmap pass left
    // selected.
    dc.SelectObject(&black);
    walk(drawing.root, &toPixels, false);
    if (!dc.SaveAsPng(out.c_str()))
        return fail(1, cannotWrite(out, errno));
    return 0;
}

int runElement(int argc, char** argv)
{
    const char* usage = "usage: element list FILE | visit [--passes N] FILE | frame [NAME=VALUE ...] [-o OUT] | "
                        "spline X,Y X,Y ... [--reverse] [-o OUT] | render [--scale N] FILE -o OUT.png";
    if (argc < 1)
        return fail(2, usage);
    const std::string sub = argv[0];
    std::vector<std::string> args(argv + 1, argv + argc);
    if (sub == "list" || sub == "visit") {
        int passes = 1;
        // --passes is recognised only in front of FILE and only for visit. In any other place the
        // count of arguments is wrong, and the usage text follows.
        if (sub == "visit" && args.size() == 3 && args[0] == "--passes") {
            double n = 0;
            // parseNumber also takes fractions, so the comparison with floor is what refuses 1.5.
            if (!parseNumber(args[1], n) || n < 0 || n > 1000 || n != std::floor(n))
                return fail(2, "--passes takes a whole number");
            passes = static_cast<int>(n);
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.size() != 1)
            return fail(2, usage);
        MessageBoxesToStderr boxes;
        DocumentSession session;
        Drawing drawing;
        if (!readDrawing(localPath(args[0].c_str()), drawing))
            return 1;
        if (sub == "list") {
            listElement(drawing.root, 0);
        } else {
            PrintingVisitor visitor(passes);
            drawing.root->visit(&visitor, nullptr);
        }
        return 0;
    }
    if (sub == "frame" || sub == "spline") {
        std::string out;
        if (!takeOutput(args, out))
            return fail(2, usage);
        // The kernel is started before the first element is made, as both branches build their
        // elements directly and read no drawing.
        CKKelmBase::initialize();
        MessageBoxesToStderr boxes;
        DocumentSession session;
        CKRootCompound root;
        if (sub == "frame") {
            auto* frame = new CKDiePosition();
            root.addChildElement(frame);
            for (const std::string& a : args) {
                // Splits at the first equals sign. The value must be a complete finite number, and
                // setSize must accept the name; otherwise the command stops and nothing is
                // written.
                const size_t eq = a.find('=');
                double value = 0;
                if (eq == std::string::npos || !parseNumber(a.substr(eq + 1), value) ||
                    !frame->setSize(a.substr(0, eq).c_str(), value))
                    return fail(2, "bad size '" + a + "'");
            }
            // The outline is worked out from the sizes, so this comes after all of them are set.
            if (!frame->generatePaths())
                return fail(1, "the frame has no outline");
        } else {
            bool reverse = false;
            std::vector<CKPoint> points;
            for (const std::string& a : args) {
                if (a == "--reverse") {
                    reverse = true;
                    continue;
                }
                // "10,20" gives x = 10 and y = 20. "1,2,3" is refused, because "2,3" after the
                // first comma is not a number.
                const size_t comma = a.find(',');
                double x = 0, y = 0;
                if (comma == std::string::npos || !parseNumber(a.substr(0, comma), x) ||
                    !parseNumber(a.substr(comma + 1), y))
                    return fail(2, "bad point '" + a + "'");
                points.emplace_back(x, y);
            }
            if (points.size() < 2)
                return fail(2, "a spline needs two points");
            CKSplineTo spline(points);
            // A path starts at a point and its segments lead on from there, so the reversed spline
            // has to start at the last point: for 0,0 10,0 10,5 with --reverse the path begins at
            // 10,5.
            CKPath* path = new CKPath(reverse ? points.back() : points.front());
            path->setColorIndex(0);
            // The path gets a segment of its own in both cases, because spline is a local that is
            // gone at the end of this block.
            path->addSegment(reverse ? spline.getReverseSegment(points.back()) : spline.duplicate());
            root.addChildElement(path);
        }
        root.syncParent(nullptr);
        // Without -o an empty path is passed on, where the other commands of this kind would name
        // a file.
        return writeDocument(out.empty() ? std::wstring() : localPath(out.c_str()), &root) ? 0 : 1;
    }
    if (sub == "render") {
        std::string out;
        // Here -o is required, as the image is written to a named file only.
        if (!takeOutput(args, out) || out.empty())
            return fail(2, usage);
        double scale = 10;
        if (args.size() == 3 && args[0] == "--scale") {
            // Written as a negated comparison with 0, so zero and negative scales are refused
            // before they reach the size calculation.
            if (!parseNumber(args[1], scale) || !(scale > 0))
                return fail(2, "--scale takes a positive number");
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.size() != 1)
            return fail(2, usage);
        CKKelmBase::initialize();
        return renderFile(args[0], out, scale);
    }
    return fail(2, usage);
}

} // namespace

TOOL_COMMAND("bitmap",
             "bitmap info|mirror h|v|rotate DEG [--background RRGGBB]|invert IN [-o OUT]\n"
             "bitmap vectorize [--value V] [--oversample] IN [-o OUT]\n"
             "    image operations on a .bmp or a document's first bitmap; prints px W H bits B colours C mm W H",
             runBitmap);
TOOL_COMMAND("element",
             "element list FILE | visit [--passes N] FILE | render [--scale N] FILE -o OUT.png\n"
             "element frame [NAME=VALUE ...] [-o OUT] | spline X,Y X,Y ... [--reverse] [-o OUT]\n"
             "    the program's element kinds: listing, visiting, drawing, location frames and splines",
             runElement);
