// The job-file reader base: byte sums over partial reads and the reporting
// of a parse that fails.
#include <gtest/gtest.h>

#include "orvex/jobs/job_file_reader.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// The test body stands in for parse(), so each test decides what is read or thrown while run()
// drives the base class. The body is a lambda outside the class, which is why read() is
// re-declared as public.
class ScriptedReader : public CKJobFileReader {
public:
    ScriptedReader(const wchar_t* in, const wchar_t* out, std::function<void(ScriptedReader&)> body)
        : CKJobFileReader(in, out), m_body(std::move(body))
    {
    }
    using CKJobFileReader::read;

protected:
    void parse() override { m_body(*this); }
    CString getOpcodeName(BYTE) override { return CString(); }

private:
    std::function<void(ScriptedReader&)> m_body;
};

class JobFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto dir = std::filesystem::path(std::getenv("ORVEX_HOME"));
        m_in = (dir / "two.bin").wstring();
        m_out = (dir / "two.txt").wstring();
        // Both bytes have the top bit set, so adding them as signed chars would give a negative
        // number instead of 0x80 + 0xFF = 383.
        std::ofstream(dir / "two.bin", std::ios::binary) << '\x80' << '\xFF';
        // The list of shown boxes outlives a single test, so boxes from an earlier one would
        // otherwise be counted.
        platform::clearShownMessageBoxes();
    }
    std::wstring m_in, m_out;
};

TEST_F(JobFileReaderTest, ReadSumsWhatArrives)
{
    bool four = true, zero = false;
    ScriptedReader reader(m_in.c_str(), m_out.c_str(), [&](ScriptedReader& r) {
        BYTE buf[4] = {};
        zero = r.read(buf, 0);
        // Four bytes are asked for and two arrive: the answer is false, yet both still go into the
        // sum and the second is kept as the last byte.
        four = r.read(buf, 4);
    });
    EXPECT_TRUE(reader.run());
    EXPECT_TRUE(zero);
    EXPECT_FALSE(four);
    EXPECT_EQ(reader.getByteSum(), 0x80u + 0xFFu);
    EXPECT_EQ(reader.getLastByte(), 0xFF);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST_F(JobFileReaderTest, AFailingParseIsReported)
{
    // The exception must not leave run(), which turns it into a false answer and one message box.
    ScriptedReader reader(m_in.c_str(), m_out.c_str(), [](ScriptedReader&) { throw CKException("bad opcode"); });
    EXPECT_FALSE(reader.run());
    const auto shown = platform::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.ToUtf8(), "Failed to parse the job file with error: bad opcode");
}

TEST_F(JobFileReaderTest, AMissingInputFailsQuietly)
{
    const std::wstring missing = m_in + L".none";
    bool parsed = false;
    ScriptedReader reader(missing.c_str(), m_out.c_str(), [&](ScriptedReader&) { parsed = true; });
    EXPECT_FALSE(reader.run());
    EXPECT_FALSE(parsed);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

} // namespace
