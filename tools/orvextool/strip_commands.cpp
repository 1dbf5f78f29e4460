// orvextool strips, cells, pairs, linecross: the partitions and pairings of
// the feeding and two-head machines' job compilers, printed for a document
// (opened as 'job compile' opens it): the strips in cutting order with
// their feeds, the grid cells in output order, the pair items of the root's
// children, and the points where a horizontal line crosses them.
#include "orvex/armctl/two_head_pairing.h"
#include "orvex/document/document.h"
#include "orvex/jobs/strip_partition.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/entry_print.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvextool::fail;

// The settings as at start-up (never written back) and the document.
class DocSession {
public:
    // The settings are loaded before they become the application's current ones. The pointer they
    // replace is kept, so that the destructor can put it back.
    DocSession()
    {
        CKKelmBase::initialize();
        m_setting.loadAll();
        orvextool::resultUses(&m_setting);
        m_previous = setAppSetting(&m_setting);
    }
    // The previous settings go back while m_setting is still alive, since members are destroyed
    // only after this body. The application pointer therefore never refers to a dead object.
    ~DocSession()
    {
        setAppSetting(m_previous);
        CKKelmBase::cleanUp();
    }
    // A copy would restore the settings pointer and run cleanUp a second time.
    DocSession(const DocSession&) = delete;
    DocSession& operator=(const DocSession&) = delete;

    // Chooses the device first and then opens the document. Each failure prints its own message
    // here, so callers just return 1. A negative device number means none was asked for, and the
    // current device is taken.
    bool open(const char* arg, long device)
    {
        if (device >= 0) {
            m_pDevice = m_setting.getDevice(static_cast<int>(device));
            if (m_pDevice == nullptr) {
                fail(1, "there is no device " + std::to_string(device));
                return false;
            }
            m_pDevice->noteFilesUsed();
        } else {
            // This may be null; workArea() then falls back to the settings' own work area, and
            // runPairs to its built-in model values.
            m_pDevice = m_setting.getCurrentDevice();
        }
        const std::wstring path = orvextool::filePath(arg);
        if (!orvextool::openDocumentFile(m_doc, path)) {
            fail(1, std::string("cannot open ") + arg);
            return false;
        }
        return true;
    }
    CKRect workArea() const { return m_pDevice != nullptr ? m_pDevice->getWorkArea() : m_setting.getWorkArea(); }
    CKSetting& setting() { return m_setting; }
    CKDevice* device() const { return m_pDevice; }
    // The root's children, borrowed.
    void children(CObList& out)
    {
        // With no root or no child list, out stays as it was, so the commands go on with an empty
        // list instead of failing.
        CKRootCompound* root = m_doc.getRootCompound();
        if (root == nullptr || root->getChildElementList() == nullptr)
            return;
        // Only the pointers are copied into out. Taking entries out of that list later does not
        // shorten the root's own list.
        CObList* list = root->getChildElementList();
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            out.AddTail(list->GetNext(pos));
    }

private:
    CKSetting m_setting;
    CKSetting* m_previous = nullptr;
    CKDevice* m_pDevice = nullptr;
    CKDoc m_doc;
};

// The path test comes before the compound test. Whatever fits neither gives "element", and so does
// a null pointer, because dynamic_cast passes null through.
const char* typeName(CKElement* e)
{
    if (dynamic_cast<CKPath*>(e) != nullptr)
        return "path";
    if (dynamic_cast<CKCompound*>(e) != nullptr)
        return "compound";
    return "element";
}

// The transformer is handed on to updateBBox. The strips and the left-out elements are measured
// with none, while cell members are measured with the transformer of their cell.
void printBox(const char* prefix, CKElement* e, CKTransformer* t)
{
    CKRect box;
    e->updateBBox(box, t);
    // This has to precede the printing, because %.3f shows a leftover such as -0.0000001 as
    // -0.000.
    CKStripPartition::zeroTinyRectValues(box);
    std::printf("%s%s %.3f %.3f %.3f %.3f\n", prefix, typeName(e), box.left, box.top, box.right, box.bottom);
}

bool parseLong(const char* text, long& value)
{
    double v = 0.0;
    if (text == nullptr || !toolNumber(text, v) || v < 0 || v != static_cast<double>(static_cast<long>(v)))
        return false;
    value = static_cast<long>(v);
    return true;
}

// DOC and --device N; the other options are handed to `option` (which
// answers how many arguments it took, 0 for none it knows).
template <class Option>
bool parseArgs(const char* command, int argc, char** argv, const char*& doc, long& device, Option option)
{
    // Each word is tried as --device, then by the command's own callback, then as the document
    // name. What none of them takes ends the parsing with exit code 2.
    for (int i = 0; i < argc; ++i) {
        const std::string opt = argv[i];
        // A --device with a missing or bad number is not consumed here. It falls through to the
        // callback and, unknown there, is reported as a bad argument because of its leading dash.
        if (opt == "--device" && i + 1 < argc && parseLong(argv[i + 1], device)) {
            ++i;
            continue;
        }
        const int taken = option(opt, i + 1 < argc ? argv[i + 1] : nullptr);
        if (taken > 0) {
            // The loop's own ++i accounts for one of the words taken. For "--rule gu" the callback
            // answers 2, so one step is added here and one by the loop.
            i += taken - 1;
            continue;
        }
        // Only the first word without a leading dash becomes the document; a second one is
        // reported as a bad argument.
        if (opt.rfind("-", 0) != 0 && doc == nullptr) {
            doc = argv[i];
            continue;
        }
        fail(2, std::string(command) + ": bad argument " + opt);
        return false;
    }
    if (doc == nullptr) {
        fail(2, std::string(command) + ": no document");
        return false;
    }
    return true;
}

// A list of elements that belong to the document; its entries are taken out before the base
// destructor runs. Declare it after the session, so that it goes away before the document does.
struct Borrowed : CObList {
    ~Borrowed() override { RemoveAll(); }
};

int runStrips(int argc, char** argv)
{
    const char* doc = nullptr;
    long device = -1;
    // The callback knows no options, so DOC and --device are all that this command accepts.
    if (!parseArgs("strips", argc, argv, doc, device, [](const std::string&, const char*) { return 0; }))
        return 2;
    DocSession session;
    if (!session.open(doc, device))
        return 1;
    Borrowed children;
    session.children(children);
    CKObList strips(10);
    CKObList leftOut(10);
    std::vector<double> feeds;
    // One call fills three results: the strips, their feeds in the same order, and the elements
    // that no strip took.
    CKStripPartition::divideIntoStrips(&children, session.workArea(), strips, feeds, &leftOut);
    int k = 0;
    for (POSITION pos = strips.GetHeadPosition(); pos != nullptr; ++k) {
        auto* strip = static_cast<CKCompound*>(strips.GetNext(pos));
        // The feed is looked up by the strip's position. A strip beyond the end of feeds is
        // printed with 0.000 instead of reading past the vector.
        std::printf("strip %d feed %.3f\n", k, static_cast<size_t>(k) < feeds.size() ? feeds[static_cast<size_t>(k)] : 0.0);
        // A strip without a child list still gets its heading line.
        if (CObList* list = strip->getChildElementList()) {
            for (POSITION c = list->GetHeadPosition(); c != nullptr;)
                printBox("  ", static_cast<CKElement*>(list->GetNext(c)), nullptr);
        }
    }
    for (POSITION pos = leftOut.GetHeadPosition(); pos != nullptr;)
        printBox("left out ", static_cast<CKElement*>(leftOut.GetNext(pos)), nullptr);
    return 0;
}

int runCells(int argc, char** argv)
{
    const char* doc = nullptr;
    long device = -1;
    bool toOrigin = false;
    // --to-origin stands alone, so the callback answers 1 and the word after it is parsed on its
    // own.
    if (!parseArgs("cells", argc, argv, doc, device, [&](const std::string& opt, const char*) {
            if (opt != "--to-origin")
                return 0;
            toOrigin = true;
            return 1;
        }))
        return 2;
    DocSession session;
    if (!session.open(doc, device))
        return 1;
    Borrowed source;
    session.children(source);
    CKCellGrid grid;
    // The area depends on the chosen device, whereas cell size and direction come from the general
    // settings, whatever the device.
    grid.workArea = session.workArea();
    grid.cellWidth = session.setting().m_iDRectWidth;
    grid.cellHeight = session.setting().m_iDRectHeight;
    grid.direction = session.setting().m_iDDirection;
    CObList cells;
    std::vector<std::pair<int, int>> indexes;
    // What is still in source after this call is printed below as left out, so the call works on
    // the list it is given. That list is the borrowed copy, not the root's own.
    CKStripPartition::divideIntoCells(grid, source, toOrigin, cells, &indexes);
    size_t k = 0;
    for (POSITION pos = cells.GetHeadPosition(); pos != nullptr; ++k) {
        auto* cell = static_cast<CKCompound*>(cells.GetNext(pos));
        // indexes runs parallel to cells: k steps once for each cell, so the division must add
        // exactly one column and row pair per cell, in output order.
        std::printf("cell %d %d\n", indexes[k].first, indexes[k].second);
        if (CObList* list = cell->getChildElementList()) {
            for (POSITION c = list->GetHeadPosition(); c != nullptr;)
                printBox("  ", static_cast<CKElement*>(list->GetNext(c)), cell->getTransformer());
        }
    }
    for (POSITION pos = source.GetHeadPosition(); pos != nullptr;)
        printBox("left out ", static_cast<CKElement*>(source.GetNext(pos)), nullptr);
    // This comes last because the loops above still read the cells' child lists and transformers.
    CKStripPartition::detachCells(cells);
    return 0;
}

int runPairs(int argc, char** argv)
{
    const char* doc = nullptr;
    long device = -1;
    std::string rule;
    bool bottomFirst = false;
    // -1 marks a value that was not given. Negative input is refused, so the mark cannot clash
    // with a real one, and "--min 0" counts as given.
    double minDistance = -1.0;
    double tolerance = -1.0;
    // The callback can only answer how many words it took, so a bad number is remembered here and
    // reported once the parsing is over.
    bool bad = false;
    if (!parseArgs("pairs", argc, argv, doc, device, [&](const std::string& opt, const char* value) {
            if (opt == "--bottom-first") {
                bottomFirst = true;
                return 1;
            }
            // The options below need a value. As the last word they answer 0 and end up as a bad
            // argument.
            if (value == nullptr)
                return 0;
            if (opt == "--rule") {
                rule = value;
                return 2;
            }
            if (opt == "--min" || opt == "--tolerance") {
                double v = 0.0;
                // Once set, bad stays set, so a later good number cannot hide an earlier bad one.
                bad = bad || !toolNumber(value, v) || v < 0.0;
                (opt == "--min" ? minDistance : tolerance) = v;
                return 2;
            }
            return 0;
        }))
        return 2;
    if (bad)
        return fail(2, "pairs: bad number");
    // The rule has no default: leaving out --rule keeps the string empty, which is refused here
    // like an unknown name, before any document is opened.
    if (rule != "gu" && rule != "u")
        return fail(2, "pairs: --rule gu or --rule u");
    DocSession session;
    if (!session.open(doc, device))
        return 1;
    CKTwoHeadPairing pairing(rule == "gu" ? CKTwoHeadPairing::RULE_GU_TORQ : CKTwoHeadPairing::RULE_U_TORQ);
    // The device's model values unless given.
    CKAdvancedSetting* record = session.device() != nullptr ? session.device()->getAdvancedSetting() : nullptr;
    // These values hold when there is no device, or when its record is not of the type that
    // belongs to the rule.
    double deviceMin = rule == "gu" ? 100.0 : 0.0;
    double deviceTolerance = 0.1;
    // Both the record's type and the rule must match. A CKTWYAdvancedSetting record under rule u
    // changes nothing, and a null record fails both casts.
    if (auto* twy = dynamic_cast<CKTWYAdvancedSetting*>(record); twy && rule == "gu") {
        deviceMin = twy->m_dMinDistance;
        deviceTolerance = twy->m_dDegree;
    } else if (auto* u = dynamic_cast<CKUTORQSetting*>(record); u && rule == "u") {
        deviceMin = u->m_dTwoHeadMinDistance;
        deviceTolerance = u->m_dDegreen;
    }
    // A value from the command line wins over the device's. With a device minimum of 120, "--min
    // 50" gives 50 and no --min gives 120.
    pairing.minDistance = minDistance >= 0.0 ? minDistance : deviceMin;
    pairing.tolerance = tolerance >= 0.0 ? tolerance : deviceTolerance;
    // The head distance and the current U both start at the smallest distance, whichever source it
    // came from.
    pairing.headDistance = pairing.minDistance;
    pairing.currentU = pairing.minDistance;
    Borrowed children;
    session.children(children);
    // Remembers each child's position in the list before the pairing runs, so that the items,
    // which hold element pointers, can be printed as child indexes.
    std::map<CKElement*, int> index;
    int n = 0;
    for (POSITION pos = children.GetHeadPosition(); pos != nullptr;)
        index[static_cast<CKElement*>(children.GetNext(pos))] = n++;
    std::vector<CKPairItem> items;
    try {
        // Only the gu rule is handed the bottom-first choice; the halves rule takes just the
        // children and the item list.
        if (rule == "gu")
            pairing.pairIdenticalElements(children, items, bottomFirst);
        else
            pairing.pairByHalves(children, items);
    } catch (const CKException& e) {
        // Nothing has been printed at this point, since the items are written only after the whole
        // pairing has succeeded.
        return fail(1, "pairs: " + orvextool::utf8(e.getMessage().GetString()));
    }
    for (const CKPairItem& item : items) {
        // The partner and the distance are read only for a PAIR item; other kinds are printed as a
        // single element.
        if (item.kind == CKPairItem::PAIR)
            std::printf("pair %d %d distance %.3f\n", index[item.element], index[item.partner], item.distance);
        else
            std::printf("single %d\n", index[item.element]);
    }
    return 0;
}

int runLineCross(int argc, char** argv)
{
    const char* doc = nullptr;
    long device = -1;
    bool oddFails = false;
    bool haveY = false;
    double y = 0.0;
    bool bad = false;
    if (!parseArgs("linecross", argc, argv, doc, device, [&](const std::string& opt, const char* value) {
            if (opt == "--odd-fails") {
                oddFails = true;
                return 1;
            }
            if (opt == "--y" && value != nullptr) {
                // The word after --y is taken here, before the leading-dash test in parseArgs, so
                // "-5" reaches toolNumber as a value. When --y is repeated, the last one decides
                // both y and bad.
                bad = !toolNumber(value, y);
                haveY = true;
                return 2;
            }
            return 0;
        }))
        return 2;
    // A missing --y and an unreadable one get the same message.
    if (!haveY || bad)
        return fail(2, "linecross: --y Y");
    DocSession session;
    if (!session.open(doc, device))
        return 1;
    // The odd-crossing behaviour is chosen through the pairing rule: --odd-fails selects
    // RULE_U_TORQ, otherwise RULE_GU_TORQ is used.
    CKTwoHeadPairing pairing(oddFails ? CKTwoHeadPairing::RULE_U_TORQ : CKTwoHeadPairing::RULE_GU_TORQ);
    Borrowed children;
    session.children(children);
    // Points of all children are gathered before the first is printed, so an exception from a
    // later child leaves standard output empty rather than half written.
    std::vector<CKPoint> points;
    try {
        for (POSITION pos = children.GetHeadPosition(); pos != nullptr;)
            pairing.collectLineCrossings(static_cast<CKElement*>(children.GetNext(pos)), y, points, nullptr);
    } catch (const CKException& e) {
        return fail(1, "linecross: " + orvextool::utf8(e.getMessage().GetString()));
    }
    for (const CKPoint& p : points)
        std::printf("%.3f %.3f\n", p.x, p.y);
    return 0;
}

} // namespace

// Adds the command under its name, with its help text and the function that runs it; the three
// entries below do the same for theirs.
TOOL_COMMAND("strips",
             "strips DOC [--device N]\n"
             "the document's strips for the work area of device N (else the current device) in cutting\n"
             "order: 'strip K feed F', then '  TYPE L T R B' for each element's box; elements no strip\n"
             "takes: 'left out TYPE L T R B'",
             runStrips);
TOOL_COMMAND("cells",
             "cells DOC [--to-origin] [--device N]\n"
             "the grid cells (\"DRectWidth\", \"DRectHeight\", \"DDirection\" of the settings) holding the\n"
             "document's elements, in output order: 'cell C R' and '  TYPE L T R B' for each element\n"
             "(moved with its cell to the grid's origin with --to-origin); 'left out TYPE L T R B'",
             runCells);
TOOL_COMMAND("pairs",
             "pairs DOC --rule gu|u [--bottom-first] [--min D] [--tolerance T] [--device N]\n"
             "the two-head pair items of the root's children in order: 'pair I J distance D' (I the\n"
             "left copy, J its partner, child indexes) or 'single I'; the smallest head distance and the\n"
             "tolerance are the device's model values unless given",
             runPairs);
TOOL_COMMAND("linecross",
             "linecross DOC --y Y [--odd-fails] [--device N]\n"
             "the points where the horizontal line at Y crosses the root's children, 'x y' a line;\n"
             "--odd-fails stops (exit 1) when a path crosses it an odd number of times",
             runLineCross);
