// The line grammar of "orvextool doc edit": the editor reads a script line
// by line and hands each line to the handler registered for its first word.
// Each family of edit operations keeps its lines in a file of its own that
// registers them with DOC_EDIT_LINE, so adding lines never touches the
// editor. A handler builds its operation with the document and the view of
// the context and hands it to the history through execute().
//
// Elements are numbered: those of the opened drawing from 0 in child order,
// and after each line every child of the root without a number gets the
// next one, in child order; numbers stay with their elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CKDoc;
class CKElement;
class CKObList;
class CKOperation;
class CKSegment;
class CObject;
class IKOperationView;

namespace orvextool {

// A script error: the editor stops with the line number and this message.
struct ScriptError {
    std::string message;
};

std::vector<std::string> splitWords(const std::string& text);
// A whole-word decimal (or 0x hexadecimal) integer; ScriptError naming `what`.
long long parseInteger(const std::string& word, const char* what);
// A whole-word decimal number; ScriptError otherwise.
double parseNumber(const std::string& word);
// The text of the line after its first `count` words.
std::string textAfterWords(const std::string& line, size_t count);

// State that lines keep for the whole script (the node editor, the window
// picture), kept by the context under a name.
class ScriptState {
public:
    virtual ~ScriptState() = default;
    // Called before each undo and redo of the script, as the view tells its
    // tools before a history step, and before every line that changes the
    // document by other means than the lines of the state's own tool (the
    // segments and paths a tool points at may go).
    virtual void beforeDocumentChange() {}
};

// The CRC-32 (IEEE) of the bytes.
uint32_t crc32(const unsigned char* data, size_t length);

class DocEditContext {
public:
    virtual ~DocEditContext() = default;
    virtual CKDoc& document() = 0;
    virtual IKOperationView* view() = 0;
    // The element of a number that is a child of the root now.
    virtual CKElement* rootChild(const std::string& word) = 0;
    // The number of an element, -1 when it has none.
    virtual int numberOf(const CKElement* element) const = 0;
    // The objects of one object text or of a "CKObList(...)" text, in a new
    // list owned by the caller (empty for an empty list text).
    virtual CKObList* readObjects(const std::string& utf8Text) = 0;
    // Hands the operation to the history (which executes and owns it).
    virtual void execute(CKOperation* op) = 0;

    // The script state of a name; empty until a line sets it.
    std::unique_ptr<ScriptState>& state(const std::string& name) { return m_States[name]; }
    void beforeDocumentChange()
    {
        for (auto& entry : m_States) {
            if (entry.second != nullptr)
                entry.second->beforeDocumentChange();
        }
    }

    // readObjects, refusing anything but elements (or segments).
    CKObList* readElements(const std::string& utf8Text);
    CKObList* readSegments(const std::string& utf8Text);
    // Exactly one segment.
    std::unique_ptr<CKSegment> readSegment(const std::string& utf8Text);
    // The elements of the document's selection, in a new pointer list that
    // owns none of them (the caller empties it before deleting it, as
    // PointerList does).
    CKObList* selectionCopy();

private:
    std::map<std::string, std::unique_ptr<ScriptState>> m_States;
};

// A list that never owns its pointers: emptied before it is destroyed.
class PointerList {
public:
    explicit PointerList(CKObList* list) : m_pList(list) {}
    ~PointerList();
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;
    CKObList* get() const { return m_pList; }
    // Gives the list up (to an operation that takes it).
    CKObList* release()
    {
        CKObList* list = m_pList;
        m_pList = nullptr;
        return list;
    }

private:
    CKObList* m_pList;
};

// Runs one line; `words` are the line's words, words[0] the command.
using DocEditLine = void (*)(DocEditContext& context, const std::string& line, const std::vector<std::string>& words);

struct DocEditLineRegistrar {
    DocEditLineRegistrar(const char* command, DocEditLine run);
};

// The handler of a command word; null when none is registered.
DocEditLine findDocEditLine(const std::string& command);

// "close" without element numbers: the document's question before closing.
void runDocumentClose(DocEditContext& context, const std::string& line, const std::vector<std::string>& words);

} // namespace orvextool

#define DOC_EDIT_LINE_CAT2(a, b) a##b
#define DOC_EDIT_LINE_CAT(a, b) DOC_EDIT_LINE_CAT2(a, b)
#define DOC_EDIT_LINE(command, fn) \
    static const orvextool::DocEditLineRegistrar DOC_EDIT_LINE_CAT(docEditLineRegistrar_, __LINE__)(command, fn)
