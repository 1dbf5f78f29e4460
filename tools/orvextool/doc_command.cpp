// orvextool doc: documents as the program opens, saves and edits them. The
// settings are loaded from the program folder as start-up loads them (no
// dialogs) and never written back; message boxes become lines on standard
// error.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_view.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/archive.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_edit.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/tool_args.h"
#include "tools/shapetool/stdio_feeder.h"

namespace {

using orvextool::DocEditContext;
using orvextool::fail;
using orvextool::filePath;
using orvextool::parseInteger;
using orvextool::parseNumber;
using orvextool::ScriptError;
using orvextool::splitWords;
using orvextool::DocSession;
using orvextool::savesDocumentAt;
using orvextool::openDocument;

// Saves only to paths that savesDocumentAt accepts and answers whether the file was written. With
// `told`, the text of a message box shown during the save is handed back as well, while the box
// still goes to the handler that was in force.
bool saveDocument(CKDoc& doc, const std::wstring& path, std::string* told = nullptr)
{
    // A refused path is reported on standard error and leaves `told` untouched, so the caller's
    // message then carries no reason.
    if (!savesDocumentAt(path)) {
        std::fprintf(stderr, "orvextool: %s: documents are saved as .dru files\n", orvextool::utf8(path).c_str());
        return false;
    }
    if (told == nullptr)
        return doc.OnSaveDocument(path.c_str()) != FALSE;
    // What the save tells in its boxes is kept for the caller's message
    // (and shown as it would be otherwise).
    platform::MessageBoxHandler shown;
    // The previous handler comes back from the call that installs the new one, so the closure
    // refers to `shown` and finds it filled by the time the save shows a box. In an edit script
    // the box is therefore printed as a "message" line and also kept for the error text.
    shown = platform::setMessageBoxHandler([&](const CString& text, UINT type) {
        *told = text.ToUtf8();
        // With no earlier handler the box gets its default answer, so the save does not wait for a
        // user.
        return shown ? shown(text, type) : platform::defaultMessageBoxAnswer(type);
    });
    const bool saved = doc.OnSaveDocument(path.c_str()) != FALSE;
    // The closure refers to locals of this function, so the earlier handler must be back in place
    // before it returns.
    platform::setMessageBoxHandler(shown);
    return saved;
}

// Writes the document's text form to standard output. A failed write shows up only in the answer
// of end(), which is why the exit code is taken from there.
int printText(CKDoc& doc)
{
    StdioTextFeeder out(stdout);
    out.begin(true);
    doc.writeText(&out);
    out.write("\n");
    return out.end() ? 0 : fail(1, "cannot write the document text");
}

int runNew(int argc, char** argv)
{
    // Wrong usage ends with code 2, a failed open or save with code 1; the other subcommands keep
    // to the same codes.
    if (argc != 1)
        return fail(2, "usage: doc new OUT.dru");
    // The session is declared before the document, so the document is destroyed first and has the
    // session around it for its whole life. The other subcommands rely on the same order.
    DocSession session;
    CKDoc doc;
    doc.OnNewDocument();
    return saveDocument(doc, filePath(argv[0])) ? 0 : 1;
}

int runCat(int argc, char** argv)
{
    if (argc != 1)
        return fail(2, "usage: doc cat FILE");
    DocSession session;
    CKDoc doc;
    if (!openDocument(doc, filePath(argv[0])))
        return 1;
    return printText(doc);
}

// Opens and saves with no edit in between, so differences between the two files come from reading
// and writing alone. The output name is checked only after the input has been opened.
int runRoundtrip(int argc, char** argv)
{
    if (argc != 2)
        return fail(2, "usage: doc roundtrip IN OUT.dru");
    DocSession session;
    CKDoc doc;
    if (!openDocument(doc, filePath(argv[0])))
        return 1;
    return saveDocument(doc, filePath(argv[1])) ? 0 : 1;
}

// Opens IN and saves it as the AI or G-code file OUT, as Save As does: the
// export library writes it, and what the format cannot hold is named on
// standard error (the file is written all the same). The format is OUT's
// extension, or the one `--as ai|tap` names: a device, a FIFO or standard
// output is written as named, whatever its name.
int runExport(int argc, char** argv)
{
    const char* usage = "usage: doc export IN OUT.ai|OUT.tap | doc export IN OUT --as ai|tap";
    std::vector<std::string> names;
    CString as;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        // The option may stand before, between or after the two names, since each other word is
        // collected as a name and counted at the end.
        if (word != "--as") {
            names.push_back(word);
            continue;
        }
        // A format already stored means that --as was given twice, which is refused just like a
        // missing value.
        if (i + 1 >= argc || !as.IsEmpty())
            return fail(2, usage);
        const std::string format = argv[++i];
        if (format != "ai" && format != "tap")
            return fail(2, "doc export: --as takes ai or tap, not '" + format + "'");
        as = CString::FromUtf8("." + format);
    }
    if (names.size() != 2)
        return fail(2, usage);
    const std::wstring out = filePath(names[1].c_str());
    const CString named = CKDoc::getExtension(CString(out.c_str()));
    // The format named by --as wins over the extension. For "OUT.tap --as ai", `named` is ".tap"
    // and `ext` is ".ai". Both forms carry the dot so that they can be compared.
    const CString ext = as.IsEmpty() ? named : as;
    // The format is settled before the session starts, so a wrong name costs no loading of
    // settings or drawing.
    if (ext != L".ai" && ext != L".tap")
        return fail(2, names[1] + ": drawings are exported as .ai or .tap files");
    DocSession session;
    CKDoc doc;
    if (!openDocument(doc, filePath(names[0].c_str())))
        return 1;
    // When the name already says the format, the normal save picks it from the extension. "OUT.ai
    // --as ai" therefore takes the same path as "OUT.ai" alone.
    if (ext == named)
        return doc.OnSaveDocument(out.c_str()) != FALSE ? 0 : 1;
    // A name that does not say the format: the export library writes it as
    // given, whole or not at all.
    return doc.writeExport(CString(out.c_str()), ext) ? 0 : 1;
}

// ------------------------------------------------------------------- edit

int parseMask(const std::string& word)
{
    // The range takes in both signed and unsigned 32-bit spellings. 4294967295 and -1 give the
    // same mask with every bit set, while 4294967296 is refused.
    const long long value = parseInteger(word, "mask");
    if (value < INT32_MIN || value > static_cast<long long>(UINT32_MAX))
        throw ScriptError{"bad mask '" + word + "'"};
    // Going through uint32_t keeps the low 32 bits, so a value above INT32_MAX becomes the
    // negative int with the same bits.
    return static_cast<int>(static_cast<uint32_t>(value));
}

// Runs script lines on one open document and gives elements the numbers by which scripts name
// them. A number stays with its element through delete, undo and redo. After each line the caller
// must call forgetReused, numberRootChildren and printState in that order, so that a new element
// at a recycled address gets a number of its own before the state is printed.
class DocEditor : public DocEditContext {
public:
    DocEditor(CKDoc& doc, std::wstring outPath) : m_doc(doc), m_outPath(std::move(outPath))
    {
        // The children of the opened drawing are numbered first.
        numberRootChildren();
    }

    // Carries out one line, which must hold at least one word because the first is read unchecked;
    // runEdit skips blank lines and strips leading blanks. A line that cannot be carried out
    // throws ScriptError, which ends the script.
    void run(const std::string& line)
    {
        std::vector<std::string> words = splitWords(line);
        const std::string& command = words[0];
        // Lines that leave the drawing alone keep the tools' state; any
        // other may remove what a tool points at.
        static const std::unordered_set<std::string> kKeeping = {"edit", "view", "layer", "image", "print",
                                                                  "history", "save", "select", "draw", "sides"};
        // This comes before the line is looked at further, so the tools are also told about a line
        // that later turns out to be unknown or badly formed.
        if (kKeeping.count(command) == 0)
            beforeDocumentChange();
        if (command == "add") {
            add(restAfterWord(line, "add"));
        } else if (command == "delete") {
            if (words.size() < 2)
                throw ScriptError{"delete needs element numbers"};
            // On success the list goes to the operation and is not freed here.
            CKObList* list = new CKObList;
            try {
                for (size_t i = 1; i < words.size(); ++i)
                    list->AddTail(rootChild(words[i]));
            } catch (...) {
                // The entries are still elements of the drawing, so the list is emptied before it
                // is deleted. One bad number thus cancels the whole line and nothing is removed.
                list->RemoveAll();
                delete list;
                throw;
            }
            m_doc.executeOperation(new CKOpDeleteElements(&m_doc, &m_view, list));
        } else if (command == "replace") {
            // The raw line goes along with its words, because the element text after "with" must
            // keep its own spacing.
            replace(line, words);
        } else if (command == "undo" && words.size() == 1) {
            m_doc.undo();
        } else if (command == "redo" && words.size() == 1) {
            m_doc.redo();
        } else if (command == "save" && words.size() == 1) {
            std::string told;
            // The save goes to the path fixed when the editor was made. A failure ends the script
            // and adds the last message box text, if there was one, after a colon.
            if (!saveDocument(m_doc, m_outPath, &told))
                throw ScriptError{"the document was not saved to " + orvextool::utf8(m_outPath) +
                                  (told.empty() ? std::string() : ": " + told)};
        } else if (command == "select") {
            // The commands tested above win over registered ones of the same name. "undo" or
            // "redo" with further words is not taken by the tests above and comes down to this
            // lookup too.
            select(words);
        } else if (orvextool::DocEditLine handler = orvextool::findDocEditLine(command)) {
            handler(*this, line, words);
        } else {
            throw ScriptError{"unknown command '" + line + "'"};
        }
    }

    // Numbers the root's children that have none yet, in child order.
    void numberRootChildren()
    {
        // Elements already known are passed over by number(), so calling this after each line
        // gives numbers only to newcomers. A document without a root or a child list is left
        // alone.
        if (CKRootCompound* root = m_doc.findRootCompound()) {
            if (CKObList* children = root->getChildElementList()) {
                for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                    number(static_cast<CKElement*>(children->GetNext(pos)));
            }
        }
    }

    // The numbered elements that are not in the document's tree.
    std::unordered_set<const CKElement*> numberedOutsideDrawing() const
    {
        // The tree: compounds' children and bitmaps' inset elements.
        std::unordered_set<const CKElement*> inTree;
        // The tree is walked with an explicit stack of child lists instead of recursion. The order
        // of the visit does not matter, since only membership is wanted.
        std::vector<const CObList*> pending;
        if (const CKRootCompound* root = m_doc.findRootCompound())
            pending.push_back(root->getChildElementList());
        while (!pending.empty()) {
            const CObList* children = pending.back();
            pending.pop_back();
            if (children == nullptr)
                continue;
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
                const auto* child = dynamic_cast<const CKElement*>(children->GetNext(pos));
                // An element already in the set is not entered again, so a list reached twice
                // cannot make the walk repeat itself.
                if (child == nullptr || !inTree.insert(child).second)
                    continue;
                if (const auto* nested = dynamic_cast<const CKCompound*>(child))
                    pending.push_back(nested->getChildElementList());
                else if (const auto* bitmap = dynamic_cast<const CKBitmap*>(child))
                    pending.push_back(bitmap->getInsertList());
            }
        }
        std::unordered_set<const CKElement*> outside;
        // The numbered pointers are only compared as addresses here and not followed, because the
        // history may already have freed the elements behind them.
        for (const auto& [element, id] : m_ids) {
            if (inTree.count(element) == 0)
                outside.insert(element);
        }
        return outside;
    }

    // Root children whose addresses were numbered elements outside the
    // drawing are new elements: the old numbers are retired.
    void forgetReused(const std::unordered_set<const CKElement*>& outside)
    {
        // The set is empty after undo and redo, where an element that comes back is the old one
        // and must keep its number.
        if (outside.empty())
            return;
        if (CKRootCompound* root = m_doc.findRootCompound()) {
            if (CKObList* children = root->getChildElementList()) {
                for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
                    const auto* child = static_cast<const CKElement*>(children->GetNext(pos));
                    if (outside.count(child) == 0)
                        continue;
                    const auto it = m_ids.find(child);
                    if (it == m_ids.end())
                        continue;
                    // Suppose element 2 was deleted and freed, and "add" builds a new one at its
                    // address. number() takes it for known and passes it over. Here slot 2 becomes
                    // null and the address is forgotten, so the next numberRootChildren gives the
                    // newcomer the next free number. The slot stays, since removing it would shift
                    // the later numbers.
                    m_elements[static_cast<size_t>(it->second)] = nullptr;
                    m_ids.erase(it);
                }
            }
        }
    }

    // "<n>: modified=... undo=... redo=... children=... selected=..."
    void printState(int lineNumber)
    {
        // Prints the state after a line, for example "4: modified=1 undo=1 redo=0 children=0,2
        // selected=-". The undo and redo values are the lengths of the history lists, and a dash
        // stands for an empty list of elements.
        std::string children;
        if (CKRootCompound* root = m_doc.findRootCompound()) {
            if (CKObList* list = root->getChildElementList())
                children = ids(*list);
        }
        std::printf("%d: modified=%d undo=%d redo=%d children=%s selected=%s\n", lineNumber, m_doc.getModifyCount(),
                    static_cast<int>(m_doc.getUndoList().GetCount()), static_cast<int>(m_doc.getRedoList().GetCount()),
                    children.empty() ? "-" : children.c_str(),
                    m_doc.getSelectCount() == 0 ? "-" : ids(*m_doc.getSelectList()).c_str());
    }

    // ------------------------------------------------------ DocEditContext
    CKDoc& document() override { return m_doc; }
    IKOperationView* view() override { return &m_view; }

    // An element number of an element that is a child of the root now.
    CKElement* rootChild(const std::string& word) override
    {
        // Three things can rule out a number: it was not given out, its slot was retired, or its
        // element is not a child of the root at the moment. A deleted element is refused for the
        // last reason, and its number works again once undo has put it back.
        const long long id = parseInteger(word, "element number");
        if (id < 0 || id >= static_cast<long long>(m_elements.size()))
            throw ScriptError{"no element " + word};
        CKElement* element = m_elements[static_cast<size_t>(id)];
        CKRootCompound* root = m_doc.findRootCompound();
        if (element == nullptr || root == nullptr || root->getChildElementPosition(element) < 0)
            throw ScriptError{"element " + word + " is not in the drawing"};
        return element;
    }

    int numberOf(const CKElement* element) const override
    {
        const auto it = m_ids.find(element);
        // The answer is -1 for an element without a number, which cannot clash with a real one
        // because numbers start at 0.
        return it != m_ids.end() ? it->second : -1;
    }

    // The objects of an object text or of a CKObList text. Throws with the
    // reader's message.
    CKObList* readObjects(const std::string& utf8Text) override
    {
        if (utf8Text.empty())
            throw ScriptError{"missing element text"};
        // The reader works on text in the narrow code page, so the script's UTF-8 is converted
        // first.
        std::string narrow = platform::toNarrow(platform::fromUtf8(utf8Text));
        // A list is read by the list's own reader; anything else is one
        // top-level object.
        const char* kList = "CKObList";
        const size_t word = std::strlen(kList);
        // Finds the first character after the word CKObList and any blanks. In "CKObList (...)"
        // that is index 9, a parenthesis, so the text is a list. In "CKObListX(...)" it is the X
        // at index 8, so the text is read as a single object.
        const size_t open = narrow.find_first_not_of(" \t", narrow.compare(0, word, kList) == 0 ? word : 0);
        const bool isList = narrow.compare(0, word, kList) == 0 && open != std::string::npos && narrow[open] == '(';
        // The list's reader starts at the parenthesis, so the leading word is cut off. The memory
        // file works directly on this buffer, so `body` must stay unchanged and outlive the file
        // and the archive declared after it.
        std::string body = isList ? narrow.substr(word) : narrow;
        CMemFile memory(reinterpret_cast<BYTE*>(body.data()), static_cast<UINT>(body.size()));
        CArchive archive(&memory, CArchive::load);
        CKArchiveTextFeeder f(&archive);
        CDRUClassFactory factory;
        char err[IKTextable::ERROR_SIZE] = "";
        int result = 0;
        std::unique_ptr<CObject> object;
        if (isList) {
            auto* read = new CKObList;
            // The list is owned before it is filled, so whatever was read up to an error is freed
            // when the throw leaves the function.
            object.reset(read);
            if (read->fromText(&f, err, &factory) < 0)
                throw ScriptError{err};
        } else {
            object.reset(CKTextFileParser::readObject(&f, &factory, err, result));
            // No object together with result 0 means that the text held nothing to read; any other
            // result comes with the reader's own message.
            if (object == nullptr)
                throw ScriptError{result == 0 ? std::string("missing element text") : std::string(err)};
        }
        int trailing = 0;
        // A second read must find nothing. Either another object or an error counts as trailing
        // text, and the objects read so far are freed by the throw.
        std::unique_ptr<CKTextableObj> more(CKTextFileParser::readObject(&f, &factory, err, trailing));
        if (more != nullptr || trailing != 0)
            throw ScriptError{"text after the element"};
        // The caller owns the returned list in both cases. A single object is wrapped in a list of
        // one, so callers handle one form only.
        if (isList)
            return static_cast<CKObList*>(object.release());
        auto* list = new CKObList;
        list->AddTail(object.release());
        return list;
    }

    // The operation passes to the document, so callers create it with new and do not delete it.
    void execute(CKOperation* op) override { m_doc.executeOperation(op); }

private:
    void number(CKElement* element)
    {
        // An address that already has a number keeps it, which is how an element brought back by
        // undo is recognised.
        if (element == nullptr || m_ids.count(element) != 0)
            return;
        // The number is the index of the slot about to be added. The vector does not shrink, so a
        // number is not given out twice.
        m_ids.emplace(element, static_cast<int>(m_elements.size()));
        m_elements.push_back(element);
    }

    std::string ids(const CObList& list) const
    {
        std::string text;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            const auto* element = static_cast<const CKElement*>(list.GetNext(pos));
            const auto it = m_ids.find(element);
            if (!text.empty())
                text += ',';
            // A question mark stands for an element that was not numbered, such as a selected one
            // inside a compound, since only root children and the top elements of "add" and
            // "replace" get numbers.
            text += it != m_ids.end() ? std::to_string(it->second) : std::string("?");
        }
        return text;
    }

    static std::string restAfterWord(const std::string& line, const char* word)
    {
        // The line starts with its command, so the first match is the command itself. Cutting the
        // raw line instead of joining the words again keeps blanks inside the element text.
        const size_t at = line.find(word);
        std::string rest = line.substr(at + std::strlen(word));
        const size_t first = rest.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : rest.substr(first);
    }

    void numberList(const CKObList* list)
    {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            number(static_cast<CKElement*>(list->GetNext(pos)));
    }

    void add(const std::string& text)
    {
        CKObList* list = readElements(text);
        // The new elements are numbered before the operation runs, so they get their numbers in
        // the order of the text, wherever the operation puts them.
        numberList(list);
        CKRootCompound* root = m_doc.getRootCompound();
        m_doc.executeOperation(new CKOpAddElements(&m_doc, &m_view, root, nullptr, list));
    }

    void replace(const std::string& line, const std::vector<std::string>& words)
    {
        // Looks for the word "with" from the first argument on. It must exist and have at least
        // one number before it, so the list of elements to delete cannot be empty.
        size_t with = 1;
        while (with < words.size() && words[with] != "with")
            ++with;
        if (with == words.size() || with == 1)
            throw ScriptError{"replace needs element numbers, 'with' and an element text"};
        std::unique_ptr<CKObList> toDelete(new CKObList);
        try {
            for (size_t i = 1; i < with; ++i)
                toDelete->AddTail(rootChild(words[i]));
        } catch (...) {
            // The list holds elements that belong to the drawing, so it is emptied before the
            // unique_ptr frees it. The same is needed below when the element text cannot be read.
            toDelete->RemoveAll();
            throw;
        }
        const size_t withAt = line.find(" with");
        // In "replace 3 with CKText(...)" the match is at index 9. Skipping its five characters
        // leaves " CKText(...)", whose leading blank is then removed.
        std::string text = line.substr(withAt + 5);
        const size_t first = text.find_first_not_of(" \t");
        text = first == std::string::npos ? std::string() : text.substr(first);
        std::unique_ptr<CKObList> toAdd;
        try {
            toAdd.reset(readElements(text));
        } catch (...) {
            toDelete->RemoveAll();
            throw;
        }
        numberList(toAdd.get());
        CKRootCompound* root = m_doc.getRootCompound();
        // Lists that hold something go to the operation; an empty one stays here.
        auto* op = new CKOpAddAndDelElement(&m_doc, &m_view, root, nullptr, toAdd.get(), toDelete.get());
        if (!toAdd->IsEmpty())
            toAdd.release();
        // This list can be released without a test, because the check on "with" made sure that it
        // holds something.
        toDelete.release();
        m_doc.executeOperation(op);
    }

    void select(const std::vector<std::string>& words)
    {
        const std::string what = words.size() > 1 ? words[1] : std::string();
        // "none" is taken only when it stands alone; with more words it ends in the usage message.
        if (what == "none" && words.size() == 2) {
            m_doc.clearSelection();
        } else if (what == "all") {
            // All bits set, the mask used when the script names none. "all" takes either no
            // further word or exactly "mask M".
            int mask = -1;
            if (words.size() == 4 && words[2] == "mask")
                mask = parseMask(words[3]);
            else if (words.size() != 2)
                throw ScriptError{"usage: select all [mask M]"};
            m_doc.selectAll(mask);
        } else if (what == "layer" && words.size() == 5) {
            m_doc.selectByLayer(static_cast<int>(parseInteger(words[2], "layer")),
                                static_cast<int>(parseInteger(words[3], "layer")),
                                static_cast<int>(parseInteger(words[4], "layer")));
        } else if (what == "rect" && words.size() >= 6) {
            CKRect rect;
            rect.left = parseNumber(words[2]);
            rect.top = parseNumber(words[3]);
            rect.right = parseNumber(words[4]);
            rect.bottom = parseNumber(words[5]);
            bool add = false;
            bool first = false;
            bool whole = false;
            int mask = -1;
            // The options may come in any order after the four coordinates, and a repeated mask
            // replaces the earlier one. A "mask" with no value after it is refused as an unknown
            // option.
            for (size_t i = 6; i < words.size(); ++i) {
                if (words[i] == "add")
                    add = true;
                else if (words[i] == "first")
                    first = true;
                else if (words[i] == "whole")
                    whole = true;
                else if (words[i] == "mask" && i + 1 < words.size())
                    mask = parseMask(words[++i]);
                else
                    throw ScriptError{"unknown select rect option '" + words[i] + "'"};
            }
            m_doc.selectByRect(m_doc.findRootCompound(), nullptr, rect, add, first, whole, mask);
        } else if (!what.empty() && std::isdigit(static_cast<unsigned char>(what[0]))) {
            // Root children by number, selected in the order given.
            std::vector<CKElement*> chosen;
            // Each number is looked up before the selection is cleared, so a bad one ends the line
            // with the old selection intact.
            for (size_t i = 1; i < words.size(); ++i)
                chosen.push_back(rootChild(words[i]));
            m_doc.clearSelection();
            for (CKElement* element : chosen)
                m_doc.addToSelection(element);
        } else {
            throw ScriptError{"usage: select ID... | none | all [mask M] | layer C E B | rect L T R B [add] [first] "
                              "[whole] [mask M]"};
        }
    }

    // Belongs to the caller and must outlive the editor.
    CKDoc& m_doc;
    std::wstring m_outPath;
    CKNullOperationView m_view;
    // Indexed by element number. A null slot belongs to a retired number, and an entry may point
    // to an element that is no longer in the drawing.
    std::vector<CKElement*> m_elements;
    // The way back from address to number. Each entry matches the slot of that number in
    // m_elements, so the two must be changed together.
    std::unordered_map<const CKElement*, int> m_ids;
};

int runEdit(int argc, char** argv)
{
    const char* in = nullptr;
    const char* script = nullptr;
    const char* out = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (in == nullptr)
            in = argv[i];
        else if (script == nullptr)
            script = argv[i];
        else
            return fail(2, "usage: doc edit IN.dru|--new SCRIPT [-o OUT.dru]");
    }
    // The script is opened before the settings are loaded or the drawing is read, so a missing
    // script fails early.
    if (in == nullptr || script == nullptr)
        return fail(2, "usage: doc edit IN.dru SCRIPT [-o OUT.dru]");
    const std::wstring scriptPath = filePath(script);
    claimStandardOutputNamedIn(CFile::SystemPath(scriptPath.c_str()));
    std::ifstream lines(CFile::SystemPath(scriptPath.c_str()));
    if (!lines)
        return fail(1, std::string("cannot read ") + script);

    DocSession session;
    // Arc refits, wrap-up contours and curve conversions reach the geometry
    // kernel.
    CKKelmBase::initialize();
    // Being declared before the document, this guard runs after the document and the editor are
    // gone, also on the early returns. Geometry still held by them is thus released before the
    // kernel is shut down.
    struct KernelCleanUp {
        ~KernelCleanUp() { CKKelmBase::cleanUp(); }
    } kernel;
    CKDoc doc;
    // "--new": a document that was never saved (no path, no opened file).
    const bool fresh = std::strcmp(in, "--new") == 0;
    // A new document takes its path from -o and falls back to Untitled.dru, which is where a
    // "save" line then writes.
    const std::wstring inPath = fresh ? (out != nullptr ? filePath(out) : filePath("Untitled.dru")) : filePath(in);
    if (fresh) {
        doc.OnNewDocument();
        doc.SetTitle(L"Untitled");
    } else if (!openDocument(doc, inPath)) {
        return 1;
    }
    // Message boxes shown while the script runs are lines of the output, each
    // answered with its default answer.
    const platform::MessageBoxHandler previous = platform::setMessageBoxHandler([](const CString& text, UINT type) {
        std::string narrow = text.ToUtf8();
        // Line ends at the end of the text are dropped, since the printf below adds its own.
        while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r'))
            narrow.pop_back();
        std::printf("  message %s\n", narrow.c_str());
        return platform::defaultMessageBoxAnswer(type);
    });
    // Puts the earlier handler back on each way out, including the return from inside the loop
    // when a line fails.
    struct RestoreHandler {
        platform::MessageBoxHandler handler;
        ~RestoreHandler() { platform::setMessageBoxHandler(handler); }
    } restore{previous};
    // Without -o, a "save" line writes over the file that was opened. Reaching the end of the
    // script does not save by itself.
    DocEditor editor(doc, out != nullptr ? filePath(out) : inPath);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        // Blank lines and comments are counted too, so the number in the printed state is the
        // line's place in the script file.
        ++lineNumber;
        // Scripts with Windows line ends leave a carriage return, which would otherwise become
        // part of the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const std::string command = line.substr(first);
        const bool restores = command == "undo" || command == "redo";
        // Elements that are out of the drawing now can only come back by
        // undo or redo; one found in the drawing after any other line is a
        // new element at the address of one the history has freed.
        std::unordered_set<const CKElement*> outside;
        // The set must be taken before the line runs, because afterwards an element put back and a
        // new one at the same address look alike.
        if (!restores)
            outside = editor.numberedOutsideDrawing();
        try {
            editor.run(command);
        } catch (const ScriptError& e) {
            // The states printed so far are written out first, so they come before the error when
            // both streams go to the same place. The failed line prints no state.
            std::fflush(stdout);
            return fail(1, std::string(script) + ":" + std::to_string(lineNumber) + ": " + e.message);
        } catch (const CKException& e) {
            // A refused operation: the history took nothing, the script goes on.
            std::printf("  exception %s\n", e.getMessage().ToUtf8().c_str());
        }
        // Old numbers are retired first, then newcomers are numbered. The other way round, a new
        // element at a recycled address would count as known and be left without a number after
        // its old one is dropped. This also runs after a refused operation.
        editor.forgetReused(outside);
        editor.numberRootChildren();
        editor.printState(lineNumber);
    }
    // What reaches standard output is checked once the command ends.
    return 0;
}

int runDoc(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, "usage: doc new|cat|roundtrip|export|edit ...");
    // The first word picks the subcommand, and each handler gets only the words after it, so its
    // argc counts its own arguments.
    const std::string sub = argv[0];
    if (sub == "new")
        return runNew(argc - 1, argv + 1);
    if (sub == "cat")
        return runCat(argc - 1, argv + 1);
    if (sub == "roundtrip")
        return runRoundtrip(argc - 1, argv + 1);
    if (sub == "export")
        return runExport(argc - 1, argv + 1);
    if (sub == "edit")
        return runEdit(argc - 1, argv + 1);
    return fail(2, "unknown doc command '" + sub + "'");
}

} // namespace

// The text below repeats the usage strings of the subcommands by hand, so a change to their
// arguments has to be made in both places.
TOOL_COMMAND("doc",
             "doc new OUT.dru | doc cat FILE | doc roundtrip IN OUT.dru | doc export IN OUT.ai|OUT.tap\n"
             "    | doc export IN OUT --as ai|tap | doc edit IN.dru SCRIPT [-o OUT.dru]\n"
             "documents as the program opens, saves, exports and edits them (settings as start-up loads them)",
             runDoc);
