#include <gtest/gtest.h>

#include "shapecore/vectorize/bitmap_filters.h"
#include "tests/vectorize/test_bitmaps.h"

TEST(BitmapFilters, RuleScores)
{
    struct Case {
        unsigned cells;
        int rule;
    } cases[] = {
        {GEO_NB_NW | GEO_NB_N | GEO_NB_NE | GEO_NB_W | GEO_NB_E | GEO_NB_SW | GEO_NB_S | GEO_NB_SE, 1}, // 20
        {GEO_NB_NW | GEO_NB_N | GEO_NB_NE | GEO_NB_S, 0}, // 10, channel
        {GEO_NB_SW | GEO_NB_S | GEO_NB_SE | GEO_NB_N, 0},
        {GEO_NB_NW | GEO_NB_W | GEO_NB_SW | GEO_NB_E, 0},
        {GEO_NB_NE | GEO_NB_E | GEO_NB_SE | GEO_NB_W, 0},
        {GEO_NB_NW | GEO_NB_NE | GEO_NB_W | GEO_NB_E, 1}, // 10, filled
        {GEO_NB_NW | GEO_NB_N | GEO_NB_W, 1},             // 8, corner between its edges
        {GEO_NB_SE | GEO_NB_S | GEO_NB_E, 1},
        {GEO_NB_NW | GEO_NB_N | GEO_NB_E, 0},             // 8, corner elsewhere
        {GEO_NB_NW | GEO_NB_NE | GEO_NB_SW | GEO_NB_SE, 0}, // 8, four corners
        {GEO_NB_N | GEO_NB_E | GEO_NB_S, 0},              // 9
        {GEO_NB_N | GEO_NB_E | GEO_NB_S | GEO_NB_NE, 1},  // 11
        {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geoNeighbourhoodRule(c.cells), c.rule) << std::hex << c.cells;
        EXPECT_EQ(geoNeighbourhoodRule(c.cells | GEO_NB_C), c.rule) << "centre takes no part";
    }
    // Unchanged by a quarter turn (NW->NE->SE->SW, N->E->S->W).
    auto turn = [](unsigned i) {
        unsigned o = i & GEO_NB_C;
        const unsigned from[8] = {GEO_NB_NW, GEO_NB_NE, GEO_NB_SE, GEO_NB_SW, GEO_NB_N, GEO_NB_E, GEO_NB_S, GEO_NB_W};
        const unsigned to[8] = {GEO_NB_NE, GEO_NB_SE, GEO_NB_SW, GEO_NB_NW, GEO_NB_E, GEO_NB_S, GEO_NB_W, GEO_NB_N};
        for (int k = 0; k < 8; ++k)
            if (i & from[k])
                o |= to[k];
        return o;
    };
    for (unsigned i = 0; i < 512; ++i)
        EXPECT_EQ(geoNeighbourhoodRule(i), geoNeighbourhoodRule(turn(i))) << i;
}

TEST(BitmapFilters, Passes)
{
    struct Case {
        const char* name;
        bool holes;
        std::vector<std::string> in, out;
    } cases[] = {
        {"hole filled", true,
         {"#####", "#####", "##.##", "#####", "#####"},
         {"#####", "#####", "#####", "#####", "#####"}},
        {"noise cleared", false,
         {".....", ".....", "..#..", ".....", "....."},
         {".....", ".....", ".....", ".....", "....."}},
        {"channel kept", true,
         {".....", ".###.", "..#..", "..#..", "....."},
         {".....", ".###.", "..#..", "..#..", "....."}},
        // The rectangle's outermost pixels never change: a hole on the border of
        // the image stays.
        {"border kept", true,
         {"#.###", "#####", "#####", "#####", "###.#"},
         {"#.###", "#####", "#####", "#####", "###.#"}},
        // Two clear pixels side by side in ink: both are filled (each has score 17).
        {"two-pixel hole", true,
         {"######", "######", "##..##", "######", "######"},
         {"######", "######", "######", "######", "######"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoBitmap* b = makeInkBitmap(c.in);
        int w = b->right, h = b->bottom;
        GeoStatus st = c.holes ? geoBmpHoleFilling(b, 1, w - 1, 1, h - 1) : geoBmpNoiseCleaning(b, 1, w - 1, 1, h - 1);
        EXPECT_EQ(st, GEO_OK);
        EXPECT_EQ(rowsOf(b), c.out);
        geoBitmapFree(b);
    }
}

TEST(BitmapFilters, VetoSeesFlippedNeighbours)
{
    // A checkerboard of clear pixels in ink: every clear pixel has set edges
    // (a candidate); once its diagonal neighbours are flipped too, the veto
    // finds no clear cell around it, so all of them fill.
    GeoBitmap* b = makeInkBitmap({"#######", "#.#.#.#", "##.#.##", "#.#.#.#", "#######"});
    EXPECT_EQ(geoBmpHoleFilling(b, 1, 6, 1, 4), GEO_OK);
    EXPECT_EQ(rowsOf(b), (std::vector<std::string>{"#######", "#######", "#######", "#######", "#######"}));
    geoBitmapFree(b);

    // A clear cross in ink: the centre (four clear edges) is no candidate,
    // the arms are (score 17) and are filled; the veto of each arm sees the
    // centre still clear but the other arms filled: score 3, no veto.
    GeoBitmap* c = makeInkBitmap({"#####", "##.##", "#...#", "##.##", "#####"});
    EXPECT_EQ(geoBmpHoleFilling(c, 1, 4, 1, 4), GEO_OK);
    EXPECT_EQ(rowsOf(c), (std::vector<std::string>{"#####", "#####", "##.##", "#####", "#####"}));
    geoBitmapFree(c);
}

TEST(BitmapFilters, RefusesRectangleWithoutBorder)
{
    GeoBitmap* b = makeInkBitmap({"###", "#.#", "###"});
    EXPECT_EQ(geoBmpHoleFilling(b, 0, 3, 0, 3), GEO_BAD_ARG);
    EXPECT_EQ(rowsOf(b)[1], "#.#");
    geoBitmapFree(b);
}
