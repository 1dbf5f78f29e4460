// orvextool viewctrl: the preview control without a display, on a window
// stand-in, driven by a script of lines, printing its state after each.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvex/document/document.h"
#include "orvex/view/view_ctrl.h"
#include "orvex/view/view_stand_in.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/tool_args.h"
#include "tools/shapetool/stdio_feeder.h"

namespace {

using orvextool::fail;

// Ends the script: thrown while a line is parsed or run, caught in runViewCtrl, which puts the
// line number before the message and returns 1.
struct LineError {
    std::string message;
};

// Takes the whole word or throws. The 32-bit range is what lets callers cast the result to int,
// LONG or INT_PTR without loss.
long long integer(const std::string& word)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so a stale value would reject a good
    // number.
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    // An empty word needs its own test: strtoll then leaves end on the terminating zero, which
    // looks like a full match. For "12x" end stops at the x and the word is refused.
    if (word.empty() || *end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        throw LineError{"bad integer '" + word + "'"};
    return v;
}

bool flagValue(const std::string& word)
{
    if (word != "0" && word != "1")
        throw LineError{"want 0 or 1, not '" + word + "'"};
    return word == "1";
}

// RRGGBB as the colour value the control keeps (0x00BBGGRR).
COLORREF colour(const std::string& word)
{
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(word.c_str(), &end, 16);
    if (word.size() != 6 || *end != 0)
        throw LineError{"bad colour '" + word + "', want RRGGBB"};
    // Swaps the outer bytes and keeps the middle one: FF8000 gives 0xFF, 0x8000 and 0, which join
    // to 0x0080FF.
    return static_cast<COLORREF>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// The documents a script adds from, opened once each.
class Documents {
public:
    // Matches on the path text as given, so two spellings of one file open it twice. A document
    // that fails to open is not stored, and a later call tries again.
    CKDoc& open(const std::string& path)
    {
        for (auto& d : m_docs)
            if (d.first == path)
                return *d.second;
        auto doc = std::make_unique<CKDoc>();
        if (!orvextool::openDocument(*doc, orvextool::filePath(path.c_str())))
            throw LineError{"cannot open " + path};
        m_docs.emplace_back(path, std::move(doc));
        return *m_docs.back().second;
    }

private:
    // Held by pointer so that references handed out by open stay good when the vector grows and
    // moves its entries.
    std::vector<std::pair<std::string, std::unique_ptr<CKDoc>>> m_docs;
};

// An element of a document by path: the index among the root's children,
// then "/i" per level.
CKElement* findElement(CKDoc& doc, const std::string& path)
{
    CKElement* e = doc.findRootCompound();
    std::istringstream in(path);
    std::string part;
    bool any = false;
    while (std::getline(in, part, '/')) {
        // The cast gives null for a missing root and for an element that has no children to
        // descend into, so both end in the "no element" error. With "2/0" the first pass takes
        // child 2 of the root, the second child 0 of that.
        auto* compound = dynamic_cast<CKCompound*>(e);
        const long long index = integer(part);
        CKObList* list = compound != nullptr ? compound->getChildElementList() : nullptr;
        if (list == nullptr || index < 0 || index >= list->GetCount())
            throw LineError{"no element " + path};
        e = static_cast<CKElement*>(list->GetAt(list->FindIndex(static_cast<INT_PTR>(index))));
        any = true;
    }
    // An empty path yields no parts, and without this test the root itself would be returned.
    if (!any)
        throw LineError{"bad element path '" + path + "'"};
    return e;
}

// Compares pointers, not contents; -1 means the element is not in the list.
int indexOf(const CKObList& list, CObject* e)
{
    int i = 0;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr; ++i)
        if (list.GetNext(pos) == e)
            return i;
    return -1;
}

std::string stateLine(CKViewCtrl& c, int n)
{
    std::string selected;
    // GetNext both returns the element and advances pos, hence no step in the loop header.
    // Selected elements are shown as their indices among the control's elements, in selection
    // order, such as "0,3"; an empty selection prints as "-".
    for (POSITION pos = c.getSelection().GetHeadPosition(); pos != nullptr;)
        selected += (selected.empty() ? "" : ",") +
                    std::to_string(indexOf(c.getElements(), c.getSelection().GetNext(pos)));
    const CKTransformer& t = c.transformer();
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%d: mode=%d zoom=%.6f x0=%.6f y0=%.6f selected=%s rotate=%d centre=%.6f,%.6f "
                                         "count=%d",
                  n, c.getMode(), c.getZoom(), t.x0, t.y0, selected.empty() ? "-" : selected.c_str(),
                  c.isRotateMode() ? 1 : 0, c.getCentre().x, c.getCentre().y,
                  static_cast<int>(c.getElements().GetCount()));
    return buffer;
}

// Carries out one script line. The words must not be empty, since w[0] is read at once;
// runViewCtrl skips blank lines before calling. Errors leave as LineError.
void runLine(CKViewCtrl& c, CKImageViewHost& host, Documents& docs, const std::vector<std::string>& w)
{
    const std::string& op = w[0];
    // Counts the operation word too, so need(3) asks for two arguments and the message subtracts
    // one.
    auto need = [&](size_t n) {
        if (w.size() != n)
            throw LineError{"'" + op + "' takes " + std::to_string(n - 1) + " argument(s)"};
    };
    auto point = [&]() {
        if (w.size() < 3)
            throw LineError{"'" + op + "' needs X Y"};
        return CPoint(static_cast<int>(integer(w[1])), static_cast<int>(integer(w[2])));
    };
    // Reads the modifier words from the given position and hands them on in two ways: as the
    // returned message flags and as the host's key state. The host is set on each call, so a shift
    // from one line does not carry over to the next, and an unknown word throws before the host
    // changes.
    auto keys = [&](size_t from) {
        UINT flags = 0;
        for (size_t i = from; i < w.size(); ++i) {
            if (w[i] == "shift")
                flags |= MK_SHIFT;
            else if (w[i] == "ctrl")
                flags |= MK_CONTROL;
            else
                throw LineError{"unknown key '" + w[i] + "'"};
        }
        host.setKeys((flags & MK_SHIFT) != 0, (flags & MK_CONTROL) != 0);
        return flags;
    };
    if (op == "add") {
        need(2);
        CKRootCompound* root = docs.open(w[1]).findRootCompound();
        c.addElements(root != nullptr ? root->getChildElementList() : nullptr);
    } else if (op == "addone") {
        need(3);
        c.addElement(findElement(docs.open(w[1]), w[2]));
    } else if (op == "clear") {
        need(1);
        c.clearElements();
    } else if (op == "pen" || op == "fill") {
        need(3);
        const long long index = integer(w[1]);
        if (index < 0 || index > 255)
            throw LineError{"colour index out of 0..255"};
        if (op == "pen")
            c.setPenColor(static_cast<int>(index), colour(w[2]));
        else
            c.setFillColor(static_cast<int>(index), colour(w[2]));
    } else if (op == "flag") {
        need(3);
        // Read before the flag name is looked at, so a bad value is reported first when both are
        // wrong.
        const bool v = flagValue(w[2]);
        if (w[1] == "recolor")
            c.m_bRecolor = v;
        else if (w[1] == "handles")
            c.m_bShowHandles = v;
        else if (w[1] == "rotatetoggle")
            c.m_bRotateToggle = v;
        else
            throw LineError{"'flag' takes recolor|handles|rotatetoggle"};
    } else if (op == "selectable") {
        need(2);
        c.setSelectable(flagValue(w[1]));
    } else if (op == "fit") {
        need(1);
        c.fitAll();
    } else if (op == "wheel") {
        need(4);
        const long long delta = integer(w[1]);
        // The delta is passed as a short; without this check 40000 would wrap to -25536 and turn
        // the wheel the other way.
        if (delta < -32768 || delta > 32767)
            throw LineError{"bad wheel delta"};
        c.onMouseWheel(0, static_cast<short>(delta),
                       POINT{static_cast<LONG>(integer(w[2])), static_cast<LONG>(integer(w[3]))});
    } else if (op == "down" || op == "move" || op == "up") {
        const CPoint p = point();
        UINT flags = keys(3);
        // The host's cursor is put at the event's point before the handler runs, so the position
        // is the same whether the control takes it from the argument or from the host.
        host.setCursorPos(POINT{p.x, p.y});
        // MK_LBUTTON is added for down alone; move and up pass just the shift and ctrl bits.
        if (op == "down")
            c.onLButtonDown(flags | MK_LBUTTON, p);
        else if (op == "move")
            c.onMouseMove(flags, p);
        else
            c.onLButtonUp(flags, p);
    } else if (op == "timer") {
        need(2);
        c.onTimer(static_cast<UINT_PTR>(integer(w[1])));
    } else if (op == "cursor") {
        const CPoint p = point();
        // Called for its effect on the host and its check of the words; the flags have no use
        // here.
        keys(3);
        host.setCursorPos(POINT{p.x, p.y});
        // The host's cursor is printed only when the control reports that it handled the request.
        if (c.onSetCursor(HTCLIENT))
            std::printf("  cursor %d\n", host.getCursor());
        else
            std::printf("  cursor default\n");
    } else if (op == "paint") {
        if (w.size() > 2)
            throw LineError{"'paint' takes at most one file"};
        // Paints even when no file is named; the picture is looked at afterwards, so a named file
        // gets the result of this paint.
        host.paint();
        if (w.size() == 2 && host.getPicture() == nullptr)
            throw LineError{"nothing was painted to write to " + w[1]};
        if (w.size() == 2 && !host.getPicture()->SaveAsPng(w[1].c_str()))
            throw LineError{orvextool::cannotWrite(w[1], errno)};
    } else if (op == "print") {
        need(1);
        int i = 0;
        // pos moves on inside the writeText call below, while i only numbers the output, matching
        // the indices in the state line.
        for (POSITION pos = c.getElements().GetHeadPosition(); pos != nullptr; ++i) {
            std::printf("  element %d ", i);
            StdioTextFeeder out(stdout);
            out.begin(true);
            static_cast<CKElement*>(c.getElements().GetNext(pos))->writeText(&out);
            out.end();
            std::fputc('\n', stdout);
        }
    } else {
        throw LineError{"unknown line '" + op + "'"};
    }
}

// Splits at the first comma and takes 1 to 100000 on each side. The outputs are written only once
// both halves have parsed, so a failure leaves them as they were.
bool parseWork(const std::string& text, unsigned& w, unsigned& h)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    long a = 0, b = 0;
    if (!orvextool::parseLong(text.substr(0, comma).c_str(), 1, 100000, a) ||
        !orvextool::parseLong(text.substr(comma + 1).c_str(), 1, 100000, b))
        return false;
    w = static_cast<unsigned>(a);
    h = static_cast<unsigned>(b);
    return true;
}

// Same scheme as parseWork, split at the first x, with each side limited to the largest image
// CImageDC allows.
bool parseSize(const std::string& text, int& w, int& h)
{
    const size_t x = text.find('x');
    long a = 0, b = 0;
    if (x == std::string::npos || !orvextool::parseLong(text.substr(0, x).c_str(), 1, CImageDC::MAX_SIDE, a) ||
        !orvextool::parseLong(text.substr(x + 1).c_str(), 1, CImageDC::MAX_SIDE, b))
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// Returns 2 for bad arguments, 1 for an unreadable script or a failing line, and 0 when the script
// runs to its end. Here argv[0] is the word "script", not a program name.
int runViewCtrl(int argc, char** argv)
{
    const char* usage = "usage: viewctrl script SCRIPT [--size WxH] [--work W,H]";
    if (argc < 2 || std::strcmp(argv[0], "script") != 0)
        return fail(2, usage);
    int width = 400, height = 300;
    unsigned workW = 200, workH = 100;
    for (int i = 2; i < argc; ++i) {
        // An option given last, with no value after it, fails this test and ends up as an unknown
        // argument.
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!parseSize(argv[++i], width, height))
                return fail(2, "bad size, want WxH");
        } else if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc) {
            if (!parseWork(argv[++i], workW, workH))
                return fail(2, "bad work size, want W,H in millimetres");
        } else {
            return fail(2, std::string("unknown argument ") + argv[i]);
        }
    }
    claimStandardOutputNamedIn(argv[1]);
    std::ifstream script(argv[1]);
    if (!script)
        return fail(1, std::string("cannot read ") + argv[1]);
    // Declared first so that it is destroyed last, after the documents, the host and the control.
    orvextool::DocSession session;
    Documents docs;
    CKImageViewHost host(width, height);
    CKViewCtrl control;
    // The work size, host and painter are in place before onCreate, and the first paint comes
    // after it.
    control.setWorkSize(workW, workH);
    control.setHost(&host);
    host.setPainter([&control](CDC* dc) { control.onPaint(dc); });
    control.onCreate();
    host.paint();
    // Drops the events of creation and first paint, so the output starts with what the script's
    // first line causes.
    host.takeEvents();
    std::string line;
    int n = 0;
    while (std::getline(script, line)) {
        // Counts blank and comment lines as well, which keeps the printed numbers equal to the
        // line numbers in the script file.
        ++n;
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        if (w.empty() || w[0][0] == '#')
            continue;
        try {
            runLine(control, host, docs, w);
        } catch (const LineError& e) {
            // Pushes out the states already printed before the failure is reported. The failing
            // line's own events and state are not printed.
            std::fflush(stdout);
            return fail(1, "line " + std::to_string(n) + ": " + e.message);
        }
        for (const std::string& e : host.takeEvents())
            std::printf("  %s\n", e.c_str());
        std::printf("%s\n", stateLine(control, n).c_str());
    }
    return 0;
}

}  // namespace

// The sizes in this text repeat the defaults set in runViewCtrl, and the line list repeats
// runLine's branches; change them together.
TOOL_COMMAND("viewctrl",
             "viewctrl script SCRIPT [--size WxH] [--work W,H]\n"
             "the preview control on a window stand-in of WxH pixels (400x300) over a work rectangle of\n"
             "W by H mm (200,100); lines: add DOC, addone DOC PATH, clear, pen I RRGGBB, fill I RRGGBB,\n"
             "flag recolor|handles|rotatetoggle 0|1, selectable 0|1, fit, wheel D X Y, down|move|up X Y\n"
             "[shift] [ctrl], timer 1, cursor X Y, paint [OUT.png], print; prints the control's state after each",
             runViewCtrl);
