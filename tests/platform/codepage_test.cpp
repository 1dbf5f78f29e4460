/*
 * Checks the conversions between wide strings and CP936, UTF-8 and UTF-16LE bytes, by the helper
 * functions and by the Windows-style calls that take buffers and sizes. Both layers are held to
 * the same treatment of bad input: undecodable bytes read as U+FFFD, and characters that CP936
 * lacks are written as '?' unless the caller gives another default. A wchar_t has to hold a full
 * code point here, since 😀 counts as one character.
 */
#include "platform/afx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using platform::fromNarrow;
using platform::fromUtf16le;
using platform::fromUtf8;
using platform::toNarrow;
using platform::toUtf16le;
using platform::toUtf8;

TEST(CodePage, NarrowTextIsCp936)
{
    // Bytes from the GBK table: 中 D6D0, 国 B9FA, pinyin é A8A6; € is 80 in CP936.
    EXPECT_EQ(fromNarrow("a\xD6\xD0\xB9\xFA\xA8\xA6\x80"), L"a中国é€");
    EXPECT_EQ(toNarrow(L"a中国é€"), "a\xD6\xD0\xB9\xFA\xA8\xA6\x80");
    EXPECT_EQ(fromNarrow(std::string_view("x\0y", 3)), std::wstring(L"x\0y", 3));

    // 한 and 😀 are not in CP936, so each becomes one '?' and sets the flag. The flag is still true
    // when the plain text is converted, so reading false afterwards shows that a lossless call
    // clears it.
    bool lossy = false;
    EXPECT_EQ(toNarrow(L"中한😀x", lossy), "\xD6\xD0??x");
    EXPECT_TRUE(lossy);
    EXPECT_EQ(toNarrow(L"plain", lossy), "plain");
    EXPECT_FALSE(lossy);
    EXPECT_EQ(toNarrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
}

TEST(CodePage, InvalidNarrowBytesBecomeReplacementCharacters)
{
    struct Case {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"a\xFF" "b", L"a\xFFFD" L"b"},     // FF is no character
        {"a\xD6", L"a\xFFFD"},              // lead byte cut off at the end
        {"\x81\x20z", L"\xFFFD z"},          // lead byte with a bad trail: only the lead is lost
        {"\xD6\xD0\xD6", L"中\xFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromNarrow(c.in), c.out) << c.in;
}

TEST(CodePage, EveryTwoByteCharacterRoundTrips)
{
    std::string all;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) {
                all.push_back(static_cast<char>(lead));
                all.push_back(static_cast<char>(trail));
            }
    // Each defined pair reads as one character and writes back as the same
    // two bytes; an undefined one reads as U+FFFD.
    size_t defined = 0;
    for (size_t i = 0; i < all.size(); i += 2) {
        std::wstring one = fromNarrow(std::string_view(all).substr(i, 2));
        if (one.size() == 1 && one[0] != 0xFFFD) {
            ++defined;
            EXPECT_EQ(toNarrow(one), all.substr(i, 2)) << i;
        } else {
            EXPECT_EQ(one[0], 0xFFFD) << i;
        }
    }
    EXPECT_GT(defined, 21000u); // GBK defines 21886 two-byte characters
    // And as one long text (many conversion chunks), both ways.
    std::wstring text;
    // Each unit is six characters and nine bytes in CP936. Nine is odd, so two-byte characters
    // start at both even and odd offsets and can straddle a chunk boundary.
    for (int i = 0; i < 20000; ++i)
        text += L"字a€é国😀";
    std::string narrow = toNarrow(text);
    std::wstring expected = text;
    for (auto& c : expected)
        if (c == L'😀')
            c = L'?';
    EXPECT_EQ(fromNarrow(narrow), expected);
}

TEST(CodePage, MultiByteToWideCharSizesAndBuffers)
{
    const char* src = "\xD6\xD0" "a";
    // 中 and a make two characters; a length of -1 also counts the zero at the end, which gives
    // three.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0), 3); // with the terminator
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, 3, nullptr, 0), 2);

    wchar_t buf[8];
    std::wmemset(buf, L'#', 8);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, buf, 2), 0); // too small: nothing written
    EXPECT_EQ(buf[0], L'#');
    EXPECT_EQ(MultiByteToWideChar(936, 0, src, -1, buf, 3), 3);
    EXPECT_EQ(std::wstring(buf), L"中a");
    EXPECT_EQ(buf[3], L'#');

    // Zero length, a negative length other than -1, a null source and a null buffer with a size
    // above zero each give 0.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, 0, buf, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -2, buf, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, buf, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\xFF", 2, buf, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\xFF", 2, buf, 8), 2);
    EXPECT_EQ(buf[1], 0xFFFD);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8\xAD", 3, buf, 8), 1);
    EXPECT_EQ(buf[0], L'中');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xE4\xB8", 2, buf, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(99999, 0, "a", 1, buf, 8), 0); // no such code page
}

TEST(CodePage, WideCharToMultiByteSizesBuffersAndDefaults)
{
    const wchar_t* src = L"中a";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, src, -1, nullptr, 0, nullptr, nullptr), 4);
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, src, -1, buf, 3, nullptr, nullptr), 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(WideCharToMultiByte(CP_OEMCP, 0, src, -1, buf, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(buf, "\xD6\xD0" "a");
    EXPECT_EQ(buf[4], '#');

    BOOL used = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a", 1, buf, 8, nullptr, &used), 1);
    EXPECT_FALSE(used);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"😀b", 2, buf, 8, "*", &used), 2);
    EXPECT_TRUE(used);
    EXPECT_EQ(std::string(buf, 2), "*b");

    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"中", 1, buf, 8, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(buf, 3), "\xE4\xB8\xAD");
    // The UTF-8 call takes no default character, even for text that would not need one.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, buf, 8, "?", nullptr), 0);
    const wchar_t lone[] = {static_cast<wchar_t>(0xDC00), 0};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 1, buf, 8, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, buf, 8, nullptr, nullptr), 3); // U+FFFD
}

TEST(CodePage, Utf8DecodingReplacesEachBadSubsequence)
{
    // One U+FFFD stands for the longest start of a valid sequence, otherwise for a single byte. F0
    // 9F 98 could begin a character and counts once; E0 cannot be followed by 80, so E0 80 80
    // counts three times.
    struct Case {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"\xC3\xA9", L"é"},
        {"\xF0\x9F\x98\x80", L"😀"},
        {"\xE0\x80\x80", L"\xFFFD\xFFFD\xFFFD"}, // overlong
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"}, // surrogate
        {"\xF0\x9F\x98" "a", L"\xFFFD" L"a"},     // cut short
        {"\xC0\xAF", L"\xFFFD\xFFFD"},
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"}, // beyond U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromUtf8(c.in), c.out) << c.in;
    // 7F, 80, 7FF, 800, FFFF, 10000 and 10FFFF lie on both sides of the points where UTF-8 goes
    // from one to two, three and four bytes.
    const std::wstring text = L"a é 中 😀 \x7F\x80\x7FF\x800\xFFFF\x10000\x10FFFF";
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
}

TEST(CodePage, Utf16leIsExplicitLittleEndianWithSurrogatePairs)
{
    // 😀 is U+1F600: less 0x10000 it is 0xF600, whose upper ten bits give D83D and lower ten DE00,
    // each stored low byte first.
    const std::string bytes = toUtf16le(L"A中😀");
    EXPECT_EQ(bytes, std::string("\x41\x00\x2D\x4E\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(fromUtf16le(bytes), L"A中😀");
    // Seven bytes hold A, a lone high surrogate, B and half a unit. The surrogate becomes U+FFFD
    // without swallowing B, and the odd last byte is dropped.
    EXPECT_EQ(fromUtf16le(std::string("\x41\x00\x00\xD8\x42\x00\x43", 7)), L"A\xFFFD" L"B");
}

TEST(CodePage, ConvertsOnManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread writes its own element and the main thread reads them after joining, so plain
    // ints need no lock.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 300; ++i) {
                std::wstring w = L"线程" + std::to_wstring(t * 1000 + i);
                if (fromNarrow(toNarrow(w)) != w)
                    ++failures[static_cast<size_t>(t)];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}
