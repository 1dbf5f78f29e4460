// orvextool's engraver commands run as a program: bitmap rows of a 1-bit
// and an 8-bit BMP, the threshold matrix, vertical spans of areas with and
// without a limit path, and shape comparison.
#include "platform/path_map.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using toolsteps::runSteps;

// Appends the low bytes of v, least significant first, so the header fields come out in BMP order
// whatever the host's byte order. put(file, 3780, 4) adds C4 0E 00 00.
void put(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A BMP file of w x h pixels, rows given top first, at 3780 pixels a metre.
std::string writeBmp(const std::string& name, int w, int h, int bits, const std::vector<std::string>& rowsTop,
                     const std::vector<uint32_t>& palette)
{
    // BMP rows fill whole 4-byte units, so the bit count is rounded up to a multiple of 32. Five
    // pixels at 8 bits are 40 bits: (40 + 31) / 32 = 2 units, 8 bytes.
    const size_t stride = ((static_cast<size_t>(bits) * w + 31) / 32) * 4;
    std::string data;
    // The height is written as a positive number, which in a BMP means the bottom row is stored
    // first, hence the loop from the last row up. rowsTop must hold at least h rows.
    for (int r = h - 1; r >= 0; --r) {
        std::string row = rowsTop[static_cast<size_t>(r)];
        // Callers pass just the pixel bytes; this fills the row with zeros up to the stride, and
        // would cut a row that is longer.
        row.resize(stride, '\0');
        data += row;
    }
    // Pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry: 62 for two colours, 1078 for 256. The fields written below must add up to this
    // number.
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
    std::string file = "BM";
    put(file, offset + static_cast<uint32_t>(data.size()), 4);
    put(file, 0, 4);
    put(file, offset, 4);
    put(file, 40, 4);
    put(file, static_cast<uint32_t>(w), 4);
    put(file, static_cast<uint32_t>(h), 4);
    put(file, 1, 2);
    put(file, static_cast<uint32_t>(bits), 2);
    put(file, 0, 4);
    put(file, static_cast<uint32_t>(data.size()), 4);
    put(file, 3780, 4);
    put(file, 3780, 4);
    put(file, static_cast<uint32_t>(palette.size()), 4);
    put(file, 0, 4);
    // An entry 0xRRGGBB written low byte first gives blue, green, red and a zero, the order a BMP
    // palette uses.
    for (uint32_t c : palette)
        put(file, c, 4);
    file += data;
    const std::string path = platform::programFolder() + name;
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before the tool opens it as another process. Binary mode keeps 0x0A bytes, which the grey
    // bitmap contains, from being expanded on Windows.
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = platform::programFolder() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Text of a closed square: it starts at (l,t), goes along y = t to (r,t), on to (r,b) and (l,b),
// and a fourth line returns to the start. The order matters to the lead tests, which expect the
// lead at the middle of the first side.
std::string squarePath(int l, int t, int r, int b)
{
    const auto n = [](int v) { return std::to_string(v); };
    return "CKPath(clr=0,sx=" + n(l) + ",sy=" + n(t) + ",sl=CKObList(e=CKLineTo(x=" + n(r) + ",y=" + n(t) +
           "),e=CKLineTo(x=" + n(r) + ",y=" + n(b) + "),e=CKLineTo(x=" + n(l) + ",y=" + n(b) + "),e=CKLineTo(x=" +
           n(l) + ",y=" + n(t) + ")))";
}

} // namespace

TEST(OrvextoolEngravers, BitmapRows)
{
    // 0x60 is 0110 0000 and the highest bit is the leftmost pixel, so pixels 1 and 2 have index 1,
    // white, and pixels 0 and 3 index 0, black.
    const std::string mono = writeBmp("engr_mono.bmp", 4, 1, 1, {std::string(1, '\x60')}, {0x000000, 0xFFFFFF});
    std::vector<uint32_t> grey;
    // Multiplying by 0x010101 puts i in all three colour channels, so a pixel's index is also its
    // grey level: bytes 0x0A and 0xC8 are expected back as 10 and 200.
    for (uint32_t i = 0; i < 256; ++i)
        grey.push_back(i * 0x010101);
    const std::string eight = writeBmp("engr_grey.bmp", 4, 1, 8, {std::string("\x0A\x0A\xC8\xC8", 4)}, grey);
    // Each step holds the arguments, the expected exit code and the expected output. The image is
    // one unit a pixel at size 4,1, so columns 1 and 2 give the span 1 to 3, and --at 10,0 moves
    // it to 11 to 13.
    runSteps({
        // Entry 0 black: the white pixels (1 and 2) engrave; negative: the dark.
        {{"bmpscan", mono, "--size", "4,1", "--y", "0", "-0.5"},
         0,
         "y 0.000000: 1.000000-3.000000\ny -0.500000: none\n"},
        {{"bmpscan", mono, "--size", "4,1", "--negative", "--y", "0"}, 0, "y 0.000000: 0.000000-1.000000 3.000000-4.000000\n"},
        {{"bmpscan", mono, "--at", "10,0", "--size", "4,1", "--into", "--y", "0"}, 0, "y 0.000000: 11.000000-13.000000\n"},
        // Grey levels per run.
        {{"bmpscan", eight, "--size", "4,1", "--y", "0"}, 0, "y 0.000000: 0.000000-2.000000=10 2.000000-4.000000=200\n"},
        {{"bmpscan", mono, "--y"}, 2, ""},
        {{"bmpscan", mono, "--pitch", "0", "--y", "0"}, 2, ""},
    });
    // The thresholds are compared as exact text, 16 rows of 16. They grow outwards from the 1 in
    // the ninth row, eighth column, and 255 ends both the first and the last row.
    runSteps({{{"bmpscan", "--matrix"},
               0,
               "254 245 237 229 221 213 205 197 201 209 217 225 233 241 249 255\n"
               "252 194 185 177 169 161 153 145 149 157 165 173 181 189 195 246\n"
               "244 192 142 133 125 117 109 101 105 113 121 129 137 143 186 238\n"
               "236 184 140 98 89 81 73 65 69 77 85 93 99 134 178 230\n"
               "228 176 132 96 62 53 45 37 41 49 57 63 90 126 170 222\n"
               "220 168 124 88 60 34 25 17 21 29 35 54 82 118 162 214\n"
               "212 160 116 80 52 32 14 5 9 15 26 46 74 110 154 206\n"
               "204 152 108 72 44 24 12 2 3 6 18 38 66 102 146 198\n"
               "200 148 104 68 40 20 8 1 4 10 22 42 70 106 150 202\n"
               "208 156 112 76 48 28 13 11 7 16 30 50 78 114 158 210\n"
               "216 164 120 84 56 33 31 23 19 27 36 58 86 122 166 218\n"
               "224 172 128 92 61 59 51 43 39 47 55 64 94 130 174 226\n"
               "232 180 136 97 95 87 79 71 67 75 83 91 100 138 182 234\n"
               "240 188 141 139 131 123 115 107 103 111 119 127 135 144 190 242\n"
               "248 193 191 183 175 167 159 151 147 155 163 171 179 187 196 250\n"
               "253 251 243 235 227 219 211 203 199 207 215 223 231 239 247 255\n"}});
}

TEST(OrvextoolEngravers, VerticalSpansAndShapes)
{
    // List positions are the numbers the steps use: 0 is an area without a limit path, 1 the same
    // square with a limit from -5 to 15, and 2, 3 and 4 are plain squares. Square 3 is square 2
    // moved 30 in x; square 4 is square 3 moved 1 in y.
    const std::string doc = writeFile(
        "engr_doc.txt",
        "root=CKRootCompound(clr=0,cl=CKObList(e=CKEngraveArea(engraveIndex=0,m_iEngraveType=0,cl=CKObList(e=" +
            squarePath(0, 0, 10, 10) + ")),e=CKEngraveArea(engraveIndex=0,m_iEngraveType=0,cl=CKObList(e=" +
            squarePath(0, 0, 10, 10) + "),clipPath=" + squarePath(-5, -5, 15, 15) + "),e=" +
            squarePath(50, 0, 60, 10) + ",e=" + squarePath(80, 0, 90, 10) + ",e=" + squarePath(80, 1, 90, 11) +
            "))");
    // Without --element the spans are those of element 0, and x = 0, right on the edge, still
    // counts as a hit. With the limit path the band between limit and square is engraved, so x = 5
    // gives -5 to 0 and 10 to 15. Element 2 is no area and fails. For shapes, the 30 in x is
    // ignored, while the 1 in y makes a difference until --tol 2 covers it.
    runSteps({
        {{"vscan", doc, "--x", "5", "0", "10.5"},
         0,
         "x 5.000000: 0.000000-10.000000\nx 0.000000: 0.000000-10.000000\nx 10.500000: none\n"},
        {{"vscan", doc, "--element", "1", "--x", "5"}, 0, "x 5.000000: -5.000000-0.000000 10.000000-15.000000\n"},
        {{"vscan", doc, "--element", "2", "--x", "5"}, 1, ""},
        {{"vscan", doc}, 2, ""},
        {{"sameshape", doc, "2", "3"}, 0, "same\n"},
        {{"sameshape", doc, "3", "4"}, 0, "different\n"},
        {{"sameshape", doc, "3", "4", "--tol", "2"}, 0, "same\n"},
        {{"sameshape", doc, "2", "9"}, 1, ""},
    });
}

TEST(OrvextoolEngravers, CalibrationJobOfAGuTorqDevice)
{
    const std::string home = platform::programFolder();
    std::string out;
    platform::ProcessResult r = platform::runProcess(
        {toolsteps::kTool, "device", "create", "--type", "70140000", "--name", "calibration"}, 30000, &out);
    ASSERT_EQ(r.exitCode, 0);
    // The id goes back to the tool as an argument, so the line end printed after it, LF or CR LF,
    // has to go first.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const std::string id = out;
    const std::string job = home + "calibration.vru";
    // The runs append to the text given.
    out.clear();
    r = platform::runProcess({toolsteps::kTool, "calibrate", "--length", "12.5", "--device", id, "--offline", job},
                             30000, &out);
    ASSERT_EQ(r.exitCode, 0) << out;
    // rfind from position 0 can match only at the very start, so this checks a prefix; out is
    // printed if it fails.
    EXPECT_EQ(out.rfind("compiled \"MovePlat\" ", 0), 0u) << out;
    out.clear();
    r = platform::runProcess({toolsteps::kTool, "jobdump", job}, 30000, &out);
    ASSERT_EQ(r.exitCode, 0);
    // One Z move, every sum right, nothing with the laser on.
    size_t zMoves = 0;
    for (size_t at = out.find("dA=5791"); at != std::string::npos; at = out.find("dA=5791", at + 1))
        ++zMoves;
    EXPECT_EQ(zMoves, 1u);
    EXPECT_EQ(out.find("L=On"), std::string::npos);
    // Finding the checksum line shows that the dump got as far as checking sums, which gives the
    // missing "error" on the next check its meaning.
    EXPECT_NE(out.find("Calculated checksum is"), std::string::npos);
    EXPECT_EQ(out.find("error"), std::string::npos);
    // A command line without a device ends with 2, while a zero length or an id that matches no
    // device is a complete command that fails with 1.
    runSteps({
        {{"calibrate", "--length", "0", "--device", id, "--offline", job}, 1, ""},
        {{"calibrate", "--length", "5"}, 2, ""},
        {{"calibrate", "--length", "5", "--device", "999", "--offline", job}, 1, ""},
    });
}

TEST(OrvextoolEngravers, LeadsOfAPartWithAHole)
{
    // Node 0 is the part, node 1 the hole inside it. Their first sides run along y = 10 and y =
    // 20, with middles at (35,10) and (30,20).
    const std::string doc = writeFile("engr_leads.txt", "root=CKRootCompound(clr=0,cl=CKObList(e=" +
                                                            squarePath(10, 10, 60, 60) + ",e=" +
                                                            squarePath(20, 20, 40, 40) + "))");
    // With length 2 the part's lead starts at 10 - 2 = 8, the hole's at 20 + 2 = 22, and each
    // visit starts at the lead's far end. With 25 the hole's lead would reach 45, past its far
    // side at 40; it reports 4 rotations and stays at the first side. The "outside 0" line then
    // takes the place of "ok" and the visits, yet the exit code stays 0.
    runSteps({
        // The part's lead outside at the middle of its first side, the
        // hole's inside; the hole is cut first.
        {{"leads", doc, "--all", "--length", "2", "--work-area", "100,100"},
         0,
         "node 0 lead 35.000000,8.000000 35.000000,10.000000 rotations 0\n"
         "node 1 lead 30.000000,22.000000 30.000000,20.000000 rotations 0\n"
         "ok\n"
         "visit 1 start 30.000000,22.000000\n"
         "visit 0 start 35.000000,8.000000\n"},
        // 25 mm: the part's lead leaves the work area (y below -5).
        {{"leads", doc, "--all", "--length", "25", "--work-area", "100,100"},
         0,
         "node 0 lead 35.000000,-15.000000 35.000000,10.000000 rotations 0\n"
         "node 1 lead 30.000000,45.000000 30.000000,20.000000 rotations 4\n"
         "outside 0\n"},
        // Without lead cutting on the layers the job cuts the paths as they
        // are, in list order.
        {{"leads", doc, "--work-area", "100,100"},
         0,
         "node 0 no lead\nnode 1 no lead\nok\nvisit 0 start 10.000000,10.000000\nvisit 1 start 20.000000,20.000000\n"},
        {{"leads"}, 2, ""},
    });
}

// Three disjoint paths made 0, 1, 2: with leads the job cuts them 2, 1, 0
// (the tree's lists run in descending index order), without in list order.
TEST(OrvextoolEngravers, LeadsOfDisjointPathsInTheJobsOrder)
{
    const std::string doc =
        writeFile("engr_leads3.txt", "root=CKRootCompound(clr=0,cl=CKObList(e=" + squarePath(10, 10, 20, 20) + ",e=" +
                                         squarePath(30, 10, 40, 20) + ",e=" + squarePath(50, 10, 60, 20) + "))");
    // None of the squares contains another, so no hole has to come first and the order shown is
    // that of the lists alone. The start points differ too: with leads a visit begins at the
    // lead's far end, such as (55,8), without them at the path's own first point, (50,10).
    runSteps({
        {{"leads", doc, "--all", "--length", "2", "--work-area", "100,100"},
         0,
         "node 0 lead 15.000000,8.000000 15.000000,10.000000 rotations 0\n"
         "node 1 lead 35.000000,8.000000 35.000000,10.000000 rotations 0\n"
         "node 2 lead 55.000000,8.000000 55.000000,10.000000 rotations 0\n"
         "ok\n"
         "visit 2 start 55.000000,8.000000\n"
         "visit 1 start 35.000000,8.000000\n"
         "visit 0 start 15.000000,8.000000\n"},
        {{"leads", doc, "--work-area", "100,100"},
         0,
         "node 0 no lead\nnode 1 no lead\nnode 2 no lead\nok\n"
         "visit 0 start 10.000000,10.000000\nvisit 1 start 30.000000,10.000000\nvisit 2 start 50.000000,10.000000\n"},
    });
}
