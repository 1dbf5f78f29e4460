// A write-only text feeder over a C stream (standard output for the tool).
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>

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

protected:
    // Whether a write to the stream has failed (the stream's error flag aside).
    bool failedWrite() const { return m_bFailed; }

private:
    std::FILE* m_stream;
    bool m_bFailed = false;
};

// A write-only text feeder that gathers the text in a block of its own and
// hands it to the stream a block at a time: a large drawing's text comes in
// millions of small pieces, each of which would otherwise be one call into
// the stream. end() hands over the rest and flushes the stream; the
// destructor hands over what an unfinished writer left.
class BufferedStdioFeeder : public StdioTextFeeder {
public:
    explicit BufferedStdioFeeder(std::FILE* stream) : StdioTextFeeder(stream), m_block(new char[kBlockSize]) {}
    BufferedStdioFeeder(const BufferedStdioFeeder&) = delete;
    BufferedStdioFeeder& operator=(const BufferedStdioFeeder&) = delete;
    ~BufferedStdioFeeder() override { handOver(); }

    using IKTextFeeder::write;
    bool end() override { return handOver() && StdioTextFeeder::end(); }
    bool write(const char* data, int length) override
    {
        if (length < 0 || (data == nullptr && length > 0))
            return false;
        const size_t n = static_cast<size_t>(length);
        if (n > kBlockSize - m_used) {
            handOver();
            if (n >= kBlockSize)
                return StdioTextFeeder::write(data, length);
        }
        if (n > 0)
            std::memcpy(m_block.get() + m_used, data, n);
        m_used += n;
        return !failedWrite();
    }

private:
    static constexpr size_t kBlockSize = size_t{1} << 16;

    // Passes the gathered text to the stream; false once a write failed.
    bool handOver()
    {
        const int used = static_cast<int>(m_used);
        m_used = 0;
        return StdioTextFeeder::write(m_block.get(), used);
    }

    std::unique_ptr<char[]> m_block;
    size_t m_used = 0;
};
