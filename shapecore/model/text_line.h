// One line of an element's text form, built without a format string and
// handed to the feeder in one write: the literal parts as given, numbers as
// "%f" and "%d" give them. The text is built in a buffer inside the object
// (a longer line moves on to a string), so writing many small elements
// allocates nothing.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/fixed_text.h"
#include "shapecore/model/text_feeder.h"

class CKTextLine {
public:
    CKTextLine() = default;
    CKTextLine(const CKTextLine&) = delete;
    CKTextLine& operator=(const CKTextLine&) = delete;

    // A literal part (its length known where it is written).
    template <size_t N>
    CKTextLine& text(const char (&literal)[N])
    {
        constexpr size_t n = N - 1;
        if (room() >= n) {
            std::memcpy(m_end, literal, n);
            m_end += n;
        } else {
            spillText(literal, n);
        }
        return *this;
    }
    CKTextLine& fixed(double value)
    {
        // Only numbers of 1e246 and up are changed for the text form; the
        // test is made here so that drawing coordinates call nothing.
        if (std::fabs(value) >= 1e246)
            value = textFormNumber(value);
        char* end = room() >= platform::kFixedTextRoom ? platform::writeFixed(m_end, value) : nullptr;
        if (end != nullptr)
            m_end = end;
        else
            spillFixed(value);
        return *this;
    }
    CKTextLine& decimal(int value)
    {
        if (room() >= kDecimalRoom)
            m_end = std::to_chars(m_end, m_end + kDecimalRoom, value).ptr;
        else
            spillDecimal(value);
        return *this;
    }
    bool writeTo(IKTextFeeder* f) const
    {
        if (m_spilled)
            return f->write(m_long.data(), static_cast<int>(m_long.size()));
        return f->write(m_short, static_cast<int>(m_end - m_short));
    }
    // The text so far (for what the helpers above do not write).
    std::string& buffer() { return spill(); }

private:
    static constexpr size_t kShortBytes = 480;
    static constexpr size_t kDecimalRoom = 12; // "-2147483648"

    size_t room() const { return m_spilled ? 0 : static_cast<size_t>(m_short + kShortBytes - m_end); }
    // The line moved on to the string, where the rest of it is appended.
    std::string& spill();
    void spillText(const char* text, size_t length);
    void spillFixed(double value);
    void spillDecimal(int value);

    char m_short[kShortBytes];
    char* m_end = m_short;
    bool m_spilled = false;
    std::string m_long;
};
