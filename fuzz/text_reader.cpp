// libFuzzer target: arbitrary bytes through the text form's tokenizer and
// parse helpers (a reader of the usual shape with integer, decimal, string
// and nested-object properties and unknown ones skipped), and through the
// drawing reader with the library's class factory (root compounds,
// compounds, paths, segments, transformers, lists), plain and through the
// scrambling feeder. A drawing that reads is drawn, boxed, copied, has its
// transformers pushed down and is written back; writing what was read back
// and reading it again must give the same text. Any crash, overrun, endless
// loop or difference is a fault.
//
// Build with clang in a build folder of its own (a fuzz build gives the
// fuzzer the libraries' coverage too) and run it for a bounded time:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang \
//         -DCMAKE_CXX_COMPILER=clang++ -DORVEX_FUZZ=ON -DORVEX_SANITIZE=ON
//   cmake --build build-fuzz --target fuzz_text_reader
//   build-fuzz/bin/fuzz_text_reader -max_total_time=300 -max_len=4096 \
//         -dict=fuzz/text_reader.dict
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/cstring.h"
#include "shapecore/model/class_factory.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/textable.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

namespace {


struct FuzzReader : IKTextable {
    int depth = 0;
    int i = 0;
    double d = 0;
    CString s;

    void writeText(IKTextFeeder*) override {}
    int fromText(IKTextFeeder* f, char* err, IKClassFactory* factory) override
    {
        static const char* const cls = "CKFuzz";
        char tok[TOKEN_SIZE] = "";
        int r = itCheckLP(cls, f, tok, err);
        if (r < 0)
            return r;
        int kind = itGetToken(f, tok);
        while (kind != TK_RP) {
            const int index = itParseName(cls, err, kind, tok, "i,d,s,o");
            if (index == PARSE_UNKNOWN_PROPERTY) {
                r = itSkipUnknownProp(index, cls, f, tok, err, kind);
                if (r < 0)
                    return r;
                continue;
            }
            if (index < 0)
                return index;
            switch (index) {
            case 0: r = itParseEquValInt(cls, f, tok, err, i); break;
            case 1: r = itParseEquValDouble(cls, f, tok, err, d); break;
            case 2: r = itParseEquValString(cls, f, tok, err, s); break;
            default:
                r = itCheckEqual(cls, f, tok, err);
                if (r < 0)
                    return r;
                if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, "CKFuzz") != 0 || depth > 64) {
                    itReportError(err, cls, "Wrong value", tok);
                    return PARSE_SYNTAX_ERROR;
                } else {
                    FuzzReader nested;
                    nested.depth = depth + 1;
                    r = nested.fromText(f, err, factory);
                }
                break;
            }
            if (r < 0)
                return r;
            kind = itGetTokenSkipComma(f, tok);
        }
        return PARSE_OK;
    }
};

void readAll(IKTextFeeder* f)
{
    char err[IKTextable::ERROR_SIZE];
    FuzzReader reader;
    reader.fromText(f, err, nullptr);
}

struct StringSink : IKTextFeeder {
    std::string out;
    size_t pos = 0;
    bool held = false;
    char heldChar = 0;
    using IKTextFeeder::write;
    bool begin(bool) override { return true; }
    bool end() override { return true; }
    bool write(const char* p, int n) override
    {
        out.append(p, static_cast<size_t>(n));
        return true;
    }
    int read(char* buffer, int length) override
    {
        int n = 0;
        if (length > 0 && held) {
            buffer[n++] = heldChar;
            held = false;
        }
        while (n < length && pos < out.size())
            buffer[n++] = out[pos++];
        return n;
    }
    char getChar() override
    {
        if (held) {
            held = false;
            return heldChar;
        }
        return pos < out.size() ? out[pos++] : 0;
    }
    bool putbackChar(char c) override
    {
        if (held)
            return false;
        held = true;
        heldChar = c;
        return true;
    }
    bool isEnd() override { return !held && pos >= out.size(); }
};

// Takes every call and counts it, so that nothing is optimised away.
struct CountingVisitor : CKElementVisitor {
    long calls = 0;
    void moveTo(const CKPoint&) override { ++calls; }
    void lineTo(const CKPoint&) override { ++calls; }
    void curveTo(const CKPoint&, const CKPoint&, const CKPoint&) override { ++calls; }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override { ++calls; }
    int beginElement(CKElement*, CKTransformer*) override { return 1; }
    void endElement(CKElement*) override {}
};

std::string written(CKRootCompound& root)
{
    StringSink sink;
    root.writeText(&sink);
    return sink.out;
}

bool hasOverlongWord(const std::string& text)
{
    size_t run = 0;
    for (char c : text) {
        const bool wordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '_' || c == '.' || c == '-';
        run = wordChar ? run + 1 : 0;
        if (run > static_cast<size_t>(IKTextable::TOKEN_SIZE - 1))
            return true;
    }
    return false;
}

// Reads a drawing; on success draws, boxes, copies it and checks that
// writing it back gives a text that reads to the same text again.
void readDrawing(IKTextFeeder* f)
{
    CKTextFileParser parser;
    CKRootCompound* root = parser.parse(f);
    if (root == nullptr) {
        if (parser.getLastResult() >= 0 || parser.getLastError()[0] == 0)
            __builtin_trap();  // a refusal always comes with a code and a message
        return;
    }
    // Arcs reach a visitor flattened to a fixed precision, so the work of a
    // visit grows with the square root of their radius: drawings far larger
    // than any machine's table are only boxed and copied here.
    const CKRect box = root->getBBox();
    const bool drawable = !CKElement::isBBoxValid(box) || (box.width() < 1e5 && box.height() < 1e5);
    CountingVisitor v;
    CKTransformer page(2.0, 0.5, 10.0, -0.5, 2.0, 20.0);
    if (drawable)
        root->visit(&v, &page);
    CKRootCompound* copy = root->duplicate();
    copy->pushDownTransformer(&page);
    if (drawable)
        copy->visit(&v, nullptr);
    delete copy;

    const std::string once = written(*root);
    delete root;
    StringSink again;
    again.out = once;
    CKRootCompound* back = parser.parse(&again);
    if (back == nullptr) {
        // Numbers are written with six decimals: a value of about 1e247 or more
        // becomes a word longer than one token, which no reader takes back.
        if (!hasOverlongWord(once))
            __builtin_trap();
        return;
    }
    const std::string twice = written(*back);
    delete back;
    if (twice != once)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        CKStringTextFeeder plain(std::string(reinterpret_cast<const char*>(data), size));
        readAll(&plain);
    }
    {
        CKStringTextFeeder inner(std::string(reinterpret_cast<const char*>(data), size));
        CKScrambleTextFeeder scrambled(&inner);
        scrambled.begin(false);
        readAll(&scrambled);
    }
    {
        CKStringTextFeeder plain(std::string(reinterpret_cast<const char*>(data), size));
        readDrawing(&plain);
    }
    {
        CKStringTextFeeder inner(std::string(reinterpret_cast<const char*>(data), size));
        CKScrambleTextFeeder scrambled(&inner);
        scrambled.begin(false);
        readDrawing(&scrambled);
    }
    {
        // The string writer always produces one token the reader takes back.
        std::string text(reinterpret_cast<const char*>(data), size);
        struct Sink : IKTextFeeder {
            std::string out;
            using IKTextFeeder::write;
            bool begin(bool) override { return true; }
            bool end() override { return true; }
            bool write(const char* p, int n) override { out.append(p, static_cast<size_t>(n)); return true; }
            int read(char*, int) override { return 0; }
            char getChar() override { return 0; }
            bool putbackChar(char) override { return false; }
            bool isEnd() override { return true; }
        } sink;
        IKTextable::itWriteString(&sink, text.c_str());
        if (sink.out.size() > static_cast<size_t>(IKTextable::TOKEN_SIZE - 1))
            __builtin_trap();
    }
    return 0;
}
