// The TABLES section, the colour numbers and the dash patterns of line types.
#include <gtest/gtest.h>

#include "intake/dxf_colors.h"
#include "intake/dxf_test_support.h"

using namespace dxf_test;

namespace {

// Builds the TABLES part of a drawing as text, lets the reader work through it and compares what
// it recorded: layers, styles, view plane and line types. The later tests read entities after the
// tables and compare the resulting paths as short strings, so a lost dash or a wrong colour index
// shows up as a text difference. Table text handed straight to SectionReader needs its own closing
// ENDSEC, while text passed through drawing() gets one added. Readers and palettes are made fresh
// for each case, because both carry state from one read to the next.
std::string table(const std::string& name, const std::string& entries)
{
    // Group 70 says 1 however many records follow, so tests with several entries also check that
    // reading goes on to ENDTAB instead of trusting this count.
    return g(0, "TABLE") + g(2, name) + g(70, 1) + entries + g(0, "ENDTAB");
}

// The pattern length is given separately and not summed from the dashes, so a test can write
// records in which the two disagree. Positive values are dashes, negative ones gaps.
std::string lineType(const std::string& name, double length, std::initializer_list<double> dashes)
{
    // The cast picks the int overload of g; a size_t would convert equally well to int or double
    // and the call would not compile.
    std::string text = g(0, "LTYPE") + g(2, name) + g(70, 0) + g(3, "pattern") + g(72, 65) +
                       g(73, static_cast<int>(dashes.size())) + g(40, length);
    for (double d : dashes)
        text += g(49, d) + g(74, 0);
    return text;
}

TEST(DxfColors, MapsColourNumbersToTheStandardTable)
{
    struct Case {
        int number;
        COLORREF rgb;
    };
    // From 10 to 249 the hue advances 15 degrees for every ten numbers: 40 is three steps, 45
    // degrees, so green is 255 * 45 / 60, cut to 191. Odd numbers are the paler variants, as 11 is
    // of 10. The last row holds numbers outside 1 to 255, which must all give white.
    const Case cases[] = {
        {1, RGB(255, 0, 0)},     {2, RGB(255, 255, 0)},   {3, RGB(0, 255, 0)},     {4, RGB(0, 255, 255)},
        {5, RGB(0, 0, 255)},     {6, RGB(255, 0, 255)},   {7, RGB(255, 255, 255)}, {8, RGB(128, 128, 128)},
        {9, RGB(192, 192, 192)}, {10, RGB(255, 0, 0)},    {11, RGB(255, 127, 127)}, {30, RGB(255, 127, 0)},
        {40, RGB(255, 191, 0)},  {92, RGB(0, 204, 0)},    {140, RGB(0, 191, 255)}, {171, RGB(127, 127, 255)},
        {200, RGB(191, 0, 255)}, {249, RGB(76, 38, 47)},  {250, RGB(51, 51, 51)},  {251, RGB(91, 91, 91)},
        {254, RGB(214, 214, 214)}, {255, RGB(255, 255, 255)},
        {0, RGB(255, 255, 255)}, {256, RGB(255, 255, 255)}, {257, RGB(255, 255, 255)}, {-1, RGB(255, 255, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aciToRgb(c.number), c.rgb) << c.number;
}

TEST(DxfTables, RecordsCompleteLayersAndLooksThemUpByName)
{
    SectionReader reader(1.0, 0, 0, 0);
    // Six records go in and four entries are expected. Off has a negative colour and NoLineType
    // lacks group 6, and neither may be found by name afterwards. The second Walls must not
    // replace the answers of the first.
    reader.readTablesOnly(table("LAYER", layer("0", 7) + layer("Walls", 1, " DASHED ") + layer("Off", -3) +
                                             g(0, "LAYER") + g(2, "NoLineType") + g(70, 0) + g(62, 2) +
                                             layer("Walls", 5) + layer("  Lead", 4)) +
                          g(0, "ENDSEC"));
    EXPECT_EQ(reader.getLayerList().GetCount(), 4);
    struct Case {
        const wchar_t* name;
        int color;
        const wchar_t* lineType;
    };
    // Colour -1 with an empty line type is the answer for a name that is not found. Names match by
    // case; trailing blanks are ignored, so "0 " finds "0", but leading blanks count, so "Lead"
    // does not find "  Lead".
    const Case cases[] = {
        {L"0", 7, L"CONTINUOUS"},  {L"0 ", 7, L"CONTINUOUS"}, {L"Walls", 1, L"DASHED"}, {L"walls", -1, L""},
        {L"Off", -1, L""},         {L"NoLineType", -1, L""},  {L"  Lead", 4, L"CONTINUOUS"}, {L"Lead", -1, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader.getLayerColor(c.name), c.color) << CString(c.name).ToUtf8();
        EXPECT_EQ(reader.getLayerLineType(c.name), CString(c.lineType)) << CString(c.name).ToUtf8();
    }
}

TEST(DxfTables, ReadsStylesWithAName)
{
    SectionReader reader(1.0, 0, 0, 0);
    // The middle record has a width but no name and must be dropped. Its 2.0 must not leak into
    // Plain, which gives no width and has to get the default 1.0.
    reader.readTablesOnly(table("STYLE", g(0, "STYLE") + g(2, "Standard  ") + g(41, 0.8) + g(0, "STYLE") +
                                             g(41, 2.0) + g(0, "STYLE") + g(2, "Plain")) +
                          g(0, "ENDSEC"));
    // Stops the test here on a wrong count, since the head and tail are dereferenced below.
    ASSERT_EQ(reader.getStyleList().GetCount(), 2);
    const auto* first = static_cast<const CKDxfStyle*>(reader.getStyleList().GetHead());
    const auto* second = static_cast<const CKDxfStyle*>(reader.getStyleList().GetTail());
    EXPECT_EQ(first->m_sName, CString(L"Standard"));
    EXPECT_EQ(first->m_dWidthFactor, 0.8);
    EXPECT_EQ(second->m_sName, CString(L"Plain"));
    EXPECT_EQ(second->m_dWidthFactor, 1.0);
}

TEST(DxfTables, ViewportDirectionSetsThePlaneMode)
{
    // The view direction, the mode the reader is in beforehand, and the mode expected afterwards.
    struct Case {
        double x, y, z;
        int start;
        int mode;
    };
    // A view along z resets mode 2 to 0, y of either sign gives 2, and x = -1 gives 1. The
    // direction (1,0,0) selects nothing: started from 2 it stays 2, from 1 it stays 1. The last
    // case shows that a tiny x of 0.00005 counts as zero.
    const Case cases[] = {
        {0, 0, 1, 2, 0}, {0, 1, 0, 0, 2}, {-1, 0, 0, 0, 1}, {1, 0, 0, 2, 2}, {1, 0, 0, 1, 1}, {0.00005, -1, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SectionReader reader(1.0, 0, 0, 0);
        // An earlier viewport record brings the reader into the start mode; for 0 none is written,
        // as a new reader is expected to be there already.
        const std::string setMode = c.start == 0   ? std::string()
                                    : c.start == 1 ? g(0, "VPORT") + g(16, -1.0)
                                                   : g(0, "VPORT") + g(16, 0.0) + g(26, 1.0);
        reader.readTablesOnly(table("VPORT", setMode + g(0, "VPORT") + g(2, "*ACTIVE") + g(16, c.x) + g(26, c.y) +
                                                 g(36, c.z)) +
                              g(0, "ENDSEC"));
        EXPECT_EQ(reader.getViewPlane(), c.mode) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(DxfTables, ReadsLineTypesAndTellsWhichHaveAPattern)
{
    SectionReader reader(1.0, 0, 0, 0);
    // Before any table is read there is no list at all, and asking for a pattern must still answer
    // false.
    EXPECT_EQ(reader.getLineTypes(), nullptr);
    EXPECT_FALSE(reader.hasDashPattern(L"DASHED"));
    // All five records are kept, in file order and with the repeated DASHED, so index 1 below is
    // the first DASHED with its blanks trimmed.
    reader.readTablesOnly(table("LTYPE", lineType("CONTINUOUS", 0.0, {}) + lineType(" DASHED ", 0.75, {0.5, -0.25}) +
                                             lineType("Continuous", 1.0, {1.0, -1.0}) +
                                             lineType("FLAT", 0.0, {0.0}) + lineType("DASHED", 9.0, {9.0, -1.0})) +
                          g(0, "ENDSEC"));
    ASSERT_NE(reader.getLineTypes(), nullptr);
    ASSERT_EQ(reader.getLineTypes()->size(), 5u);
    const LineType& dashed = (*reader.getLineTypes())[1];
    EXPECT_EQ(dashed.m_sName, CString(L"DASHED"));
    EXPECT_EQ(dashed.m_dPatternLength, 0.75);
    EXPECT_EQ(dashed.m_dashes, (std::vector<double>{0.5, -0.25}));
    struct Case {
        const wchar_t* name;
        bool pattern;
    };
    // Lookup is by exact case, so "dashed" fails. "Continuous" is solid although its record has a
    // dash and a gap, and FLAT has no pattern because its length is zero.
    const Case cases[] = {
        {L"DASHED", true},     {L"dashed", false},  {L"CONTINUOUS", false}, {L"Continuous", false},
        {L"ByLayer", false},   {L"BYBLOCK", false}, {L"FLAT", false},       {L"HIDDEN", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader.hasDashPattern(c.name), c.pattern) << CString(c.name).ToUtf8();
}

TEST(DxfTables, DashesASegmentByItsPattern)
{
    const std::string tables = table("LTYPE", lineType("DASHED", 0.75, {0.5, -0.25}) +
                                                  lineType("CENTER", 2.0, {1.25, -0.25, 0.25, -0.25}) +
                                                  lineType("SOLO", 1.0, {1.0})) +
                               table("LAYER", layer("D", 1, "DASHED")) + g(0, "ENDSEC");
    struct Case {
        std::string entity;
        std::vector<std::string> paths;
    };
    // A line of length 2 takes two patterns of 0.75 plus a closing dash of 0.5, so it starts and
    // ends on a dash. Group 48 scales the pattern: at 2.0 it is 1.5 long, and 4 = 2 * 1.5 + 1. A
    // line of 0.5 is shorter than one pattern and stays whole.
    const Case cases[] = {
        {line(0, 0, 2, 0, g(6, "DASHED")), {"c0 (0,0) L(0.5,0)", "c0 (0.75,0) L(1.25,0)", "c0 (1.5,0) L(2,0)"}},
        {line(0, 0, 0.5, 0, g(6, "DASHED")), {"c0 (0,0) L(0.5,0)"}},
        {line(0, 0, 4, 0, g(6, "DASHED") + g(48, 2.0)),
         {"c0 (0,0) L(1,0)", "c0 (1.5,0) L(2.5,0)", "c0 (3,0) L(4,0)"}},
        {line(0, 0, 2, 0, g(6, "Continuous")), {"c0 (0,0) L(2,0)"}},
        {line(0, 0, 2, 0, g(6, "NOSUCH")), {"c0 (0,0) L(2,0)"}},
        // A single dash value has no gap: the segment stays whole.
        {line(0, 0, 3, 0, g(6, "SOLO")), {"c0 (0,0) L(3,0)"}},
        // BYLAYER takes the layer's line type; the layer's colour comes along.
        {line(0, 0, 2, 0, g(8, "D") + g(6, "BYLAYER")),
         {"c1 (0,0) L(0.5,0)", "c1 (0.75,0) L(1.25,0)", "c1 (1.5,0) L(2,0)"}},
        {line(0, 0, 2, 0, g(8, "D")), {"c1 (0,0) L(0.5,0)", "c1 (0.75,0) L(1.25,0)", "c1 (1.5,0) L(2,0)"}},
        // BYBLOCK outside any block draws solid.
        {line(0, 0, 2, 0, g(8, "D") + g(6, "BYBLOCK")), {"c1 (0,0) L(2,0)"}},
        // CENTER: long dash, gap, short dash in the middle, gap.
        {line(0, 0, 3, 0, g(6, "CENTER")),
         {"c0 (0,0) L(1.125,0)", "c0 (1.375,0) L(1.625,0)", "c0 (1.80833,0) L(3,0)"}},
    };
    for (const Case& c : cases) {
        SectionReader reader(1.0, 0, 0, 0);
        ListPalette palette;
        // White goes in first and takes index 0, so entities without a colour of their own read c0
        // and the red of layer D is appended as c1.
        palette.findOrAddColor(RGB(255, 255, 255));
        CKCompound target;
        reader.readEntitiesOnly(&palette, tables, c.entity + g(0, "ENDSEC"), &target);
        EXPECT_EQ(describeAll(&target), c.paths) << c.entity;
    }
}

TEST(DxfTables, DashesPolylineArcsAlongTheirCurves)
{
    const std::string tables = table("LTYPE", lineType("DASHED", 0.75, {0.5, -0.25})) + g(0, "ENDSEC");
    // A half circle of radius 2 from (0,0) to (4,0), bulging below.
    const std::string arc = g(0, "LWPOLYLINE") + g(6, "DASHED") + g(70, 0) + g(10, 0.0) + g(20, 0.0) +
                            g(42, 1.0) + g(10, 4.0) + g(20, 0.0);
    SectionReader reader(1.0, 0, 0, 0);
    ListPalette palette;
    CKCompound target;
    reader.readEntitiesOnly(&palette, tables, arc + g(0, "ENDSEC"), &target);
    const auto pieces = describeAll(&target);
    // About 2 pi / 0.75 patterns, two quarter curves dashed on their own.
    EXPECT_GE(pieces.size(), 6u);
    // To reach these limits the dashes must cover both ends and come close to the lowest point
    // (2,-2), where the two quarters meet. Here top is the smaller y.
    const CKRect box = target.getBBox();
    EXPECT_NEAR(box.left, 0.0, 0.01);
    EXPECT_NEAR(box.right, 4.0, 0.01);
    EXPECT_NEAR(box.top, -2.0, 0.01);
    EXPECT_LE(box.bottom, 1e-9);
    for (const std::string& piece : pieces) {
        // describe() writes L for lines and A for arcs, so neither letter may appear: the pieces
        // have to remain curves.
        EXPECT_EQ(piece.find('L'), std::string::npos) << piece;
        EXPECT_EQ(piece.find('A'), std::string::npos) << piece;
    }
}

TEST(DxfTables, LineTypeScaleBelongsToItsEntityOnly)
{
    const std::string tables = table("LTYPE", lineType("DASHED", 0.75, {0.5, -0.25})) + g(0, "ENDSEC");
    SectionReader reader(1.0, 0, 0, 0);
    ListPalette palette;
    CKCompound target;
    // At scale 10 the pattern is 7.5 long and the first line stays whole. The second has no group
    // 48; if the 10 carried over, it would come out as one piece instead of three.
    reader.readEntitiesOnly(&palette, tables,
                            line(0, 0, 1, 0, g(6, "DASHED") + g(48, 10.0)) + line(0, 1, 2, 1, g(6, "DASHED")) +
                                g(0, "ENDSEC"),
                            &target);
    EXPECT_EQ(describeAll(&target), (std::vector<std::string>{"c0 (0,0) L(1,0)", "c0 (0,1) L(0.5,1)",
                                                              "c0 (0.75,1) L(1.25,1)", "c0 (1.5,1) L(2,1)"}));
}

TEST(DxfTables, EntityColoursComeFromTheEntityOrItsLayer)
{
    // No ENDSEC here, because drawing() closes the section itself; the direct read at the end of
    // the test appends its own.
    const std::string tables = table("LAYER", layer("Red", 1) + layer("Blue", 5));
    struct Case {
        std::string attributes;
        COLORREF rgb;
    };
    // 256, 0 and negative numbers fall back to the layer's colour. 300 does not: it counts as the
    // entity's own number, lies outside the table and gives white even on layer Red.
    const Case cases[] = {
        {g(8, "Red"), RGB(255, 0, 0)},
        {g(8, "Red") + g(62, 256), RGB(255, 0, 0)},   // by layer
        {g(8, "Red") + g(62, 0), RGB(255, 0, 0)},     // by block, outside any block
        {g(8, "Red") + g(62, -2), RGB(255, 0, 0)},
        {g(8, "Red") + g(62, 3), RGB(0, 255, 0)},
        {g(62, 3) + g(8, "Red"), RGB(0, 255, 0)},     // the entity's own colour wins in any order
        {g(8, "Blue  "), RGB(0, 0, 255)},
        {g(8, "Unknown"), RGB(255, 255, 255)},
        {g(62, 256), RGB(255, 255, 255)},
        {std::string(), RGB(255, 255, 255)},
        {g(8, "Red") + g(62, 300), RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        ListPalette palette;
        Result r = parse(drawing(line(0, 0, 1, 0, c.attributes), tables), palette);
        ASSERT_NE(r.root, nullptr);
        const auto paths = describeAll(r.root.get());
        ASSERT_EQ(paths.size(), 1u) << c.attributes;
        // Exactly one colour may have been requested; a lookup that also added the layer's
        // overridden colour would leave two entries here.
        ASSERT_EQ(palette.colors.size(), 1u) << c.attributes;
        EXPECT_EQ(palette.colors[0], c.rgb) << c.attributes;
        EXPECT_EQ(paths[0].substr(0, 3), "c0 ");
    }
    // Without a palette the paths get no colour index.
    SectionReader reader(1.0, 0, 0, 0);
    CKCompound target;
    reader.readEntitiesOnly(nullptr, tables + g(0, "ENDSEC"), line(0, 0, 1, 0, g(8, "Red")) + g(0, "ENDSEC"),
                            &target);
    EXPECT_EQ(describeAll(&target), std::vector<std::string>{"c-1 (0,0) L(1,0)"});
}

} // namespace
