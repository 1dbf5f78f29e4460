// armsim: the focus measurement's answer.
#include "tools/armsim/armsim_core.h"

#include <cstdlib>
#include <string>

namespace armsim {

namespace {

// The whole string must be a decimal number in lo..hi; on failure value keeps what it held.
bool parseNumber(const char* text, long lo, long hi, long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

} // namespace

bool parseFocusOption(int argc, char** argv, int& i, Options& o, bool& ok, std::string& error)
{
    const std::string a = argv[i];
    // Null when the option comes last; parseNumber rejects null, and the sample list treats it as
    // empty.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    ok = true;
    if (a == "--focus-badsum") {
        o.focusBadSum = true;
        return true;
    }
    if (a == "--focus-samples") {
        o.focusSamples.clear();
        std::string list = v != nullptr ? v : "";
        size_t at = 0;
        // The <= gives a trailing comma one more pass: "1," yields "1", then an empty item, which
        // parseNumber rejects.
        while (ok && at <= list.size() && !list.empty()) {
            const size_t comma = list.find(',', at);
            const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            ok = parseNumber(item.c_str(), 0, 4095, n);
            if (ok)
                o.focusSamples.push_back(static_cast<uint16_t>(n));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        // focusAnswerData takes an index modulo the list's size, so an empty list must fail here.
        ok = ok && !o.focusSamples.empty() && o.focusSamples.size() <= 105;
    } else if (a == "--focus-code") {
        ok = parseNumber(v, -32768, 32767, n);
        o.focusCode = static_cast<int>(n);
    } else if (a == "--focus-length") {
        ok = parseNumber(v, -2147483647L, 2147483647L, n);
        o.focusLength = n;
    } else {
        return false;
    }
    // On failure i stays on the option.
    if (!ok)
        error = "bad " + a;
    else
        ++i;
    return true;
}

Bytes focusAnswerPacket(const Options& o)
{
    Bytes p(13, 0);
    auto put = [&p](size_t at, uint32_t value, int n) {
        for (int k = 0; k < n; ++k)
            p[at + static_cast<size_t>(k)] = static_cast<uint8_t>((value >> (8 * k)) & 0xFF);
    };
    put(0, 0x55AA, 2);
    put(2, 4, 2);
    put(4, 13, 2);
    // A negative code goes out as two's complement: -1039 becomes 0xFBF1, sent as F1 FB.
    put(6, static_cast<uint16_t>(o.focusCode), 2);
    // This is only the announced length; focusAnswerData builds 212 bytes whatever it says.
    put(8, static_cast<uint32_t>(o.focusLength), 4);
    // Sealing comes last because the sum covers the fields above.
    sealPacket(p);
    return p;
}

// Needs at least one sample, or the modulo divides by zero.
Bytes focusAnswerData(const Options& o)
{
    Bytes d(212, 0);
    uint32_t sum = 0;
    for (size_t k = 0; k < 105; ++k) {
        // 4095 becomes 0xFFF0, stored as FF F0.
        const uint16_t sample = static_cast<uint16_t>((o.focusSamples[k % o.focusSamples.size()] & 0x0FFF) << 4);
        d[2 * k] = static_cast<uint8_t>(sample >> 8);
        d[2 * k + 1] = static_cast<uint8_t>(sample & 0xFF);
    }
    // At most 210 * 255 = 53550, so the sum fits its 16 bits.
    for (size_t k = 0; k < 210; ++k)
        sum += d[k];
    if (o.focusBadSum)
        ++sum;
    d[210] = static_cast<uint8_t>(sum & 0xFF);
    d[211] = static_cast<uint8_t>((sum >> 8) & 0xFF);
    return d;
}

} // namespace armsim
