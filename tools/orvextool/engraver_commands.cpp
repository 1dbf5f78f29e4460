// orvextool bmpscan, vscan, sameshape: the bitmap engraver's rows (binary,
// grey or dithered), the vertical engraver's spans of vertical lines, and
// the shape comparison of two root children.
#include "orvex/document/bitmap.h"
#include "orvex/document/block_pools.h"
#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/bmp_engraver.h"
#include "orvex/jobs/shape_compare.h"
#include "orvex/jobs/vert_engraver.h"
#include "orvex/settings/engrave_setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvextool;

namespace {

// The whole text must be one finite number. errno is cleared first because strtod sets it on a
// range error but does not reset it, so "1e999" is refused while an old error does no harm. The
// variable may be changed even when false is returned.
bool parseNumber(const char* text, double& value)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return *end == 0 && errno == 0 && std::isfinite(value);
}

// "A,B" as two numbers.
bool parsePair(const char* text, double& a, double& b)
{
    // Splits at the first comma. "1,2,3" leaves "2,3" for the second number, which parseNumber
    // refuses. The first number may already be stored when the second one fails.
    const std::string s = text != nullptr ? text : "";
    const size_t comma = s.find(',');
    return comma != std::string::npos && parseNumber(s.substr(0, comma).c_str(), a) &&
           parseNumber(s.substr(comma + 1).c_str(), b);
}

// Options of the scan commands: valued ones, flags, and the numbers after
// one list option (--y or --x).
struct ScanArgs {
    std::vector<std::string> rest;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;
    std::vector<double> positions;

    // Returns the first occurrence, so "--step 1 --step 2" gives 1. Null means the option was
    // absent, which the callers use to keep their defaults. The pointer leads into the stored
    // string and lasts as long as this object stays unchanged.
    const char* value(const char* name) const
    {
        for (const auto& v : values)
            if (v.first == name)
                return v.second.c_str();
        return nullptr;
    }
    bool flag(const char* name) const
    {
        for (const auto& f : flags)
            if (f == name)
                return true;
        return false;
    }
    // Sorts the arguments into the four containers and checks just their form; the commands check
    // counts and ranges. Anything that is not a known option and does not start with two dashes
    // goes to rest, in order.
    bool parse(int argc, char** argv, const char* list, const std::vector<std::string>& valued,
               const std::vector<std::string>& flagNames, std::string& error)
    {
        for (int i = 0; i < argc; ++i) {
            const std::string a = argv[i];
            double v = 0;
            if (list != nullptr && a == list) {
                // Takes arguments for as long as they are numbers, so negative ones are not
                // mistaken for options: "--y 1 -2.5 --into" stores 1 and -2.5 and leaves "--into"
                // for the next round. A repeated list option appends. With no number after it the
                // list may stay empty, which the scan commands refuse.
                while (i + 1 < argc && parseNumber(argv[i + 1], v)) {
                    positions.push_back(v);
                    ++i;
                }
                continue;
            }
            bool known = false;
            for (const auto& name : valued) {
                if (a != name)
                    continue;
                if (i + 1 >= argc) {
                    error = a + " takes a value";
                    return false;
                }
                // The value is taken as it stands, even when it begins with dashes. The name was
                // copied into a beforehand, so the rest of this loop still compares the option and
                // not its value.
                values.emplace_back(a, argv[++i]);
                known = true;
            }
            for (const auto& name : flagNames)
                if (a == name) {
                    flags.push_back(a);
                    known = true;
                }
            if (!known) {
                if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
                    error = "unknown option " + a;
                    return false;
                }
                rest.push_back(a);
            }
        }
        return true;
    }
};

// Accepts whole numbers in whatever spelling parseNumber takes, so "2" and "2.0" both give 2 while
// "2.5" fails. The upper limit of 2^30 keeps the cast within int.
bool childIndex(const char* text, int& index)
{
    double v = 0;
    if (!parseNumber(text, v) || v != std::floor(v) || v < 0 || v > (1 << 30))
        return false;
    index = static_cast<int>(v);
    return true;
}

// The index is zero-based and counts root children of every kind, not just those a command can
// use. One past the end gives null, which the callers report.
CKElement* rootChild(CKRootCompound* root, int index)
{
    CKObList* children = root->getChildElementList();
    if (children == nullptr || index < 0 || index >= children->GetCount())
        return nullptr;
    return static_cast<CKElement*>(children->GetAt(children->FindIndex(index)));
}

// Searches the root's direct children and does not go into compounds, unlike firstBitmap, so an
// element inside a group has to be moved to the root to be found.
template <typename Pick>
CKElement* firstChild(CKRootCompound* root, Pick pick)
{
    CKObList* children = root->getChildElementList();
    for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (pick(child))
            return child;
    }
    return nullptr;
}

void printRow(const char* label, double at, const CPtrList* list, bool grey)
{
    std::printf("%s %.6f:", label, at);
    if (list == nullptr || list->IsEmpty()) {
        std::printf(" none\n");
        return;
    }
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const void* record = list->GetNext(pos);
        if (grey) {
            const auto* run = static_cast<const CKGreyRun*>(record);
            std::printf(" %.6f-%.6f=%d", run->start, run->end, static_cast<int>(run->value));
        } else {
            const auto* span = static_cast<const CKSpan*>(record);
            std::printf(" %.6f-%.6f", span->start, span->end);
        }
    }
    std::printf("\n");
}

int runBmpScan(int argc, char** argv)
{
    const char* usage =
        "usage: bmpscan FILE [--element I] [--at X,Y] [--size W,H] [--pitch P] [--step S] [--negative] [--into] "
        "--y Y... | bmpscan --matrix";
    ScanArgs a;
    std::string error;
    if (!a.parse(argc, argv, "--y", {"--element", "--at", "--size", "--pitch", "--step"},
                 {"--negative", "--into", "--matrix"}, error))
        return fail(2, error);
    // Handled before the checks below because the matrix needs no file and no rows; giving either
    // is a usage error.
    if (a.flag("--matrix")) {
        if (!a.rest.empty() || !a.positions.empty())
            return fail(2, usage);
        for (const auto& row : CKBmpEngraver::buildThresholdMatrix()) {
            for (size_t j = 0; j < row.size(); ++j)
                std::printf(j == 0 ? "%d" : " %d", row[j]);
            std::printf("\n");
        }
        return 0;
    }
    int index = -1;
    double pitch = 0, step = 0, x = 0, y = 0, w = 0, h = 0;
    // The condition also does the parsing: each test stores its number when the option is present.
    // Options left out keep index at -1 and pitch and step at 0, which later mean "pick the first
    // bitmap" and "derive it from the pixels".
    if (a.rest.size() != 1 || a.positions.empty() ||
        (a.value("--element") != nullptr && !childIndex(a.value("--element"), index)) ||
        (a.value("--pitch") != nullptr && !(parseNumber(a.value("--pitch"), pitch) && pitch > 0)) ||
        (a.value("--step") != nullptr && !(parseNumber(a.value("--step"), step) && step > 0)) ||
        (a.value("--at") != nullptr && !parsePair(a.value("--at"), x, y)) ||
        (a.value("--size") != nullptr && !(parsePair(a.value("--size"), w, h) && w > 0 && h > 0)))
        return fail(2, usage);
    // Set up ahead of the settings and the reading, so it is in place while both run, and it is
    // destroyed after them.
    BoxScript boxes([](const CString&) { return 0; });
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(a.rest[0].c_str()), drawing))
        return 1;
    CKElement* element = index >= 0 ? rootChild(drawing.root, index)
                                    : firstChild(drawing.root, [](CKElement* e) { return dynamic_cast<CKBitmap*>(e) != nullptr; });
    // A cast of null gives null, so an index beyond the children and a child of another type end
    // in the same message.
    auto* bitmap = dynamic_cast<CKBitmap*>(element);
    if (bitmap == nullptr)
        return fail(1, index >= 0 ? "root child " + std::to_string(index) + " is not a bitmap" : "no bitmap");
    // Position and size change the loaded drawing in memory and must come before the step is
    // derived, because the step depends on the bitmap's width.
    if (a.value("--at") != nullptr)
        bitmap->setOrigin(CKPoint(x, y));
    if (a.value("--size") != nullptr)
        bitmap->setSize(w, h);
    // Guards the division below, where the pixel width is the divisor.
    if (bitmap->getPixelWidth() <= 0)
        return fail(1, "the bitmap has no image");
    // As the job compilers pass them: the sample step is one pixel's width.
    if (step <= 0)
        step = bitmap->getWidth() / bitmap->getPixelWidth();
    // Comes after the step is settled, since it falls back to it. A bitmap 25.4 wide with 100
    // pixels gives a step of 0.254, and the pitch is then 0.254 as well; with "--step 0.1" alone
    // both are 0.1.
    if (pitch <= 0)
        pitch = step;
    CKBmpEngraver engraver(bitmap, nullptr, pitch, step, a.flag("--negative"), 0);
    CKSpanPool pool(1000);
    for (double row : a.positions) {
        if (a.flag("--into")) {
            CPtrList list;
            engraver.generateScanLinesInto(row, list, pool);
            printRow("y", row, &list, false);
            // The pool is shared by all rows, so the spans go back to it before this row's list
            // goes out of scope.
            releaseSpans(list, &pool);
        } else {
            CPtrList* list = engraver.generateScanLines(row);
            // The engraver tells which record type its rows hold; the "--into" branch above prints
            // its records as plain spans.
            printRow("y", row, list, engraver.isGrey());
        }
    }
    return 0;
}

int runVScan(int argc, char** argv)
{
    const char* usage = "usage: vscan DOC [--element I] [--tolerance T] --x X...";
    ScanArgs a;
    std::string error;
    if (!a.parse(argc, argv, "--x", {"--element", "--tolerance"}, {}, error))
        return fail(2, error);
    int index = -1;
    double tolerance = 0.001;
    // Unlike the pitch and step of bmpscan, the tolerance may be zero.
    if (a.rest.size() != 1 || a.positions.empty() ||
        (a.value("--element") != nullptr && !childIndex(a.value("--element"), index)) ||
        (a.value("--tolerance") != nullptr && !(parseNumber(a.value("--tolerance"), tolerance) && tolerance >= 0)))
        return fail(2, usage);
    BoxScript boxes([](const CString&) { return 0; });
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(a.rest[0].c_str()), drawing))
        return 1;
    // Without an index only an engraving area is picked, while an explicit index may name another
    // kind of compound, as the test below allows.
    CKElement* element = index >= 0 ? rootChild(drawing.root, index)
                                    : firstChild(drawing.root, [](CKElement* e) { return dynamic_cast<CKEngraveArea*>(e) != nullptr; });
    if (element == nullptr || dynamic_cast<CKCompound*>(element) == nullptr)
        return fail(1, index >= 0 ? "root child " + std::to_string(index) + " is not an engraving area or compound"
                                  : "no engraving area");
    // The fallback serves when there is no document, no engraving palette, or no setting for the
    // element's colour index. Otherwise layer points at the palette's own entry, not a copy, so
    // the drawing must outlive the engraver.
    CKEngraveSetting fallback;
    CKEngraveSetting* layer = &fallback;
    if (drawing.document != nullptr)
        if (CKEngravingPalette* p = drawing.document->getEngravingPalette())
            if (CKEngraveSetting* s = p->getEngraveSetting(element->getColorIndex()))
                layer = s;
    CKVertEngraver engraver(element, layer, nullptr, tolerance);
    for (double x : a.positions)
        printRow("x", x, engraver.generateScanLines(x), false);
    return 0;
}

int runSameShape(int argc, char** argv)
{
    const char* usage = "usage: sameshape DOC I J [--tol T]";
    ScanArgs a;
    std::string error;
    // With a null list name, parse skips the list test, so no argument is collected as a position.
    if (!a.parse(argc, argv, nullptr, {"--tol"}, {}, error))
        return fail(2, error);
    int i = 0, j = 0;
    double tol = 0.01;
    if (a.rest.size() != 3 || !childIndex(a.rest[1].c_str(), i) || !childIndex(a.rest[2].c_str(), j) ||
        (a.value("--tol") != nullptr && !(parseNumber(a.value("--tol"), tol) && tol >= 0)))
        return fail(2, usage);
    BoxScript boxes([](const CString&) { return 0; });
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(a.rest[0].c_str()), drawing))
        return 1;
    CKElement* first = rootChild(drawing.root, i);
    CKElement* second = rootChild(drawing.root, j);
    // Names the first index that is missing: with three root children, I = 1 and J = 5 report root
    // child 5.
    if (first == nullptr || second == nullptr)
        return fail(1, "there is no root child " + std::to_string(first == nullptr ? i : j));
    // Both answers return 0, so a calling script has to read the printed word and not the exit
    // code.
    std::printf("%s\n", isSameShape(first, second, tol, nullptr, nullptr) ? "same" : "different");
    return 0;
}

} // namespace

TOOL_COMMAND("bmpscan",
             "bmpscan FILE [--element I] [--at X,Y] [--size W,H] [--pitch P] [--step S] [--negative]\n"
             "        [--into] --y Y... | bmpscan --matrix\n"
             "                         the bitmap engraver's rows (identity transformer): 'y Y: S-E ...'\n"
             "                         (binary, dither), 'y Y: S-E=V ...' (grey) or 'y Y: none'; --into\n"
             "                         asks for the dithered rows; --matrix prints the threshold matrix",
             runBmpScan);
TOOL_COMMAND("vscan",
             "vscan DOC [--element I] [--tolerance T] --x X...\n"
             "                         the vertical engraver's spans of each vertical line x (the area's\n"
             "                         layer decides female engraving and the border cut):\n"
             "                         'x X: S-E ...' or 'x X: none'",
             runVScan);
TOOL_COMMAND("sameshape",
             "sameshape DOC I J [--tol T]\n"
             "                         whether root children I and J have the same shape: 'same' or 'different'",
             runSameShape);
