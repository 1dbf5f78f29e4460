/*
 * Fixes the behaviour of the string class that callers of the framework rely on: construction from
 * wide and CP936 text, comparison, searching, editing, formatting, buffer access and string
 * resources. Positions and counts out of range are mostly clamped or answered with an empty
 * result, while indexing a character outside the text throws. Null text is taken as empty in
 * construction and comparison. String resources are kept outside the strings themselves, so the
 * test that sets one also clears them.
 */
#include "platform/afx.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// "中国" in CP936, worked out from the GBK table: 中 = D6 D0, 国 = B9 FA.
const char kZhongGuoGbk[] = "\xD6\xD0\xB9\xFA";

} // namespace

TEST(CString, ConstructsFromWideNarrowAndRepeatedCharacters)
{
    EXPECT_EQ(CString(L"abc"), L"abc");
    EXPECT_EQ(CString(kZhongGuoGbk), L"中国");
    EXPECT_EQ(CString(kZhongGuoGbk, 2), L"中");
    EXPECT_EQ(CString(L'x', 3), L"xxx");
    EXPECT_TRUE(CString(L'x', 0).IsEmpty());
    EXPECT_TRUE(CString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_TRUE(CString(L"abc", -1).IsEmpty());

    CString s;
    s = "\xD6\xD0";
    s += L'!';
    s += "ab";
    EXPECT_EQ(s, L"中!ab");
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(CString(L"a") + L"b" + CString(L"c") + L'd', L"abcd");
    EXPECT_EQ(L"x" + CString(L"y"), L"xy");
    EXPECT_EQ(L'x' + CString(L"y"), L"xy");

    // Self-append and assignment from its own text.
    s = L"ab";
    s += s;
    EXPECT_EQ(s, L"abab");
    // The source points into the string's own buffer, so the text has to be taken before that
    // buffer is changed: abab from index 1 is bab.
    s = s.GetString() + 1;
    EXPECT_EQ(s, L"bab");
}

TEST(CString, ComparesOrdinallyAndIgnoresOnlyAsciiCase)
{
    CString a(L"apple");
    EXPECT_TRUE(a == L"apple");
    EXPECT_TRUE(L"apple" == a);
    EXPECT_TRUE(a != L"Apple");
    // Ordinal order puts A (0x41) before a (0x61), and a text before any longer one that begins
    // with it.
    EXPECT_TRUE(a < CString(L"apples"));
    EXPECT_TRUE(a > L"Apple");
    EXPECT_TRUE(L"b" > a);
    EXPECT_TRUE(a <= a && a >= a);
    EXPECT_TRUE(CString(L"x") == L'x');
    EXPECT_TRUE(CString() == static_cast<const wchar_t*>(nullptr));
    EXPECT_LT(a.Compare(L"banana"), 0);
    EXPECT_GT(a.Compare(nullptr), 0);
    EXPECT_EQ(a.CompareNoCase(L"APPLE"), 0);
    EXPECT_LT(a.CompareNoCase(L"APPLES"), 0);
    EXPECT_NE(CString(L"é").CompareNoCase(L"É"), 0);

    CString mixed(L"Abc-é-中");
    EXPECT_EQ(CString(mixed).MakeUpper(), L"ABC-é-中");
    EXPECT_EQ(CString(mixed).MakeLower(), L"abc-é-中");
    EXPECT_EQ(CString(L"abc").MakeReverse(), L"cba");
}

TEST(CString, IndexingChecksBounds)
{
    CString s(L"ab");
    EXPECT_EQ(s.GetAt(1), L'b');
    // Reading at the length gives the terminator, but writing there throws, as it would leave the
    // text without its end.
    EXPECT_EQ(s.GetAt(2), L'\0');
    EXPECT_EQ(s[size_t{0}], L'a');
    EXPECT_THROW(s.GetAt(3), std::out_of_range);
    EXPECT_THROW(s.GetAt(-1), std::out_of_range);
    EXPECT_THROW(s[-1], std::out_of_range);
    EXPECT_THROW(s.SetAt(2, L'x'), std::out_of_range);
    s.SetAt(0, L'z');
    EXPECT_EQ(s, L"zb");
}

TEST(CString, ExtractionClampsOutOfRangePositions)
{
    const CString s(L"abcdef");
    // A first of -2 becomes 0 without shortening the count, so three characters still come back.
    // With 3 and 0x7FFFFFFF, adding the two would overflow an int, so the count has to be limited
    // against the 3 characters left.
    struct Case {
        int first, count;
        const wchar_t* mid;
    } cases[] = {
        {0, 3, L"abc"}, {2, 2, L"cd"}, {4, 10, L"ef"}, {-2, 3, L"abc"}, {6, 1, L""},
        {9, 1, L""},    {2, -1, L""},  {0, 0x7FFFFFFF, L"abcdef"}, {3, 0x7FFFFFFF, L"def"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.Mid(c.first, c.count), c.mid) << c.first << "," << c.count;
    EXPECT_EQ(s.Mid(4), L"ef");
    EXPECT_EQ(s.Mid(-1), L"abcdef");
    EXPECT_EQ(s.Mid(7), L"");
    EXPECT_EQ(s.Left(2), L"ab");
    EXPECT_EQ(s.Left(99), L"abcdef");
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Right(2), L"ef");
    EXPECT_EQ(s.Right(99), L"abcdef");
    EXPECT_EQ(s.Right(-5), L"");
    EXPECT_EQ(s.SpanIncluding(L"cba"), L"abc");
    EXPECT_EQ(s.SpanExcluding(L"dx"), L"abc");
    EXPECT_EQ(s.SpanIncluding(nullptr), L"");
}

TEST(CString, FindsCharactersAndSubstrings)
{
    const CString s(L"a.b.c中");
    EXPECT_EQ(s.Find(L'.'), 1);
    EXPECT_EQ(s.Find(L'.', 2), 3);
    EXPECT_EQ(s.Find(L'.', 4), -1);
    EXPECT_EQ(s.Find(L'.', -3), 1);
    EXPECT_EQ(s.Find(L'.', 100), -1);
    EXPECT_EQ(s.Find(L"b.c"), 2);
    EXPECT_EQ(s.Find(L"中"), 5);
    EXPECT_EQ(s.Find(L"x"), -1);
    EXPECT_EQ(s.Find(L"", 3), 3);
    EXPECT_EQ(s.Find(L"a", 7), -1);
    EXPECT_EQ(s.Find(static_cast<const wchar_t*>(nullptr)), -1);
    EXPECT_EQ(s.ReverseFind(L'.'), 3);
    EXPECT_EQ(s.ReverseFind(L'z'), -1);
    // The first hit in the string counts, not the first in the set: b at 2 comes before c at 4.
    EXPECT_EQ(s.FindOneOf(L"cb"), 2);
    EXPECT_EQ(s.FindOneOf(L""), -1);
}

TEST(CString, EditsReturnTheFrameworksCounts)
{
    CString s(L"a-b-c");
    EXPECT_EQ(s.Replace(L'-', L'+'), 2);
    EXPECT_EQ(s, L"a+b+c");
    EXPECT_EQ(s.Replace(L'+', L'+'), 0);
    EXPECT_EQ(s.Replace(L"+", L"--"), 2);
    EXPECT_EQ(s, L"a--b--c");
    EXPECT_EQ(s.Replace(L"--", nullptr), 2);
    EXPECT_EQ(s, L"abc");
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    CString overlap(L"aaaa");
    EXPECT_EQ(overlap.Replace(L"aa", L"b"), 2);
    EXPECT_EQ(overlap, L"bb");

    CString r(L"banana");
    EXPECT_EQ(r.Remove(L'a'), 3);
    EXPECT_EQ(r, L"bnn");
    // Insert and Delete return the new length, unlike Replace and Remove, which return how many
    // were changed. From bnn the inserts give bXnn, <bXnn and <bXnn>, with positions -5 and 99
    // moved to the ends.
    EXPECT_EQ(r.Insert(1, L'X'), 4);
    EXPECT_EQ(r.Insert(-5, L"<"), 5);
    EXPECT_EQ(r.Insert(99, L">"), 6);
    EXPECT_EQ(r, L"<bXnn>");
    EXPECT_EQ(r.Delete(1, 2), 4);
    EXPECT_EQ(r, L"<nn>");
    EXPECT_EQ(r.Delete(3, 99), 3);
    EXPECT_EQ(r.Delete(10, 1), 3);
    EXPECT_EQ(r.Delete(0, -1), 3);
    EXPECT_EQ(r, L"<nn");
}

TEST(CString, TrimsWhiteSpaceCharactersAndSets)
{
    // The ideographic space U+3000 counts as white space beside the ASCII ones, and a text of
    // nothing but spaces becomes empty.
    struct Case {
        const wchar_t* in;
        const wchar_t* both;
        const wchar_t* left;
        const wchar_t* right;
    } cases[] = {
        {L"  ab c \t\r\n", L"ab c", L"ab c \t\r\n", L"  ab c"},
        {L"\x3000全角\x3000", L"全角", L"全角\x3000", L"\x3000全角"},
        {L" \v\f ", L"", L"", L""},
        {L"x", L"x", L"x", L"x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CString(c.in).Trim(), c.both);
        EXPECT_EQ(CString(c.in).TrimLeft(), c.left);
        EXPECT_EQ(CString(c.in).TrimRight(), c.right);
    }
    EXPECT_EQ(CString(L"xxaxx").Trim(L'x'), L"a");
    EXPECT_EQ(CString(L"xxaxx").TrimLeft(L'x'), L"axx");
    EXPECT_EQ(CString(L"-=a=-").Trim(L"=-"), L"a");
    EXPECT_EQ(CString(L"-=a=-").TrimRight(L"=-"), L"-=a");
    EXPECT_EQ(CString(L"==").Trim(L"="), L"");
    EXPECT_EQ(CString(L" a ").Trim(static_cast<const wchar_t*>(nullptr)), L" a ");
}

TEST(CString, TokenizeSkipsDelimiterRunsAndEnds)
{
    const CString s(L"  a,,b;c ");
    // Spaces at 0 and 1 are skipped for a at 2, the commas at 3 and 4 for b at 5. pos becomes -1
    // on the call after c, not with c, or the loop would drop it.
    int pos = 0;
    std::vector<std::wstring> tokens;
    for (CString t = s.Tokenize(L",; ", pos); pos != -1; t = s.Tokenize(L",; ", pos))
        tokens.emplace_back(t.GetString());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"a", L"b", L"c"}));

    pos = 0;
    EXPECT_EQ(CString(L",,,").Tokenize(L",", pos), L"");
    EXPECT_EQ(pos, -1);
    pos = -4;
    EXPECT_EQ(s.Tokenize(L",", pos), L"");
    EXPECT_EQ(pos, -1);

    // Without delimiters the rest is one token, and the loop still ends.
    pos = 2;
    EXPECT_EQ(s.Tokenize(L"", pos), L"a,,b;c ");
    EXPECT_EQ(s.Tokenize(L"", pos), L"");
    EXPECT_EQ(pos, -1);
}

TEST(CString, BufferAccessTakesWhatWasWritten)
{
    CString s(L"abc");
    // Room for ten characters and a terminator, with the old text kept. ReleaseBuffer without an
    // argument then takes the length up to the first zero, so the writer has to leave one.
    wchar_t* p = s.GetBuffer(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::wstring(p, 3), L"abc");
    wcscpy(p, L"0123456789");
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"0123456789");

    p = s.GetBuffer(4);
    p[2] = L'\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"01");

    p = s.GetBufferSetLength(3);
    p[0] = L'x';
    p[1] = L'y';
    p[2] = L'z';
    EXPECT_EQ(s, L"xyz");
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, L"xy");
    // Only xy has been written, yet a length of 50 is cut to the 5 asked for. The zero behind xy
    // is still there, so -1 brings the length back to 2.
    s.GetBuffer(5);
    s.ReleaseBuffer(50); // clamped to the buffer
    EXPECT_EQ(s.GetLength(), 5);
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s, L"xy");
}

TEST(CString, FormatFollowsTheFrameworksWideRules)
{
    const CString cs(L"obj");
    const std::wstring ws(L"std");
    // Needs more than 32 bits. %I64d and %lld print it whole, while %d keeps the low 32:
    // 5000000000 less 4294967296 is 705032704.
    int64_t big = -5000000000LL;
    // Each lambda runs on the spot and gives its row a finished string. Arguments are converted to
    // what the format asks for, so 2.7 under %d is 2 and 2 under %f is 2.000000. One that is not
    // supplied reads as 0 or (null), and an unknown or cut-off specifier is copied as text.
    // Precision counts characters, so %.1S takes both bytes of 中.
    struct Case {
        CString got;
        const wchar_t* want;
    } cases[] = {
        {[] { CString s; s.Format(L"%s|%S", L"wide", "\xD6\xD0"); return s; }(), L"wide|中"},
        {[] { CString s; s.Format(L"%hs|%ls|%ws", "n", L"w", L"w2"); return s; }(), L"n|w|w2"},
        {[&] { CString s; s.Format(L"[%s][%s]", cs, ws); return s; }(), L"[obj][std]"},
        {[&] { CString s; s.Format(L"[%S]", cs); return s; }(), L"[obj]"},
        {[] { CString s; s.Format(L"%d|%5d|%-5d|%05d|%+d", -5, 42, 42, 42, 42); return s; }(),
         L"-5|   42|42   |00042|+42"},
        {[] { CString s; s.Format(L"%x|%X|%#x|%o|%u", 255, 255, 255, 8, -1); return s; }(),
         L"ff|FF|0xff|10|4294967295"},
        {[&] { CString s; s.Format(L"%I64d|%lld|%d", big, big, 5000000000LL); return s; }(),
         L"-5000000000|-5000000000|705032704"},
        {[] { CString s; s.Format(L"%hd|%ld|%lu|%I32d", 65537, -1, -1, 7); return s; }(), L"1|-1|4294967295|7"},
        {[] { CString s; s.Format(L"%f|%.3f|%*.*f|%.0f", 1.5, 3.14159, 8, 2, 3.14159, 2.5); return s; }(),
         L"1.500000|3.142|    3.14|2"},
        {[] { CString s; s.Format(L"%e|%g|%G|%.2E", 12345.678, 0.0001, 1e-10, 0.5); return s; }(),
         L"1.234568e+04|0.0001|1E-10|5.00E-01"},
        {[] { CString s; s.Format(L"%c%C%c|%3c|%%", L'中', 'A', L'!', L'x'); return s; }(), L"中A!|  x|%"},
        {[] { CString s; s.Format(L"%.2s|%-4s|%4s|%.1S", L"abc", L"ab", L"ab", kZhongGuoGbk); return s; }(),
         L"ab|ab  |  ab|中"},
        {[] { CString s; s.Format(L"%s|%S|%.2s", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr), static_cast<const wchar_t*>(nullptr)); return s; }(),
         L"(null)|(null)|(n"},
        {[] { CString s; s.Format(L"%p", reinterpret_cast<void*>(0x1234)); return s; }(), L"0000000000001234"},
        {[] { CString s; s.Format(L"%d|%f", 2.7, 2); return s; }(), L"2|2.000000"},
        {[] { CString s; s.Format(L"%d %d|%s", 1); return s; }(), L"1 0|(null)"},
        {[] { CString s; s.Format(L"%y|%5"); return s; }(), L"%y|%5"},
        {[] { CString s; s.Format(L"100%%"); return s; }(), L"100%"},
        {[] { CString s; s.Format(L"%Lf", 0.25L); return s; }(), L"0.250000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(CString, FormatMayUseItsOwnTextAndAppends)
{
    CString s(L"ab");
    // The result has to be built apart from s, whose text is still being read as an argument.
    s.Format(L"<%s>", s);
    EXPECT_EQ(s, L"<ab>");
    s.AppendFormat(L"%s%d", s.GetString(), 1);
    EXPECT_EQ(s, L"<ab><ab>1");
    s.Format(s.GetString());
    EXPECT_EQ(s, L"<ab><ab>1");
}

namespace {
CString formatThroughVaList(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    CString s;
    s.FormatV(format, args);
    va_end(args);
    // Reading arguments uses up the list, so it is started again for the second pass; the bar
    // takes none.
    va_start(args, format);
    s.AppendFormatV(L"|", args);
    s.AppendFormatV(format, args);
    va_end(args);
    return s;
}
} // namespace

TEST(CString, FormatVReadsArgumentsByTheFrameworksSizes)
{
    CString s(L"x");
    // A 32-bit value, because %ld reads a 32-bit long here, as on Windows, even where the
    // platform's own long is wider.
    int32_t minusOne = -1;
    EXPECT_EQ(formatThroughVaList(L"%ld/%s/%S/%I64d/%.1f/%c", minusOne, s.GetString(), "\xD6\xD0",
                                  static_cast<long long>(1) << 40, 0.25, static_cast<wint_t>(L'z')),
              L"-1/x/中/1099511627776/0.2/z|-1/x/中/1099511627776/0.2/z");
}

TEST(CString, LoadsStringResourcesForTextAndFormats)
{
    platform::setStringResource(9001, L"Value %d of %s");
    CString s;
    EXPECT_TRUE(s.LoadString(9001));
    EXPECT_EQ(s, L"Value %d of %s");
    s.Format(9001u, 3, L"five");
    EXPECT_EQ(s, L"Value 3 of five");
    // A failed load empties the string, which held the formatted text until now.
    EXPECT_FALSE(s.LoadString(9002));
    EXPECT_TRUE(s.IsEmpty());
    platform::clearStringResources();
    EXPECT_FALSE(s.LoadString(9001));
}

TEST(CString, ConvertsToNarrowAndUtf8)
{
    // 😀 is not in CP936 and becomes '?', so only the UTF-8 text leads back to the original.
    const CString s(L"中国€a😀");
    EXPECT_EQ(s.ToNarrow(), "\xD6\xD0\xB9\xFA\x80" "a?");
    EXPECT_EQ(s.ToUtf8(), "\xE4\xB8\xAD\xE5\x9B\xBD\xE2\x82\xAC" "a\xF0\x9F\x98\x80");
    EXPECT_EQ(CString::FromUtf8(s.ToUtf8()), s);
    EXPECT_EQ(CString::FromNarrow(kZhongGuoGbk), L"中国");
}
