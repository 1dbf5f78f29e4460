// The nearest-next ordering, the colour order's closest-first variant and the
// mouse-guided order on drawings full of ties (shapes on a coarse lattice,
// identical copies, touching and nested boxes, groups with transformers,
// bitmaps, marks, shapes out of reach) give, element for element, the
// results recorded in tests/data/layers/recorded_orders.txt: each line the
// labels of the root's children in order and a hash of the whole drawing's
// text (path starts and directions included).
//
// ORVEX_RECORD_ORDERS=FILE writes the results to FILE instead of comparing.
#include "layers/order_fixture.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/palettes.h"
#include "orvex/layers/color_order.h"
#include "orvex/layers/mouse_order.h"
#include "orvex/layers/near_order.h"
#include "shapecore/model/compound.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace ordertest;

// A small generator of our own, so that the drawings are the same with
// every standard library.
class Lcg {
public:
    explicit Lcg(uint64_t seed) : m_state(seed) {}
    int below(int n)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((m_state >> 33) % static_cast<uint64_t>(n));
    }

private:
    uint64_t m_state;
};

uint64_t fnv1a(const std::string& text)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// `count` elements labelled by their colour index 0, 1, ... on a 2.5 mm
// lattice of 150 x 150 mm.
void fillDrawing(CKCompound* root, int count, uint64_t seed)
{
    Lcg r(seed);
    std::vector<CKElement*> made;
    for (int i = 0; i < count; ++i) {
        const double x = r.below(60) * 2.5, y = r.below(60) * 2.5;
        CKElement* e = nullptr;
        switch (r.below(10)) {
        case 0:
        case 1:
        case 2: {
            const double sides[] = {2.5, 5.0, 10.0};
            e = square(i, x, y, sides[r.below(3)]);
            break;
        }
        case 3:
        case 4:
            e = circle(i, x + 2.5, y + 2.5, r.below(2) == 0 ? 1.25 : 2.5);
            break;
        case 5:
            e = line(i, x, y, x + 5.0, y);
            break;
        case 6:
            e = line(i, x, y + 5.0, x, y);
            break;
        case 7:
            e = line(i, x + 5.0, y, x, y + 5.0);
            break;
        case 8:
            // An identical copy of an earlier path.
            if (!made.empty()) {
                if (auto* path = dynamic_cast<CKPath*>(made[static_cast<size_t>(r.below(static_cast<int>(made.size())))])) {
                    e = path->duplicate();
                    e->setColorIndex(i);
                }
            }
            if (e == nullptr)
                e = square(i, x, y, 2.5);
            break;
        default:
            switch (r.below(4)) {
            case 0: {
                auto* group = new CKCompound();
                group->addChildElement(line(1000 + 2 * i, x, y, x + 2.5, y));
                group->addChildElement(line(1001 + 2 * i, x, y + 2.5, x + 2.5, y + 5.0));
                if (r.below(2) == 0)
                    group->setTransformer(CKTransformer(0.5, 0.0, x / 2.0, 0.0, 0.5, y / 2.0));
                group->setColorIndex(i);
                e = group;
                break;
            }
            case 1:
                e = new CKBitmap(i, L"b", 0, nullptr, 5.0, 2.5, CKPoint(x, y));
                break;
            case 2:
                e = new CKMark(x, y, 1);
                e->setColorIndex(i);
                break;
            default:
                e = line(i, x + 5000.0, y, x + 5002.5, y);  // out of reach of the seeds
                break;
            }
        }
        made.push_back(e);
        root->addChildElement(e);
    }
    root->syncParent(nullptr);
}

std::string signature(CKCompound* root)
{
    std::string labels;
    for (CKElement* e : childrenOf(root))
        labels += (labels.empty() ? "" : ",") + std::to_string(e->getColorIndex());
    std::ostringstream out;
    out << labels << " | " << std::hex << fnv1a(edittest::textOf(root));
    return out.str();
}

class OrderResults : public OrderTest {
protected:
    void reset(uint64_t seed, bool turnedRoot)
    {
        if (CKObList* old = root->getChildElementList())
            old->DeleteAll();
        root->setTransformer(turnedRoot ? CKTransformer(1.5, 0.0, 20.0, 0.0, 1.5, -10.0) : CKTransformer());
        fillDrawing(root, 300, seed);
    }

    std::string nearOrder(double radius, int corner)
    {
        para().m_dRadius = radius;
        CKOrderStart from = start;
        from.corner = corner;
        from.workArea = CKRect(0.0, 0.0, 150.0, 150.0);
        auto* op = new CKOpCompoundNearOrder(&doc, &view, root, &setting, nullptr);
        op->setStart(from);
        doc.executeOperation(op);
        return signature(root);
    }

    std::string colourOrder(double radius)
    {
        // Every label a layer of its own, of one of three colours.
        CKColorPalette* palette = doc.getColorPalette();
        for (int i = palette->getCount(); i < 300; ++i)
            palette->findOrAddColor(RGB(i % 256, i / 256, 7));
        for (int i = 0; i < palette->getCount(); ++i)
            palette->setColor(i, i % 3 == 0 ? RGB(255, 0, 0) : i % 3 == 1 ? RGB(0, 255, 0) : RGB(0, 0, 255));
        para().m_iOrderType = 2;
        para().m_bAutoOrder = true;
        para().m_dRadius = radius;
        auto* op = new CKOPOrderColor(&doc, &view, root, nullptr, &setting);
        op->setStart(start);
        doc.executeOperation(op);
        return signature(root);
    }

    // Serpentine sweeps at 4 pixels per mm, rows `rowStep` mm apart, moves
    // `moveStep` pixels long, with a few moves that do not stroke and a few
    // long jumps; the placed count after each row, then the drawing.
    std::string mouseOrder(double rowStep, int moveStep)
    {
        const CKTransformer toWindow(4.0, 0.0, 10.0, 0.0, 4.0, 10.0);
        CKCompound* slot = nullptr;
        CKMouseOrder order(toWindow, root, &slot, &view);
        order.begin();
        std::string placed;
        bool done = false;
        int move = 0;
        for (double y = 0.5; y < 250.0 && !done; y += rowStep) {
            const bool back = static_cast<int>(y / rowStep) % 2 == 1;
            for (int k = 0; k <= 1000 && !done; k += moveStep) {
                const double x = back ? 1000 - k : k;
                ++move;
                const UINT flags = move % 97 == 0 ? (MK_LBUTTON | MK_SHIFT) : MK_LBUTTON;
                done = order.onMouseMove(flags, CKPoint(x, 10.0 + 4.0 * y));
            }
            if (!done && static_cast<int>(y) % 25 == 0)
                done = order.onMouseMove(MK_LBUTTON, CKPoint(back ? 1000 : 0, 10.0 + 4.0 * (y + 60.0)));
            placed += std::to_string(order.getPlacedCount()) + (done ? "!" : " ");
        }
        return placed + "| " + signature(root);
    }
};

TEST_F(OrderResults, AsRecorded)
{
    std::vector<std::pair<std::string, std::string>> results;
    for (uint64_t seed : {1u, 2u}) {
        for (bool turned : {false, true}) {
            const std::string drawing = "seed " + std::to_string(seed) + (turned ? " turned" : "");
            for (double radius : {2.5, 10.0, 60.0}) {
                for (int corner : {0, 3}) {
                    reset(seed, turned);
                    results.emplace_back(drawing + " near r" + std::to_string(radius) + " c" + std::to_string(corner),
                                         nearOrder(radius, corner));
                }
            }
            for (double radius : {2.5, 10.0}) {
                reset(seed, turned);
                results.emplace_back(drawing + " colour r" + std::to_string(radius), colourOrder(radius));
            }
            for (auto [rowStep, moveStep] : {std::pair{2.5, 3}, std::pair{7.0, 40}}) {
                reset(seed, turned);
                results.emplace_back(drawing + " mouse " + std::to_string(rowStep) + "/" + std::to_string(moveStep),
                                     mouseOrder(rowStep, moveStep));
            }
        }
    }
    std::string text;
    for (const auto& [name, result] : results)
        text += name + ": " + result + "\n";
    if (const char* record = std::getenv("ORVEX_RECORD_ORDERS")) {
        std::ofstream(record, std::ios::binary) << text;
        GTEST_SKIP() << "recorded into " << record;
    }
    std::ifstream in(std::string(ORVEX_TEST_DATA) + "/layers/recorded_orders.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream recorded;
    recorded << in.rdbuf();
    std::istringstream expected(recorded.str()), actual(text);
    int lines = 0;
    for (std::string want, got; std::getline(expected, want);) {
        std::getline(actual, got);
        EXPECT_EQ(got, want);
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<int>(results.size()));
}

} // namespace
