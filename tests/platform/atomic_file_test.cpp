// Whole-file reads and replacements, and the deferred flush of a save of
// many keys: readers see each replacement at once, the flush waits for the
// outermost scope and then covers each file once.
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/dc_cairo.h"
#include "platform/document.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/path_map.h"
#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

TEST(AtomicFile, ReadsWhatItReplacedWhateverTheSize)
{
    const std::string path = platform::programFolder() + "atomic.bin";
    for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(70000)}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        ASSERT_TRUE(platform::replaceFile(path, bytes)) << size;
        std::string back = "stale";
        ASSERT_TRUE(platform::readWholeFile(path, back)) << size;
        EXPECT_EQ(back, bytes) << size;
    }
    std::string none;
    EXPECT_FALSE(platform::readWholeFile(platform::programFolder() + "missing.bin", none));
}

TEST(AtomicFile, DeferredScopesFlushEachFileOnceAtTheOutermostEnd)
{
    const std::string a = platform::programFolder() + "a.ini";
    const std::string b = platform::programFolder() + "b.ini";
    ASSERT_EQ(platform::pendingFileSyncs(), 0u);
    {
        platform::DeferredFileSync outer;
        ASSERT_TRUE(platform::replaceFile(a, "one"));
        {
            platform::DeferredFileSync inner;
            ASSERT_TRUE(platform::replaceFile(a, "two"));
            ASSERT_TRUE(platform::replaceFile(b, "three"));
        }
        EXPECT_EQ(platform::pendingFileSyncs(), 2u) << "the inner end flushes nothing";
        std::string back;
        ASSERT_TRUE(platform::readWholeFile(a, back));
        EXPECT_EQ(back, "two") << "the replacement is visible at once";
    }
    EXPECT_EQ(platform::pendingFileSyncs(), 0u);
    ASSERT_TRUE(platform::replaceFile(a, "four"));
    EXPECT_EQ(platform::pendingFileSyncs(), 0u) << "outside a scope the flush is immediate";
}

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir;
    Scratch(const char* name) : dir(fs::path(platform::programFolder()) / name)
    {
        fs::remove_all(dir);
        fs::create_directories(dir / "store");
    }
    ~Scratch()
    {
        platform::setWriteFault(nullptr);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    // Every entry of the folder and of "store", to see that no new file
    // was left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            names.push_back(e.path().lexically_relative(dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string bytesOf(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(platform::readWholeFile(path, bytes)) << path;
    return bytes;
}

void makeFile(const std::string& path, const std::string& bytes, fs::perms mode)
{
    ASSERT_TRUE(platform::replaceFile(path, bytes));
    fs::permissions(path, mode);
}

struct stat statOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

} // namespace

TEST(AtomicFile, WritesThroughAChainOfLinksKeepingTheLinksAndTheMode)
{
    Scratch s("links");
    const std::string target = s.at("store/real.ini");
    makeFile(target, "old\n", fs::perms::owner_read | fs::perms::owner_write);
    // name -> middle (absolute) -> store/real.ini (relative to its own folder)
    fs::create_directories(s.dir / "mid");
    fs::create_symlink("../store/real.ini", s.dir / "mid" / "middle");
    fs::create_symlink(s.dir / "mid" / "middle", s.dir / "name.ini");
    const auto before = s.entries();

    ASSERT_TRUE(platform::replaceFile(s.at("name.ini"), "new\n"));
    EXPECT_TRUE(fs::is_symlink(s.dir / "name.ini"));
    EXPECT_TRUE(fs::is_symlink(s.dir / "mid" / "middle"));
    EXPECT_EQ(bytesOf(target), "new\n");
    EXPECT_EQ(statOf(target).st_mode & 07777, 0600u);
    EXPECT_EQ(s.entries(), before) << "nothing left beside the link or the target";

    // A link to a file not there yet creates that file; the link stays.
    fs::create_symlink("store/later.ini", s.dir / "later.ini");
    ASSERT_TRUE(platform::replaceFile(s.at("later.ini"), "made"));
    EXPECT_TRUE(fs::is_symlink(s.dir / "later.ini"));
    EXPECT_EQ(bytesOf(s.at("store/later.ini")), "made");

    // A chain that never ends is refused.
    fs::create_symlink("loop-b", s.dir / "loop-a");
    fs::create_symlink("loop-a", s.dir / "loop-b");
    errno = 0;
    EXPECT_FALSE(platform::replaceFile(s.at("loop-a"), "x"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(fs::is_symlink(s.dir / "loop-a"));
}

TEST(AtomicFile, TheSameBytesLeaveTheFileUntouched)
{
    Scratch s("same");
    const std::string path = s.at("store/table.ini");
    makeFile(path, "Num=3\r\n", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // An old time, so that a rewrite could not hide inside the same second.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    const struct stat before = statOf(path);

    ASSERT_TRUE(platform::replaceFile(path, "Num=3\r\n"));
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);

    ASSERT_TRUE(platform::replaceFile(path, "Num=4\r\n"));
    const struct stat changed = statOf(path);
    EXPECT_NE(changed.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(changed.st_mode & 07777, 0640u) << "a replaced file keeps its mode";
    EXPECT_EQ(bytesOf(path), "Num=4\r\n");
}

TEST(AtomicFile, AReadOnlyFileIsRefusedWhoeverWrites)
{
    // The mode bits decide, so the refusal holds for the superuser too
    // (whom the system would let write any file).
    Scratch s("readonly");
    const std::string path = s.at("store/Setting.ini");
    makeFile(path, "kept", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("store/Setting.ini", s.dir / "link.ini");
    EXPECT_TRUE(platform::isReadOnlyFile(path));
    EXPECT_TRUE(platform::isReadOnlyFile(s.at("link.ini")));
    for (const std::string& name : {path, s.at("link.ini")}) {
        errno = 0;
        EXPECT_FALSE(platform::replaceFile(name, "changed")) << name;
        EXPECT_EQ(errno, EACCES) << name;
    }
    EXPECT_EQ(bytesOf(path), "kept");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);
    EXPECT_TRUE(fs::is_symlink(s.dir / "link.ini"));
    // What it holds already is no failure (a save of unchanged settings
    // must not name it at every end), and a mode asked for does not make
    // it writable.
    for (const std::string& name : {path, s.at("link.ini")}) {
        EXPECT_TRUE(platform::replaceFile(name, "kept")) << name;
        EXPECT_TRUE(platform::replaceFile(name, "kept", 0600)) << name;
    }
    EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);
    // A folder is no file to replace.
    errno = 0;
    EXPECT_FALSE(platform::replaceFile(s.at("store"), "x"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(platform::isReadOnlyFile(s.at("missing.ini")));
}

TEST(AtomicFile, EveryFailedStepIsAFailureAndKeepsTheOldFile)
{
    Scratch s("faults");
    const std::string path = s.at("store/registry.reg");
    makeFile(path, "old content", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("store/registry.reg", s.dir / "registry.reg");
    const auto before = s.entries();
    const struct {
        platform::WriteStage stage;
        int err;
    } cases[] = {{platform::WriteStage::Write, ENOSPC},
                 {platform::WriteStage::Write, EDQUOT},
                 {platform::WriteStage::Flush, EIO},
                 {platform::WriteStage::Close, EIO},
                 {platform::WriteStage::Close, ENOSPC},
                 {platform::WriteStage::Rename, EIO}};
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        platform::setWriteStageFault([&](const std::string& p, platform::WriteStage stage) {
            asked.push_back(p);
            return stage == c.stage ? c.err : 0;
        });
        errno = 0;
        EXPECT_FALSE(platform::replaceFile(s.at("registry.reg"), "new content, longer than the old"))
            << static_cast<int>(c.stage);
        EXPECT_EQ(errno, c.err) << static_cast<int>(c.stage);
        EXPECT_EQ(bytesOf(path), "old content") << static_cast<int>(c.stage);
        EXPECT_EQ(s.entries(), before) << static_cast<int>(c.stage);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), path) << "the seam sees the file written, not the link";
    }
    platform::setWriteFault(nullptr);
    ASSERT_TRUE(platform::replaceFile(s.at("registry.reg"), "new"));
    EXPECT_EQ(bytesOf(path), "new");
}

TEST(AtomicFile, AReplacedFileKeepsItsOwnerWherePermitted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user";
    Scratch s("owner");
    const std::string path = s.at("store/code.txt");
    makeFile(path, "one", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    ASSERT_TRUE(platform::replaceFile(path, "two"));
    const struct stat st = statOf(path);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A flush put off to the end of a save can fail too (an input/output error
// when the data reach the disk): it is answered by flushPendingFiles, which
// a save calls before it tells its failures, or kept from the end of a
// scope for the next call.
TEST(AtomicFile, AFailedDeferredFlushIsAnswered)
{
    Scratch s("deferred");
    const std::string a = s.at("store/a.ini");
    const std::string b = s.at("store/b.ini");
    platform::setWriteStageFault([&](const std::string& p, platform::WriteStage stage) {
        return stage == platform::WriteStage::Flush && p == a ? EIO : 0;
    });
    {
        platform::DeferredFileSync save;
        ASSERT_TRUE(platform::replaceFile(a, "one"));
        ASSERT_TRUE(platform::replaceFile(b, "two"));
        EXPECT_EQ(platform::flushPendingFiles(), std::vector<std::string>{a});
        EXPECT_EQ(platform::pendingFileSyncs(), 0u);
        ASSERT_TRUE(platform::replaceFile(a, "three"));
    }
    EXPECT_EQ(platform::flushPendingFiles(), std::vector<std::string>{a}) << "kept from the scope's end";
    EXPECT_TRUE(platform::flushPendingFiles().empty());
}

// Every writer of the platform that writes a file over an earlier one: a
// write that fails at any step (the disk filling up part-way, a flush, a
// close or a rename that fails) leaves the earlier file byte for byte and
// nothing beside it, and is told as a failure naming the file; the same
// write without a fault replaces the file. A writer abandoned before it
// finished (an exception on its way) leaves the file as it was too.
TEST(AtomicFile, EveryWriterLeavesTheOldFileWhenItsWriteFails)
{
    Scratch s("writers");
    const std::string path = s.at("store/out.bin");
    const std::string old = "the earlier file, which must survive\n";
    const std::string source = s.at("source.bin");
    ASSERT_TRUE(platform::replaceFile(source, std::string(70000, 'S')));
    const CString name = CString::FromUtf8(path);
    // Each writer answers whether it wrote, and the text of what it told.
    struct Writer {
        const char* name;
        bool streamStages; // asks the seam at flush, close and rename too
        std::function<bool(std::string& told)> write;
    };
    // A writer of the platform's file classes: what its exception told.
    const auto throwing = [](std::function<void()> body) {
        return [body](std::string& told) {
            try {
                body();
            } catch (CException* e) {
                told = testsupport::takeExceptionText(e);
                return false;
            }
            return true;
        };
    };
    // A writer that answers false: the caller tells the file it gave it.
    const auto answering = [&](std::function<bool()> body) {
        return [&path, body](std::string& told) {
            if (body())
                return true;
            told = path;
            return false;
        };
    };
    const std::vector<Writer> writers = {
        {"CFile", true, throwing([&] {
             CFile f(name.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::modeReplace);
             const std::string bytes(50000, 'F');
             f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
             f.Close();
         })},
        {"CStdioFile", true, throwing([&] {
             CStdioFile f(name.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::modeReplace);
             for (int i = 0; i < 1000; ++i)
                 f.WriteString(L"a line of text\n");
             f.Close();
         })},
        {"CMirrorFile", true, throwing([&] {
             CMirrorFile f;
             CFileException error;
             if (!f.Open(name.GetString(), CFile::modeCreate | CFile::modeWrite, &error))
                 throw new CFileException(error);
             f.Write("mirror", 6);
             f.Close();
         })},
        {"CopyFileW", true,
         answering([&] { return CopyFileW(CString::FromUtf8(source).GetString(), name.GetString(), FALSE) != 0; })},
        {"SaveAsPng", true, answering([&] {
             CImageDC picture(40, 30, RGB(10, 200, 30));
             return picture.SaveAsPng(path.c_str());
         })},
        {"appendUtf16Text", false,
         answering([&] { return platform::appendUtf16Text(platform::fromUtf8(path), std::wstring(3000, L'x')); })},
    };
    const std::pair<platform::WriteStage, int> faults[] = {{platform::WriteStage::Write, ENOSPC},
                                                           {platform::WriteStage::Flush, EIO},
                                                           {platform::WriteStage::Close, ENOSPC},
                                                           {platform::WriteStage::Rename, EIO}};
    for (const Writer& w : writers) {
        for (const auto& [stage, err] : faults) {
            if (!w.streamStages && stage != platform::WriteStage::Write)
                continue;
            SCOPED_TRACE(std::string(w.name) + " at stage " + std::to_string(static_cast<int>(stage)));
            makeFile(path, old, fs::perms::owner_read | fs::perms::owner_write);
            const auto before = s.entries();
            platform::setWriteStageFault([&, stage = stage, err = err](const std::string& p, platform::WriteStage at) {
                return p == path && at == stage ? err : 0;
            });
            std::string told;
            EXPECT_FALSE(w.write(told));
            platform::setWriteFault(nullptr);
            EXPECT_NE(told.find(path), std::string::npos) << told;
            EXPECT_EQ(bytesOf(path), old);
            EXPECT_EQ(s.entries(), before);
        }
        SCOPED_TRACE(w.name);
        std::string told;
        EXPECT_TRUE(w.write(told)) << told;
        EXPECT_NE(bytesOf(path), old);
    }

    // Abandoned on its way: an exception between the writes and the close.
    makeFile(path, old, fs::perms::owner_read | fs::perms::owner_write);
    const auto before = s.entries();
    try {
        CFile f(name.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::modeReplace);
        f.Write("half", 4);
        throw 1;
    } catch (int) {
    }
    {
        CStdioFile f(name.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::modeReplace);
        f.WriteString(L"never closed");
    }
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(s.entries(), before);
}

// ---------------------------------------------------------------------
// Targets that are no regular file: written into directly, never read,
// replaced, removed or changed in their permissions.

namespace {

// A writer of the platform: writes its own fixed bytes to the path and
// answers whether it did; what it told of a failure in `told`.
struct DirectWriter {
    const char* name;
    std::function<bool(const std::string& path, std::string& told)> write;
};

std::vector<DirectWriter> directWriters(const std::string& source)
{
    const auto throwing = [](std::function<void(const CString&)> body) {
        return [body](const std::string& path, std::string& told) {
            try {
                body(CString::FromUtf8(path));
            } catch (CException* e) {
                told = testsupport::takeExceptionText(e);
                return false;
            }
            return true;
        };
    };
    return {
        {"replaceFile", [](const std::string& path, std::string&) { return platform::replaceFile(path, "settings\n"); }},
        // A mode asked for is not given to a device.
        {"replaceFile 0600",
         [](const std::string& path, std::string&) { return platform::replaceFile(path, "code\n", 0600); }},
        {"ReplacingFile",
         [](const std::string& path, std::string&) {
             platform::ReplacingFile f;
             return f.open(path) && f.write("job ", 4) && f.write("bytes", 5) && f.commit();
         }},
        // A library that opens the new file by name, writes, seeks back to
        // fill in a header and reads what it wrote.
        {"ReplacingFile by name",
         [](const std::string& path, std::string&) {
             platform::ReplacingFile f;
             if (!f.open(path))
                 return false;
             std::FILE* out = std::fopen(f.temporaryPath().c_str(), "wb");
             if (out == nullptr)
                 return false;
             std::fputs("LEN=??\nbody of the job\n", out);
             std::fseek(out, 4, SEEK_SET);
             std::fputs("16", out);
             std::fclose(out);
             std::string back;
             return platform::readWholeFile(f.temporaryPath(), back) && back == "LEN=16\nbody of the job\n" &&
                    f.commit();
         }},
        // A library that writes a file of its own in place of the new file.
        {"ReplacingFile replaced by name",
         [](const std::string& path, std::string&) {
             platform::ReplacingFile f;
             platform::ReplaceOptions unflushed;
             unflushed.flush = false;
             return f.open(path) && f.write("stale", 5) &&
                    platform::replaceFile(f.temporaryPath(), "the library's", unflushed) && f.commit();
         }},
        {"CFile", throwing([](const CString& name) {
             CFile f(name.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::modeReplace);
             f.Write("0000 header", 11);
             f.SeekToBegin();
             f.Write("0011", 4);
             f.SeekToEnd();
             f.Write(std::string(50000, 'F').data(), 50000);
             f.Close();
         })},
        {"CStdioFile", throwing([](const CString& name) {
             CStdioFile f(name.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::modeReplace);
             for (int i = 0; i < 1000; ++i)
                 f.WriteString(L"a line of text\n");
             f.Close();
         })},
        {"CopyFileW",
         [source](const std::string& path, std::string& told) {
             if (CopyFileW(CString::FromUtf8(source).GetString(), CString::FromUtf8(path).GetString(), FALSE) != 0)
                 return true;
             told = path;
             return false;
         }},
        {"SaveAsPng",
         [](const std::string& path, std::string& told) {
             CImageDC picture(40, 30, RGB(10, 200, 30));
             if (picture.SaveAsPng(path.c_str()))
                 return true;
             told = path;
             return false;
         }},
    };
}

// Reads the FIFO or pipe end to its end in a thread of its own.
class Reader {
public:
    // Opens the FIFO at `path` for reading (it waits for the writer).
    explicit Reader(const std::string& path)
        : m_thread([this, path] {
              const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
              drain(fd);
          })
    {
    }
    // Reads the descriptor, which it closes at the end.
    explicit Reader(int fd) : m_thread([this, fd] { drain(fd); }) {}
    // What came, once the writers closed their ends.
    std::string bytes()
    {
        m_thread.join();
        return m_bytes;
    }

private:
    void drain(int fd)
    {
        if (fd < 0)
            return;
        char block[4096];
        for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
            if (n > 0)
                m_bytes.append(block, static_cast<size_t>(n));
            else if (errno != EINTR)
                break;
        }
        ::close(fd);
    }

    std::string m_bytes;
    std::thread m_thread;
};

// Lets a reader waiting for a FIFO's writer go (a writer that failed
// before it opened the FIFO).
void releaseReader(const std::string& fifo)
{
    for (;;) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        std::this_thread::yield();
    }
}

// The files a write into a device or FIFO gathered its bytes in and left.
size_t scratchFilesLeft()
{
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(platform::programFolder() + "Tmp", ec))
        n += e.path().filename().string().rfind("output.", 0) == 0 ? 1 : 0;
    return n;
}

// A device node of the test's own (never the system's): the null device
// (1, 3) or the full one (1, 7), whose writes fail with ENOSPC.
bool makeDevice(const std::string& path, unsigned minor)
{
    return ::mknod(path.c_str(), S_IFCHR | 0620, makedev(1, minor)) == 0;
}

} // namespace

TEST(AtomicFile, ADeviceIsWrittenIntoAndKeptWhoeverWrites)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node of the test's own needs the superuser";
    Scratch s("device");
    const std::string source = s.at("source.bin");
    ASSERT_TRUE(platform::replaceFile(source, std::string(70000, 'S')));
    const std::string null = s.at("store/null");
    const std::string full = s.at("store/full");
    ASSERT_TRUE(makeDevice(null, 3));
    ASSERT_TRUE(makeDevice(full, 7));
    fs::create_symlink("store/null", s.dir / "null-link");
    fs::create_symlink("store/full", s.dir / "full-link");
    const struct stat nullBefore = statOf(null);
    const auto before = s.entries();
    for (const DirectWriter& w : directWriters(source)) {
        for (const std::string& name : {null, s.at("null-link")}) {
            SCOPED_TRACE(std::string(w.name) + " into " + name);
            std::string told;
            {
                // Inside a save's scope too: a device joins no list of files
                // to flush by name later.
                platform::DeferredFileSync save;
                EXPECT_TRUE(w.write(name, told)) << told;
                EXPECT_EQ(platform::pendingFileSyncs(), 0u);
            }
            const struct stat after = statOf(null);
            EXPECT_TRUE(S_ISCHR(after.st_mode));
            EXPECT_EQ(after.st_rdev, nullBefore.st_rdev);
            EXPECT_EQ(after.st_ino, nullBefore.st_ino) << "not replaced";
            EXPECT_EQ(after.st_mode, nullBefore.st_mode) << "its permissions untouched";
            EXPECT_EQ(after.st_uid, nullBefore.st_uid);
            EXPECT_TRUE(fs::is_symlink(s.dir / "null-link"));
            EXPECT_EQ(s.entries(), before) << "nothing left beside it";
        }
        // A write that fails in the device (it is full) is a failure that
        // names it, and the device stays.
        for (const std::string& name : {full, s.at("full-link")}) {
            SCOPED_TRACE(std::string(w.name) + " into " + name);
            std::string told;
            errno = 0;
            EXPECT_FALSE(w.write(name, told));
            EXPECT_TRUE(told.empty() || told.find(name) != std::string::npos) << told;
            EXPECT_TRUE(S_ISCHR(statOf(full).st_mode));
            EXPECT_EQ(s.entries(), before);
        }
    }
    errno = 0;
    EXPECT_FALSE(platform::replaceFile(full, "x"));
    EXPECT_EQ(errno, ENOSPC);
    // A failure before the end puts nothing into the device and takes none
    // of its place.
    platform::setWriteFault([&](const std::string& p) { return p == full ? ENOSPC : 0; });
    EXPECT_FALSE(platform::replaceFile(full, "x"));
    platform::setWriteFault(nullptr);
    EXPECT_TRUE(S_ISCHR(statOf(full).st_mode));
    EXPECT_EQ(s.entries(), before);
    EXPECT_EQ(scratchFilesLeft(), 0u) << "nothing left of the failed writes either";
}

TEST(AtomicFile, AFifoGetsTheBytesOfEveryWriterWithoutBeingRead)
{
    Scratch s("fifo");
    const std::string source = s.at("source.bin");
    ASSERT_TRUE(platform::replaceFile(source, std::string(70000, 'S')));
    const std::string fifo = s.at("store/fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0640), 0);
    fs::create_symlink("store/fifo", s.dir / "fifo-link");
    const auto before = s.entries();
    for (const DirectWriter& w : directWriters(source)) {
        const std::string regular = s.at("regular.out");
        std::string told;
        ASSERT_TRUE(w.write(regular, told)) << w.name << ": " << told;
        const std::string expected = bytesOf(regular);
        fs::remove(regular);
        for (const std::string& name : {fifo, s.at("fifo-link")}) {
            SCOPED_TRACE(std::string(w.name) + " into " + name);
            // Twice: the same bytes again are written again (a file would be
            // compared and left; a FIFO is never read).
            for (int round = 0; round < 2; ++round) {
                Reader reader(fifo);
                platform::DeferredFileSync save;
                const bool written = w.write(name, told);
                EXPECT_TRUE(written) << told;
                if (!written)
                    releaseReader(fifo);
                EXPECT_EQ(reader.bytes(), expected);
                EXPECT_EQ(platform::pendingFileSyncs(), 0u);
            }
            struct stat st {};
            ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_TRUE(fs::is_symlink(s.dir / "fifo-link"));
            EXPECT_EQ(s.entries(), before);
            EXPECT_EQ(scratchFilesLeft(), 0u);
        }
    }
}

// A link that names an open file, as /dev/stdout leads to /proc/self/fd/1
// and on to "pipe:[N]", which is no path: the file is written through the
// open file, never replaced, and nothing is made where the link's text
// points.
TEST(AtomicFile, ALinkToAnOpenFileIsWrittenThroughIt)
{
    Scratch s("opened");
    const auto linkTo = [&](const std::string& name, int fd) {
        const std::string link = s.at(name);
        fs::create_symlink("/proc/self/fd/" + std::to_string(fd), link);
        return link;
    };

    // A pipe, read by another thread.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Reader reader(ends[0]);
    const std::string pipeLink = linkTo("pipe-link", ends[1]);
    const auto before = s.entries();
    EXPECT_TRUE(platform::replaceFile(pipeLink, "through the pipe\n"));
    EXPECT_TRUE(platform::replaceFile(pipeLink, std::string(100000, 'P')));
    ::close(ends[1]);
    EXPECT_EQ(reader.bytes(), "through the pipe\n" + std::string(100000, 'P'));
    EXPECT_TRUE(fs::is_symlink(pipeLink));
    EXPECT_EQ(s.entries(), before);

    // A pipe whose reader has gone: the write fails with EPIPE and the
    // process goes on.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const std::string brokenLink = linkTo("broken-link", ends[1]);
    errno = 0;
    EXPECT_FALSE(platform::replaceFile(brokenLink, "nobody reads this"));
    EXPECT_EQ(errno, EPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no signal left behind";
    ::close(ends[1]);

    // A regular file the process holds open (standard output sent to a
    // file): what it held stays and the bytes follow it, in the same file.
    const std::string held = s.at("store/held.txt");
    const int fd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "head\n", 5), 5);
    const std::string heldLink = linkTo("held-link", fd);
    const ino_t inode = statOf(held).st_ino;
    EXPECT_TRUE(platform::replaceFile(heldLink, "body\n"));
    EXPECT_EQ(bytesOf(held), "head\nbody\n");
    EXPECT_EQ(statOf(held).st_ino, inode);
    EXPECT_TRUE(fs::is_symlink(heldLink));
    ::close(fd);

    // A descriptor that is closed: a failure, and nothing made anywhere.
    const auto entries = s.entries();
    EXPECT_FALSE(platform::replaceFile(heldLink, "nowhere"));
    platform::ReplacingFile file;
    EXPECT_FALSE(file.open(heldLink));
    EXPECT_EQ(s.entries(), entries);
    EXPECT_EQ(bytesOf(held), "head\nbody\n");
}

// Standard output that is a socket (as a service manager gives it) cannot be
// opened by name: the write goes through the process's own descriptor.
TEST(AtomicFile, StandardOutputThatIsASocketIsWrittenThroughIt)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(pair[0], STDOUT_FILENO);
    ::close(pair[0]);
    const bool written = platform::replaceFile("/proc/self/fd/1", "to the socket\n");
    const int err = errno;
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(written) << std::strerror(err);
    char block[64] = {};
    const ssize_t n = ::recv(pair[1], block, sizeof block, MSG_DONTWAIT);
    EXPECT_EQ(std::string(block, n > 0 ? static_cast<size_t>(n) : 0), "to the socket\n");
    ::close(pair[1]);
}

// Any name the file system takes can be written, up to its longest (255
// bytes): the file written beside it gets a name cut short to fit, unique
// still, in the same folder. A writer that opens the new file by name (a
// library) writes beside that one in turn.
TEST(AtomicFile, TheLongestNamesAreWrittenByEveryWriter)
{
    Scratch s("longest");
    const std::string source = s.at("source.bin");
    ASSERT_TRUE(platform::replaceFile(source, std::string(3000, 'S')));
    // A name of letters that take two bytes, cut where a letter begins.
    std::string letters;
    while (letters.size() + 2 <= 251)
        letters += "\xC3\xA9";
    for (const std::string& name : {std::string(240, 'a') + ".tap", std::string(244, 'b') + ".vru",
                                    std::string(251, 'c') + ".vru", letters + ".vru"}) {
        ASSERT_LE(name.size(), 255u);
        for (const DirectWriter& w : directWriters(source)) {
            SCOPED_TRACE(std::string(w.name) + ", a name of " + std::to_string(name.size()) + " bytes");
            const std::string path = s.at("store/" + name);
            std::string told;
            ASSERT_TRUE(w.write(s.at("reference"), told)) << told;
            const std::string expected = bytesOf(s.at("reference"));
            fs::remove(s.at("reference"));
            EXPECT_TRUE(w.write(path, told)) << told << " " << std::strerror(errno);
            EXPECT_EQ(bytesOf(path), expected);
            // Written again over the file it made: replaced as any other.
            EXPECT_TRUE(w.write(path, told)) << told;
            EXPECT_EQ(s.entries(), (std::vector<std::string>{"source.bin", "store", "store/" + name}));
            fs::remove(path);
        }
        // Two at once beside the same name: each its own new file.
        platform::ReplacingFile one, two;
        ASSERT_TRUE(one.open(s.at("store/" + name)));
        ASSERT_TRUE(two.open(s.at("store/" + name)));
        EXPECT_NE(one.temporaryPath(), two.temporaryPath());
        EXPECT_EQ(platform::parentFolder(one.temporaryPath()), s.at("store"));
    }
}

// Which names are written into as they are (and so never get an extension
// added): what is there and is no regular file or folder, and what a link
// naming an open file leads to.
TEST(AtomicFile, WhatIsWrittenDirectly)
{
    Scratch s("directly");
    ASSERT_EQ(::mkfifo(s.at("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(platform::replaceFile(s.at("plain"), "x"));
    fs::create_symlink("plain", s.dir / "plain-link");
    const int fd = ::open(s.at("plain").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct {
        std::string name;
        bool direct;
    } cases[] = {
        {s.at("fifo"), true},
        {"/dev/null", true},
        {"/dev/stdout", true},
        {"/proc/self/fd/" + std::to_string(fd), true},  // a regular file, through an open file's link
        {s.at("plain"), false},
        {s.at("plain-link"), false},
        {s.at("missing"), false},
        {s.at("store"), false},  // a folder is refused, not written into
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::writesDirectly(c.name), c.direct) << c.name;
    ::close(fd);
}

// A writer that must not stop (the window report, written again a moment
// later) does not wait for a FIFO's reader: without one the write fails at
// once, with one it is written as by any writer.
TEST(AtomicFile, AWriterThatMustNotWaitSkipsAFifoWithoutReader)
{
    Scratch s("nowait");
    const std::string fifo = s.at("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    platform::ReplaceOptions options;
    options.flush = false;
    options.waitForReader = false;
    errno = 0;
    EXPECT_FALSE(platform::replaceFile(fifo, "nobody reads this", options));
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(scratchFilesLeft(), 0u);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(platform::replaceFile(fifo, "a report\n", options));
    char block[64] = {};
    EXPECT_EQ(::read(reader, block, sizeof block), 9);
    EXPECT_STREQ(block, "a report\n");
    ::close(reader);
    EXPECT_EQ(s.entries(), (std::vector<std::string>{"fifo", "store"}));
}
