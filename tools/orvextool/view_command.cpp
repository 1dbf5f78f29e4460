// orvextool view: the main view without a display, on a window stand-in of
// a given client size: scripted view actions, one-paint renders and the
// view's ruler arithmetic. Settings are loaded as `doc` loads them and never
// written back.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/lgp/lgp_grid_dialogs.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/settings/ini_values.h"
#include "orvex/view/view.h"
#include "orvex/view/view_ctrl.h"
#include "orvex/view/view_stand_in.h"
#include "platform/atomic_file.h"
#include "platform/dc_cairo.h"
#include "platform/dialog_hook.h"
#include "platform/dialog_model.h"
#include "platform/file_dialog.h"
#include "platform/resources.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/lgp_dialog_support.h"
#include "tools/orvextool/tool_args.h"
#include "tools/shapetool/stdio_feeder.h"

namespace {

using orvextool::cannotWrite;
using orvextool::fail;

// Thrown by the parsing helpers and the line handlers for anything wrong in the input. runScript
// puts the script's line number before the message and returns 1, runRender and runRasterize
// return 1 with the bare message, and runCalc returns 2.
struct LineError {
    std::string message;
};

// Splits at white space, so runs of blanks give no empty words and no argument of a script line
// can hold a blank. A blank line gives an empty list, which runScript skips before anything reads
// w[0].
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The whole word must be a number, so "1.5mm" is refused. errno is cleared first because strtod
// sets it only on a range error, and isfinite turns away "inf" and "nan", which strtod accepts.
double number(const std::string& word)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != 0 || errno != 0 || !std::isfinite(v))
        throw LineError{"bad number '" + word + "'"};
    return v;
}

// Base 10 only: "0x10" stops at the x and is refused, and "010" is ten. Only the range of long
// long is checked here; callers that need a narrower range check it themselves before they cast.
long long integer(const std::string& word)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end != 0 || errno != 0)
        throw LineError{"bad integer '" + word + "'"};
    return v;
}

// For "800x600" the first number must end exactly at the x and the second at the end of the text.
// "x600" and "800x" get past those tests with a zero for the absent side, which the range test
// then refuses. `w` and `h` are written only on success, so the callers' defaults survive a bad
// text.
bool parseSize(const std::string& text, int& w, int& h)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    char* end = nullptr;
    const long a = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x)
        return false;
    const long b = std::strtol(text.c_str() + x + 1, &end, 10);
    if (*end != 0 || a <= 0 || b <= 0 || a > CImageDC::MAX_SIDE || b > CImageDC::MAX_SIDE)
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// An empty item between two separators is kept, but a separator at the end adds none: "a,,b" gives
// three items and "3/" gives one. An empty text gives an empty list, which find() reports as a bad
// path.
std::vector<std::string> splitList(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, sep))
        out.push_back(item);
    return out;
}

// The view on its stand-in over one document, with the elements named by
// path: the id among the root's children (in arrival order), then "/i" per
// level.
class ViewSession {
public:
    ViewSession(CKDoc& doc, CKSetting& setting, int width, int height)
        : m_doc(doc), m_host(width, height), m_view(&m_host, &doc, &setting, nullptr)
    {
        // The view already holds the host's address from its construction; this is the link back.
        // It has to be there before onCreate runs, and the numbering comes last so that the
        // children of an opened document have ids before the first script line.
        m_host.setView(&m_view);
        m_view.onCreate();
        numberNew();
    }

    CKView& view() { return m_view; }
    CKImageViewHost& host() { return m_host; }

    // Gives ids to root children that have none yet.
    void numberNew()
    {
        CKRootCompound* root = m_doc.findRootCompound();
        if (root == nullptr || root->getChildElementList() == nullptr)
            return;
        CKObList* children = root->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            auto* e = static_cast<CKElement*>(children->GetNext(pos));
            bool known = false;
            // Known elements are found by comparing pointers only, as an entry may have left the
            // drawing. Ids are never given again: with children 0 and 1, deleting 1 and adding
            // another makes the new one 2, so the paths later in a script keep their meaning.
            for (CKElement* k : m_ids)
                known = known || k == e;
            if (!known)
                m_ids.push_back(e);
        }
    }

    // Turns a path into an element: "2/0/1" is the root child with id 2, then its first child,
    // then that child's second child. The first part is an id that stays with its element, the
    // later parts are positions in the lists as they are now. Throws LineError for a bad number,
    // an unknown id or a missing child.
    CKElement* find(const std::string& path)
    {
        const std::vector<std::string> parts = splitList(path, '/');
        if (parts.empty())
            throw LineError{"bad element path '" + path + "'"};
        const long long id = integer(parts[0]);
        // An element that has left the drawing (deleted, or cut away into
        // the history) is no element: its parent link still names the root.
        if (id < 0 || id >= static_cast<long long>(m_ids.size()) || !isInDrawing(m_ids[static_cast<size_t>(id)]))
            throw LineError{"no element " + path + " in the drawing"};
        CKElement* e = m_ids[static_cast<size_t>(id)];
        for (size_t i = 1; i < parts.size(); ++i) {
            auto* compound = dynamic_cast<CKCompound*>(e);
            const long long index = integer(parts[i]);
            // An element that is no compound has no list, so a path that goes on below it ends in
            // the same error as an index past the end.
            CKObList* list = compound != nullptr ? compound->getChildElementList() : nullptr;
            if (list == nullptr || index < 0 || index >= list->GetCount())
                throw LineError{"no element " + path};
            POSITION pos = list->FindIndex(static_cast<INT_PTR>(index));
            e = static_cast<CKElement*>(list->GetAt(pos));
        }
        return e;
    }

    // The reverse of find(): climbs from the element to a numbered child of the root, noting the
    // position in each parent on the way. The positions come out innermost first, so they are
    // written backwards: {2, 0} under id 3 gives "3/0/2". The answer is "?" when the climb ends
    // without meeting a numbered root child.
    std::string pathOf(CKElement* e)
    {
        std::vector<int> indexes;
        while (e != nullptr) {
            for (size_t i = 0; i < m_ids.size(); ++i)
                if (m_ids[i] == e && isRootChild(e)) {
                    std::string out = std::to_string(i);
                    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
                        out += "/" + std::to_string(*it);
                    return out;
                }
            auto* parent = dynamic_cast<CKCompound*>(e->getParent());
            if (parent == nullptr || parent->getChildElementList() == nullptr)
                break;
            int index = 0;
            CKObList* list = parent->getChildElementList();
            // The break comes before the increment, so `index` is the element's own position,
            // counted from 0.
            for (POSITION pos = list->GetHeadPosition(); pos != nullptr; ++index)
                if (list->GetNext(pos) == e)
                    break;
            indexes.push_back(index);
            e = parent;
        }
        return "?";
    }

    // The state after script line `n`; runRender passes 0, having no script. The lists of children
    // and selected elements are written as paths that find() takes, with "-" for an empty list.
    std::string stateLine(int n)
    {
        // Elements made by the line just run get their ids here, before pathOf needs them; without
        // this they would print as "?".
        numberNew();
        const CKTransformer& t = m_view.transformer();
        const SCROLLINFO& h = m_view.getScrollInfo(SB_HORZ);
        const SCROLLINFO& v = m_view.getScrollInfo(SB_VERT);
        std::string children;
        if (CKRootCompound* root = m_doc.findRootCompound())
            if (CKObList* list = root->getChildElementList())
                for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
                    children += (children.empty() ? "" : ",") + pathOf(static_cast<CKElement*>(list->GetNext(pos)));
        std::string selected;
        for (POSITION pos = m_doc.getSelectList()->GetHeadPosition(); pos != nullptr;)
            selected += (selected.empty() ? "" : ",") +
                        pathOf(static_cast<CKElement*>(m_doc.getSelectList()->GetNext(pos)));
        // Only the number fields go through the fixed buffer. The two lists can be of any length,
        // so they are joined on as strings afterwards.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer,
                      "%d: mode=0x%08X prev=0x%08X zoom=%.6f x0=%.6f y0=%.6f hscroll=%d/%u vscroll=%d/%u undo=%d "
                      "redo=%d children=",
                      n, m_view.getMode(), m_view.getPrevMode(), m_view.getZoom(), t.x0, t.y0, h.nPos, h.nPage,
                      v.nPos, v.nPage, static_cast<int>(m_doc.getUndoList().GetCount()),
                      static_cast<int>(m_doc.getRedoList().GetCount()));
        return buffer + (children.empty() ? "-" : children) + " selected=" + (selected.empty() ? "-" : selected);
    }

    // Replaces the selection: "none" only clears it, "all" takes everything, and anything else is
    // a list of paths such as "0,2/1". The paths are added one at a time, so a bad one throws with
    // the earlier ones already selected.
    void select(const std::string& what)
    {
        m_doc.clearSelection();
        if (what == "none")
            return;
        if (what == "all") {
            m_doc.selectAll(-1);
            return;
        }
        for (const std::string& p : splitList(what, ','))
            m_doc.addToSelection(find(p));
    }

private:
    // Goes by the parent link alone, so it also holds for an element that has left the root's list
    // but still names the root as its parent. Where that matters, as in find(), isInDrawing is the
    // test to use.
    bool isRootChild(CKElement* e) const
    {
        CKRootCompound* root = m_doc.findRootCompound();
        return root != nullptr && e != nullptr && e->getParent() == root;
    }

    // Whether the element is among the root's children now (by the list,
    // not by the element: one that left may be kept by the history only).
    bool isInDrawing(CKElement* e) const
    {
        CKRootCompound* root = m_doc.findRootCompound();
        CObList* list = root != nullptr ? root->getChildElementList() : nullptr;
        return list != nullptr && e != nullptr && list->Find(e) != nullptr;
    }

    CKDoc& m_doc;
    // Must stay declared before m_view: the view is built with this host's address, and in this
    // order it is also destroyed before the host.
    CKImageViewHost m_host;
    CKView m_view;
    // The index is the id. Entries are neither removed nor reordered, as that would change what
    // the paths in the rest of a script mean. An entry may point to an element no longer in the
    // drawing, so it is looked up in the root's list before it is used.
    std::vector<CKElement*> m_ids;
};

// A key of "Setting.ini" set in memory: the view's own keys (registry values
// among them) with the number rule the loader applies, the others through the
// settings file reader.
void setSetting(CKSetting& setting, const std::string& key, const std::string& value)
{
    // One setting reached directly through a member pointer. With `flag` set, any number other
    // than 0 is stored as 1; otherwise the number is stored as read.
    struct Key {
        const char* name;
        int CKSetting::*member;
        bool flag;
    };
    static const Key keys[] = {
        {"GRIDSETTING/GridSpaceX", &CKSetting::m_iGridSpaceX, false},
        {"GRIDSETTING/GridSpaceY", &CKSetting::m_iGridSpaceY, false},
        {"GRIDSETTING/GridStyle", &CKSetting::m_iGridStyle, false},
        {"GRIDSETTING/ShowGrid", &CKSetting::m_iShowGrid, false},
        {"GRIDSETTING/SnapToGrid", &CKSetting::m_iSnapToGrid, false},
        {"GRIDSETTING/SnapMode", &CKSetting::m_iSnapMode, false},
        {"registry/hotspot_time", &CKSetting::m_iHotspotTime, false},
        {"registry/hotspot_shift", &CKSetting::m_iHotspotShift, false},
        {"OPERTION/DispyStartPt", &CKSetting::m_iDispyStartPt, true},
        {"OPERTION/DispyDicrt", &CKSetting::m_iDispyDicrt, true},
        {"OPERTION/DispyAccelExten", &CKSetting::m_iDispyAccelExten, true},
        {"DIVIDEELEMENT/DRectHeight", &CKSetting::m_iDRectHeight, false},
        {"DIVIDEELEMENT/DRectWidth", &CKSetting::m_iDRectWidth, false},
        {"DIVIDEELEMENT/DDirection", &CKSetting::m_iDDirection, false},
        {"DIVIDEELEMENT/DRectCrossSize", &CKSetting::m_iDRectCrossSize, false},
        {"DIVIDEELEMENT/DRectCrossLeft", &CKSetting::m_iDRectCrossLeft, false},
        {"DIVIDEELEMENT/DRectCrossTop", &CKSetting::m_iDRectCrossTop, false},
    };
    // The table is asked before the general reader, so a key listed here never reaches
    // setSettingIniValue. For a value of 5, OPERTION/DispyDicrt becomes 1 while
    // GRIDSETTING/GridStyle becomes 5.
    for (const Key& k : keys)
        if (key == k.name) {
            const std::wstring text = orvextool::wide(value.c_str());
            const int v = iniDetail::toInt(text.c_str(), IniConv::Integer);
            setting.*k.member = k.flag ? (v != 0 ? 1 : 0) : v;
            return;
        }
    // Any other key of "Setting.ini", SECTION/KEY, as the file reader takes it.
    const size_t slash = key.find('/');
    // Split at the first slash: "A/B/C" is key "B/C" in section "A". A key without a slash goes
    // straight to the error.
    if (slash != std::string::npos &&
        setting.setSettingIniValue(CString(orvextool::wide(key.substr(0, slash).c_str()).c_str()),
                                   CString(orvextool::wide(key.substr(slash + 1).c_str()).c_str()),
                                   CString(orvextool::wide(value.c_str()).c_str())))
        return;
    throw LineError{"unknown setting " + key};
}

// Reports trouble by throwing, so whenever it returns the answer is true and the callers need not
// look at it. errno is passed on at once, as cannotWrite asks, before another call can change it.
bool savePng(CImageDC* picture, const std::string& path)
{
    if (picture == nullptr)
        throw LineError{"nothing was painted to write to " + path};
    if (!picture->SaveAsPng(path.c_str()))
        throw LineError{cannotWrite(path, errno)};
    return true;
}

// The prefix, the element's text and the line end all go through the same stdout stream, so they
// come out in this order. The document is printed this way too, as it can be passed as an
// IKTextable like an element.
void printElementText(const char* prefix, IKTextable* element)
{
    std::fputs(prefix, stdout);
    StdioTextFeeder out(stdout);
    out.begin(true);
    element->writeText(&out);
    out.end();
    std::fputc('\n', stdout);
}

// What the next dialogs of a script answer.
struct DialogAnswer {
    int templateId = 0;
    bool ok = false;
    // In the order of the template's row in dialogFields. With fewer values than fields, the
    // remaining fields keep what the dialog put in them.
    std::vector<std::string> values;
};

// Filled by the script's "answer" lines and taken from the front when the program asks. An answer
// must therefore be queued before the line that opens its box or dialog. Each kind has its own
// queue, so only the order within a kind counts, and an unused answer waits for a later line.
// Popup menu answers are kept in the host instead.
struct Answers {
    std::deque<int> boxes;
    std::deque<std::string> files;  // "" cancels
    std::deque<DialogAnswer> dialogs;
    // The number as written in the script, RRGGBB; the dialog hook in runScript turns it into a
    // colour reference.
    std::deque<long long> colours;  // -1 cancels
    std::deque<std::string> lgpScripts;  // driver scripts of the grid dialogs
};

// The controls a modal dialog's answer fills, in the order of its fields: an
// edit takes the text, a radio group the index of the radio to check (the
// radios from the first id on, or the listed ids in the group's order), a
// check box 0 or 1, a list the index of the item to select.
enum class FieldKind { Edit, Radio, Check, List };
// For a radio group with no listed radios, `id` is the first radio and the answer is added to it:
// answer 2 on 1825 checks 1827. Where the ids do not run in the group's order, `radios` lists them
// and `id` is not used.
struct DialogField {
    int id;
    FieldKind kind = FieldKind::Edit;
    std::vector<int> radios{};
};
struct DialogFields {
    UINT templateId;
    std::vector<DialogField> fields;
};

// Null for a template that is not listed; such a dialog can still be answered with ok or cancel,
// but takes no values. The order of a row is part of the script format: moving a field changes
// what the values in existing scripts fill. The pointer leads into a static table and stays valid.
const DialogFields* dialogFields(UINT templateId)
{
    constexpr FieldKind E = FieldKind::Edit, R = FieldKind::Radio, C = FieldKind::Check, L = FieldKind::List;
    static const DialogFields known[] = {
        {341, {{1823, E}, {1824, E}, {1825, R}, {1829, E}, {1830, E}, {1831, E}}},
        // Ordering Method: method, row height, column width, radius,
        // Optimize Path Start, ALL.
        {226, {{0, R, {1279, 1278, 1276}}, {1267, E}, {1269, E}, {1273, E}, {1324, C}, {1325, C}}},
        // Batch replicate: quantities, intervals, area mode, area width and
        // height, Compound Draw.
        {148, {{1035, E}, {1038, E}, {1037, E}, {1040, E}, {1764, R}, {1029, E}, {1030, E}, {1906, C}}},
        {160, {{1087, E}}},
        {216, {{1249, E}, {1250, E}}},
        // Profile: distance, connection, colour, Keep Original, Enveloping
        // Line, Only Out.
        {240, {{1293, E}, {1349, L}, {1350, L}, {1324, C}, {1565, C}, {1325, C}}},
        {325, {{1711, E}, {1349, L}}},
        {334, {{1792, C}, {1793, C}}},
        {337, {{1802, E}}},
        {349, {{1866, E}, {1867, E}}},
        {354, {{1891, E}, {1892, E}, {1893, R}, {1896, E}, {1897, E}, {1898, E}}},
    };
    for (const DialogFields& d : known)
        if (d.templateId == templateId)
            return &d;
    return nullptr;
}

// Answers a modal dialog model from the queue: the next answer must name its
// template; the values go into its fields, then OK or Cancel is pressed. A
// dialog without a matching answer is cancelled.
int answerModal(Answers& answers, platform::CDialogModel& model, std::vector<std::string>& shown, CKDoc& doc)
{
    // Noted before anything else, so the dialog shows in the output even when it goes on to be
    // cancelled. `shown` is the list that runScript prints after each line.
    shown.push_back("dialog " + std::to_string(model.getTemplateId()));
    // This dialog is told as a line of its figures and closed with OK at once; it uses up no
    // queued answer.
    if (auto* stat = dynamic_cast<CKLGPStatModel*>(&model)) {
        char line[256];
        std::snprintf(line, sizeof line, "lgp-stat %d %d %d %d %d %.6f %.6f %.6f %.6f", stat->m_iRows, stat->m_iCols,
                      stat->m_iWidth, stat->m_iHeight, stat->m_iCount, stat->m_dMinLength, stat->m_dMaxLength,
                      stat->m_dMinGap, stat->m_dMaxGap);
        shown.push_back(line);
        model.click(IDOK);
        return IDOK;
    }
    // A grid dialog runs the next "answer lgp" script's driver lines;
    // unanswered it is cancelled.
    if (auto* grid = dynamic_cast<CKLGPGridDlgBase*>(&model)) {
        if (answers.lgpScripts.empty())
            return IDCANCEL;
        const std::string path = answers.lgpScripts.front();
        answers.lgpScripts.pop_front();
        std::ifstream file(path);
        if (!file)
            throw LineError{"cannot read " + path};
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        // The path has already left the queue and the file is read in full, so each script drives
        // one dialog.
        orvextool::DrivenDialog extras = orvextool::lgpGridDriverExtras(grid, &doc);
        std::string error;
        std::fflush(stdout);
        // The driver's message gets the path of the dialog script in front; runScript then adds
        // the number of the line in the main script that opened the dialog.
        if (!orvextool::driveDialogLines(model, extras, lines, error))
            throw LineError{path + ": " + error};
        // Any result other than IDOK counts as Cancel, also that of a dialog which the driver
        // lines left open.
        return model.getResult() == IDOK ? IDOK : IDCANCEL;
    }
    // Only the front answer is looked at. One for another template is not skipped but stays in the
    // queue, so dialogs that do not match it are cancelled until its own template comes up.
    if (answers.dialogs.empty() || answers.dialogs.front().templateId != static_cast<int>(model.getTemplateId())) {
        model.endDialog(IDCANCEL);
        return IDCANCEL;
    }
    // Copied, because pop_front destroys the entry that a reference would point to.
    const DialogAnswer a = answers.dialogs.front();
    answers.dialogs.pop_front();
    if (const DialogFields* fields = dialogFields(model.getTemplateId()))
        for (size_t i = 0; i < a.values.size() && i < fields->fields.size(); ++i) {
            const DialogField& f = fields->fields[i];
            // atoi gives 0 for a value that is no number. An edit field does not use `v`; it gets
            // the text itself.
            const int v = std::atoi(a.values[i].c_str());
            switch (f.kind) {
            case FieldKind::Radio:
                if (!f.radios.empty()) {
                    // The value is a position in the listed order: for template 226, value 1
                    // clicks 1278. A value outside the list leaves the group as it is.
                    if (v >= 0 && v < static_cast<int>(f.radios.size()))
                        model.click(f.radios[static_cast<size_t>(v)]);
                } else {
                    model.checkRadio(f.id + v);
                }
                break;
            case FieldKind::Check:
                // A click turns the box over, so it is made only when the present state differs
                // from the wanted one: a checked box with value 1 is left alone, with value 0 it
                // is clicked.
                if ((model.getCheck(f.id) == 1) != (v != 0))
                    model.click(f.id);
                break;
            case FieldKind::List:
                model.select(f.id, v);
                break;
            case FieldKind::Edit:
                model.typeText(f.id, CString(orvextool::wide(a.values[i].c_str()).c_str()));
                break;
            }
        }
    model.click(a.ok ? IDOK : IDCANCEL);
    // The press may leave the dialog open, for instance when OK does not accept a value. The
    // script has nothing more to enter by then, so the dialog is cancelled.
    if (model.getResult() == platform::CDialogModel::RESULT_OPEN)
        model.endDialog(IDCANCEL);
    return model.getResult();
}

// The key and button flags of the words after X Y ("shift", "ctrl").
UINT mouseFlags(const std::vector<std::string>& w, size_t from, CKImageViewHost& host)
{
    // Takes the words from index `from` on and throws on any word other than "shift" or "ctrl", so
    // a stray argument at the end of a mouse, key or cursor line is an error.
    UINT flags = 0;
    for (size_t i = from; i < w.size(); ++i) {
        if (w[i] == "shift")
            flags |= MK_SHIFT;
        else if (w[i] == "ctrl")
            flags |= MK_CONTROL;
        else
            throw LineError{"unknown key '" + w[i] + "'"};
    }
    // Code that asks the window for the keys then sees the same state as the flags. Each call
    // replaces the state, so a line without key words releases both keys; the "key" and "cursor"
    // lines call this for that effect alone.
    host.setKeys((flags & MK_SHIFT) != 0, (flags & MK_CONTROL) != 0);
    return flags;
}

// A name from the table, or else a decimal key code from 1 to 255. A digit is therefore a code and
// not the key with that digit on it: "8" is key code 8.
UINT keyCode(const std::string& name)
{
    static const struct {
        const char* name;
        UINT code;
    } keys[] = {{"left", VK_LEFT},   {"up", VK_UP},         {"right", VK_RIGHT}, {"down", VK_DOWN},
                {"enter", VK_RETURN}, {"esc", VK_ESCAPE},   {"delete", VK_DELETE}, {"shift", VK_SHIFT},
                {"ctrl", VK_CONTROL}, {"w", 0x57}};
    for (const auto& k : keys)
        if (name == k.name)
            return k.code;
    const long long code = integer(name);
    if (code <= 0 || code > 255)
        throw LineError{"bad key '" + name + "'"};
    return static_cast<UINT>(code);
}

// Handles the lines that act as the user: mouse, keys, timer, queued answers and the split
// buttons. False means only that the first word is not one of these, and runScript then hands the
// line to runLine; errors are thrown. The first word must exist.
bool runInputLine(ViewSession& s, Answers& answers, const std::vector<std::string>& w)
{
    CKView& view = s.view();
    const std::string& op = w[0];
    auto point = [&]() {
        if (w.size() < 3)
            throw LineError{"'" + op + "' needs X Y"};
        return CPoint(static_cast<int>(integer(w[1])), static_cast<int>(integer(w[2])));
    };
    // A press or a double click carries its own button in the flags. A release does not, as the
    // button is already up when Windows sends that message, and "move" is sent with no button
    // held.
    static const struct {
        const char* name;
        void (CKView::*handler)(UINT, CPoint);
        UINT button;
    } mouse[] = {{"down", &CKView::OnLButtonDown, MK_LBUTTON}, {"up", &CKView::OnLButtonUp, 0},
                 {"move", &CKView::OnMouseMove, 0},            {"dbl", &CKView::OnLButtonDblClk, MK_LBUTTON},
                 {"rdown", &CKView::OnRButtonDown, MK_RBUTTON}, {"rup", &CKView::OnRButtonUp, 0},
                 {"mdown", &CKView::OnMButtonDown, MK_MBUTTON}, {"mup", &CKView::OnMButtonUp, 0}};
    for (const auto& m : mouse)
        if (op == m.name) {
            const CPoint p = point();
            const UINT flags = mouseFlags(w, 3, s.host()) | m.button;
            // Set before the handler is called, so a handler that asks the host for the cursor
            // finds it at the event's own point.
            s.host().setCursorPos(POINT{p.x, p.y});
            (view.*m.handler)(flags, p);
            return true;
        }
    if (op == "key") {
        if (w.size() < 3 || (w[1] != "down" && w[1] != "up"))
            throw LineError{"'key' takes down|up NAME [shift] [ctrl]"};
        const UINT code = keyCode(w[2]);
        mouseFlags(w, 3, s.host());
        // W carries its scan code's bits in the flags, as the window gives it.
        const UINT keyFlags = code == 0x57 ? 0x11 : 0;
        if (w[1] == "down")
            view.OnKeyDown(code, 1, keyFlags);
        else
            view.OnKeyUp(code, 1, keyFlags);
    } else if (op == "timer") {
        if (w.size() != 2)
            throw LineError{"'timer' takes an id"};
        view.onTimer(static_cast<UINT_PTR>(integer(w[1])));
    } else if (op == "cursor") {
        const CPoint p = point();
        mouseFlags(w, 3, s.host());
        s.host().setCursorPos(POINT{p.x, p.y});
        // Reset first, so that the number printed is what OnSetCursor set for this point and not a
        // leftover from an earlier line.
        s.host().setCursor(0);
        if (view.OnSetCursor(HTCLIENT))
            std::printf("  cursor %d\n", s.host().getCursor());
        else
            std::printf("  cursor default\n");
    } else if (op == "show") {
        if (w.size() != 1)
            throw LineError{"'show' takes no argument"};
        char locate[80] = "-";
        if (view.m_pLocateMark != nullptr)
            std::snprintf(locate, sizeof locate, "%.6f,%.6f", view.m_pLocateMark->x, view.m_pLocateMark->y);
        std::printf("  view rotate=%d centre=%.6f,%.6f handle=%d locate=%s\n", view.m_bRotateHandles ? 1 : 0,
                    view.m_ptCentre.x, view.m_ptCentre.y, view.m_nHandle, locate);
        // Three cases: the path for a group that has a parent, "root" for one without a parent,
        // and "-" when there is no group.
        const std::string group =
            view.m_pOrderGroup != nullptr && view.m_pOrderGroup->getParent() != nullptr
                ? s.pathOf(view.m_pOrderGroup)
                : view.m_pOrderGroup != nullptr ? std::string("root") : std::string("-");
        std::printf("  tools draw=%d node=%d bridge=%d width=%.6f group=%s pending=%d clicksort=%d mousesort=%d "
                    "clipboard=%d\n",
                    view.m_nDrawTool, view.m_nNodeTool, view.m_nBridgeTool, view.m_dBridgeWidth, group.c_str(),
                    view.m_pPendingOrder != nullptr ? 1 : 0, view.m_bClickSorting ? 1 : 0,
                    view.m_bMouseSorting ? 1 : 0, static_cast<int>(CKView::clipboard().GetCount()));
    } else if (op == "answer" && w.size() == 3 && w[1] == "lgp") {
        // Only the path is queued. The file is opened when a grid dialog comes up, so a missing
        // file is reported for the line that opens the dialog and not for this one.
        answers.lgpScripts.push_back(w[2]);
    } else if (op == "answer" && w.size() >= 4 && w[1] == "dialog") {
        if (w[3] != "ok" && w[3] != "cancel")
            throw LineError{"'answer dialog' takes ID ok|cancel [V...]"};
        DialogAnswer a;
        a.templateId = static_cast<int>(integer(w[2]));
        a.ok = w[3] == "ok";
        // The values start at the fifth word; the test for at least four words makes this an empty
        // range when there are none.
        a.values.assign(w.begin() + 4, w.end());
        const DialogFields* fields = dialogFields(static_cast<UINT>(a.templateId));
        // Checked here although answerModal would just leave out the surplus, so that the error
        // names the "answer" line itself.
        if (!a.values.empty() && (fields == nullptr || a.values.size() > fields->fields.size()))
            throw LineError{"dialog " + w[2] + " takes at most " +
                            std::to_string(fields != nullptr ? fields->fields.size() : 0) + " value(s)"};
        answers.dialogs.push_back(a);
    } else if (op == "split") {
        if (w.size() != 2)
            throw LineError{"'split' takes border|markers|add"};
        if (w[1] == "border")
            view.previewSplitBorder();
        else if (w[1] == "markers")
            view.previewSplitMarkers();
        else if (w[1] == "add")
            view.addSplitMarkers();
        else
            throw LineError{"'split' takes border|markers|add"};
    } else if (op == "answer") {
        // Reached by the "answer" lines that the two longer forms above did not take, so an
        // "answer dialog" without ok or cancel ends up in the errors here.
        if (w.size() != 3)
            throw LineError{"'answer' takes box|file|popup|dialog|lgp and an answer"};
        if (w[1] == "box") {
            static const struct {
                const char* name;
                int id;
            } buttons[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
            for (const auto& b : buttons)
                if (w[2] == b.name) {
                    answers.boxes.push_back(b.id);
                    return true;
                }
            throw LineError{"bad box answer '" + w[2] + "'"};
        } else if (w[1] == "file") {
            // A cancel is queued as an empty path and not left out, so it keeps its place among
            // the file answers.
            answers.files.push_back(w[2] == "cancel" ? std::string() : w[2]);
        } else if (w[1] == "colour") {
            if (w[2] == "cancel") {
                answers.colours.push_back(-1);
            } else {
                char* end = nullptr;
                const long long rgb = std::strtoll(w[2].c_str(), &end, 16);
                // Six characters are required, so a short form like "fff" is refused instead of
                // being read as a dark blue.
                if (w[2].size() != 6 || *end != 0)
                    throw LineError{"bad colour '" + w[2] + "', want RRGGBB"};
                answers.colours.push_back(rgb);
            }
        } else if (w[1] == "popup") {
            // The host keeps these answers itself; 0 stands for a menu closed without a choice.
            s.host().m_popupAnswers.push_back(w[2] == "none" ? 0 : static_cast<int>(integer(w[2])));
        } else {
            throw LineError{"'answer' takes box, file, colour or popup"};
        }
    } else {
        return false;
    }
    return true;
}

// Handles the lines that runInputLine did not know: window size, painting, scrolling, commands,
// settings and the printing lines. A word unknown here as well is an error, which ends the script.
void runLine(ViewSession& s, CKDoc& doc, CKSetting& setting, const std::vector<std::string>& w)
{
    CKView& view = s.view();
    const std::string& op = w[0];
    // `n` counts the first word too: need(3) asks for two arguments, and the message gives that
    // smaller number.
    auto need = [&](size_t n) {
        if (w.size() != n)
            throw LineError{"'" + op + "' takes " + std::to_string(n - 1) + " argument(s)"};
    };
    if (op == "size") {
        need(3);
        const long long width = integer(w[1]), height = integer(w[2]);
        // Checked while still long long, since the cast to int could turn a huge number into one
        // that looks valid.
        if (width <= 0 || height <= 0 || width > CImageDC::MAX_SIDE || height > CImageDC::MAX_SIDE)
            throw LineError{"bad size"};
        s.host().resize(static_cast<int>(width), static_cast<int>(height));
    } else if (op == "paint") {
        if (w.size() > 2)
            throw LineError{"'paint' takes at most one file"};
        s.host().paint();
        if (w.size() == 2)
            savePng(s.host().getPicture(), w[1]);
    } else if (op == "snapshot") {
        need(2);
        // Writes the picture as the last paint left it, without painting again, so changes made
        // since then do not show in the file.
        savePng(s.host().getPicture(), w[1]);
    } else if (op == "fit") {
        need(5);
        view.fitRect(CKRect(number(w[1]), number(w[2]), number(w[3]), number(w[4])));
        // Comes after fitRect, as the scroll bars depend on the part of the document that is now
        // in view.
        view.updateScrollBars();
        view.invalidate(true);
    } else if (op == "wheel") {
        need(4);
        const long long delta = integer(w[1]);
        // Windows passes the wheel's turn as a signed 16-bit number, 120 for one notch, so
        // anything wider could not come from a real wheel and would be cut by the cast.
        if (delta < -32768 || delta > 32767)
            throw LineError{"bad wheel delta"};
        view.onMouseWheel(0, static_cast<short>(delta),
                          POINT{static_cast<LONG>(integer(w[2])), static_cast<LONG>(integer(w[3]))});
    } else if (op == "hscroll" || op == "vscroll") {
        if (w.size() < 2)
            throw LineError{"'" + op + "' needs a request"};
        static const struct {
            const char* name;
            UINT code;
            bool pos;
        } requests[] = {{"lineback", SB_LINEUP, false}, {"linefwd", SB_LINEDOWN, false},
                        {"pageback", SB_PAGEUP, false}, {"pagefwd", SB_PAGEDOWN, false},
                        {"begin", SB_TOP, false},       {"end", SB_BOTTOM, false},
                        {"thumb", SB_THUMBPOSITION, true}, {"track", SB_THUMBTRACK, true}};
        for (const auto& r : requests)
            if (w[1] == r.name) {
                // The two thumb requests carry a position and need a third word, as in "hscroll
                // thumb 40"; the others take none, as in "hscroll linefwd".
                need(r.pos ? 3 : 2);
                const UINT pos = r.pos ? static_cast<UINT>(integer(w[2])) : 0;
                if (op == "hscroll")
                    view.onHScroll(r.code, pos);
                else
                    view.onVScroll(r.code, pos);
                return;
            }
        throw LineError{"unknown scroll request '" + w[1] + "'"};
    } else if (op == "bus") {
        need(2);
        const int id = static_cast<int>(integer(w[1]));
        CKMessage message(id, L"");
        std::printf("  bus %d handled=%d\n", id, view.onMessage(&message, nullptr, 0) ? 1 : 0);
    } else if (op == "cmd" || op == "update") {
        need(2);
        const UINT id = static_cast<UINT>(integer(w[1]));
        CCmdUI ui;
        ui.m_nID = id;
        // The state is asked first, as a menu does, from the view and then from the document if
        // the view does not answer. Both "cmd" and "update" come through here, so "cmd" does not
        // run a command that "update" would show as disabled.
        if (!view.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr))
            doc.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        if (op == "update") {
            std::printf("  update %u enabled=%d checked=%d\n", id, ui.m_bEnabled ? 1 : 0, ui.m_nCheck);
        } else if (!ui.m_bEnabled) {
            // A disabled command is a result to show and the script goes on; a command that
            // neither the view nor the document handles is an error.
            std::printf("  disabled\n");
        } else if (!view.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr) && !doc.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) {
            throw LineError{"no handler for command " + w[1]};
        }
    } else if (op == "select") {
        need(2);
        s.select(w[1]);
    } else if (op == "setting") {
        need(3);
        setSetting(setting, w[1], w[2]);
    } else if (op == "topixel") {
        need(3);
        CKPoint p(number(w[1]), number(w[2]));
        view.transformer().transform(p);
        std::printf("  pixel %.6f %.6f\n", p.x, p.y);
    } else if (op == "todoc") {
        need(3);
        CKPoint p(number(w[1]), number(w[2]));
        // The way back needs the inverse of the view's transformer, and a transformer that has
        // none is told by an exception. It is turned into a LineError here, so that the script
        // ends with a message and a line number.
        try {
            view.transformer().getCounterTransformer().transform(p);
        } catch (...) {
            throw LineError{"the view transformer has no inverse"};
        }
        std::printf("  doc %.6f %.6f\n", p.x, p.y);
    } else if (op == "print") {
        if (w.size() > 2)
            throw LineError{"'print' takes at most one path"};
        if (w.size() == 2)
            printElementText(("  element " + w[1] + " ").c_str(), s.find(w[1]));
        else
            printElementText("  text ", &doc);
    } else {
        throw LineError{"unknown line '" + op + "'"};
    }
}

// The word "new" gives an empty document, so a file of that name has to be written as "./new". The
// callers return 1 on false without adding a message of their own.
bool openOrNew(CKDoc& doc, const char* arg)
{
    if (std::strcmp(arg, "new") == 0) {
        doc.OnNewDocument();
        return true;
    }
    return orvextool::openDocument(doc, orvextool::filePath(arg));
}

// Runs a script over a document: argv[0] is the document, argv[1] the script, the rest options.
// The answer handlers are installed first, then the document is opened and put in a view. Each
// line is run and followed by its events and the view's state. The first bad line ends the run
// with 1, and in that case nothing is saved to the -o file.
int runScript(int argc, char** argv)
{
    if (argc < 2)
        return fail(2, "usage: view script DOC SCRIPT [--size WxH] [-o OUT.dru]");
    int width = 800, height = 600;
    std::string out;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!parseSize(argv[++i], width, height))
                return fail(2, "bad size, want WxH");
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            return fail(2, std::string("unknown argument ") + argv[i]);
        }
    }
    claimStandardOutputNamedIn(argv[1]);
    std::ifstream script(argv[1]);
    if (!script)
        return fail(1, std::string("cannot read ") + argv[1]);
    // What boxes and dialogs told since the last line that was run. Printed and emptied after each
    // line, and read once more when the final save fails.
    std::vector<std::string> boxes;
    Answers answers;
    auto boxAnswer = [&boxes, &answers](const CString& text, UINT type) {
        std::string escaped;
        // A line break in a message is written as \n in two characters, so each box stays one line
        // of output.
        for (char c : text.ToUtf8())
            escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        boxes.push_back("box " + escaped);
        if (answers.boxes.empty())
            return platform::defaultMessageBoxAnswer(type);
        const int answer = answers.boxes.front();
        answers.boxes.pop_front();
        return answer;
    };
    orvextool::DocSession session(boxAnswer);
    // File dialogs answer the queued paths; unanswered ones are cancelled.
    struct FileAnswers {
        // Put back by the destructor, so the handler, which holds a reference to `answers`, is
        // gone before `answers` is.
        platform::FileDialogHandler previous;
        explicit FileAnswers(Answers& a)
        {
            previous = platform::setFileDialogHandler([&a](const platform::FileDialogRequest&, CString& path) {
                // An empty queue and a queued cancel end the same way, but only the queued one is
                // taken off.
                if (a.files.empty() || a.files.front().empty()) {
                    if (!a.files.empty())
                        a.files.pop_front();
                    return static_cast<int>(IDCANCEL);
                }
                path = CString(orvextool::filePath(a.files.front().c_str()).c_str());
                a.files.pop_front();
                return static_cast<int>(IDOK);
            });
        }
        ~FileAnswers() { platform::setFileDialogHandler(previous); }
    } fileAnswers(answers);
    CKDoc doc;
    // Modal dialogs answer from the queue; message boxes, which then come
    // through the same hook, are answered as before.
    struct ModalAnswers {
        // The hook refers to `answers`, `boxes` and `doc`, so this object must be declared after
        // all three: it is then destroyed first and puts the earlier hook back while they still
        // exist.
        platform::DialogHook previous;
        ModalAnswers(Answers& a, std::vector<std::string>& shown,
                     std::function<int(const CString&, UINT)> box, CKDoc& doc)
        {
            previous = platform::setDialogHook([&a, &shown, box, &doc](platform::DialogRequest& r) {
                platform::DialogAnswer out;
                if (r.kind == platform::DialogKind::MessageBox)
                    out.result = box(r.text, r.type);
                else if (r.kind == platform::DialogKind::Modal && r.model != nullptr)
                    out.result = answerModal(a, *r.model, shown, doc);
                else if (r.kind == platform::DialogKind::Colour) {
                    shown.push_back("colour");
                    // With no colour queued, or with -1 at the front, the answer keeps its initial
                    // result. The -1 is still taken off the queue below.
                    if (!a.colours.empty() && a.colours.front() >= 0) {
                        // RRGGBB into the 0x00BBGGRR of a colour reference.
                        const long long rgb = a.colours.front();
                        // Red and blue change places and green stays: 112233 becomes 0x00332211.
                        out.colour = static_cast<COLORREF>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
                        out.result = IDOK;
                    }
                    if (!a.colours.empty())
                        a.colours.pop_front();
                }
                return out;
            });
        }
        ~ModalAnswers() { platform::setDialogHook(std::move(previous)); }
    } modalAnswers(answers, boxes, boxAnswer, doc);
    // The hooks are already in place, so boxes that come up while the document loads are answered
    // from the defaults and shown with the output of the first line run.
    if (!openOrNew(doc, argv[0]))
        return 1;
    ViewSession s(doc, session.setting(), width, height);
    s.host().paint();
    s.host().takeEvents();
    std::string line;
    int n = 0;
    while (std::getline(script, line)) {
        // Blank lines and # lines are counted as well, so the number in a message or a state line
        // is the line's number in the script file.
        ++n;
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        try {
            if (!runInputLine(s, answers, w))
                runLine(s, doc, session.setting(), w);
        } catch (const LineError& e) {
            // Standard output may be buffered while standard error is not; the flush puts the
            // output of the earlier lines ahead of the message when both go to the same place.
            std::fflush(stdout);
            return fail(1, "line " + std::to_string(n) + ": " + e.message);
        }
        // For each line the output is first what the line itself printed, then the host's events,
        // then the boxes and dialogs, and last the state line.
        std::vector<std::string> events = s.host().takeEvents();
        events.insert(events.end(), boxes.begin(), boxes.end());
        boxes.clear();
        for (const std::string& e : events)
            std::printf("  %s\n", e.c_str());
        std::printf("%s\n", s.stateLine(n).c_str());
    }
    if (!out.empty()) {
        const std::wstring path = orvextool::filePath(out.c_str());
        if (!orvextool::savesDocumentAt(path))
            return fail(1, out + ": documents are saved as .dru files");
        if (!doc.OnSaveDocument(path.c_str())) {
            // What the save told in its boxes says why.
            std::string told;
            // Cuts the leading "box " off. The list was emptied after the last line run, so what
            // it holds now comes from the save.
            for (const std::string& box : boxes)
                told += "; " + box.substr(4);
            return fail(1, "the document was not saved to " + out + told);
        }
    }
    return 0;
}

// Opens a document, paints it once and writes the picture. Unlike runScript it installs no answer
// queues of its own. Any selection and fit are applied before the paint, so that the picture shows
// them.
int runRender(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, "usage: view render DOC -o OUT.png [--size WxH] [--select PATHS] [--fit L,T,R,B]");
    int width = 800, height = 600;
    std::string out, select, fit;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!parseSize(argv[++i], width, height))
                return fail(2, "bad size, want WxH");
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--select") == 0 && i + 1 < argc) {
            select = argv[++i];
        } else if (std::strcmp(argv[i], "--fit") == 0 && i + 1 < argc) {
            fit = argv[++i];
        } else {
            return fail(2, std::string("unknown argument ") + argv[i]);
        }
    }
    if (out.empty())
        return fail(2, "view render: -o OUT.png is required");
    orvextool::DocSession session;
    CKDoc doc;
    if (!openOrNew(doc, argv[0]))
        return 1;
    ViewSession s(doc, session.setting(), width, height);
    try {
        if (!select.empty())
            s.select(select);
        if (!fit.empty()) {
            const std::vector<std::string> sides = splitList(fit, ',');
            if (sides.size() != 4)
                throw LineError{"--fit wants L,T,R,B"};
            // Cleared before the fit so that the paint below keeps the rectangle asked for.
            s.view().m_bFitOnPaint = false;
            s.view().fitRect(CKRect(number(sides[0]), number(sides[1]), number(sides[2]), number(sides[3])));
            s.view().updateScrollBars();
        }
        s.host().paint();
        savePng(s.host().getPicture(), out);
    } catch (const LineError& e) {
        return fail(1, e.message);
    }
    std::printf("%s\n", s.stateLine(0).c_str());
    return 0;
}

// The bitmap element's image as a BMP file: the file header, then the
// element's own header, colour table and rows.
bool writeBmp(const CKBitmap& bitmap, const std::string& path)
{
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.getImage());
    // Both the address and the byte count are tested before the header is read, as the sizes below
    // come from its fields.
    if (header == nullptr || bitmap.getByteCount() <= 0)
        return false;
    const uint32_t table = static_cast<uint32_t>(CKBitmap::getDibColorCount(header)) * 4;
    const uint32_t size = 14 + static_cast<uint32_t>(bitmap.getByteCount());
    // Where the rows start, counted from the beginning of the file. With a 40-byte header and two
    // colours of 4 bytes each that is 14 + 40 + 8 = 62.
    const uint32_t offset = 14 + header->biSize + table;
    unsigned char fileHeader[14] = {'B', 'M'};
    // A BMP file stores its numbers low byte first. The shifts write them so whatever the
    // machine's own byte order: the file size at bytes 2 to 5 and the offset at 10 to 13. The
    // reserved bytes between them stay zero from the initializer.
    for (int i = 0; i < 4; ++i) {
        fileHeader[2 + i] = static_cast<unsigned char>(size >> (8 * i));
        fileHeader[10 + i] = static_cast<unsigned char>(offset >> (8 * i));
    }
    std::string bytes(reinterpret_cast<const char*>(fileHeader), sizeof fileHeader);
    bytes.append(reinterpret_cast<const char*>(bitmap.getImage()), static_cast<size_t>(bitmap.getByteCount()));
    // Replaced whole: a write that fails leaves the file as it was.
    return platform::replaceFile(path, bytes);
}

// Makes a bitmap of one element and writes it as a BMP. No window picture is painted: the view is
// there to do the conversion, and a ViewSession to find the element by its path.
int runRasterize(int argc, char** argv)
{
    const char* usage = "usage: view rasterize DOC --element PATH --px WxH -o OUT.bmp";
    if (argc < 1)
        return fail(2, usage);
    std::string element, out;
    int width = 0, height = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--element") == 0 && i + 1 < argc) {
            element = argv[++i];
        } else if (std::strcmp(argv[i], "--px") == 0 && i + 1 < argc) {
            if (!parseSize(argv[++i], width, height))
                return fail(2, "bad pixel size, want WxH");
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            return fail(2, std::string("unknown argument ") + argv[i]);
        }
    }
    // A zero width means that --px was not given, since parseSize accepts only sides above 0.
    if (element.empty() || out.empty() || width == 0)
        return fail(2, usage);
    orvextool::DocSession session;
    CKDoc doc;
    if (!openOrNew(doc, argv[0]))
        return 1;
    // The window size is fixed here; the size of the bitmap comes from --px and is passed to
    // rasterizeElement.
    ViewSession s(doc, session.setting(), 800, 600);
    std::unique_ptr<CKBitmap> bitmap;
    try {
        // The pointer returned is owned from here on and is freed on each way out. Null means that
        // no bitmap could be made, which is told apart below from a bad path, a LineError.
        bitmap.reset(s.view().rasterizeElement(s.find(element), width, height));
    } catch (const LineError& e) {
        return fail(1, e.message);
    }
    if (!bitmap)
        return fail(1, "no bitmap can be made of element " + element +
                           " (an engraving area of at least 1 mm either way is needed)");
    if (!writeBmp(*bitmap, out))
        return fail(1, cannotWrite(out, errno));
    const CKRect box = bitmap->getBBox();
    // The size is read back from the bitmap and not repeated from --px, so the line shows what was
    // really made.
    std::printf("bitmap %d %d box %.6f,%.6f,%.6f,%.6f\n", bitmap->getPixelWidth(), bitmap->getPixelHeight(), box.left,
                box.top, box.right, box.bottom);
    return 0;
}

// Calls the ruler functions directly on numbers from the command line, so no document, settings or
// view are set up. All errors here are about the arguments, hence the code 2 also for a LineError.
int runCalc(int argc, char** argv)
{
    try {
        if (argc == 2 && std::strcmp(argv[0], "tickstep") == 0) {
            const double zoom = number(argv[1]);
            if (!(zoom > 0.0))
                throw LineError{"the zoom must be above 0"};
            // Seventeen significant digits are enough to read the same double back, so results can
            // be compared exactly.
            std::printf("%.17g\n", CKView::tickStep(zoom));
        } else if (argc == 3 && std::strcmp(argv[0], "ticklength") == 0) {
            const double step = number(argv[2]);
            if (!(step > 0.0))
                throw LineError{"the step must be above 0"};
            std::printf("%d\n", CKViewCtrl::tickLength(number(argv[1]), step));
        } else if (argc == 3 && std::strcmp(argv[0], "floor") == 0) {
            const double step = number(argv[2]);
            if (!(step > 0.0))
                throw LineError{"the step must be above 0"};
            std::printf("%.17g\n", floorToStep(number(argv[1]), step));
        } else if (argc == 3 && std::strcmp(argv[0], "angle") == 0) {
            std::printf("%.17g\n", CKView::vectorAngle(number(argv[1]), number(argv[2])));
        } else {
            return fail(2, "usage: view calc tickstep ZOOM | ticklength V STEP | floor V STEP | angle X Y");
        }
    } catch (const LineError& e) {
        return fail(2, e.message);
    }
    return 0;
}

// Picks the subcommand by the first word and passes on the arguments after it, so in each run
// function argv[0] is the first argument of its own.
int runView(int argc, char** argv)
{
    if (argc >= 1 && std::strcmp(argv[0], "script") == 0)
        return runScript(argc - 1, argv + 1);
    if (argc >= 1 && std::strcmp(argv[0], "render") == 0)
        return runRender(argc - 1, argv + 1);
    if (argc >= 1 && std::strcmp(argv[0], "rasterize") == 0)
        return runRasterize(argc - 1, argv + 1);
    if (argc >= 1 && std::strcmp(argv[0], "calc") == 0)
        return runCalc(argc - 1, argv + 1);
    return fail(2, "view: script, render, rasterize or calc");
}

}  // namespace

// The script lines are listed by hand in this text, so a line added to runInputLine or runLine has
// to be added here as well.
TOOL_COMMAND("view",
             "view script DOC SCRIPT [--size WxH] [-o OUT.dru] | render DOC -o OUT.png [--size WxH]\n"
             "[--select PATHS] [--fit L,T,R,B] | rasterize DOC --element PATH --px WxH -o OUT.bmp |\n"
             "calc tickstep ZOOM | ticklength V STEP | floor V STEP | angle X Y\n"
             "the main view on a window stand-in of WxH client pixels (800x600) over DOC (a .dru or .lgp\n"
             "file, or new): script runs view lines (size, paint, snapshot, fit, wheel, hscroll, vscroll,\n"
             "bus, cmd, update, select, setting, topixel, todoc, print; the mouse: down|up|move|dbl|rdown|\n"
             "rup|mdown|mup X Y [shift] [ctrl]; key down|up NAME [shift] [ctrl]; timer ID; cursor X Y\n"
             "[shift]; show; answer box ok|cancel|yes|no, answer file PATH|cancel, answer popup ID|none,\n"
             "answer dialog ID ok|cancel [V...] (the next modal dialog ID: values into its fields in order);\n"
             "split border|markers|add (the split dialog's buttons on the settings' values))\n"
             "and prints the view's state after each; render paints once into a PNG; rasterize writes an engraving area as a 1-bit BMP; calc\n"
             "prints the ruler arithmetic",
             runView);
