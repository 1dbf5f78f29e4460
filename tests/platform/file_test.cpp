// CFile, CMemFile and CStdioFile.
#include "platform/afx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace file_test {

// Exercises the file classes on real files in the folder that ORVEX_HOME names, and on memory
// buffers. The disk tests write through a class, close it by Close or by leaving a block, and then
// mostly compare the raw bytes read by slurp, so the result does not rest on the class's own
// reading. Expected failures go through causeOf, which turns a thrown exception into a cause
// number. ORVEX_HOME has to be set before the tests run.
fs::path home() { return fs::path(std::getenv("ORVEX_HOME")); }

// Binary mode keeps the line ends as they are on disk, which the checks for \r\n need. A file that
// cannot be opened gives an empty string.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CString wide(const fs::path& p) { return CString::FromUtf8(p.string()); }

// Gives the cause of the CFileException that fn throws, or -1 when it throws nothing. The
// exception arrives as a pointer that the catcher has to release, and the cause is read before
// Delete ends the object. Other exception types pass through.
int causeOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (CFileException* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

TEST(File, WriteReadSeekAndLength)
{
    const fs::path path = home() / "plain.bin";
    CFile f(wide(path), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.GetPosition(), 11u);
    // 11 bytes less 5 is position 6, where "world" starts.
    EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf), "world");
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);  // at the end
    f.SeekToBegin();
    EXPECT_EQ(f.Seek(2, CFile::current), 2u);
    // Overwrites bytes 2 and 3, so "hello world" becomes "heLLo world"; the cut to 7 bytes then
    // leaves "heLLo w".
    f.Write("LL", 2);
    f.SetLength(7);
    EXPECT_EQ(f.SeekToEnd(), 7u);
    // From position 7 this would land at -1.
    EXPECT_EQ(causeOf([&] { f.Seek(-8, CFile::current); }), CFileException::badSeek);
    EXPECT_EQ(f.GetFileName(), CString(L"plain.bin"));
    EXPECT_EQ(f.GetFileTitle(), CString(L"plain"));
    EXPECT_EQ(f.GetFilePath(), wide(path));
    f.Close();
    EXPECT_EQ(slurp(path), "heLLo w");
    // A closed file refuses work.
    EXPECT_EQ(causeOf([&] { f.Write("x", 1); }), CFileException::invalidFile);
    f.Close();  // closing twice is harmless
}

TEST(File, CreateTruncatesUnlessNoTruncate)
{
    const fs::path path = home() / "trunc.txt";
    {
        CFile f(wide(path), CFile::modeCreate | CFile::modeWrite);
        f.Write("abcdef", 6);
    }
    {
        // Keeps the six old bytes and starts writing at the beginning, so XY replaces only ab.
        CFile f(wide(path), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        f.Write("XY", 2);
    }
    EXPECT_EQ(slurp(path), "XYcdef");
    {
        // Opening alone empties the file; nothing needs to be written.
        CFile f(wide(path), CFile::modeCreate | CFile::modeWrite);
    }
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(File, FailuresByCause)
{
    const fs::path missing = home() / "no" / "such.file";
    CFile f;
    CFileException error;
    // Open reports failure by its result and fills the exception object if one is given, while the
    // constructors further down throw.
    EXPECT_FALSE(f.Open(wide(missing), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_strFileName, wide(missing));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Open(wide(missing), CFile::modeRead));  // no exception object given

    EXPECT_EQ(causeOf([&] { CFile g(wide(missing), CFile::modeRead); }), CFileException::fileNotFound);
    // A folder exists but cannot be opened as a file, so the cause is accessDenied and not
    // fileNotFound.
    EXPECT_EQ(causeOf([&] { CFile g(wide(home()), CFile::modeRead); }), CFileException::accessDenied);
    EXPECT_EQ(causeOf([&] { CFile g(L"", CFile::modeRead); }), CFileException::badPath);
    EXPECT_EQ(causeOf([&] { CFile::Remove(wide(missing)); }), CFileException::fileNotFound);

    wchar_t text[300];
    EXPECT_TRUE(error.GetErrorMessage(text, 300));
    EXPECT_NE(CString(text).Find(L"such.file"), -1);
}

TEST(File, WideNamesGoToTheSystemAsUtf8AndBackslashesAsSeparators)
{
    fs::create_directories(home() / "sub");
    CString name = wide(home()) + L"\\sub\\\u56FE\u7EB8.dru";
    {
        CFile f(name, CFile::modeCreate | CFile::modeWrite);
        f.Write("1", 1);
        EXPECT_EQ(f.GetFileName(), CString(L"\u56FE\u7EB8.dru"));
    }
    EXPECT_TRUE(fs::exists(home() / "sub" / fs::u8path("\xE5\x9B\xBE\xE7\xBA\xB8.dru")));
    CFile::Rename(name, wide(home() / "sub" / "renamed.dru"));
    EXPECT_TRUE(fs::exists(home() / "sub" / "renamed.dru"));
    CFile::Remove(wide(home() / "sub" / "renamed.dru"));
    EXPECT_FALSE(fs::exists(home() / "sub" / "renamed.dru"));
}

TEST(MemFile, GrowsSeeksAndDetaches)
{
    // The argument is a grow step, not a limit, so 1000 bytes still fit.
    CMemFile f(4);
    std::string data(1000, 'q');
    f.Write(data.data(), static_cast<UINT>(data.size()));
    EXPECT_EQ(f.GetLength(), 1000u);
    f.Seek(1010, CFile::begin);  // past the end: a gap of zeros on writing
    f.Write("z", 1);
    EXPECT_EQ(f.GetLength(), 1011u);
    std::vector<BYTE> bytes = f.GetBytes();
    EXPECT_EQ(bytes[1005], 0);
    EXPECT_EQ(bytes[1010], 'z');
    f.Seek(-3, CFile::end);
    char buf[8];
    // Only bytes 1008..1010 are left, so the read is shorter than asked.
    EXPECT_EQ(f.Read(buf, 8), 3u);
    EXPECT_EQ(causeOf([&] { f.Seek(-1, CFile::begin); }), CFileException::badSeek);
    f.SetLength(2);
    // The position stood at 1011 after the read; shortening the file pulls it back to the new end.
    EXPECT_EQ(f.GetPosition(), 2u);

    // Hands the buffer to the caller, who releases it with free. The file is empty afterwards and
    // can be written again.
    BYTE* detached = f.Detach();
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached[0], 'q');
    std::free(detached);
    EXPECT_EQ(f.GetLength(), 0u);
    f.Write("again", 5);
    EXPECT_EQ(f.GetLength(), 5u);
}

TEST(MemFile, FixedBufferIsTheContentAndDoesNotGrow)
{
    BYTE buffer[4] = {1, 2, 3, 4};
    // Without a grow step the array counts as content from the start and writes go straight into
    // it. At its end there is no room to extend, so one more byte fails with diskFull.
    CMemFile f(buffer, sizeof buffer);
    EXPECT_EQ(f.GetLength(), 4u);
    f.Write("\x09", 1);
    EXPECT_EQ(buffer[0], 9);
    f.SeekToEnd();
    EXPECT_EQ(causeOf([&] { f.Write("x", 1); }), CFileException::diskFull);

    // With a grow step the caller's buffer is left as it is once outgrown.
    BYTE small[2] = {7, 7};
    CMemFile g(small, sizeof small, 16);
    // With a grow step the array is only storage to begin with, so the length starts at 0 and its
    // old bytes do not count.
    EXPECT_EQ(g.GetLength(), 0u);
    g.Write("ab", 2);  // fits: written into the caller's buffer
    EXPECT_EQ(small[1], 'b');
    g.Write("cdef", 4);  // outgrows it: continues in a copy
    std::vector<BYTE> content = g.GetBytes();
    EXPECT_EQ(std::string(content.begin(), content.end()), "abcdef");
    EXPECT_EQ(small[0], 'a');
}

TEST(StdioFile, TextLinesInTheNarrowCodePage)
{
    const fs::path path = home() / "lines.txt";
    {
        CStdioFile f(wide(path), CFile::modeCreate | CFile::modeWrite);
        // Text mode writes \n as \r\n and converts to the narrow code page, where the two Chinese
        // characters take two bytes each: D6 D0 and CE C4.
        f.WriteString(L"one\n\u4E2D\u6587\n");
        f.WriteString(L"last");
    }
    EXPECT_EQ(slurp(path), "one\r\n\xD6\xD0\xCE\xC4\r\nlast");
    {
        // Writing without emptying appends.
        CStdioFile f(wide(path), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        // Lands after "last", whereas a CFile opened with the same flags writes from the
        // beginning.
        f.WriteString(L"+\n");
    }
    CStdioFile f(wide(path), CFile::modeRead);
    CString line;
    // The CString form drops the line end; the buffer form used next keeps it as a single \n.
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString(L"one"));
    wchar_t buf[8];
    ASSERT_NE(f.ReadString(buf, 8), nullptr);
    EXPECT_EQ(std::wstring(buf), L"\u4E2D\u6587\n");
    // The size includes the terminator, so 3 gives two characters. The rest of the line, "st+",
    // stays for the next read.
    ASSERT_NE(f.ReadString(buf, 3), nullptr);
    EXPECT_EQ(std::wstring(buf), L"la");
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString(L"st+"));
    EXPECT_FALSE(f.ReadString(line));
    EXPECT_EQ(f.ReadString(buf, 8), nullptr);
}

TEST(StdioFile, BinaryModeKeepsBytes)
{
    const fs::path path = home() / "lines.bin";
    {
        CStdioFile f(wide(path), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        f.WriteString(L"a\nb\r\n");
        EXPECT_EQ(f.GetLength(), 5u);
    }
    EXPECT_EQ(slurp(path), "a\nb\r\n");
    CStdioFile f(wide(path), CFile::modeRead | CFile::typeBinary);
    CString line;
    f.ReadString(line);
    f.ReadString(line);
    // In binary mode only the \n is taken off, so the \r before it remains part of the line.
    EXPECT_EQ(line, CString(L"b\r"));
}

} // namespace file_test
