// File sinks: writing, seeking back, copying the temporary file to an
// offline job file, and streaming it in blocks into a port with progress
// and cancel.
#include <gtest/gtest.h>

#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/progress.h"
#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path home() { return fs::path(std::getenv("ORVEX_HOME")); }

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A port that records each write and can refuse to open.
class RecordingPort : public CKJobExporter {
public:
    bool refuseOpen = false;
    bool opened = false, closed = false;
    std::vector<int> writes;
    std::string bytes;
    bool open() override
    {
        opened = !refuseOpen;
        return opened;
    }
    bool close() override
    {
        closed = true;
        return true;
    }
    bool write(const void* data, int length) override
    {
        writes.push_back(length);
        bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
        return true;
    }
};

// A listener that records percentages and cancels from a given one on.
class Listener : public CKProgress {
public:
    int cancelFrom = 1000;
    std::vector<int> seen;
    void setText(CString) override {}
    int setPercent(int percent) override
    {
        seen.push_back(percent);
        return percent >= cancelFrom ? 1 : 0;
    }
};

// A cached sink holding `size` bytes in its closed temporary file.
std::unique_ptr<CKFileCachedJobExporter> cachedWith(size_t size)
{
    auto sink = std::make_unique<CKFileCachedJobExporter>(CString(), true);
    EXPECT_TRUE(sink->open());
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(sink->write(data.data(), static_cast<int>(size)));
    EXPECT_TRUE(sink->close());
    return sink;
}

TEST(FileJobExporter, WritesSeeksBackAndKeepsItsPathWhileOpen)
{
    const fs::path path = home() / "job.bin";
    CKFileJobExporter sink(CString::FromUtf8(path.string()));
    ASSERT_TRUE(sink.open());
    EXPECT_FALSE(sink.setPath(L"elsewhere.bin"));
    EXPECT_TRUE(sink.writeAndCount("ABCDEF", 6));
    EXPECT_TRUE(sink.seek(1, 0));
    EXPECT_TRUE(sink.write("xy", 2));
    EXPECT_TRUE(sink.seekToEnd());
    EXPECT_TRUE(sink.write("!", 1));
    EXPECT_EQ(sink.getLength(), 7u);
    EXPECT_TRUE(sink.close());
    EXPECT_TRUE(sink.close());
    EXPECT_EQ(readAll(path), "AxyDEF!");
    EXPECT_EQ(sink.getByteCount(), 6);
    EXPECT_TRUE(sink.setPath(L"elsewhere.bin"));

    // A file that cannot be created.
    CKFileJobExporter bad(CString::FromUtf8((home() / "no" / "such" / "job.bin").string()));
    EXPECT_FALSE(bad.open());
}

TEST(FileJobExporter, TemporaryFilesAndCopies)
{
    auto sink = cachedWith(10);
    const fs::path temp = fs::path(sink->getPath().ToUtf8());
    EXPECT_EQ(temp.filename().string().rfind("Kel", 0), 0u) << temp;
    EXPECT_EQ(temp.parent_path().filename(), "Tmp");
    EXPECT_EQ(fs::file_size(temp), 10u);
    const fs::path target = home() / "offline.VRU";
    EXPECT_TRUE(sink->copyTo(CString::FromUtf8(target.string())));
    EXPECT_EQ(fs::file_size(target), 10u);
    EXPECT_FALSE(fs::exists(temp));

    // A failed copy still deletes the temporary file.
    auto again = cachedWith(4);
    const fs::path temp2 = fs::path(again->getPath().ToUtf8());
    EXPECT_FALSE(again->copyTo(CString::FromUtf8((home() / "missing" / "x.VRU").string())));
    EXPECT_FALSE(fs::exists(temp2));

    // Without a temporary file nothing is copied or removed.
    const fs::path plain = home() / "plain.bin";
    std::ofstream(plain) << "keep";
    CKFileCachedJobExporter direct(CString::FromUtf8(plain.string()), false);
    EXPECT_FALSE(direct.copyTo(CString::FromUtf8(target.string())));
    EXPECT_TRUE(direct.removeTempFile());
    EXPECT_EQ(readAll(plain), "keep");
}

TEST(FileJobExporter, TransferInBlocks)
{
    struct Case {
        size_t size;
        std::vector<int> writes;
    } cases[] = {{1000, {400, 400, 200}}, {800, {400, 400, 0}}, {0, {0}}, {399, {399}}};
    for (const Case& c : cases) {
        auto sink = cachedWith(c.size);
        const fs::path temp = fs::path(sink->getPath().ToUtf8());
        Listener listener;
        sink->setProgress(&listener);
        RecordingPort port;
        EXPECT_TRUE(sink->transferTo(0, 100, 400, &port, true)) << c.size;
        EXPECT_EQ(port.writes, c.writes) << c.size;
        EXPECT_EQ(port.bytes.size(), c.size);
        EXPECT_EQ(port.getByteCount(), static_cast<int>(c.size));
        EXPECT_TRUE(port.closed);
        EXPECT_FALSE(fs::exists(temp));
        // One report per block, ending at the last percentage (an empty
        // file reports it once).
        ASSERT_EQ(listener.seen.size(), c.writes.size()) << c.size;
        EXPECT_EQ(listener.seen.back(), 100);
    }
    // From 20 to 60 percent: 1000 bytes in 400-byte blocks report 36, 52, 60.
    auto sink = cachedWith(1000);
    Listener listener;
    sink->setProgress(&listener);
    RecordingPort port;
    EXPECT_TRUE(sink->transferTo(20, 60, 400, &port, false));
    EXPECT_EQ(listener.seen, (std::vector<int>{36, 52, 60}));
    EXPECT_TRUE(fs::exists(fs::path(sink->getPath().ToUtf8())));
    EXPECT_TRUE(sink->removeTempFile());
}

TEST(FileJobExporter, TransferFailuresAndCancel)
{
    // The port refuses to open: nothing written, the temporary file goes.
    {
        auto sink = cachedWith(1000);
        const fs::path temp = fs::path(sink->getPath().ToUtf8());
        RecordingPort port;
        port.refuseOpen = true;
        EXPECT_FALSE(sink->transferTo(0, 100, 400, &port, true));
        EXPECT_TRUE(port.writes.empty());
        EXPECT_FALSE(fs::exists(temp));
    }
    // Cancel after the first block: false, the port is not closed, the
    // compiled file is deleted when asked.
    {
        auto sink = cachedWith(1000);
        const fs::path temp = fs::path(sink->getPath().ToUtf8());
        Listener listener;
        listener.cancelFrom = 40;
        sink->setProgress(&listener);
        RecordingPort port;
        EXPECT_FALSE(sink->transferTo(0, 100, 400, &port, true));
        EXPECT_EQ(port.writes, (std::vector<int>{400}));
        EXPECT_FALSE(port.closed);
        EXPECT_FALSE(fs::exists(temp));
    }
    // A temporary file that vanished: a file error, answered false.
    {
        auto sink = cachedWith(10);
        ASSERT_TRUE(sink->removeTempFile());
        RecordingPort port;
        EXPECT_FALSE(sink->transferTo(0, 100, 400, &port, false));
        EXPECT_FALSE(port.opened);
    }
}

} // namespace
