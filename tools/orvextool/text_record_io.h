// Text records for orvextool's commands: an in-memory text feeder, a record's
// text, and printing a record as its bytes and one line end.
#pragma once

#include "shapecore/model/text_feeder.h"
#include "shapecore/model/textable.h"

#include <cstdio>
#include <string>

class StringTextFeeder : public IKTextFeeder {
public:
    StringTextFeeder() = default;
    explicit StringTextFeeder(std::string text) : m_text(std::move(text)) {}
    const std::string& text() const { return m_text; }

    using IKTextFeeder::write;
    bool begin(bool) override { return true; }
    bool end() override { return true; }
    bool write(const char* data, int length) override
    {
        if (length < 0 || (data == nullptr && length > 0))
            return false;
        m_text.append(data, static_cast<size_t>(length));
        return true;
    }
    int read(char* buffer, int length) override
    {
        int n = 0;
        while (n < length) {
            const char c = getChar();
            if (c == 0 && isEnd())
                break;
            buffer[n++] = c;
        }
        return n;
    }
    char getChar() override
    {
        if (m_bHeld) {
            m_bHeld = false;
            return m_cHeld;
        }
        return m_pos < m_text.size() ? m_text[m_pos++] : 0;
    }
    bool putbackChar(char c) override
    {
        if (m_bHeld)
            return false;
        m_bHeld = true;
        m_cHeld = c;
        return true;
    }
    bool isEnd() override { return !m_bHeld && m_pos >= m_text.size(); }

private:
    std::string m_text;
    size_t m_pos = 0;
    bool m_bHeld = false;
    char m_cHeld = 0;
};

inline std::string recordText(IKTextable& record)
{
    StringTextFeeder f;
    record.writeText(&f);
    return f.text();
}

// The record's text bytes followed by one line end on standard output.
inline void printRecord(IKTextable& record)
{
    const std::string text = recordText(record);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}
