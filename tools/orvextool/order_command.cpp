// orvextool order: the cutting-order tools on a document. The settings come
// from the program folder as start-up loads them and are never written
// back; the options change them in memory only. After the ordering the
// command prints the history counts, the tree (descending into plain
// compounds only) with boxes and path ends in document coordinates, and the
// travel from the start corner through the listed paths, start to end.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/color_order.h"
#include "orvex/layers/mouse_order.h"
#include "orvex/layers/near_order.h"
#include "orvex/layers/order_operations.h"
#include "orvex/layers/path_start.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "platform/afx_format.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_edit.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/tool_args.h"

namespace {

using orvextool::fail;
using orvextool::parseInteger;
using orvextool::parseNumber;
using orvextool::ScriptError;

const char* const USAGE =
    "usage: order DOC auto|bands|starts|bands+starts|near|color I,J,...|color -|mouse X,Y[,F] ...|moves OP ...\n"
    "  [--type 0|1|2] [--row-height H] [--col-width W] [--radius R] [--optimize 0|1] [--all 0|1]\n"
    "  [--auto-order 0|1] [--corner 0..4] [--work-area W,H] [--current I[/J...]] [--undo] [--redo] [-o OUT]";

// Empty parts are kept, so "1,,2" gives "1", "" and "2", and an empty text gives one empty part.
// The result therefore has at least one element, and callers can check the number of parts to
// judge the form of an argument.
std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// The test is written as "not above 0" so that a NaN, which fails every comparison, is refused as
// well. Infinity passes that test and is caught by isfinite.
double positiveLength(const std::string& word, const char* what)
{
    const double value = parseNumber(word);
    if (!(value > 0.0) || !std::isfinite(value))
        throw ScriptError{std::string(what) + " must be above 0"};
    return value;
}

// Both bounds are included. The comparison is made on the long long, before the cast, so a huge
// number is refused and not cut down to an int that happens to fit.
int ranged(const std::string& word, const char* what, int lo, int hi)
{
    const long long value = parseInteger(word, what);
    if (value < lo || value > hi)
        throw ScriptError{std::string(what) + " must be " + std::to_string(lo) + " to " + std::to_string(hi)};
    return static_cast<int>(value);
}

// Gives null for a compound without a child list and for an index outside it, so a caller with an
// unchecked index, as for --current, must test the result. The range check has to come before
// FindIndex, whose position goes straight into GetAt.
CKElement* childAt(CKCompound* compound, long long index)
{
    CKObList* children = compound->getChildElementList();
    if (children == nullptr || index < 0 || index >= children->GetCount())
        return nullptr;
    return static_cast<CKElement*>(children->GetAt(children->FindIndex(static_cast<INT_PTR>(index))));
}

// Both tests are needed: the type flags leave out compounds of other kinds, and the dynamic_cast
// proves the class. Callers rely on it when they use static_cast to CKCompound afterwards.
bool isPlainCompound(CKElement* e)
{
    return e->isElementType(CKElement::TYPE_COMPOUND | CKElement::TYPE_ROOT_COMPOUND) &&
           dynamic_cast<CKCompound*>(e) != nullptr;
}

// Walks the tree depth first and prints one line per element. The position and the travel carry
// over from path to path through the whole walk, so the order of the visits decides the sum. The
// caller sets the position to the start point before the first print.
struct Printer {
    CKPoint position;
    double travel = 0.0;

    void print(CKElement* e, CKTransformer* above, int depth)
    {
        // The box is mapped through the transformer of the levels above only, while the path ends
        // further down also go through the path's own transformer. For the root there is nothing
        // above, and the box is printed as it is.
        CKRect box = e->getBBox();
        if (above != nullptr)
            above->transform(box);
        std::string line(static_cast<size_t>(depth) * 2, ' ');
        line += e->GetRuntimeClass()->m_lpszClassName;
        line += platform::format(" clr=%d box=%.6f,%.6f,%.6f,%.6f", e->getColorIndex(), box.left, box.top,
                                 box.right, box.bottom);
        if (auto* path = dynamic_cast<CKPath*>(e); path != nullptr && e->isElementType(CKElement::TYPE_PATH)) {
            CKLevelTransformer t(path->getTransformer(), above);
            const CKPoint start = mapPoint(path->getStartPt(), t.get());
            const CKPoint end = mapPoint(path->getEndPt(), t.get());
            line += platform::format(" start=%.6f,%.6f end=%.6f,%.6f", start.x, start.y, end.x, end.y);
            // Only the way from the last end to the next start counts, not the length of the path
            // itself. From 0,0 to a path starting at 3,4 adds 5; if that path ends at 3,10 and the
            // next starts at 3,12, another 2 is added, for a travel of 7.
            travel += position.distance(start);
            position = end;
        }
        std::printf("%s\n", line.c_str());
        // A compound of another kind gets its own line, but its children are neither listed nor
        // counted in the travel.
        if (!isPlainCompound(e))
            return;
        auto* compound = static_cast<CKCompound*>(e);
        // Combines this compound's transformer with those above it, so that the children at any
        // depth come out in document coordinates.
        CKLevelTransformer t(compound->getTransformer(), above);
        for (CKElement* child : childrenOf(compound))
            print(child, t.get(), depth + 1);
    }
};

// The moves of the view's pending reorder: each OP moves the child now at
// index I of the root.
bool runMoves(CKDoc& doc, IKOperationView* view, CKCompound* root, const std::vector<std::string>& ops)
{
    // Created while the children still stand in their old order; after the moves it is asked
    // whether that order changed. Until it is handed to the document, this function owns it and
    // must delete it on every other way out.
    auto* pending = new CKOpChangeElementOrder(&doc, view, root, nullptr);
    try {
        for (const std::string& op : ops) {
            const std::vector<std::string> parts = splitOn(op, ':');
            // Read again for each move, as each OP works on the result of the one before. With
            // children A B C, "front:0 front:0" gives B C A and then C A B.
            const int count = root->getChildElementList() != nullptr
                                  ? static_cast<int>(root->getChildElementList()->GetCount())
                                  : 0;
            if (count == 0)
                throw ScriptError{"the drawing has no children to move"};
            if (parts.size() < 2)
                throw ScriptError{"bad move '" + op + "'"};
            // The index is checked against the current children, so childAt below cannot return
            // null for it.
            const int from = ranged(parts[1], "a child index", 0, count - 1);
            int to;
            if (parts[0] == "front" && parts.size() == 2)
                to = count - 1;
            else if (parts[0] == "back" && parts.size() == 2)
                to = 0;
            else if (parts[0] == "at" && parts.size() == 3)
                to = ranged(parts[2], "a place", 0, count - 1);
            else
                throw ScriptError{"bad move '" + op + "'"};
            CKElement* e = childAt(root, from);
            // The child is taken out first, so the place counts in the shortened list and is also
            // the child's final index. With A B C D, "at:1:3" leaves A C D, and inserting at 3
            // gives A C D B. The same sum makes count - 1 the end of the list for "front".
            root->removeChildElement(e);
            root->insertChildElementAt(e, to);
        }
    } catch (...) {
        // The moves already made stay in the drawing, but runOrder ends on the error before it
        // prints or writes anything.
        delete pending;
        throw;
    }
    // Moves that cancel each other, such as "at:0:1 at:1:0", leave nothing to record: the
    // operation is deleted, the history gets no entry and the caller prints "no entry".
    if (pending->isOrderChanged(root->getChildElementList())) {
        // The new order must be stored before the operation is executed, since the operation was
        // created when only the old one existed.
        pending->setNewOrder(root->getChildElementList());
        doc.executeOperation(pending);
        return true;
    }
    delete pending;
    return false;
}

// Handles the command line in full before the document is read, so a bad option costs no file
// access. Then it picks the target compound, runs one mode, applies --undo and --redo, prints the
// result and, last of all, writes the output.
int runOrder(int argc, char** argv)
{
    if (argc < 2)
        return fail(2, USAGE);
    const std::string docArg = argv[0];
    const std::string mode = argv[1];
    std::vector<std::string> modeArgs;
    std::vector<std::string> options;
    int i = 2;
    // Options start with "--" (or are "-o"); a lone "-" is an argument.
    auto isOption = [](const std::string& a) { return a.rfind("--", 0) == 0 || a == "-o"; };
    // The mode's arguments run up to the first option, and everything after that is read as
    // options. A point such as "-5,3" has a single dash and so stays an argument.
    for (; i < argc && !isOption(argv[i]); ++i)
        modeArgs.push_back(argv[i]);
    for (; i < argc; ++i)
        options.push_back(argv[i]);

    orvextool::MessageBoxesToStderr boxes;
    orvextool::DocumentSession session;
    CKSetting* setting = getAppSetting();
    CKOrderPara* para = setting->getOrderPara();
    // A local value, apart from the settings: --corner and --work-area change only this one, so
    // each operation that should follow them needs setStart. The other ordering options go into
    // para, which the operations reach through the setting they are given.
    CKOrderStart start = orderStartOf(setting);
    std::string current, out;
    bool undo = false, redo = false;
    try {
        // --undo and --redo stand alone; every other option takes the next word as its value,
        // whatever it looks like. When an option is repeated, the last value stays.
        for (size_t k = 0; k < options.size(); ++k) {
            const std::string& o = options[k];
            if (o == "--undo") {
                undo = true;
                continue;
            }
            if (o == "--redo") {
                redo = true;
                continue;
            }
            if (k + 1 >= options.size())
                throw ScriptError{o + " needs a value"};
            const std::string& v = options[++k];
            if (o == "--type")
                para->m_iOrderType = ranged(v, "--type", 0, 2);
            else if (o == "--row-height")
                para->m_dRowHeight = positiveLength(v, "--row-height");
            else if (o == "--col-width")
                para->m_dColWidth = positiveLength(v, "--col-width");
            else if (o == "--radius")
                para->m_dRadius = positiveLength(v, "--radius");
            else if (o == "--optimize")
                para->m_bOptimizePathStart = ranged(v, "--optimize", 0, 1) != 0;
            else if (o == "--all")
                para->m_bOrderAll = ranged(v, "--all", 0, 1) != 0;
            else if (o == "--auto-order")
                para->m_bAutoOrder = ranged(v, "--auto-order", 0, 1) != 0;
            else if (o == "--corner")
                start.corner = ranged(v, "--corner", 0, 4);
            else if (o == "--work-area") {
                // The work area starts at the origin: "600,400" gives the rectangle 0,0 to
                // 600,400.
                const std::vector<std::string> wh = splitOn(v, ',');
                if (wh.size() != 2)
                    throw ScriptError{"--work-area takes W,H"};
                start.workArea = CKRect(0.0, 0.0, positiveLength(wh[0], "the width"),
                                        positiveLength(wh[1], "the height"));
            } else if (o == "--current")
                current = v;
            else if (o == "-o")
                out = v;
            else
                throw ScriptError{"unknown option '" + o + "'"};
        }
    } catch (const ScriptError& e) {
        return fail(2, e.message);
    }

    orvextool::Drawing drawing;
    if (!orvextool::readDrawing(orvextool::localPath(docArg.c_str()), drawing))
        return 1;
    // The file could be read as a drawing but holds no document, which counts as a wrong argument:
    // status 2, against 1 for a failed read.
    if (drawing.document == nullptr)
        return fail(2, docArg + " is no document");
    CKDoc& doc = *drawing.document;
    CKRootCompound* root = drawing.root;
    CKNullOperationView view;
    std::string mouseResult;
    try {
        // Each number of --current goes one level down: "2/0" is the first child of the root's
        // third child. Every step must end on a plain compound, which is what allows the cast to
        // the next target.
        CKCompound* target = root;
        if (!current.empty()) {
            for (const std::string& index : splitOn(current, '/')) {
                CKElement* child = childAt(target, parseInteger(index, "a child index"));
                if (child == nullptr || !isPlainCompound(child))
                    throw ScriptError{"--current " + current + " names no compound"};
                target = static_cast<CKCompound*>(child);
            }
        }
        // Taken after the options were read, so that --all has its effect.
        const bool orderAll = para->m_bOrderAll;
        auto needNoArgs = [&] {
            if (!modeArgs.empty())
                throw ScriptError{mode + " takes no arguments"};
        };
        if (mode == "auto") {
            needNoArgs();
            // Type 2 goes to the near order whatever the path-start flag says. For types 0 and 1
            // the flag chooses between the combined operation and the plain band order. The
            // combined one is given the root here, so --current matters only to the other two.
            if (para->m_iOrderType != 2 && para->m_bOptimizePathStart) {
                auto* op = new CKOpCompoundOrderOptimize(&doc, &view, root, orderAll, setting);
                // The start has to be set before the document executes the operation. The same
                // order of calls holds in the modes below.
                op->setStart(start);
                doc.executeOperation(op);
            } else if (para->m_iOrderType != 2) {
                auto* op = new CKOpCompoundOrder(&doc, &view, target, orderAll, setting);
                op->setStart(start);
                doc.executeOperation(op);
            } else {
                auto* op = new CKOpCompoundNearOrder(&doc, &view, target, setting, nullptr);
                op->setStart(start);
                doc.executeOperation(op);
            }
        } else if (mode == "bands") {
            needNoArgs();
            auto* op = new CKOpCompoundOrder(&doc, &view, target, orderAll, setting);
            op->setStart(start);
            doc.executeOperation(op);
        } else if (mode == "starts") {
            needNoArgs();
            // This operation is given no start, so --corner and --work-area affect only the travel
            // printed at the end.
            doc.executeOperation(new CKOpOptimizePathStart(&doc, &view, root, nullptr));
        } else if (mode == "bands+starts") {
            needNoArgs();
            auto* op = new CKOpCompoundOrderOptimize(&doc, &view, target, orderAll, setting);
            op->setStart(start);
            doc.executeOperation(op);
        } else if (mode == "near") {
            needNoArgs();
            auto* op = new CKOpCompoundNearOrder(&doc, &view, target, setting, nullptr);
            op->setStart(start);
            doc.executeOperation(op);
        } else if (mode == "color") {
            if (modeArgs.size() != 1)
                throw ScriptError{"color takes I,J,... or -"};
            CKObList colours(10);
            // A lone "-" leaves the list empty, and the operation is still created and executed
            // with it.
            if (modeArgs[0] != "-") {
                for (const std::string& index : splitOn(modeArgs[0], ',')) {
                    CKIndexColor* layer =
                        doc.getColorPalette()->getIndexColor(static_cast<int>(parseInteger(index, "a layer")));
                    if (layer == nullptr) {
                        colours.RemoveAll();
                        throw ScriptError{"the document has no cut layer " + index};
                    }
                    // The list only refers to layers of the document's palette. It is emptied once
                    // the operation is constructed, so the operation cannot count on finding this
                    // list filled when it is executed.
                    colours.AddTail(layer);
                }
            }
            auto* op = new CKOPOrderColor(&doc, &view, root, &colours, setting);
            colours.RemoveAll();
            op->setStart(start);
            doc.executeOperation(op);
        } else if (mode == "mouse") {
            if (modeArgs.empty())
                throw ScriptError{"mouse takes points X,Y[,F]"};
            struct Move {
                CKPoint point;
                UINT flags;
            };
            std::vector<Move> moves;
            // All the points are parsed before the mouse order begins, so a bad one ends the
            // command with the drawing untouched.
            for (const std::string& arg : modeArgs) {
                const std::vector<std::string> parts = splitOn(arg, ',');
                if (parts.size() < 2 || parts.size() > 3)
                    throw ScriptError{"bad point '" + arg + "'"};
                // A point without F counts as a move with the left button down, the same as "l".
                UINT flags = MK_LBUTTON;
                if (parts.size() == 3) {
                    if (parts[2] == "l")
                        flags = MK_LBUTTON;
                    else if (parts[2] == "ls")
                        flags = MK_LBUTTON | MK_SHIFT;
                    else if (parts[2] == "n")
                        flags = 0;
                    else
                        throw ScriptError{"bad button flags '" + parts[2] + "'"};
                }
                moves.push_back({CKPoint(parseNumber(parts[0]), parseNumber(parts[1])), flags});
            }
            CKCompound* slot = nullptr;
            CKMouseOrder order(CKTransformer(), root, &slot, &view);
            order.begin();
            bool done = false;
            for (const Move& m : moves) {
                // The first move that reports the end stops the run, and the points after it are
                // ignored. If no move does, the number of placed children is printed against the
                // total.
                if (order.onMouseMove(m.flags, m.point)) {
                    done = true;
                    break;
                }
            }
            const int total = root->getChildElementList() != nullptr
                                  ? static_cast<int>(root->getChildElementList()->GetCount())
                                  : 0;
            mouseResult = done ? "done" : platform::format("placed %d of %d", order.getPlacedCount(), total);
        } else if (mode == "moves") {
            if (modeArgs.empty())
                throw ScriptError{"moves takes front:I, back:I or at:I:K"};
            mouseResult = runMoves(doc, &view, root, modeArgs) ? "entry" : "no entry";
        } else {
            throw ScriptError{"unknown mode '" + mode + "'"};
        }
    } catch (const ScriptError& e) {
        return fail(2, e.message);
    }
    // Undo comes before redo whatever their order on the command line, so giving both takes the
    // last entry back and applies it again. The counts, the tree and the output all show the state
    // after these steps.
    if (undo)
        doc.undo();
    if (redo)
        doc.redo();
    std::printf("history undo=%d redo=%d\n", static_cast<int>(doc.getUndoList().GetCount()),
                static_cast<int>(doc.getRedoList().GetCount()));
    Printer printer;
    // The travel begins at the start point, with --corner and --work-area already applied, so the
    // way to the first path is included.
    printer.position = start.startPoint();
    printer.print(root, nullptr, 0);
    if (!mouseResult.empty())
        std::printf("%s\n", mouseResult.c_str());
    std::printf("travel %.3f\n", printer.travel);
    // Written after the listing, so a failed write leaves the full listing on standard output and
    // changes only the status.
    if (!out.empty() && !orvextool::writeDocument(orvextool::localPath(out.c_str()), doc))
        return 1;
    return 0;
}

} // namespace

TOOL_COMMAND("order",
             "order DOC auto|bands|starts|bands+starts|near|color I,J,...|-|mouse X,Y[,F] ...|moves OP ... "
             "[options] [-o OUT]\n"
             "    the cutting-order tools on a document: prints the history, the tree with path ends and the "
             "travel",
             runOrder);
