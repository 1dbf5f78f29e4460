// The registry of "doc edit" lines, the helpers the line files share, and
// the general lines: print and history.
#include "tools/orvextool/doc_edit.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "orvex/document/document.h"
#include "orvex/editing/operation.h"
#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

namespace orvextool {

namespace {

// The table is a local static, built on the first call. Registrars in other source files run
// during static initialization in no fixed order, and a plain namespace-scope map might not exist
// yet when the first of them stores its line.
std::map<std::string, DocEditLine>& lineTable()
{
    static std::map<std::string, DocEditLine> table;
    return table;
}

} // namespace

DocEditLineRegistrar::DocEditLineRegistrar(const char* command, DocEditLine run)
{
    // Assignment rather than insertion: registering the same command twice leaves the handler that
    // ran last.
    lineTable()[command] = run;
}

DocEditLine findDocEditLine(const std::string& command)
{
    const auto it = lineTable().find(command);
    return it != lineTable().end() ? it->second : nullptr;
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        // The cast matters because isspace is undefined for negative char values, which UTF-8
        // bytes can be.
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        // Trailing blanks end the inner loops with i equal to start, so this test keeps an empty
        // word out of the result.
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

long long parseInteger(const std::string& word, const char* what)
{
    const char* s = word.c_str();
    char* end = nullptr;
    errno = 0;
    const bool hex = (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
    // Hexadecimal goes through the unsigned parser so that all 64 bits can be written:
    // 0xFFFFFFFFFFFFFFFF becomes -1. A decimal beyond the long long range sets errno and is
    // refused below.
    const long long value = hex ? static_cast<long long>(std::strtoull(s + 2, &end, 16)) : std::strtoll(s, &end, 10);
    // A bare "0x" needs its own size test, because parsing starts at s + 2 and end then never
    // equals s. The *end test refuses leftovers, as in "12ab".
    if (word.empty() || (hex && word.size() == 2) || end == s || *end != 0 || errno != 0)
        throw ScriptError{std::string("bad ") + what + " '" + word + "'"};
    return value;
}

double parseNumber(const std::string& word)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(word.c_str(), &end);
    // strtod also accepts "inf" and "nan", which isfinite turns away.
    if (word.empty() || *end != 0 || errno != 0 || !std::isfinite(value))
        throw ScriptError{"bad number '" + word + "'"};
    return value;
}

// Skips count pairs of blanks and word, then the blanks before the rest: "print  3 4" with count 1
// gives "3 4". Inner and trailing blanks stay as written, and a line with too few words gives an
// empty text.
std::string textAfterWords(const std::string& line, size_t count)
{
    size_t i = 0;
    for (size_t n = 0; n < count; ++n) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
    }
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
        ++i;
    return line.substr(i);
}

PointerList::~PointerList()
{
    // Emptying first keeps the deletion of the list away from the objects it points at. After
    // release() the pointer is null and nothing happens here.
    if (m_pList != nullptr)
        m_pList->RemoveAll();
    delete m_pList;
}

namespace {

template <class T>
CKObList* readObjectsOf(DocEditContext& context, const std::string& text, const char* refusal)
{
    // The unique_ptr frees the list when a wrong object makes the loop throw; the caller gets it
    // only after every entry has passed the cast to T. An empty list passes.
    std::unique_ptr<CKObList> list(context.readObjects(text));
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        if (dynamic_cast<T*>(list->GetNext(pos)) == nullptr)
            throw ScriptError{refusal};
    }
    return list.release();
}

} // namespace

CKObList* DocEditContext::readElements(const std::string& utf8Text)
{
    return readObjectsOf<CKElement>(*this, utf8Text, "not an element");
}

CKObList* DocEditContext::readSegments(const std::string& utf8Text)
{
    return readObjectsOf<CKSegment>(*this, utf8Text, "not a segment");
}

std::unique_ptr<CKSegment> DocEditContext::readSegment(const std::string& utf8Text)
{
    std::unique_ptr<CKObList> list(readSegments(utf8Text));
    if (list->GetCount() != 1)
        throw ScriptError{"one segment expected"};
    // RemoveHead takes the segment out of the list before the list is destroyed, so the returned
    // pointer is its only owner. The static_cast relies on the type check in readSegments.
    return std::unique_ptr<CKSegment>(static_cast<CKSegment*>(list->RemoveHead()));
}

CKObList* DocEditContext::selectionCopy()
{
    auto* list = new CKObList;
    const CKObList* selected = document().getSelectList();
    for (POSITION pos = selected->GetHeadPosition(); pos != nullptr;)
        list->AddTail(const_cast<CObject*>(selected->GetNext(pos)));
    return list;
}

// ------------------------------------------------------------ print, history

uint32_t crc32(const unsigned char* data, size_t length)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones and inverting at the end is part of the standard CRC-32; the ASCII
    // text "123456789" gives CBF43926, and no bytes give 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

namespace {

// Collects an element's text form; a bitmap's pixel block (the block
// written right after "bytes=N(") is replaced by its size and checksum.
class PrintFeeder : public CKStringTextFeeder {
public:
    using IKTextFeeder::write;
    bool write(const char* data, int length) override
    {
        if (length < 0 || (data == nullptr && length > 0))
            return false;
        // Recognition spans two calls: a piece ending in "bytes=N(" sets the pending size, and
        // only the very next piece, if exactly N bytes long, is replaced. A piece of another
        // length is written unchanged and clears the wait.
        if (m_iPendingBlock >= 0 && length == m_iPendingBlock) {
            char sum[32];
            std::snprintf(sum, sizeof sum, "crc32=%08X",
                          crc32(reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(length)));
            m_iPendingBlock = -1;
            return CKStringTextFeeder::write(sum, static_cast<int>(std::strlen(sum)));
        }
        m_iPendingBlock = -1;
        m_iPendingBlock = blockSize(std::string(data, static_cast<size_t>(length)));
        return CKStringTextFeeder::write(data, length);
    }

private:
    // N when the piece ends with "bytes=N(", else -1.
    static int blockSize(const std::string& piece)
    {
        if (piece.empty() || piece.back() != '(')
            return -1;
        // Walks back from the parenthesis over the digits. For "bytes=12(" digits goes from 8 to
        // 6, the key matches at 0, and atoi stops at the parenthesis and returns 12.
        size_t digits = piece.size() - 1;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(piece[digits - 1])))
            --digits;
        static const std::string kKey = "bytes=";
        if (digits == piece.size() - 1 || digits < kKey.size() || piece.compare(digits - kKey.size(), kKey.size(), kKey) != 0)
            return -1;
        return std::atoi(piece.c_str() + digits);
    }

    // -1 means no block is expected; 0 is a real size, so the test in write is >= 0.
    int m_iPendingBlock = -1;
};

void runPrint(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    // Elements are gathered before anything is printed: the numbered ones in the order given, or
    // all children of the root. A document without a root compound prints nothing.
    std::vector<CKElement*> elements;
    if (words.size() > 1) {
        for (size_t i = 1; i < words.size(); ++i)
            elements.push_back(context.rootChild(words[i]));
    } else if (CKRootCompound* root = context.document().findRootCompound()) {
        if (CKObList* children = root->getChildElementList()) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                elements.push_back(static_cast<CKElement*>(children->GetNext(pos)));
        }
    }
    for (CKElement* element : elements) {
        // A fresh feeder for each element, so neither text nor a pending block size carries over
        // to the next one.
        PrintFeeder text;
        element->writeText(&text);
        std::printf("  %d %s\n", context.numberOf(element), text.text().c_str());
    }
}

// Joins the class names from head to tail with commas and no blanks; an empty list gives "-", so
// the history line always has a value after undo= and redo=.
std::string classNames(const CKObList& list)
{
    std::string text;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        const CObject* op = list.GetNext(pos);
        if (!text.empty())
            text += ',';
        text += op->GetRuntimeClass()->m_lpszClassName;
    }
    return text.empty() ? std::string("-") : text;
}

void runHistory(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1)
        throw ScriptError{"usage: history"};
    std::printf("  history undo=%s redo=%s\n", classNames(context.document().getUndoList()).c_str(),
                classNames(context.document().getRedoList()).c_str());
}

} // namespace

} // namespace orvextool

// These static registrars fill the table before main looks up a line. The handlers sit in an
// unnamed namespace but can still be named through orvextool within this source file.
DOC_EDIT_LINE("print", orvextool::runPrint);
DOC_EDIT_LINE("history", orvextool::runHistory);
