// The formatter's to_chars path for plain %f, %e, %g, %d, %u and %x must give
// byte for byte what the C library's printf gives in the C locale: the text
// form and the settings files depend on it.
#include <gtest/gtest.h>

#include "platform/fixed_text.h"
#include "platform/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string printfText(const char* fmt, double v)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::vector<double> hardValues()
{
    std::vector<double> v = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.125,
                             0.375,
                             1e-7,
                             5e-7,
                             4.9999995e-7,
                             0.0000005,
                             0.0000015,
                             0.0000025,
                             123456.7890125,
                             1e15,
                             1e16,
                             1e17,
                             9007199254740993.0,
                             1e21,
                             1e22,
                             1e300,
                             -1e300,
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             DBL_TRUE_MIN,
                             5e-324,
                             1e-310,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan(""),
                             -std::nan(""),
                             0.1,
                             0.2,
                             0.3,
                             2.675,
                             1.005,
                             1.0000005,
                             999999.9999995,
                             9.9999995,
                             99.9999995,
                             999999999999999.9,
                             -999999999999999.4,
                             1e15 - 0.5,
                             0.0078125,
                             -0.0000004,
                             4503599627370495.5,
                             1e-5,
                             0.00000000049999999,
                             0.0000000005};
    // Exact binary halves at every precision up to 8: (k + 0.5) / 2^m.
    for (int m = 1; m <= 20; ++m)
        for (int k = 0; k < 40; ++k)
            v.push_back((k + 0.5) / std::ldexp(1.0, m));
    std::mt19937_64 rng(42);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d) && std::fabs(d) < 1e200)
            v.push_back(d);
        // Numbers of drawings: a few digits before and after the point.
        v.push_back(std::uniform_real_distribution<double>(-10000, 10000)(rng));
        v.push_back(std::round(std::uniform_real_distribution<double>(-1e6, 1e6)(rng)) / 1e6 + 0.0000005);
    }
    return v;
}

TEST(NumberFormatFast, FloatingConversionsMatchPrintf)
{
    const char* formats[] = {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%.6f", "%.9f", "%.10f", "%.17f",
                             "%e", "%.0e", "%.3e", "%.16e", "%g", "%.0g", "%.1g", "%.3g", "%.10g", "%.17g"};
    for (double v : hardValues()) {
        for (const char* f : formats) {
            const std::string expected = printfText(f, v);
            ASSERT_EQ(platform::format(f, v), expected) << f << " of " << printfText("%a", v);
            // The wide formatter takes the same path.
            const std::wstring wf(f, f + std::strlen(f));
            const std::wstring wide = platform::format(wf.c_str(), v);
            ASSERT_EQ(std::string(wide.begin(), wide.end()), expected) << f;
        }
    }
}

// The text form's number writers give what "%f" gives: the direct writer
// wherever it takes the number, the appending one for every number.
TEST(NumberFormatFast, FixedWritersMatchPrintf)
{
    std::vector<double> values = hardValues();
    // Around 2^-12, where the writer changes its arithmetic, and exact ties
    // at the sixth decimal beside whole parts of every length (9999 rounds
    // up into a fifth digit, past the writer's short path).
    const double edge = std::ldexp(1.0, -12);
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1.0), std::ldexp(1.0, -13),
                     std::nextafter(std::ldexp(1.0, -11), 0.0), 0.0002445, 0.0002435})
        values.insert(values.end(), {v, -v});
    for (double whole : {0.0, 7.0, 42.0, 512.0, 1000.0, 9999.0, 99999.0, 123456.0, 1e9, 3e13})
        for (double tie : {0.0078125, 0.0234375, 0.9999995, 0.5000005})
            values.insert(values.end(), {whole + tie, -(whole + tie)});
    for (double v : values) {
        const std::string expected = printfText("%f", v);
        std::string appended = "x";
        platform::appendFixed(appended, v);
        ASSERT_EQ(appended, "x" + expected) << printfText("%a", v);
        char direct[platform::kFixedTextRoom];
        if (char* end = platform::writeFixed(direct, v))
            ASSERT_EQ(std::string(direct, end), expected) << printfText("%a", v);
        else
            ASSERT_FALSE(std::fabs(v) < 1e15) << printfText("%a", v);
    }
}

TEST(NumberFormatFast, IntegerConversionsMatchPrintf)
{
    const long long values[] = {0, 1, -1, 9, 10, -10, 2147483647LL, -2147483647LL - 1, 4294967295LL,
                                9223372036854775807LL, -9223372036854775807LL - 1};
    for (long long v : values) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%lld", v);
        EXPECT_EQ(platform::format("%I64d", v), buf);
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
        EXPECT_EQ(platform::format("%d", static_cast<int>(v)), buf);
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v));
        EXPECT_EQ(platform::format("%u", static_cast<unsigned>(v)), buf);
        std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
        EXPECT_EQ(platform::format("%x", static_cast<unsigned>(v)), buf);
    }
    // Flags, widths and precisions still go the long way, with the same text.
    EXPECT_EQ(platform::format("%05d|%-4d|%+d|% d|%.3d", 42, 7, 3, 3, 5), "00042|7   |+3| 3|005");
    EXPECT_EQ(platform::format("%08.3f|%-9.2f|%+.1f|%#.0f", 3.14159, 2.5, 1.25, 2.0), "0003.142|2.50     |+1.2|2.");
}

} // namespace
