/*
 * Checks that numbers are written and read the same way whatever the process locale says, and how
 * the edges behave: characters used, overflow, clamping, null text, GBK output and buffers that
 * are too short. One fixture switches the whole process to a locale with a decimal comma and back
 * to "C" afterwards, skipping its test when no such locale can be had. The remaining tests do not
 * change the locale. Two small variadic helpers let them reach the functions that take a va_list.
 */
#include "platform/afx.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

// Handed to posix_spawnp so that localedef runs with this process's environment.
extern char** environ;

namespace {

// Switches the process to a German locale (comma as decimal point), building
// it with localedef into a temporary folder when the system lacks it. False
// when neither works.
bool enterCommaLocale()
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr)
        return true;
    // A static, so localedef runs at most once in the process; an empty string remembers that no
    // folder could be made or the tool not started.
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvex-locale-XXXXXX").string();
        // mkdtemp writes the real name over the X's, so it needs the string's own writable buffer.
        if (mkdtemp(tmpl.data()) == nullptr)
            return std::string();
        std::string out = tmpl + "/de_DE.UTF-8";
        const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
        pid_t pid = 0;
        // posix_spawnp returns an error number rather than -1, so anything but 0 means it did not
        // start.
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            return std::string();
        int status = 0;
        // Waits until the locale is fully written. Whether it can be used is decided by setlocale
        // below, not by the exit status.
        waitpid(pid, &status, 0);
        return tmpl;
    }();
    if (dir.empty())
        return false;
    // The C library looks in LOCPATH for a folder with the locale's name. It is needed just for
    // this call and removed again so that later locale lookups are not changed.
    setenv("LOCPATH", dir.c_str(), 1);
    bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return ok;
}

class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!enterCommaLocale())
            GTEST_SKIP() << "no locale with a decimal comma available";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        // A locale that loads but still prints a point would let the test pass without proving
        // anything, so it is skipped.
        if (std::string(probe) != "1,5") {
            std::setlocale(LC_ALL, "C");
            GTEST_SKIP() << "locale did not change the decimal point";
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

} // namespace

TEST_F(CommaLocale, FormattingAndParsingStayInTheCLocale)
{
    EXPECT_EQ(platform::format("%.3f|%g|%e", 1.5, 0.25, 1000.0), "1.500|0.25|1.000000e+03");
    EXPECT_EQ(platform::format(L"%.2f", 2.5), L"2.50");
    CString s;
    s.Format(L"%.1f;%d", 3.25, 7);
    // 3.25 is exact in binary, so one decimal is a true tie and goes to the even digit: 3.2.
    EXPECT_EQ(s, L"3.2;7");
    char buf[16];
    platform::snprintfC(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_STREQ(buf, "0.5");

    const char* end = nullptr;
    EXPECT_EQ(platform::parseDouble("2.5", &end), 2.5);
    EXPECT_EQ(*end, '\0');
    // The comma ends the number even in this locale, leaving 2 and the end pointer on the comma.
    EXPECT_EQ(platform::parseDouble("2,5", &end), 2.0);
    EXPECT_EQ(*end, ',');
    EXPECT_EQ(_wtof(L"7.75"), 7.75);
    double v = 0;
    EXPECT_TRUE(platform::parseDouble(std::wstring_view(L" -0.125 "), v));
    EXPECT_EQ(v, -0.125);
}

TEST(Numbers, ParseDoubleLikeStrtod)
{
    // used counts from the start of the text, leading blanks included: " 12.5e1xyz" uses 7. An
    // exponent without digits is left unread, so "1e" uses 1, and text with no number uses 0.
    struct Case {
        const char* text;
        double value;
        size_t used;
    } cases[] = {
        {" 12.5e1xyz", 125.0, 7}, {"-0.5", -0.5, 4}, {"+.5", 0.5, 3}, {"0x10", 16.0, 4},
        {"abc", 0.0, 0},          {"", 0.0, 0},      {"1e", 1.0, 1},  {"5.", 5.0, 2},
    };
    for (const auto& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(platform::parseDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
    // Cleared first, so that the ERANGE seen below can only come from this overflow.
    errno = 0;
    EXPECT_EQ(platform::parseDouble("1e999"), HUGE_VAL);
    EXPECT_EQ(errno, ERANGE);
    const wchar_t* wend = nullptr;
    EXPECT_EQ(platform::parseDouble(L"  3.5kg", &wend), 3.5);
    EXPECT_EQ(*wend, L'k');
}

TEST(Numbers, WholeTextParsingAcceptsOnlyOneFiniteNumber)
{
    // Blanks around the number are allowed, anything else left over is not. Values that are not
    // finite are refused as well, whether spelled "nan" or overflowing like "1e999".
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {" 3.5 ", true, 3.5}, {"-1e3", true, -1000.0}, {"3.5x", false, 0}, {"", false, 0},
        {"  ", false, 0},     {"nan", false, 0},       {"1e999", false, 0}, {"1,5", false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(platform::parseDouble(std::string_view(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int64_t i = 0;
    EXPECT_TRUE(platform::parseInt64(std::wstring_view(L" -42 "), i));
    EXPECT_EQ(i, -42);
    EXPECT_FALSE(platform::parseInt64(std::string_view("42.0"), i));
    // Beyond the int64 range this form fails, where parseInt below clamps to the nearest limit.
    EXPECT_FALSE(platform::parseInt64(std::string_view("99999999999999999999"), i));
    EXPECT_FALSE(platform::parseInt64(std::wstring_view(L"４２"), i));
}

TEST(Numbers, IntegersClampToTheirType)
{
    const char* end = nullptr;
    EXPECT_EQ(platform::parseInt("  -42abc", &end), -42);
    EXPECT_EQ(*end, 'a');
    EXPECT_EQ(platform::parseInt("99999999999"), 2147483647);
    EXPECT_EQ(platform::parseInt("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(platform::parseInt64("99999999999"), 99999999999LL);
    EXPECT_EQ(platform::parseInt("ff", nullptr, 16), 255);
    // Base 0 takes the base from the prefix, here 0x for 16.
    EXPECT_EQ(platform::parseInt("0x1F", nullptr, 0), 31);
    EXPECT_EQ(_wtoi(L"12abc"), 12);
    EXPECT_EQ(_ttoi(nullptr), 0);
    EXPECT_EQ(_wtof(nullptr), 0.0);
    EXPECT_EQ(_wtoi64(L"-5000000000"), -5000000000LL);
}

TEST(Numbers, NarrowFormatUsesTheFrameworksNarrowRules)
{
    // In a narrow format %s takes narrow text, while %S and %C take wide text and write it as GBK,
    // two bytes for each of these characters.
    EXPECT_EQ(platform::format("%s|%S|%C|%c", "n", L"中", L'国', 'x'), "n|\xD6\xD0|\xB9\xFA|x");
    // A precision counts output bytes and never splits a character.
    EXPECT_EQ(platform::format("[%.1S][%.3S]", L"中国", L"中国"), "[][\xD6\xD0]");
    EXPECT_EQ(platform::format("%-6.2f|%+.1e|%#o|%5.1s|", 3.14159, 12345.0, 8, "abc"), "3.14  |+1.2e+04|010|    a|");
    EXPECT_EQ(platform::format("%zu %u", size_t{1} << 40, 3u), "1099511627776 3");
    EXPECT_EQ(platform::shortestDouble(0.1), "0.1");
    EXPECT_EQ(platform::shortestDouble(-2.5e-300), "-2.5e-300");
}

namespace {
// Turns its arguments into the va_list that vsnprintfC takes.
int snprintfThroughVaList(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = platform::vsnprintfC(buffer, size, format, args);
    va_end(args);
    return n;
}
int swprintfThroughVaList(wchar_t* buffer, size_t size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = platform::vswprintfC(buffer, size, format, args);
    va_end(args);
    return n;
}
} // namespace

TEST(Numbers, BufferFormsCutAndTerminate)
{
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // Returns the full length, 6, although a size of 4 leaves room for three digits and the
    // terminator. buf[4] keeps its '#', so nothing is written past the size given.
    EXPECT_EQ(platform::snprintfC(buf, 4, "%d", 123456), 6);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(buf[4], '#');
    EXPECT_EQ(platform::snprintfC(nullptr, 0, "%s", "hello"), 5);
    // The whole text "-1:ab:0.50" has 10 characters; the buffer of 8 keeps the first seven and the
    // terminator.
    EXPECT_EQ(snprintfThroughVaList(buf, sizeof buf, "%ld:%s:%.2f", -1, "ab", 0.5), 10);
    EXPECT_STREQ(buf, "-1:ab:0");
    EXPECT_EQ(snprintfThroughVaList(buf, sizeof buf, "%S", L"中"), 2);
    EXPECT_STREQ(buf, "\xD6\xD0");

    wchar_t wbuf[8];
    EXPECT_EQ(swprintfThroughVaList(wbuf, 8, L"%s=%d", L"k", 42), 4);
    EXPECT_STREQ(wbuf, L"k=42");
    // The size counts wide characters. Cut text still returns the full length, 6, where the
    // standard swprintf would return a negative value.
    EXPECT_EQ(platform::swprintfC(wbuf, 3, L"%s", L"abcdef"), 6);
    EXPECT_STREQ(wbuf, L"ab");
}
