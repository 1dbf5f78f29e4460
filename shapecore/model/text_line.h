// One line of an element's text form, built without a format string and
// handed to the feeder in one write: the literal parts as given, numbers as
// "%f" and "%d" give them. The text is built in a buffer the thread keeps
// (taken while the line is alive, so a line built inside a feeder's write
// gets a buffer of its own), so writing many small elements allocates
// nothing.
#pragma once

#include <string>

#include "platform/fixed_text.h"
#include "shapecore/model/text_feeder.h"

class CKTextLine {
public:
    CKTextLine();
    ~CKTextLine();
    CKTextLine(const CKTextLine&) = delete;
    CKTextLine& operator=(const CKTextLine&) = delete;

    CKTextLine& text(const char* literal)
    {
        m_line.append(literal);
        return *this;
    }
    CKTextLine& fixed(double value)
    {
        platform::appendFixed(m_line, value);
        return *this;
    }
    CKTextLine& decimal(int value)
    {
        platform::appendDecimal(m_line, value);
        return *this;
    }
    bool writeTo(IKTextFeeder* f) const { return f->write(m_line.data(), static_cast<int>(m_line.size())); }
    std::string& buffer() { return m_line; }

private:
    std::string m_line;
};
