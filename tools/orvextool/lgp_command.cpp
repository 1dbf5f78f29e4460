// orvextool lgp: light-guide-plate elements made, generated, listed and
// viewed as a job sees them, and their preset and option files.
#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/font_mgr.h"
#include "orvex/document/palettes.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/grid_dot_output.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_stats.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/lgp_settings.h"
#include "orvex/settings/setting.h"
#include "platform/dc_cairo.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/profile_ini.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

using namespace orvextool;

namespace {

// Printed with exit code 2 for wrong arguments throughout the subcommands. The help text
// registered at the end of the file spells out the same syntax, so a new option has to be added in
// both places.
const char* const kUsage =
    "usage: orvextool lgp gen dot|line [--preset FILE [SECTION]] [NAME=VALUE ...] [--area FILE] [--inset FILE] "
    "[-o OUT]\n"
    "       orvextool lgp rows|text|output DOC [--element PATH]\n"
    "       orvextool lgp preset show|new dot|line|option FILE [SECTION]\n"
    "       orvextool lgp step [--device N]\n"
    "       orvextool lgp draw DOC [--element PATH] [--scale S] [--option KEY=VALUE]... -o OUT.png\n"
    "       orvextool lgp stats DOC [--element PATH]";

// Gives null for an element that is no compound, a compound without a list and an index outside
// the list. pickGrid relies on this to end its search and to refuse a path that leads nowhere.
CKElement* childAt(CKElement* parent, int index)
{
    auto* c = dynamic_cast<CKCompound*>(parent);
    if (c == nullptr || c->getChildElementList() == nullptr || index < 0 ||
        index >= c->getChildElementList()->GetCount())
        return nullptr;
    return static_cast<CKElement*>(c->getChildElementList()->GetAt(c->getChildElementList()->FindIndex(index)));
}

// pickGrid returns nothing but elements that pass this test, and forEachGrid and runDraw depend on
// it: what is not a dot grid is treated there as a line grid.
bool isGrid(CKElement* e) { return dynamic_cast<CKGridDot*>(e) != nullptr || dynamic_cast<CKLGPGrid*>(e) != nullptr; }

// PATH: a root child index, then "/i" for each level below; without a path
// the first grid among the root's children.
CKElement* pickGrid(CKRootCompound* root, const char* path)
{
    if (path == nullptr) {
        // The loop has no bound of its own: it ends at the first grid, or with null when childAt
        // runs past the last child. Grids nested deeper are not found this way and need a path.
        for (int i = 0;; ++i) {
            CKElement* e = childAt(root, i);
            if (e == nullptr || isGrid(e))
                return e;
        }
    }
    CKElement* e = root;
    std::string p = path;
    size_t start = 0;
    // For "2/0" the first round takes "2" and moves to the root's child 2; start becomes 2, the
    // second round takes "0" and finds no further slash, which ends the walk at child 0 of that
    // element.
    while (e != nullptr) {
        const size_t slash = p.find('/', start);
        const std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        char* end = nullptr;
        const long index = std::strtol(part.c_str(), &end, 10);
        // The empty part needs its own test, since strtol leaves end at the terminator for it and
        // the second test would let it pass. So "1/" and "/1" are refused, as is "1x". Negative
        // numbers get through here and are turned down by childAt.
        if (part.empty() || *end != 0)
            return nullptr;
        e = childAt(e, static_cast<int>(index));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // The elements on the way may be compounds of other kinds; just the last one has to be a grid.
    return e != nullptr && isGrid(e) ? e : nullptr;
}

std::string boxText(const CKRect& r, const char* sep)
{
    // A box that is not valid has no usable sides, so a word takes the place of the numbers.
    if (!r.isValid())
        return "none";
    char buf[200];
    std::snprintf(buf, sizeof buf, "%.6f%s%.6f%s%.6f%s%.6f", r.left, sep, r.top, sep, r.right, sep, r.bottom);
    return buf;
}

void printRows(CKGridDot& g)
{
    // The summary comes before the test for rows, so a grid without a row list still prints one
    // line.
    std::printf("grid rows=%d items=%d extent=%.6f,%.6f box=%s\n", g.getDotRowCount(), g.getDotCount(),
                g.m_ptExtent.x, g.m_ptExtent.y, boxText(g.getBBox(), ",").c_str());
    if (g.getRows() == nullptr)
        return;
    int i = 0;
    for (const CKGridDotRow* r : *g.getRows()) {
        std::printf("row %d y=%.6f energy=%.6f items=%zu\n", i++, r->rowY, r->getEnergy(100.0), r->m_pLines.size());
        for (const CKGridDotLine* l : r->m_pLines)
            std::printf("  %s %.6f %.6f %.6f %.6f %d\n", l->isLIne ? "run" : "dot", l->dotStartx, l->dotEndx,
                        l->markPt.x, l->markPt.y, l->markTime);
    }
}

void printOutput(CKGridDot& g)
{
    // The rows here come from the output view, built with the merge tolerance of the settings, and
    // not from the grid's own list. Their runs need not match the lines that printRows shows one
    // for one.
    CKGridDotOutput view(&g, settingsMergeTolerance());
    const CKTransformer* t = view.getTransformer();
    // The x terms and the x offset come first, then those of y, in the order in which runDraw
    // hands the values to set.
    std::printf("transformer %.6f %.6f %.6f %.6f %.6f %.6f\n", t->xx, t->xy, t->x0, t->yx, t->yy, t->y0);
    CKRect box;
    view.getBBox(box);
    std::printf("box %s\n", boxText(box, " ").c_str());
    std::printf("rows %d\n", view.getRowCount());
    // One vector serves all rows; getRow fills it together with the row's y and energy.
    std::vector<CKGridDotEntry> entries;
    for (int i = 0; i < view.getRowCount(); ++i) {
        double y = 0, energy = 0;
        view.getRow(i, entries, y, energy);
        std::printf("row %d y=%.6f energy=%.6f runs=%zu\n", i, y, energy, entries.size());
        for (const CKGridDotEntry& e : entries)
            std::printf("  %.6f %.6f %.6f\n", e.start(), e.end(), e.centre());
    }
}

// Calls fn for a dot grid, or for each child of a line grid after its label.
template <class F>
void forEachGrid(CKElement* e, F fn)
{
    // A dot grid is passed on without a label. A line grid prints its horizontal child before the
    // vertical one, and a missing child still gets a line, so the output has both labels in any
    // case.
    if (auto* g = dynamic_cast<CKGridDot*>(e)) {
        fn(*g);
        return;
    }
    // Valid because the callers pass elements from pickGrid, which are either of the two grid
    // kinds, and the dot grid has been dealt with.
    auto* l = static_cast<CKLGPGrid*>(e);
    for (auto [label, child] : {std::pair{"hor", l->getHorGrid()}, std::pair{"ver", l->getVerGrid()}}) {
        if (child == nullptr) {
            std::printf("child %s none\n", label);
            continue;
        }
        std::printf("child %s\n", label);
        fn(*child);
    }
}

// DOC [--element PATH]: false for other arguments or no DOC.
bool docAndElement(int argc, char** argv, const char*& doc, const char*& path)
{
    // Both results are cleared first, so path stays null without --element and pickGrid then takes
    // the first grid. A second word that is not part of --element makes the arguments invalid.
    doc = path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--element") == 0 && i + 1 < argc)
            path = argv[++i];
        else if (doc == nullptr)
            doc = argv[i];
        else
            return false;
    }
    return doc != nullptr;
}

int runView(const std::string& what, int argc, char** argv)
{
    const char *doc = nullptr, *path = nullptr;
    if (!docAndElement(argc, argv, doc, path))
        return fail(2, kUsage);
    // Locals are destroyed in reverse order, so the drawing goes first, then the session, and the
    // message box handling last.
    MessageBoxesToStderr boxes;
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(doc), drawing))
        return 1;
    CKElement* e = pickGrid(drawing.root, path);
    if (e == nullptr)
        return fail(1, "no dot grid or line grid at that place");
    // runLgp passes one of three words, so the last branch is "output". The text is written for
    // the element as a whole, while the other two go through the children of a line grid one by
    // one.
    if (what == "text") {
        CKStringTextFeeder f;
        e->writeText(&f);
        std::printf("%s\n", f.text().c_str());
    } else if (what == "rows") {
        forEachGrid(e, printRows);
    } else {
        forEachGrid(e, printOutput);
    }
    return 0;
}

// The element returned still belongs to the drawing in holder. A caller that wants to put it into
// another element has to pass a duplicate and keep the holder alive until that is made.
CKElement* firstChildOf(const char* file, Drawing& holder)
{
    if (!readDrawing(localPath(file), holder))
        return nullptr;
    CKElement* e = childAt(holder.root, 0);
    if (e == nullptr)
        std::fprintf(stderr, "orvextool: %s holds no element\n", file);
    return e;
}

// The order of the steps matters: the preset comes first, then the area, then the NAME=VALUE
// pairs, which thereby override the preset. Generation follows with all of these in place, and the
// inset is set after it.
int runGen(int argc, char** argv)
{
    if (argc < 1 || (std::strcmp(argv[0], "dot") != 0 && std::strcmp(argv[0], "line") != 0))
        return fail(2, kUsage);
    const bool dot = std::strcmp(argv[0], "dot") == 0;
    const char *presetFile = nullptr, *presetSection = nullptr, *area = nullptr, *inset = nullptr, *out = nullptr;
    std::string pairs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--preset" && i + 1 < argc) {
            presetFile = argv[++i];
            // The word after the file is a section name unless it starts with a dash or holds an
            // equals sign. In "--preset FILE A=1" the last word therefore stays a value for the
            // element and the default section is used.
            if (i + 1 < argc && argv[i + 1][0] != '-' && std::strchr(argv[i + 1], '=') == nullptr)
                presetSection = argv[++i];
        } else if (a == "--area" && i + 1 < argc) {
            area = argv[++i];
        } else if (a == "--inset" && i + 1 < argc) {
            inset = argv[++i];
        } else if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (a.find('=') != std::string::npos && a[0] != '-') {
            // The pairs are joined with commas in the order given: "A=1" and "B=2" become
            // "A=1,B=2", which is put in brackets for the text reader below.
            pairs += (pairs.empty() ? "" : ",") + a;
        } else {
            return fail(2, kUsage);
        }
    }
    MessageBoxesToStderr boxes;
    DocumentSession session;
    // element owns the new object; grid and lines are typed pointers to it, of which exactly one
    // is set, as dot says. They must not be used once the object has been handed to the root for
    // writing.
    std::unique_ptr<CKElement> element;
    CKGridDot* grid = nullptr;
    CKLGPGrid* lines = nullptr;
    if (dot) {
        grid = new CKGridDot();
        element.reset(grid);
    } else {
        lines = new CKLGPGrid(1);
        element.reset(lines);
    }
    if (presetFile != nullptr) {
        const std::wstring file = localPath(presetFile);
        if (dot) {
            CKLGPGridDotSetting p;
            // The default section names are those runPreset falls back on, so a file made by
            // "preset new" without a section is found here without one too.
            p.loadFile(file.c_str(), presetSection != nullptr ? wide(presetSection).c_str() : L"GridDotSetting");
            grid->loadPreset(p);
        } else {
            CKLGPGridSetting p;
            p.loadFile(file.c_str(), presetSection != nullptr ? wide(presetSection).c_str() : L"LGPGridSetting");
            lines->loadPreset(p);
        }
    }
    // The holders are declared outside the branches so that they outlive the use of their
    // elements. The grid is given duplicates, because the originals stay with the drawings they
    // were read from.
    Drawing areaHolder, insetHolder;
    if (area != nullptr) {
        CKElement* a = firstChildOf(area, areaHolder);
        if (a == nullptr)
            return 1;
        if (dot)
            grid->setAreaEle(a->duplicate());
        else
            lines->setFillArea(a->duplicate());
    }
    if (!pairs.empty()) {
        // The values are read as the element's own text reader reads them
        // (the reader's generation is repeated below).
        CKStringTextFeeder f("(" + pairs + ")");
        CDRUClassFactory factory;
        char err[IKTextable::ERROR_SIZE] = "";
        // Here 1 alone counts as success. When the reader leaves no message, the pairs themselves
        // are shown.
        const int rc = element->fromText(&f, err, &factory);
        if (rc != 1)
            return fail(2, std::string("bad value: ") + (err[0] != 0 ? err : pairs.c_str()));
    }
    // A false result does not end the command: it is printed as "generated 0", and the element is
    // still written when -o is given.
    const bool ok = dot ? grid->generateDots(0) : lines->generate(0);
    if (inset != nullptr) {
        CKElement* s = firstChildOf(inset, insetHolder);
        if (s == nullptr)
            return 1;
        if (dot)
            grid->setInsetEle(s->duplicate());
        else
            lines->setInsetEle(s->duplicate());
    }
    int rows = 0, items = 0;
    if (dot) {
        rows = grid->getDotRowCount();
        items = grid->getDotCount();
    } else {
        // A line grid reports the sum of its children, a missing one counting as nothing: 10
        // horizontal and 8 vertical rows give 18.
        for (CKGridDot* c : {lines->getHorGrid(), lines->getVerGrid()}) {
            if (c != nullptr) {
                rows += c->getDotRowCount();
                items += c->getDotCount();
            }
        }
    }
    std::printf("generated %d rows %d items %d\n", ok ? 1 : 0, rows, items);
    if (out != nullptr) {
        CKRootCompound root;
        // release gives up the pointer, so that the element is not deleted a second time when this
        // function ends.
        root.addChildElement(element.release());
        if (!writeDocument(localPath(out), &root))
            return 1;
    }
    return 0;
}

int runPreset(int argc, char** argv)
{
    // argv[2] is read before the words are checked, so three arguments have to be there at this
    // point. A fourth is the section; more are refused below.
    if (argc < 3)
        return fail(2, kUsage);
    const std::string verb = argv[0], kind = argv[1];
    const std::wstring file = localPath(argv[2]);
    const bool show = verb == "show";
    if ((!show && verb != "new") || (kind != "dot" && kind != "line" && kind != "option") || argc > 4)
        return fail(2, kUsage);
    const wchar_t* fallback = kind == "dot" ? L"GridDotSetting" : kind == "line" ? L"LGPGridSetting" : L"LGPSetting";
    const std::wstring section = argc == 4 ? wide(argv[3]) : std::wstring(fallback);
    if (show) {
        // Load, then write into a scratch file to list the record's own keys
        // in written order.
        const std::wstring scratch = file + L".show.tmp";
        // Keys left over in an older scratch file could show up in the listing, so it is removed
        // before saving.
        std::remove(utf8(scratch).c_str());
        if (kind == "dot") {
            CKLGPGridDotSetting p;
            p.loadFile(file.c_str(), section.c_str());
            p.save(scratch.c_str(), section.c_str());
        } else if (kind == "line") {
            CKLGPGridSetting p;
            p.loadFile(file.c_str(), section.c_str());
            p.save(scratch.c_str(), section.c_str());
        } else {
            CKLGPDisplaySetting p;
            p.loadFile(file.c_str(), section.c_str());
            p.save(scratch.c_str(), section.c_str());
        }
        FILE* in = std::fopen(utf8(scratch).c_str(), "rb");
        if (in != nullptr) {
            char line[1024];
            // A line longer than the buffer comes in pieces, but fputs adds no line end of its
            // own, so it is printed whole all the same.
            while (std::fgets(line, sizeof line, in) != nullptr)
                std::fputs(line, stdout);
            std::fclose(in);
        }
        std::remove(utf8(scratch).c_str());
        return 0;
    }
    // A device, a FIFO or standard output gets the preset whole, at once.
    platform::IniKeysInto into(file.c_str());
    // A freshly constructed record is saved, so the new preset holds the default values of its
    // kind.
    if (kind == "dot")
        CKLGPGridDotSetting().save(file.c_str(), section.c_str());
    else if (kind == "line")
        CKLGPGridSetting().save(file.c_str(), section.c_str());
    else
        CKLGPDisplaySetting().save(file.c_str(), section.c_str());
    if (!into.finish())
        return fail(1, "cannot write " + utf8(file) + ": " + fileErrorReason(errno).ToUtf8());
    return 0;
}

int runStep(int argc, char** argv)
{
    // A negative number, whether this default or one given on the command line, selects the
    // current device.
    int device = -1;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc)
            device = std::atoi(argv[++i]);
        else
            return fail(2, kUsage);
    }
    DocumentSession session;
    const CKSetting* s = getAppSetting();
    const CKDevice* d = nullptr;
    if (s != nullptr)
        d = device >= 0 ? s->getDevice(device) : s->getCurrentDevice();
    // Settings that are not there and an index without a device both leave the pointer null and
    // give the same message.
    if (d == nullptr)
        return fail(1, "no such device");
    d->noteFilesUsed();
    std::printf("step x=%.2f y=%.2f\n", CKLGPDisplaySetting::getStepX(d), CKLGPDisplaySetting::getStepY(d));
    return 0;
}

// Each byte becomes one wide character without any decoding, which suits ASCII text such as the
// option keys.
std::wstring widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// The display options in force with the given "KEY=VALUE" pairs laid over
// them (read by the option file's own rules); false for an unknown key or
// a pair without '='.
bool applyDisplayOptions(CKLGPDisplaySetting& options, const std::vector<std::string>& pairs)
{
    // Without pairs the options stay as they are and no temporary file is made. Otherwise they go
    // out to a temporary ini file, the pairs are written over them, and everything is read back.
    if (pairs.empty())
        return true;
    // The keys are compared letter for letter, so "AreaDirecton" has to be typed as it stands
    // here. An option missing from this list cannot be set from the command line.
    static const char* const kKeys[] = {"DotStyle", "DotStyleCustom", "MinRatio", "DrawBitmap", "StandardByStep",
                                        "MinMarkPtSize", "MaxMarkPtSize", "ZoomMarkPtSize", "EnableColorTable",
                                        "AreaDirecton", "DensityXCount", "DensityYCount", "Density_DisGrid",
                                        "Density_DisAll", "Extend", "LgpGridExtend", "MarkPtExtend",
                                        "DisplayMarkTime"};
    wchar_t folder[MAX_PATH] = {0}, file[MAX_PATH] = {0};
    GetTempPathW(MAX_PATH, folder);
    // With 0 as its number the call picks a free name and creates the file. It returns 0 on
    // failure; fail then hands back its code 1, and the comparison turns that into false.
    if (GetTempFileNameW(folder, L"lgp", 0, file) == 0)
        return fail(1, "cannot make a temporary option file") == 0;
    // All options are saved before the pairs are applied, so those not named keep their present
    // values when the file is read back.
    options.save(file, L"LGPSetting");
    bool ok = true;
    for (const std::string& pair : pairs) {
        // "MinRatio=0.5" splits at 8 into "MinRatio" and "0.5"; later equals signs stay in the
        // value. A pair without the sign is refused even when its word is a known key.
        const size_t eq = pair.find('=');
        const std::string key = eq == std::string::npos ? pair : pair.substr(0, eq);
        bool known = false;
        for (const char* k : kKeys)
            known = known || key == k;
        if (eq == std::string::npos || !known) {
            std::fprintf(stderr, "orvextool: unknown display option '%s'\n", pair.c_str());
            ok = false;
            break;
        }
        // The pairs are written in the order given, so a key named twice ends with its last value.
        WritePrivateProfileStringW(L"LGPSetting", widen(key).c_str(), widen(pair.substr(eq + 1)).c_str(), file);
    }
    // After a refused pair the file is not read back, so options is left untouched; the file is
    // removed in both cases.
    if (ok)
        options.readKeys(file, L"LGPSetting");
    std::remove(std::string(file, file + wcslen(file)).c_str());
    return ok;
}

int runDraw(int argc, char** argv)
{
    const char *doc = nullptr, *path = nullptr, *out = nullptr;
    double scale = 4.0;
    std::vector<std::string> pairs;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--element" && i + 1 < argc) {
            path = argv[++i];
        } else if (a == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtod(argv[++i], &end);
            // Written as a negation so that a NaN is refused too, which a plain test for 0 or less
            // would let through. An empty value reads as 0 and is refused as well, and infinity
            // fails the upper limit.
            if (*end != 0 || !(scale > 0.0) || scale > 1000.0)
                return fail(2, "--scale wants a number above 0 and at most 1000");
        } else if (a == "--option" && i + 1 < argc) {
            pairs.push_back(argv[++i]);
        } else if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (doc == nullptr && a[0] != '-') {
            doc = argv[i];
        } else {
            return fail(2, kUsage);
        }
    }
    if (doc == nullptr || out == nullptr)
        return fail(2, kUsage);
    MessageBoxesToStderr boxes;
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(doc), drawing))
        return 1;
    CKElement* e = pickGrid(drawing.root, path);
    if (e == nullptr)
        return fail(1, "no dot grid or line grid at that place");
    // The grids are given the address of this variable below, so it has to stay in scope until the
    // drawing is done.
    CKLGPDisplaySetting options = currentLGPDisplaySetting();
    if (!applyDisplayOptions(options, pairs))
        return 2;
    auto* dot = dynamic_cast<CKGridDot*>(e);
    auto* line = dynamic_cast<CKLGPGrid*>(e);
    // For a dot grid the list holds the grid and two nulls, for a line grid a null and its two
    // children, of which either may be missing.
    for (CKGridDot* g : {dot, line ? line->getHorGrid() : nullptr, line ? line->getVerGrid() : nullptr}) {
        if (g != nullptr)
            g->setDisplaySetting(&options);
    }
    const CKRect box = e->getBBox();
    if (!box.isValid())
        return fail(1, "the element has no box");
    // The picture is the scaled box, rounded up, with a margin of 20 pixels on each side: a box of
    // 100 by 50 at scale 4 gives 440 by 240.
    const double w = std::ceil(box.width() * scale) + 40.0, h = std::ceil(box.height() * scale) + 40.0;
    // Compared while still doubles, because a size too large for int could not be converted below.
    if (w > CImageDC::MAX_SIDE || h > CImageDC::MAX_SIDE)
        return fail(1, "the image would be too large; give a smaller --scale");
    CImageDC image(static_cast<int>(w), static_cast<int>(h), RGB(0, 0, 0));
    if (!image.IsValid())
        return fail(1, "cannot make the image");
    image.setRecording(false);
    CKTransformer view;
    // This moves the box's left top corner to (20, 20). With scale 4 and left 10 the offset is
    // -20, so x = 10 lands on 4 * 10 - 20 = 20. Y keeps its direction.
    view.set(scale, 0.0, 20.0 - scale * box.left, 0.0, scale, 20.0 - scale * box.top);
    const CKRect clip(0.0, 0.0, w, h);
    IKColorPalette* palette = drawing.document != nullptr ? drawing.document->getColorPalette() : nullptr;
    // pickGrid guarantees one of the two kinds, so line is set when dot is null. The preview
    // bitmap is brought up to date for the same view and clip before the draw call.
    if (dot != nullptr) {
        if (options.m_bDrawBitmap != 0)
            dot->updatePreviewBitmap(&view, &clip);
        dot->draw(&image, palette, &view, &clip, false);
    } else {
        if (options.m_bDrawBitmap != 0)
            line->updatePreviewBitmap(&view, &clip);
        line->draw(&image, palette, &view, &clip);
    }
    if (!image.SaveAsPng(out))
        return fail(1, cannotWrite(out, errno));
    std::printf("image %d %d\n", image.GetWidth(), image.GetHeight());
    return 0;
}

int runStats(int argc, char** argv)
{
    const char *doc = nullptr, *path = nullptr;
    if (!docAndElement(argc, argv, doc, path))
        return fail(2, kUsage);
    MessageBoxesToStderr boxes;
    DocumentSession session;
    Drawing drawing;
    if (!readDrawing(localPath(doc), drawing))
        return 1;
    // A line grid passes pickGrid but not this cast. Without --element the first grid of either
    // kind is taken, so a line grid in front of a dot grid ends in the message below.
    auto* g = dynamic_cast<CKGridDot*>(pickGrid(drawing.root, path));
    if (g == nullptr)
        return fail(1, "no dot grid at that place");
    const CKLgpStats s = computeLgpStats(*g);
    std::printf("rows=%d cols=%d width=%d height=%d count=%d minlen=%.6f maxlen=%.6f mingap=%.6f maxgap=%.6f\n",
                s.rows, s.cols, s.width, s.height, s.count, s.minLength, s.maxLength, s.minGap, s.maxGap);
    return 0;
}

int runLgp(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, kUsage);
    const std::string sub = argv[0];
    if (sub == "gen")
        return runGen(argc - 1, argv + 1);
    // These three read a document in the same way, so they share one function, which gets the word
    // to choose the listing.
    if (sub == "rows" || sub == "text" || sub == "output")
        return runView(sub, argc - 1, argv + 1);
    if (sub == "preset")
        return runPreset(argc - 1, argv + 1);
    if (sub == "step")
        return runStep(argc - 1, argv + 1);
    if (sub == "draw")
        return runDraw(argc - 1, argv + 1);
    if (sub == "stats")
        return runStats(argc - 1, argv + 1);
    return fail(2, kUsage);
}

} // namespace

TOOL_COMMAND("lgp",
             "lgp gen dot|line [--preset FILE [SECTION]] [NAME=VALUE ...] [--area FILE] [--inset FILE] [-o OUT]\n"
             "    lgp rows|text|output DOC [--element PATH]   lgp preset show|new dot|line|option FILE [SECTION]\n"
             "    lgp step [--device N]\n"
             "    lgp draw DOC [--element PATH] [--scale S] [--option KEY=VALUE]... -o OUT.png\n"
             "    lgp stats DOC [--element PATH]\n"
             "                         light-guide-plate dot grids and line grids: a new generated element,\n"
             "                         its rows, its text, its rows as a job sees them, preset files, the\n"
             "                         machine step, a picture of the element as the view draws it,\n"
             "                         its dot statistics",
             runLgp);
