// A write-only text feeder over a C stream (standard output for the tool).
#pragma once

#include <cstdio>

#include "shapecore/model/text_feeder.h"

class StdioTextFeeder : public IKTextFeeder {
public:
    explicit StdioTextFeeder(std::FILE* stream) : m_stream(stream) {}

    using IKTextFeeder::write;
    bool begin(bool writing) override { return writing; }
    bool end() override { return std::fflush(m_stream) == 0 && !failed(); }
    bool write(const char* data, int length) override
    {
        if (length < 0 || (data == nullptr && length > 0))
            return false;
        if (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), m_stream) != static_cast<size_t>(length))
            m_bFailed = true;
        return !m_bFailed;
    }
    int read(char*, int) override { return 0; }
    char getChar() override { return 0; }
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return true; }

    bool failed() const { return m_bFailed || std::ferror(m_stream) != 0; }

private:
    std::FILE* m_stream;
    bool m_bFailed = false;
};
