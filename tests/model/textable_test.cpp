// The text form's tokenizer and parse helpers: tables of inputs with their
// token kinds, return codes and exact messages, damaged and over-long input
// included, and the string writer's escaping and cutting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_strings.h"
#include "shapecore/model/textable.h"

namespace {

// Reads from a string (which may hold zero bytes) and appends what is written.
using StringFeeder = CKStringTextFeeder;

// Opens the protected helpers to the tests.
struct Probe : IKTextable {
    using IKTextable::itCheckEqual;
    using IKTextable::itCheckLP;
    using IKTextable::itDecodeString;
    using IKTextable::itGetToken;
    using IKTextable::itIsChar;
    using IKTextable::itIsDigit;
    using IKTextable::itIsFloat;
    using IKTextable::itIsInt;
    using IKTextable::itParseEquValDouble;
    using IKTextable::itParseEquValInt;
    using IKTextable::itParseEquValString;
    using IKTextable::itParseName;
    using IKTextable::itReportError;
    using IKTextable::itSkipAfterPairedQuote;
    using IKTextable::itSkipAfterPairedRP;
    using IKTextable::itSkipEquAnyVal;
    using IKTextable::itSkipUntilSpace;
    using IKTextable::itSkipWhenSpace;

    void writeText(IKTextFeeder*) override {}
    int fromText(IKTextFeeder*, char*, IKClassFactory*) override { return -1; }
};

// A point-like reader written in the shape every class reader has.
struct ShapedReader : IKTextable {
    double x = 7;
    double y = 7;

    void writeText(IKTextFeeder*) override {}
    // Reads from the opening parenthesis on, without a class name. Each value is stored as soon as
    // it is parsed, so a later error leaves earlier ones changed: (x=1.5 without its closing
    // parenthesis returns -10 with x already 1.5.
    int fromText(IKTextFeeder* f, char* err, IKClassFactory*) override
    {
        static const char* const cls = "CKPoint";
        // Starts empty because itGetToken leaves the buffer alone at the end of the input. Empty
        // input then reports an empty token instead of whatever the stack held.
        char tok[TOKEN_SIZE] = "";
        int r = itCheckLP(cls, f, tok, err);
        if (r < 0)
            return r;
        int kind = itGetToken(f, tok);
        // End of input cannot keep this loop running: it gives kind 0, which itParseName refuses.
        // The message then names the token still in tok, so (x=1.5 reports 1.5 as a wrong property
        // name.
        while (kind != TK_RP) {
            const int index = itParseName(cls, err, kind, tok, "x,y");
            if (index == PARSE_UNKNOWN_PROPERTY) {
                // The skip consumes the value and leaves the next name or closing parenthesis in
                // kind and tok, hence the continue without another read. In (x=1,z=bare,y=2) a
                // second read here would swallow y.
                r = itSkipUnknownProp(index, cls, f, tok, err, kind);
                if (r < 0)
                    return r;
                continue;
            }
            // PARSE_UNKNOWN_PROPERTY is negative too, so it has to be handled before this check,
            // or an unknown name would end the reading.
            if (index < 0)
                return index;
            r = itParseEquValDouble(cls, f, tok, err, index == 0 ? x : y);
            if (r < 0)
                return r;
            // This call steps over a comma, which makes commas optional between pairs and allowed
            // after the last one. The first token is read with plain itGetToken, so (,x=1.5) fails
            // on the comma.
            kind = itGetTokenSkipComma(f, tok);
        }
        return PARSE_OK;
    }
};

// A token buffer with guard bytes behind it.
struct GuardedToken {
    char tok[IKTextable::TOKEN_SIZE];
    char guard[32];
    GuardedToken()
    {
        // A readable start value exposes a call that writes nothing: for empty input the tokenizer
        // returns 0 and the text is still unset.
        std::strcpy(tok, "unset");
        // The fill is not zero, so a terminating zero written one place too far is noticed. It is
        // also below 0x80, so the comparison in intact works for signed and unsigned char alike.
        std::memset(guard, 0x5A, sizeof guard);
    }
    bool intact() const
    {
        for (char g : guard)
            if (g != 0x5A)
                return false;
        return true;
    }
};

struct GuardedError {
    char err[IKTextable::ERROR_SIZE];
    char guard[32];
    GuardedError()
    {
        err[0] = 0;
        std::memset(guard, 0x5A, sizeof guard);
    }
    bool intact() const
    {
        for (char g : guard)
            if (g != 0x5A)
                return false;
        return true;
    }
};

struct Token {
    int kind;
    std::string text;
};

// Reads tokens into one shared buffer and checks the guard after each read. The buffer is not
// reset, so an entry made at the end of the input repeats the text of the token before it. The
// limit max ends the loop even if a call consumed nothing.
std::vector<Token> tokens(const std::string& input, int max = 10)
{
    StringFeeder f(input);
    std::vector<Token> out;
    GuardedToken t;
    for (int i = 0; i < max; ++i) {
        const int kind = Probe::itGetToken(&f, t.tok);
        EXPECT_TRUE(t.intact()) << input;
        out.push_back({kind, t.tok});
        // Kind 0 means either the end or a character that starts no token, so the end is asked for
        // as well. For _a the underscore gives 0 and reading goes on to a.
        if (kind == 0 && f.isEnd())
            break;
    }
    return out;
}

} // namespace

// The kinds are compared as plain numbers, so renumbering them fails here: 1 is a string without
// its closing quote, 2 a word, 3 a closed string, 4 a closed string or word that is too long, 11
// to 14 the parentheses, comma and equals sign.
TEST(TextTokenizer, KindsAndTextOfEveryToken)
{
    struct Case {
        std::string input;
        std::vector<Token> expected;
    };
    // The longest token returned whole has 255 characters, quotes included. This word is kind 2;
    // with ww added it is kind 4, cut to 255, and the parenthesis after it is still read as its
    // own token, so the excess was consumed.
    const std::string w255(255, 'w');
    const std::string s255 = "\"" + std::string(253, 's') + "\"";
    // The rows also fix where words begin and end: an underscore continues a word but cannot start
    // one, and a minus sign after letters starts a new one, so abc_1.2-x gives abc_1.2 and -x. A
    // carriage return is no blank, and a zero byte does not end the input.
    const Case cases[] = {
        {"", {{0, "unset"}}},
        {" \t\n(\n)\t, =", {{11, "("}, {12, ")"}, {13, ","}, {14, "="}, {0, "="}}},
        {"abc_1.2-x", {{2, "abc_1.2"}, {2, "-x"}, {0, "-x"}}},
        {"-12.5e3", {{2, "-12.5e3"}, {0, "-12.5e3"}}},
        {"_a", {{0, "_"}, {2, "a"}, {0, "a"}}},
        {"x=\"a\\\"b\\\\\"", {{2, "x"}, {14, "="}, {3, "\"a\\\"b\\\\\""}, {0, "\"a\\\"b\\\\\""}}},
        {"\"a)b,c\"", {{3, "\"a)b,c\""}, {0, "\"a)b,c\""}}},
        {"\"abc", {{1, "\"abc"}, {0, "\"abc"}}},
        {"\"ab\\", {{1, "\"ab\\"}, {0, "\"ab\\"}}},
        {"\r\n(", {{0, "\r"}, {11, "("}, {0, "("}}},
        {"#", {{0, "#"}}},
        {std::string("a\0b", 3), {{2, "a"}, {0, ""}, {2, "b"}, {0, "b"}}},
        {"\xC4\xE3", {{0, "\xC4"}, {0, "\xE3"}}},
        {w255 + ")", {{2, w255}, {12, ")"}, {0, ")"}}},
        {w255 + "ww)", {{4, w255}, {12, ")"}, {0, ")"}}},
        {s255 + ",", {{3, s255}, {13, ","}, {0, ","}}},
        {"\"" + std::string(254, 's') + "\",", {{4, "\"" + std::string(254, 's')}, {13, ","}, {0, ","}}},
        {"\"" + std::string(400, 's'), {{1, "\"" + std::string(254, 's')}, {0, "\"" + std::string(254, 's')}}},
    };
    for (const Case& c : cases) {
        const std::vector<Token> got = tokens(c.input);
        // Fatal, because the loop below indexes the expected list with positions of the list that
        // was read.
        ASSERT_EQ(got.size(), c.expected.size()) << "input: " << c.input;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << "input: " << c.input << " token " << i;
            EXPECT_EQ(got[i].text, c.expected[i].text) << "input: " << c.input << " token " << i;
        }
    }
}

TEST(TextTokenizer, CharacterClassesAndNumberWords)
{
    EXPECT_TRUE(Probe::itIsChar('a'));
    EXPECT_TRUE(Probe::itIsChar('Z'));
    EXPECT_FALSE(Probe::itIsChar('_'));
    EXPECT_FALSE(Probe::itIsChar('\xC4'));
    EXPECT_TRUE(Probe::itIsDigit('0'));
    EXPECT_FALSE(Probe::itIsDigit('a'));

    struct Case {
        const char* s;
        bool isInt;
        bool isFloat;
    };
    // One leading minus and at most one point are accepted, and no digit is required: a lone minus
    // passes both checks and is later parsed as 0. A lone point passes as a float, yet (x=.5)
    // fails in the reader, because the tokenizer starts no word with a point.
    const Case cases[] = {
        {"", false, false},     {"0", true, true},       {"-12", true, true},   {"-", true, true},
        {"1.5", false, true},   {".", false, true},      {"5.", false, true},   {"-.5", false, true},
        {"1.2.3", false, false}, {"1e5", false, false},  {"--1", false, false}, {"1-", false, false},
        {"+1", false, false},   {"abc", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Probe::itIsInt(c.s), c.isInt) << c.s;
        EXPECT_EQ(Probe::itIsFloat(c.s), c.isFloat) << c.s;
    }
    EXPECT_FALSE(Probe::itIsInt(nullptr));
    EXPECT_FALSE(Probe::itIsFloat(nullptr));
}

TEST(TextTokenizer, SkippingBlanksQuotesAndParentheses)
{
    {
        StringFeeder f(" \t\n x y");
        Probe::itSkipWhenSpace(&f);
        EXPECT_EQ(f.rest(), "x y");
        Probe::itSkipUntilSpace(&f);
        EXPECT_EQ(f.rest(), " y");
    }
    {
        // A group with a string holding a parenthesis and a nested group.
        StringFeeder f("a=\"x)\\\"(\",b=(c,(d)),e)rest");
        // The opening parenthesis counts as already read. Parentheses inside the string and the
        // escaped quote are passed over and the nested groups close first, so the match is the one
        // just before rest.
        EXPECT_TRUE(Probe::itSkipAfterPairedRP(&f));
        EXPECT_EQ(f.rest(), "rest");
        StringFeeder open("a=(b");
        EXPECT_FALSE(Probe::itSkipAfterPairedRP(&open));
    }
    {
        // A buffer too small still ends with a zero, and count tells the length.
        StringFeeder f("abcdefgh\"rest");
        char buf[4 + 8];
        std::memset(buf, 0x5A, sizeof buf);
        int count = 0;
        EXPECT_TRUE(Probe::itSkipAfterPairedQuote(&f, buf, count, 4));
        // Eight letters and the closing quote make 9; the opening quote is not part of the input.
        // With room for 4, three letters and the zero are kept, and the input is still consumed up
        // to rest.
        EXPECT_EQ(count, 9);
        EXPECT_STREQ(buf, "abc");
        for (size_t i = 4; i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], 0x5A);
        EXPECT_EQ(f.rest(), "rest");
    }
}

TEST(TextReader, PairsSeparatorsAndUnknownProperties)
{
    struct Case {
        std::string input;
        int result;
        double x;
        double y;
        std::string message;
    };
    const std::string a300(300, 'a');
    const std::string one300(300, '1');
    // An unknown z is skipped whether its value is a word, a number, a string or a class with
    // nested groups, but an incomplete value is an error. The row with the zero byte passes its
    // length, 10, because a std::string made from the pointer alone would end at that byte.
    const Case cases[] = {
        {"(x=1.5,y=-2)", 1, 1.5, -2, ""},
        {"(y=-2 x=1.5)", 1, 1.5, -2, ""},
        {" ( x = 1.5 ,\n y\t=\t-2 ) ", 1, 1.5, -2, ""},
        {"(x=1.5,)", 1, 1.5, 7, ""},
        {"()", 1, 7, 7, ""},
        {"(x=1,x=2)", 1, 2, 7, ""},
        {"(x=-)", 1, 0, 7, ""},
        {"(x=-.5,y=5.)", 1, -0.5, 5, ""},
        {"(x=.5)", -10, 7, 7, "CKPoint: Wrong value. (.)"},  // "." starts no word
        {"(x=1,z=bare,y=2)", 1, 1, 2, ""},
        {"(x=1,z=7.25,y=2)", 1, 1, 2, ""},
        {"(x=1,z=\"s)t\",y=2)", 1, 1, 2, ""},
        {"(x=1.5,z=CKUnknown(a=\"a)b\",b=(c,(d)),e=\"\\\"\"),y=3)", 1, 1.5, 3, ""},
        {"(x=1,z=CKUnknown (q=1) y=2)", 1, 1, 2, ""},
        {"(,x=1.5)", -10, 7, 7, "CKPoint: Wrong property name. (,)"},
        {"(x=1e5)", -10, 7, 7, "CKPoint: Wrong value. (1e5)"},
        {"(x=1.2.3)", -10, 7, 7, "CKPoint: Wrong value. (1.2.3)"},
        {"(x=\"1\")", -10, 7, 7, "CKPoint: Wrong value. (\"1\")"},
        {"x=1)", -10, 7, 7, "CKPoint: Missing (. (x)"},
        {"", -10, 7, 7, "CKPoint: Missing (. ()"},
        {"(x 1)", -10, 7, 7, "CKPoint: Missing =. (1)"},
        {"(x=1,\r\ny=2)", -10, 1, 7, "CKPoint: Wrong property name. (\r)"},
        {"(x=1.5", -10, 1.5, 7, "CKPoint: Wrong property name. (1.5)"},
        {"(x=1,z==)", -10, 1, 7, "CKPoint: Invalid unknown value. (=)"},
        {"(x=1,z=\"open", -10, 1, 7, "CKPoint: Invalid unknown value. (\"open)"},
        {"(x=1,z=CKFoo(a=(1)", -10, 1, 7, "CKPoint: No right parenthesis for unknown class value. (CKFoo)"},
        {"(x=1,z)", -10, 1, 7, "CKPoint: Missing =. ())"},
        {std::string("(x=1,\0y=2)", 10), -10, 1, 7, "CKPoint: Wrong property name. ()"},
        // Over-long tokens: consumed whole, reported with their first 255 characters.
        {"(" + a300 + "=1)", -10, 7, 7, "CKPoint: Wrong property name. (" + a300.substr(0, 255) + ")"},
        {"(x=" + one300 + ")", -10, 7, 7, "CKPoint: Wrong value. (" + one300.substr(0, 255) + ")"},
        {"(x=1,z=\"" + a300 + "\")", -10, 1, 7,
         "CKPoint: Invalid unknown value. (\"" + a300.substr(0, 254) + ")"},
        {"(x=1,z=" + a300 + "(q=1))", -10, 1, 7, "CKPoint: Invalid unknown value. (" + a300.substr(0, 255) + ")"},
    };
    for (const Case& c : cases) {
        StringFeeder f(c.input);
        ShapedReader p;
        GuardedError e;
        const int r = p.fromText(&f, e.err, nullptr);
        EXPECT_EQ(r, c.result) << "input: " << c.input;
        EXPECT_EQ(p.x, c.x) << "input: " << c.input;
        EXPECT_EQ(p.y, c.y) << "input: " << c.input;
        EXPECT_EQ(std::string(e.err), c.message) << "input: " << c.input;
        EXPECT_TRUE(e.intact());
    }
}

TEST(TextReader, FailingReaderStopsAfterTheOffendingToken)
{
    StringFeeder f("(x=1e5,y=2)");
    ShapedReader p;
    char err[IKTextable::ERROR_SIZE];
    EXPECT_EQ(p.fromText(&f, err, nullptr), -10);
    // The wrong token 1e5 is consumed and nothing after it, so the input stands at the comma.
    EXPECT_EQ(f.rest(), ",y=2)");
}

TEST(TextParseHelpers, NumbersAndTheirLimits)
{
    struct IntCase {
        const char* input;
        int result;
        int value;
        const char* message;
    };
    // Both ends of the int range are accepted and one beyond is refused, not wrapped. The lowest
    // value is written as -2147483647 - 1 because 2147483648 alone does not fit a 32-bit int. For
    // a lone = the message repeats it, since the end of the input left the token buffer as it was.
    const IntCase ints[] = {
        {"=12", 1, 12, ""},
        {"= -7", 1, -7, ""},
        {"=007", 1, 7, ""},
        {"=-", 1, 0, ""},
        {"=2147483647", 1, 2147483647, ""},
        {"=-2147483648", 1, -2147483647 - 1, ""},
        {"=2147483648", -10, 99, "T: Wrong value. (2147483648)"},
        {"=-99999999999999999999", -10, 99, "T: Wrong value. (-99999999999999999999)"},
        {"=1.5", -10, 99, "T: Wrong value. (1.5)"},
        {"=\"1\"", -10, 99, "T: Wrong value. (\"1\")"},
        {"=", -10, 99, "T: Wrong value. (=)"},
        {"12", -10, 99, "T: Missing =. (12)"},
    };
    for (const IntCase& c : ints) {
        StringFeeder f(c.input);
        GuardedToken t;
        GuardedError e;
        // No row parses to 99, so finding it afterwards proves that a failed call left the output
        // alone.
        int v = 99;
        EXPECT_EQ(Probe::itParseEquValInt("T", &f, t.tok, e.err, v), c.result) << c.input;
        EXPECT_EQ(v, c.value) << c.input;
        EXPECT_STREQ(e.err, c.message) << c.input;
    }

    struct DoubleCase {
        std::string input;
        int result;
        double value;
    };
    // 250 nines are 10^250 - 1, which equals 1e250 within the tolerance of EXPECT_DOUBLE_EQ. A
    // token has at most 255 characters, so plain digits stay below the largest double, about
    // 1.8e308. 1e5 is one word to the tokenizer but no number to itIsFloat.
    const DoubleCase doubles[] = {
        {"=1.", 1, 1.0},
        {"=-.5", 1, -0.5},
        {"=-.25", 1, -0.25},
        {"=.25", -10, 99},
        {"=0.000001", 1, 0.000001},
        {"=-123456.789000", 1, -123456.789},
        {"=" + std::string(250, '9'), 1, 1e250},
        {"=1,", 1, 1.0},
        {"=1e5", -10, 99},
        {"=x1", -10, 99},
    };
    for (const DoubleCase& c : doubles) {
        StringFeeder f(c.input);
        GuardedToken t;
        GuardedError e;
        double v = 99;
        EXPECT_EQ(Probe::itParseEquValDouble("T", &f, t.tok, e.err, v), c.result) << c.input;
        EXPECT_DOUBLE_EQ(v, c.value) << c.input;
    }
}

TEST(TextParseHelpers, NamesAndSkippedValues)
{
    GuardedError e;
    EXPECT_EQ(Probe::itParseName("C", e.err, 2, "clr", "clr,sx,sy,trf,sl"), 0);
    EXPECT_EQ(Probe::itParseName("C", e.err, 2, "sl", "clr,sx,sy,trf,sl"), 4);
    // Names match whole and with their case: s begins sx, sy and sl but matches none of them.
    EXPECT_EQ(Probe::itParseName("C", e.err, 2, "s", "clr,sx,sy,trf,sl"), -12);
    EXPECT_EQ(Probe::itParseName("C", e.err, 2, "SX", "clr,sx,sy,trf,sl"), -12);
    EXPECT_STREQ(e.err, "");  // no message for an unknown name
    EXPECT_EQ(Probe::itParseName("C", e.err, 3, "\"sx\"", "clr,sx"), -10);
    EXPECT_STREQ(e.err, "C: Wrong property name. (\"sx\")");

    struct Case {
        std::string input;
        int result;
        std::string rest;
    };
    // A word followed by a parenthesis is a class value, even with a blank between, so the helper
    // has to look past the word. A plain word still leaves its separator in the input. In the CKX
    // row the quoted parenthesis does not close the group.
    const Case cases[] = {
        {"=\"a\",", 1, ","},
        {"=12.5)", 1, ")"},
        {"=word,", 1, ","},
        {"=word", 1, ""},
        {"=CKX (a=(b),c=\")\") ,", 1, " ,"},
        {"=(", -10, ""},
        {"a", -10, ""},
    };
    for (const Case& c : cases) {
        StringFeeder f(c.input);
        GuardedToken t;
        GuardedError err;
        EXPECT_EQ(Probe::itSkipEquAnyVal("C", &f, t.tok, err.err), c.result) << c.input;
        if (c.result == 1) {
            EXPECT_EQ(f.rest(), c.rest) << c.input;
        }
    }
}

TEST(TextParseHelpers, StringValuesAreUnescaped)
{
    struct Case {
        std::string input;
        std::wstring value;
    };
    // In these rows a backslash disappears only in front of another backslash or a quote, so the
    // ones before d and x in the path stay. The last row holds two double-byte characters in GBK.
    const Case cases[] = {
        {"=\"abc\"", L"abc"},
        {"=\"\"", L""},
        {"=\"a\\\\b\\\"c\"", L"a\\b\"c"},
        // Texts written before escaping existed read as they always did.
        {"=\"C:\\dir\\x.dxf\"", L"C:\\dir\\x.dxf"},
        {"=\"\xC4\xE3\xBA\xC3\"", L"\u4F60\u597D"},
    };
    for (const Case& c : cases) {
        StringFeeder f(c.input);
        GuardedToken t;
        GuardedError e;
        CString out(L"unchanged");
        ASSERT_EQ(Probe::itParseEquValString("C", &f, t.tok, e.err, out), 1) << c.input;
        EXPECT_EQ(std::wstring(out.GetString()), c.value) << c.input;
    }

    StringFeeder f("=abc");
    GuardedToken t;
    GuardedError e;
    CString out(L"unchanged");
    EXPECT_EQ(Probe::itParseEquValString("C", &f, t.tok, e.err, out), -10);
    EXPECT_STREQ(e.err, "C: Wrong value. (abc)");
    EXPECT_EQ(std::wstring(out.GetString()), L"unchanged");

    // 300 letters and two quotes exceed the 255 characters of a token, so the value is refused
    // instead of being read short.
    StringFeeder g("=\"" + std::string(300, 'q') + "\"");
    EXPECT_EQ(Probe::itParseEquValString("C", &g, t.tok, e.err, out), -10);
    EXPECT_TRUE(t.intact());
}

TEST(TextStringWriter, EscapesAndReadsBack)
{
    struct Case {
        std::string value;
        std::string written;
    };
    // Each quote and backslash gets a backslash in front. The narrow form works on bytes, so the
    // trail byte 5C of the pair 81 5C is doubled as well, and the narrow reader takes the extra
    // one out again.
    const Case cases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"a\\b", "\"a\\\\b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"ends\\", "\"ends\\\\\""},
        // A double-byte character whose trail byte is a backslash.
        {"\x81\x5C", "\"\x81\\\\\""},
    };
    for (const Case& c : cases) {
        StringFeeder out;
        EXPECT_TRUE(IKTextable::itWriteString(&out, c.value.c_str())) << c.value;
        EXPECT_EQ(out.text(), c.written) << c.value;

        // The parser begins at the equals sign, which the writer does not produce.
        StringFeeder in("=" + out.text() + ",");
        GuardedToken t;
        GuardedError e;
        std::string back;
        ASSERT_EQ(Probe::itParseEquValString("C", &in, t.tok, e.err, back), 1) << c.value;
        EXPECT_EQ(back, c.value);
    }

    StringFeeder wide;
    EXPECT_TRUE(IKTextable::itWriteString(&wide, CString(L"\u4F60\"")));
    EXPECT_EQ(wide.text(), "\"\xC4\xE3\\\"\"");
}

// Wide text the code page cannot hold: each such character as \u{X}, read
// back by the wide reader; cut before a whole escape; an escape after a
// double-byte lead byte, or not well formed, is text.
TEST(TextStringWriter, CharactersOutsideTheCodePageAreEscaped)
{
    struct Case {
        const wchar_t* value;
        const char* written;
    };
    // An escape holds the code point in upper-case hex without leading zeros, and a character
    // beyond U+FFFF takes one escape even where wchar_t needs two units. The euro sign is in the
    // code page as byte 80 and is written plainly; its literal is split because A is a hex digit
    // and would be read as part of the \x80 escape.
    const Case cases[] = {
        {L"Gr\u00f6\u00dfe", "\"Gr\\u{F6}\\u{DF}e\""},
        {L"\u20acA", "\"\x80" "A\""},
        {L"\U0001F600", "\"\\u{1F600}\""},
        {L"\u4F60\u00f1\\", "\"\xC4\xE3\\u{F1}\\\\\""},
    };
    for (const Case& c : cases) {
        const CString value(c.value);
        StringFeeder out;
        EXPECT_TRUE(IKTextable::itWriteString(&out, value));
        EXPECT_EQ(out.text(), c.written);
        StringFeeder in("=" + out.text() + ",");
        GuardedToken t;
        GuardedError e;
        CString back;
        ASSERT_EQ(Probe::itParseEquValString("C", &in, t.tok, e.err, back), 1) << e.err;
        EXPECT_TRUE(back == value) << back.ToUtf8();
    }
    // Read only: texts that look like escapes but are not.
    struct Read {
        const char* inside;
        const wchar_t* value;
    };
    const Read reads[] = {
        {"\\u{}", L"\\u{}"},              // no digits
        {"\\u{110000}", L"\\u{110000}"},  // beyond the last code point
        {"\\u{D800}", L"\\u{D800}"},      // a surrogate
        {"\\u{41", L"\\u{41"},            // not closed
        {"\\\\u{41}", L"\\u{41}"},        // an escaped backslash, then text
        {"\xC4\\u{41}", L"\u816cu{41}"},  // the backslash is a trail byte
    };
    for (const Read& r : reads) {
        EXPECT_TRUE(unquoteWideText(r.inside) == CString(r.value)) << r.inside;
    }
    // A cut falls before a whole escape.
    std::wstring many(100, L'\u00f6');
    StringFeeder cut;
    EXPECT_FALSE(IKTextable::itWriteString(&cut, CString(many.c_str())));
    // Each escape takes 6 characters and 253 fit between the quotes: 42 escapes use 252, and the
    // one place left stays unused.
    EXPECT_EQ(cut.text(), "\"" + [] {
        std::string s;
        for (int i = 0; i < 42; ++i)
            s += "\\u{F6}";
        return s;
    }() + "\"");
}

TEST(TextStringWriter, LongTextsAreCutToOneReadableToken)
{
    struct Case {
        std::string value;
        std::string readBack;
    };
    std::string pairs;
    for (int i = 0; i < 127; ++i)
        pairs += "\xC4\xE3";
    // An escaped character needs two of the 253 places: 126 backslashes use 252 and the next does
    // not fit, while x and 126 quotes fill exactly 253. Splitting such a pair would leave a lone
    // backslash that escapes the closing quote.
    const Case cases[] = {
        {std::string(300, 'a'), std::string(253, 'a')},
        {std::string(200, '\\'), std::string(126, '\\')},
        {"x" + std::string(200, '"'), "x" + std::string(126, '"')},
        // 2 + 126 pairs use 254 of 253 places: the 126th pair does not fit.
        {"ab" + pairs, "ab" + pairs.substr(0, 250)},
    };
    for (const Case& c : cases) {
        StringFeeder out;
        EXPECT_FALSE(IKTextable::itWriteString(&out, c.value.c_str()));
        EXPECT_LE(out.text().size(), 255u);

        StringFeeder in("=" + out.text());
        GuardedToken t;
        GuardedError e;
        std::string back;
        ASSERT_EQ(Probe::itParseEquValString("C", &in, t.tok, e.err, back), 1) << e.err;
        EXPECT_EQ(back, c.readBack);
    }

    // Exactly 253 characters still fit whole.
    StringFeeder out;
    EXPECT_TRUE(IKTextable::itWriteString(&out, std::string(253, 'a').c_str()));
    EXPECT_EQ(out.text().size(), 255u);
}

TEST(TextParseHelpers, ErrorMessagesStayInsideTheirBuffer)
{
    GuardedError e;
    const std::string longName(2000, 'N');
    Probe::itReportError(e.err, longName.c_str(), "Wrong value", "tok");
    EXPECT_TRUE(e.intact());
    EXPECT_EQ(std::strlen(e.err), static_cast<size_t>(IKTextable::ERROR_SIZE - 1));

    // The longest message the helpers make: a 255-character token.
    const std::string tok(255, 't');
    // The prefix has 16 characters, the reason 44, the punctuation around the token 4 and the
    // token 255. That is 319, so the buffer needs at least 320 bytes with the zero.
    Probe::itReportError(e.err, "CKRootCompound", "No right parenthesis for unknown class value", tok.c_str());
    EXPECT_EQ(std::string(e.err), "CKRootCompound: No right parenthesis for unknown class value. (" + tok + ")");
    Probe::itReportError(nullptr, "C", "r", "t");  // no buffer: nothing happens
}

TEST(TextClassFactory, NarrowNamesAreConvertedAndPassedOn)
{
    // Overriding one create hides the other overloads of the base, so the using declaration is
    // needed for a call with a narrow literal to reach the converting one.
    struct Factory : IKClassFactory {
        using IKClassFactory::create;
        std::wstring last;
        void* create(const CString& name) override
        {
            last = name.GetString();
            return name == L"CKPoint" ? this : nullptr;
        }
    } factory;
    EXPECT_EQ(factory.create("CKPoint"), &factory);
    EXPECT_EQ(factory.last, L"CKPoint");
    EXPECT_EQ(factory.create("ckpoint"), nullptr);
    // Through the base both overloads are visible without the using declaration, and the virtual
    // call still ends in this Factory. The nullptr is its answer passed back, and last shows that
    // the two bytes arrived as one character.
    IKClassFactory& base = factory;
    EXPECT_EQ(base.create("\xC4\xE3"), nullptr);
    EXPECT_EQ(factory.last, L"\u4F60");
}
