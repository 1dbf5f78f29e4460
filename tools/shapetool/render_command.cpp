// shapetool render [--scrambled] [--size N] FILE -o OUT.png: reads a drawing
// in the text form and draws it onto an image (white, each element in the
// colour of its palette index, elements without one in their parent's), scaled
// so that the drawing fills the image's longer side of N pixels (1000 by
// default) inside a margin, and saves it as PNG.
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dc_cairo.h"
#include "platform/file.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

constexpr int kMargin = 20;
constexpr int kDefaultSize = 1000;

// Pen colours of the palette indexes 0, 1, 2, ... (repeating); elements
// without an index and without a coloured parent are drawn black.
const COLORREF kColours[] = {
    RGB(0, 0, 0),     RGB(220, 30, 30),  RGB(30, 90, 220), RGB(20, 150, 60),
    RGB(200, 120, 0), RGB(150, 40, 180), RGB(0, 150, 160), RGB(120, 80, 40),
};

// Draws what the tree hands it onto the image: contours as lines (arcs come
// as lines already), Bezier curves subdivided finely.
class ImageVisitor : public CKElementVisitor {
public:
    ImageVisitor(CImageDC& dc, int penWidth) : m_dc(dc), m_iPenWidth(penWidth)
    {
        m_colours.push_back(kColours[0]);
        m_dc.SetPen(kColours[0], m_iPenWidth);
    }

    void moveTo(const CKPoint& p) override
    {
        m_dc.MoveTo(static_cast<CPoint>(p));
        m_last = p;
    }
    void lineTo(const CKPoint& p) override
    {
        m_dc.LineTo(static_cast<CPoint>(p));
        m_last = p;
    }
    void curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& end) override
    {
        flatten(m_last, c1, c2, end, 0);
        m_last = end;
    }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement* e, CKTransformer*) override
    {
        const int index = e->getColorIndex();
        const COLORREF colour =
            index >= 0 ? kColours[index % static_cast<int>(std::size(kColours))] : m_colours.back();
        m_colours.push_back(colour);
        m_dc.SetPen(colour, m_iPenWidth);
        return 1;
    }
    void endElement(CKElement*) override
    {
        if (m_colours.size() > 1)
            m_colours.pop_back();
        m_dc.SetPen(m_colours.back(), m_iPenWidth);
    }

private:
    // Lines along the curve, halved (de Casteljau) until each piece's
    // midpoint lies within a quarter pixel of its chord.
    void flatten(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, int depth)
    {
        CKPoint m01, m23, m012, mid, m123;
        CKCurveTo::SubDivideBezier(p0, p1, p2, p3, 0.5, m01, m23, m012, mid, m123);
        CKPoint chordMid;
        chordMid.setAsMidPt(p0, p3);
        // The first halvings always happen: an S-shaped curve has its midpoint
        // on its chord.
        if (depth >= 16 || (depth >= 2 && !(mid.distanceSqr(chordMid) > 0.0625))) {
            m_dc.LineTo(static_cast<CPoint>(mid));
            m_dc.LineTo(static_cast<CPoint>(p3));
            return;
        }
        flatten(p0, m01, m012, mid, depth + 1);
        flatten(mid, m123, m23, p3, depth + 1);
    }

    CImageDC& m_dc;
    int m_iPenWidth;
    std::vector<COLORREF> m_colours;
    CKPoint m_last;
};

int usage()
{
    std::fprintf(stderr, "usage: shapetool render [--scrambled] [--size N] FILE -o OUT.png\n");
    return 2;
}

}  // namespace

int runRender(int argc, char** argv)
{
    bool scrambled = false;
    const char* path = nullptr;
    const char* out = nullptr;
    int size = kDefaultSize;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scrambled") == 0) {
            scrambled = true;
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0 || value < 2 * kMargin + 1 || value > 8000) {
                std::fprintf(stderr, "shapetool render: --size takes %d to 8000 pixels\n", 2 * kMargin + 1);
                return 2;
            }
            size = static_cast<int>(value);
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "shapetool render: unknown option '%s'\n", argv[i]);
            return usage();
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (path == nullptr || out == nullptr)
        return usage();

    std::unique_ptr<CKRootCompound> root = readDrawing("render", path, scrambled);
    if (root == nullptr)
        return 1;

    // The page: the drawing's box scaled into the image inside the margin.
    const CKRect box = root->getBBox();
    const bool empty = !CKElement::isBBoxValid(box);
    const double bw = empty ? 0.0 : box.width();
    const double bh = empty ? 0.0 : box.height();
    const double longer = std::max(bw, bh);
    const double scale = longer > 0.0 ? (size - 2.0 * kMargin) / longer : 1.0;
    if (!std::isfinite(scale) || !std::isfinite(bw * scale) || !std::isfinite(bh * scale)) {
        std::fprintf(stderr, "shapetool render: %s: the drawing's extent cannot be drawn\n", path);
        return 1;
    }
    const int width = std::max(1, static_cast<int>(std::ceil(bw * scale))) + 2 * kMargin;
    const int height = std::max(1, static_cast<int>(std::ceil(bh * scale))) + 2 * kMargin;
    CImageDC dc(width, height);
    if (!dc.IsValid()) {
        std::fprintf(stderr, "shapetool render: cannot make an image of %d x %d pixels\n", width, height);
        return 1;
    }
    dc.setRecording(false);
    if (empty) {
        std::fprintf(stderr, "shapetool render: %s: the drawing holds nothing to draw\n", path);
    } else {
        CKTransformer page(scale, 0.0, kMargin - scale * box.left, 0.0, scale, kMargin - scale * box.top);
        ImageVisitor visitor(dc, size >= 800 ? 2 : 1);
        root->visit(&visitor, &page);
    }
    if (!dc.SaveAsPng(out)) {
        std::fprintf(stderr, "shapetool render: cannot write %s: %s\n", out, fileErrorReason(errno).ToUtf8().c_str());
        return 1;
    }
    return 0;
}

TOOL_COMMAND("render",
            "render [--scrambled] [--size N] FILE -o OUT.png\n"
            "                         draw the drawing onto an image of N pixels on its\n"
            "                         longer side (1000 by default) and save it as PNG",
             runRender);
