// The scrambling and archive feeders: the block format worked out by hand,
// block boundaries, end detection and round trips of every length.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_line.h"

namespace {

// An inner feeder that keeps what is written and serves it back, recording
// the size of every write and every read it is asked for.
class RecordingFeeder : public IKTextFeeder {
public:
    std::string data;
    // Index of the next byte served by both read and getChar; writes append to data without moving
    // it.
    size_t readPos = 0;
    std::vector<int> writes;
    std::vector<int> reads;  // bytes delivered per read call

    using IKTextFeeder::write;
    bool begin(bool) override { return true; }
    bool end() override { return true; }
    // Overriding this overload hides the base's other write overloads, which the using declaration
    // brings back. The explicit length matters because pattern texts contain zero bytes.
    bool write(const char* d, int length) override
    {
        writes.push_back(length);
        data.append(d, static_cast<size_t>(length));
        return true;
    }
    int read(char* buffer, int length) override
    {
        // Delivers what is left when fewer than length bytes remain. A call at the end returns 0
        // and is still recorded, so tests can see an empty read.
        int n = 0;
        while (n < length && readPos < data.size())
            buffer[n++] = data[readPos++];
        reads.push_back(n);
        return n;
    }
    // Takes a byte without adding to reads, so that list shows calls to read alone.
    char getChar() override { return readPos < data.size() ? data[readPos++] : 0; }
    // Refuses, so a put-back that succeeds on the scrambling feeder must have been held by that
    // feeder itself.
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return readPos >= data.size(); }
};

// Exchanges the two halves of a byte. The shifts work in int, so the cast has to drop the high
// bits: 0x41 gives 0x414, then 0x14.
unsigned char swapNibbles(unsigned char x)
{
    return static_cast<unsigned char>((x >> 4) | (x << 4));
}

// Scrambles text with the default key in force at the call. end() is required: a last block of
// fewer than 256 bytes is passed on there, so without it a short text would come back empty.
std::string scrambled(const std::string& text)
{
    RecordingFeeder inner;
    CKScrambleTextFeeder s(&inner);
    s.begin(true);
    s.write(text.data(), static_cast<int>(text.size()));
    s.end();
    return inner.data;
}

// The caller gives the length because getChar returns 0 at the end, and 0 is also a valid text
// byte.
std::string unscrambledByGetChar(const std::string& bytes, size_t expected)
{
    RecordingFeeder inner;
    inner.data = bytes;
    CKScrambleTextFeeder s(&inner);
    s.begin(false);
    std::string out;
    for (size_t i = 0; i < expected; ++i)
        out.push_back(s.getChar());
    return out;
}

// Since 37 is odd, the values 11, 48, 85 and so on run through all 256 bytes before repeating.
// Index 256 therefore holds the same value as index 0, and each block of a long text starts alike.
std::string patternText(size_t n)
{
    std::string t(n, '\0');
    for (size_t i = 0; i < n; ++i)
        t[i] = static_cast<char>((i * 37 + 11) & 0xFF);  // every byte value, 0 included
    return t;
}

} // namespace

TEST(ScrambleFeeder, BuiltInKeyIsFourteenCharactersAroundAnAtSign)
{
    const std::string key = CKScrambleTextFeeder::BUILTIN_KEY;
    // StaticTransformsInvertEachOtherForEveryBlockSize passes this length as a literal 14, so a
    // key of another length needs a change there too.
    ASSERT_EQ(key.size(), 14u);
    EXPECT_NE(key.find('@'), std::string::npos);
    // Holds as long as no test leaves another default behind; the test that configures a key puts
    // the built-in one back.
    EXPECT_STREQ(CKScrambleTextFeeder::getDefaultKey(), CKScrambleTextFeeder::BUILTIN_KEY);
}

TEST(ScrambleFeeder, OneAndTwoByteTextsMatchTheHandWorkedBytes)
{
    // Key "Kelm@Shapecore": K[0] = 'K' = 0x4B, K[1] = 'e' = 0x65.
    // 'A' = 0x41: swap 0x14, ^0x4B = 0x5F.
    // 'B' = 0x42: swap 0x24, ^0x65 = 0x41, chained with 0x5F = 0x1E.
    EXPECT_EQ(scrambled("A"), std::string("\x5F"));
    EXPECT_EQ(scrambled("AB"), std::string("\x5F\x1E"));

    // The rule itself for arbitrary bytes.
    const std::string key = CKScrambleTextFeeder::BUILTIN_KEY;
    for (int c = 0; c < 256; c += 17) {
        for (int d = 0; d < 256; d += 29) {
            // The braces build a string of exactly two characters, so a zero byte is kept instead
            // of ending the text.
            const std::string text{static_cast<char>(c), static_cast<char>(d)};
            const std::string out = scrambled(text);
            const unsigned char b0 = swapNibbles(static_cast<unsigned char>(c)) ^ static_cast<unsigned char>(key[0]);
            // The chain takes the scrambled first byte, not the plain one, so a change in the
            // first character alters the second output byte as well.
            const unsigned char b1 = b0 ^ swapNibbles(static_cast<unsigned char>(d)) ^ static_cast<unsigned char>(key[1]);
            ASSERT_EQ(out.size(), 2u);
            // char may be signed, so bytes from 0x80 up are compared as unsigned values.
            EXPECT_EQ(static_cast<unsigned char>(out[0]), b0) << c << "," << d;
            EXPECT_EQ(static_cast<unsigned char>(out[1]), b1) << c << "," << d;
        }
    }
}

TEST(ScrambleFeeder, KeyPositionRestartsInEveryBlock)
{
    // Byte 256 opens the second block: it is scrambled with K[0] and not
    // chained to anything before it.
    std::string text(257, 'x');
    // The same letter as in the one-byte test, so 0x5F is expected again. As 256 mod 14 is 4, a
    // key that ran on across blocks would use K[4] here and give another byte.
    text[256] = 'A';
    const std::string out = scrambled(text);
    ASSERT_EQ(out.size(), 257u);
    EXPECT_EQ(static_cast<unsigned char>(out[256]), 0x5F);
    // Within a block the key runs on past its length: byte 14 uses K[0] again.
    const std::string key = CKScrambleTextFeeder::BUILTIN_KEY;
    const std::string first = scrambled(std::string(15, 'x'));
    // XOR with the scrambled byte before it undoes the chaining and leaves the swapped character
    // mixed with its key byte: 'x' = 0x78 swaps to 0x87, and ^0x4B gives 0xCC.
    const unsigned char chained14 = static_cast<unsigned char>(first[14]) ^ static_cast<unsigned char>(first[13]);
    EXPECT_EQ(chained14, swapNibbles('x') ^ static_cast<unsigned char>(key[0]));
}

TEST(ScrambleFeeder, BlocksArePassedOnWhenFullAndTheRestAtEnd)
{
    // Both lists hold all write sizes so far, so afterEnd repeats the entries of beforeEnd.
    struct Case {
        size_t length;
        std::vector<int> beforeEnd;
        std::vector<int> afterEnd;
    };
    const Case cases[] = {
        {0, {}, {}},
        {1, {}, {1}},
        {255, {}, {255}},
        {256, {256}, {256}},
        {257, {256}, {256, 1}},
        {600, {256, 256}, {256, 256, 88}},
    };
    for (const Case& c : cases) {
        RecordingFeeder inner;
        CKScrambleTextFeeder s(&inner);
        ASSERT_TRUE(s.begin(true));
        const std::string text = patternText(c.length);
        // Written one byte at a time and in one piece: the blocks are the same.
        for (char ch : text)
            ASSERT_TRUE(s.write(&ch, 1));
        // A full block goes out with its 256th byte, without waiting for the next byte or for
        // end(). This is why length 256 already shows one write here, and why end() then adds
        // none.
        EXPECT_EQ(inner.writes, c.beforeEnd) << c.length;
        ASSERT_TRUE(s.end());
        EXPECT_EQ(inner.writes, c.afterEnd) << c.length;
        // scrambled() writes the text in one piece, so equality shows that the split into write
        // calls does not affect the bytes.
        EXPECT_EQ(inner.data, scrambled(text)) << c.length;
    }
}

TEST(ScrambleFeeder, EndOfAWholeBlockTextIsSeenAfterAnEmptyRead)
{
    const std::string text = patternText(256);
    RecordingFeeder inner;
    inner.data = scrambled(text);
    CKScrambleTextFeeder s(&inner);
    s.begin(false);
    std::string out;
    for (int i = 0; i < 256; ++i)
        out.push_back(s.getChar());
    EXPECT_EQ(out, text);
    EXPECT_EQ(inner.reads, std::vector<int>{256});
    EXPECT_FALSE(s.isEnd());  // a full block does not tell that the text ended
    // The 257th character forces another read of the inner feeder, which delivers nothing. The 0
    // returned is told apart from a zero in the text by isEnd() afterwards.
    EXPECT_EQ(s.getChar(), 0);
    EXPECT_EQ(inner.reads, (std::vector<int>{256, 0}));
    EXPECT_TRUE(s.isEnd());
    EXPECT_EQ(s.getChar(), 0);
    EXPECT_EQ(inner.reads.size(), 2u);  // no further reads after the end
}

TEST(ScrambleFeeder, ShortLastBlockEndsTheText)
{
    const std::string text = patternText(257);
    RecordingFeeder inner;
    inner.data = scrambled(text);
    CKScrambleTextFeeder s(&inner);
    s.begin(false);
    // Works on a copy of the bytes in its own feeder, so the read position behind s stays at the
    // start.
    EXPECT_EQ(unscrambledByGetChar(inner.data, 257), text);
    std::string out;
    for (int i = 0; i < 257; ++i)
        out.push_back(s.getChar());
    EXPECT_EQ(out, text);
    // The second read delivers 1 byte of a possible 256. That short block already marks the end,
    // so no empty read follows as it does for a text of exactly 256 bytes.
    EXPECT_EQ(inner.reads, (std::vector<int>{256, 1}));
    EXPECT_TRUE(s.isEnd());

    // Putting a character back makes the feeder not ended until it is taken.
    EXPECT_TRUE(s.putbackChar('z'));
    // There is room for one character: a second put-back is refused until the first has been
    // taken.
    EXPECT_FALSE(s.putbackChar('y'));
    EXPECT_FALSE(s.isEnd());
    EXPECT_EQ(s.getChar(), 'z');
    EXPECT_TRUE(s.isEnd());
}

TEST(ScrambleFeeder, EveryLengthFromZeroTo600RoundTrips)
{
    for (size_t n = 0; n <= 600; ++n) {
        const std::string text = patternText(n);
        const std::string bytes = scrambled(text);
        ASSERT_EQ(bytes.size(), n);

        // Back through getChar.
        ASSERT_EQ(unscrambledByGetChar(bytes, n), text) << n;

        // Back through read in odd-sized pieces, with a put-back in between.
        RecordingFeeder inner;
        inner.data = bytes;
        CKScrambleTextFeeder s(&inner);
        s.begin(false);
        std::string out;
        // 97 does not divide 256, so pieces cross the block boundary: the third one covers bytes
        // 194 to 290.
        char buf[97];
        // Fetches the first block and puts its first character back, so the next read must deliver
        // that character ahead of the rest. An empty text is left out, as the 0 from getChar would
        // be put back as a stray character.
        if (n > 0) {
            const char c = s.getChar();
            ASSERT_TRUE(s.putbackChar(c));
        }
        for (;;) {
            const int got = s.read(buf, static_cast<int>(sizeof buf));
            ASSERT_GE(got, 0);
            out.append(buf, static_cast<size_t>(got));
            // A short piece ends the loop. When n is a multiple of 97, such as 194, the last full
            // piece is followed by a read that returns 0.
            if (got < static_cast<int>(sizeof buf))
                break;
        }
        EXPECT_EQ(out, text) << n;
        EXPECT_TRUE(s.isEnd()) << n;
        EXPECT_EQ(s.read(buf, 0), 0);
    }
}

TEST(ScrambleFeeder, StaticTransformsInvertEachOtherForEveryBlockSize)
{
    const char* key = CKScrambleTextFeeder::BUILTIN_KEY;
    for (int n = 1; n <= 256; ++n) {
        std::vector<unsigned char> block(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            block[static_cast<size_t>(i)] = static_cast<unsigned char>(255 - i);
        // The transforms work in place, so the plain bytes are copied first.
        const auto original = block;
        CKScrambleTextFeeder::scrambleBytes(block.data(), n, key, 14);
        CKScrambleTextFeeder::unscrambleBytes(block.data(), n, key, 14);
        ASSERT_EQ(block, original) << n;
    }
}

TEST(ScrambleFeeder, TransformsAgreeWithTheBytewiseDefinition)
{
    // Halves exchanged, mixed with the key restarting at the block, chained
    // with the chained byte before: worked byte by byte here and compared
    // with the transforms at every length of a block and key lengths on
    // either side of the word loop's limit.
    const auto byteByByte = [](std::vector<unsigned char> b, const std::string& key) {
        // First pass: swap and key only. The index restarts at 0 for the block and wraps at the
        // key's own length.
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(((b[i] << 4) | (b[i] >> 4)) ^ static_cast<unsigned char>(key[i % key.size()]));
        // Second pass, in ascending order, so that b[i - 1] is already chained when it is used.
        // For "AB" with the built-in key the first pass gives 5F 41 and this one 5F 1E.
        for (size_t i = 1; i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(b[i] ^ b[i - 1]);
        return b;
    };
    // A fixed seed gives the same keys and blocks on each run, so a failing length can be
    // reproduced.
    std::mt19937 rng(5);
    // These keys may contain zero bytes, and some are longer than the 63 characters setKey takes;
    // the transforms get the length as an argument and do not look for a terminator.
    for (int keyLength : {1, 3, 7, 8, 9, 14, 63, 64, 65, 70}) {
        std::string key;
        for (int i = 0; i < keyLength; ++i)
            key += static_cast<char>(rng() & 0xFF);
        // Length 0 is included: the transforms must accept an empty block, whose data() may be
        // null.
        for (int n = 0; n <= 256; ++n) {
            std::vector<unsigned char> block(static_cast<size_t>(n));
            for (unsigned char& c : block)
                c = static_cast<unsigned char>(rng() & 0xFF);
            const auto original = block;
            CKScrambleTextFeeder::scrambleBytes(block.data(), n, key.data(), keyLength);
            ASSERT_EQ(block, byteByByte(original, key)) << "key " << keyLength << " bytes " << n;
            CKScrambleTextFeeder::unscrambleBytes(block.data(), n, key.data(), keyLength);
            ASSERT_EQ(block, original) << "key " << keyLength << " bytes " << n;
        }
    }
}

TEST(ScrambleFeeder, ConfiguredKeysAndRefusedKeys)
{
    // Null, empty and 64-character keys are refused, and a refusal leaves the default as it was.
    EXPECT_FALSE(CKScrambleTextFeeder::setDefaultKey(nullptr));
    EXPECT_FALSE(CKScrambleTextFeeder::setDefaultKey(""));
    EXPECT_FALSE(CKScrambleTextFeeder::setDefaultKey(std::string(64, 'k').c_str()));
    EXPECT_STREQ(CKScrambleTextFeeder::getDefaultKey(), CKScrambleTextFeeder::BUILTIN_KEY);

    const std::string text = "CKPoint(x=1.000000,y=2.000000)";
    const std::string builtIn = scrambled(text);

    ASSERT_TRUE(CKScrambleTextFeeder::setDefaultKey("other@key"));
    const std::string other = scrambled(text);
    // The default is shared by feeders created without a key, so it is put back before anything
    // else can fail and disturb later tests.
    ASSERT_TRUE(CKScrambleTextFeeder::setDefaultKey(CKScrambleTextFeeder::BUILTIN_KEY));
    EXPECT_NE(other, builtIn);
    // "o" ^ first byte: the one-byte rule with the configured key.
    EXPECT_EQ(static_cast<unsigned char>(other[0]), swapNibbles('C') ^ static_cast<unsigned char>('o'));

    // A feeder given the key reads what the other default wrote; the
    // built-in key reads garbage from it.
    RecordingFeeder inner;
    inner.data = other;
    CKScrambleTextFeeder withKey(&inner, "other@key");
    EXPECT_STREQ(withKey.getKey(), "other@key");
    std::string out(text.size(), '\0');
    // The 30 characters fit in one block, so a single read returns the whole text.
    EXPECT_EQ(withKey.read(out.data(), static_cast<int>(out.size())), static_cast<int>(text.size()));
    EXPECT_EQ(out, text);
    EXPECT_NE(unscrambledByGetChar(other, text.size()), text);

    CKScrambleTextFeeder refused(&inner, "");
    EXPECT_STREQ(refused.getKey(), CKScrambleTextFeeder::BUILTIN_KEY);
    EXPECT_FALSE(refused.setKey(std::string(64, 'k').c_str()));
    // 63 characters are accepted where 64 are refused, which fixes the limit from both sides.
    EXPECT_TRUE(refused.setKey(std::string(63, 'k').c_str()));
}

TEST(ScrambleFeeder, BadWriteArgumentsAreRefused)
{
    RecordingFeeder inner;
    CKScrambleTextFeeder s(&inner);
    s.begin(true);
    // A negative length and a null pointer with a positive length are errors; a null pointer with
    // nothing to write counts as a successful empty write.
    EXPECT_FALSE(s.write("abc", -1));
    EXPECT_FALSE(s.write(nullptr, 3));
    EXPECT_TRUE(s.write(nullptr, 0));
    EXPECT_TRUE(s.write(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(s.write("ab"));
    s.end();
    // Refused calls must leave nothing in the pending block: a stray byte would shift the key
    // position and the chain for "ab".
    EXPECT_EQ(inner.data, scrambled("ab"));
}

TEST(TextFeeder, FormattedWritesUseTheCLocaleFormats)
{
    RecordingFeeder f;
    EXPECT_TRUE(f.writeFormat("CKPoint(x=%f,y=%f)", 1.0, -2.5));
    EXPECT_TRUE(f.writeFormat("(clr=%d,name=%s)", 3, CString(L"a")));
    EXPECT_EQ(f.data, "CKPoint(x=1.000000,y=-2.500000)(clr=3,name=a)");
}

// A line built from parts is one write of what the format string gives,
// short or long, whatever its numbers.
TEST(TextFeeder, TextLinesEqualTheirFormattedText)
{
    // Includes a negative zero, a value that rounds to zero at six decimals, values on either side
    // of 1e15, one beyond the 64-bit integer range, and the non-finite ones. The expected text
    // comes from writeFormat, so the spelling of infinity and NaN is not fixed here.
    const double numbers[] = {0.0, -0.0, 1.5, -2.25, 0.1, 123456.7890125, 1e-7, 999999999999999.9, 1e15, -3e20,
                              std::numeric_limits<double>::infinity(), std::nan("")};
    const int integers[] = {0, -1, 7, INT_MAX, INT_MIN};
    for (int repeat : {1, 5, 40}) {
        RecordingFeeder byLine;
        RecordingFeeder byFormat;
        CKTextLine line;
        line.text("CKSample(");
        for (int r = 0; r < repeat; ++r) {
            for (double v : numbers) {
                line.text("v=").fixed(v).text(",");
                byFormat.writeFormat("v=%f,", v);
            }
            for (int i : integers) {
                line.text("i=").decimal(i).text(",");
                byFormat.writeFormat("i=%d,", i);
            }
        }
        line.text(")");
        ASSERT_TRUE(line.writeTo(&byLine));
        EXPECT_EQ(byLine.data, "CKSample(" + byFormat.data + ")") << repeat;
        // However many parts were added, 680 between the brackets' texts at 40 repeats counting
        // one per number, the line reaches the feeder in one call.
        EXPECT_EQ(byLine.writes.size(), 1u);
    }
}

// ----------------------------------------------------------- archive feeder

TEST(ArchiveFeeder, EmptyArchiveEndsAtTheFirstRead)
{
    CMemFile file;
    CArchive ar(&file, CArchive::load);
    CKArchiveTextFeeder f(&ar);
    // The end is not known before a read has been tried, even for an empty archive.
    EXPECT_FALSE(f.isEnd());
    EXPECT_EQ(f.getChar(), 0);
    EXPECT_TRUE(f.isEnd());
    char buf[4];
    EXPECT_EQ(f.read(buf, 4), 0);
}

TEST(ArchiveFeeder, WritesBytesAsTheyAreAndReadsThemBackInChunks)
{
    for (size_t n : {size_t(1), size_t(511), size_t(512), size_t(513), size_t(1500)}) {
        const std::string text = patternText(n);
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            CKArchiveTextFeeder f(&ar);
            ASSERT_TRUE(f.begin(true));
            ASSERT_TRUE(f.write(text.data(), static_cast<int>(text.size())));
            ASSERT_TRUE(f.end());
            // Closing flushes the archive's buffer into the file; the bytes are taken from the
            // file after that.
            ar.Close();
        }
        const std::vector<BYTE> stored = file.GetBytes();
        ASSERT_EQ(std::string(stored.begin(), stored.end()), text) << "no prefix, no terminator";

        // Storing left the file position at the end, so it is moved back before loading.
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        CKArchiveTextFeeder f(&ar);
        f.begin(false);
        std::string out;
        out.push_back(f.getChar());
        EXPECT_TRUE(f.putbackChar(out[0]));
        // The first character was put back, so out is emptied and the loop below must deliver it
        // again.
        out.clear();
        char buf[300];
        int got;
        while ((got = f.read(buf, static_cast<int>(sizeof buf))) > 0)
            out.append(buf, static_cast<size_t>(got));
        EXPECT_EQ(out, text) << n;
        EXPECT_TRUE(f.isEnd());
        EXPECT_EQ(f.getChar(), 0);
    }
}

TEST(ArchiveFeeder, ScrambledTextThroughAnArchiveRoundTrips)
{
    const std::string text = patternText(1000);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        CKArchiveTextFeeder af(&ar);
        CKScrambleTextFeeder sf(&af);
        sf.begin(true);
        sf.write(text.data(), static_cast<int>(text.size()));
        // The order matters: end() passes the last 232 of the 1000 bytes to the archive, and
        // Close() then flushes them to the file.
        sf.end();
        ar.Close();
    }
    const std::vector<BYTE> stored = file.GetBytes();
    // The archive adds nothing of its own, so the stored bytes equal those kept by the recording
    // feeder.
    EXPECT_EQ(std::string(stored.begin(), stored.end()), scrambled(text));

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CKArchiveTextFeeder af(&ar);
    CKScrambleTextFeeder sf(&af);
    sf.begin(false);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        out.push_back(sf.getChar());
    EXPECT_EQ(out, text);
    EXPECT_EQ(sf.getChar(), 0);
    EXPECT_TRUE(sf.isEnd());
}
