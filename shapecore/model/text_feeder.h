// Text feeders: the character streams the text form is written to and read
// from. CKArchiveTextFeeder passes text straight to an archive and reads it
// back in 512-byte chunks; CKScrambleTextFeeder wraps another feeder and
// scrambles what passes through it in 256-byte blocks; CKStringTextFeeder
// reads a text held in memory and collects what is written.
//
// Every feeder holds back at most one character (putbackChar); getChar
// answers 0 at the end of the text. A writer calls begin(true), writes and
// must call end() to pass on what a feeder still holds; a reader calls
// begin(false), reads and calls end().
#pragma once

#include <string>

#include "platform/numbers.h"

class CArchive;

// A word of the text form is at most 255 characters long; the "%f" text of a
// double of about 1e247 and up is longer, and no reader would get the
// number back. The text form writes such a value as the nearest one whose
// text fits (the largest magnitude of its sign that does), so that what is
// written is what is read back; every other value is written as it is.
inline constexpr size_t kTextFormWordLimit = 255;
double textFormNumber(double value);

class IKTextFeeder {
public:
    IKTextFeeder() = default;
    IKTextFeeder(const IKTextFeeder&) = default;
    IKTextFeeder& operator=(const IKTextFeeder&) = default;

    // Prepares for writing (true) or reading (false).
    virtual bool begin(bool writing) = 0;
    // Finishes a writing pass, passing on anything held back.
    virtual bool end() = 0;
    // Writes the zero-terminated text (a null text writes nothing).
    virtual bool write(const char* text);
    // Writes `length` bytes; false for a negative length or a null pointer
    // with a positive length.
    virtual bool write(const char* data, int length) = 0;
    // Reads up to `length` bytes; fewer only at the end of the text.
    virtual int read(char* buffer, int length) = 0;
    // The next character; 0 at the end of the text.
    virtual char getChar() = 0;
    // Holds one character back for the next getChar or read; false (nothing
    // changed) when one is already held.
    virtual bool putbackChar(char c) = 0;
    // True when no character is held back and the text is exhausted.
    virtual bool isEnd() = 0;
    virtual ~IKTextFeeder() = default;

    // printf-style text (the platform's formatter: C locale, so numbers
    // always use a decimal point; %s takes narrow text or a CString).
    template <class... Args>
    bool writeFormat(const char* format, const Args&... args)
    {
        const platform::FormatArg list[] = {platform::makeFormatArg(args)..., platform::FormatArg{}};
        return writeFormatArgs(format, list, sizeof...(Args));
    }
    // The same with the arguments listed; the text is built in a buffer the
    // thread keeps, so writing an element's line allocates nothing.
    bool writeFormatArgs(const char* format, const platform::FormatArg* args, size_t count);

    // The format version of the text being read, recorded by its reader for
    // nested readers to consult; the feeders never look at it.
    int getMajorVersion() const { return m_iMajorVersion; }
    int getMinorVersion() const { return m_iMinorVersion; }
    void setVersion(int major, int minor)
    {
        m_iMajorVersion = major;
        m_iMinorVersion = minor;
    }

protected:
    int m_iMajorVersion = 0;
    int m_iMinorVersion = 0;
};

class CKArchiveTextFeeder : public IKTextFeeder {
public:
    static constexpr int BLOCK_SIZE = 512;

    // The archive is not owned; it must outlive the feeder.
    explicit CKArchiveTextFeeder(CArchive* archive);
    CKArchiveTextFeeder(const CKArchiveTextFeeder&) = default;
    CKArchiveTextFeeder& operator=(const CKArchiveTextFeeder&) = default;
    ~CKArchiveTextFeeder() override = default;

    using IKTextFeeder::write;
    bool begin(bool writing) override;
    bool end() override;
    bool write(const char* data, int length) override;
    int read(char* buffer, int length) override;
    char getChar() override;
    bool putbackChar(char c) override;
    bool isEnd() override;

protected:
    // Refills the buffer with up to 512 bytes when it is used up and the
    // archive has not ended; a shorter read marks the end.
    void readArchive();

    CArchive* m_pArchive;
    char m_buffer[BLOCK_SIZE];
    int m_iCount = 0;
    int m_iPos = 0;
    bool m_bEnd = false;
    bool m_bPutback = false;
    char m_cPutback = 0;
};

class CKScrambleTextFeeder : public IKTextFeeder {
public:
    static constexpr int BLOCK_SIZE = 256;
    // Room for a key and its terminating zero.
    static constexpr int KEY_SIZE = 64;
    // The key built into the library, the default of every new feeder until
    // the program configures another with setDefaultKey.
    static constexpr const char* BUILTIN_KEY = "Kelm@Shapecore";

    // Uses the current default key. The inner feeder is not owned.
    explicit CKScrambleTextFeeder(IKTextFeeder* inner);
    // Uses the given key; an unusable key (see setKey) leaves the default.
    CKScrambleTextFeeder(IKTextFeeder* inner, const char* key);
    CKScrambleTextFeeder(const CKScrambleTextFeeder&) = default;
    CKScrambleTextFeeder& operator=(const CKScrambleTextFeeder&) = default;
    ~CKScrambleTextFeeder() override = default;

    // The key of new feeders. A key must hold 1 to 63 characters; anything
    // else is refused (false) and the previous key stays.
    static bool setDefaultKey(const char* key);
    static const char* getDefaultKey();
    // The key of this feeder, with the same rule.
    bool setKey(const char* key);
    const char* getKey() const { return m_key; }

    using IKTextFeeder::write;
    bool begin(bool writing) override;
    bool end() override;
    bool write(const char* data, int length) override;
    int read(char* buffer, int length) override;
    char getChar() override;
    bool putbackChar(char c) override;
    bool isEnd() override;

    // The block transforms on the first n bytes of a block of at most 256
    // bytes, with a key of `keyLength` bytes (1 or more).
    static void scrambleBytes(unsigned char* block, int n, const char* key, int keyLength);
    static void unscrambleBytes(unsigned char* block, int n, const char* key, int keyLength);

protected:
    // Scrambles the bytes held and passes them on, whatever the direction.
    bool writeInnerFeeder();
    // Refills the block from the inner feeder when it is used up and the
    // inner text has not ended; a short read marks the end.
    void readInnerFeeder();
    void scramble(int n);
    void unscramble(int n);

    IKTextFeeder* m_pInner;
    unsigned char m_block[BLOCK_SIZE];
    char m_key[KEY_SIZE];
    int m_iCount = 0;
    int m_iPos = 0;
    bool m_bEnd = false;
    bool m_bPutback = false;
    bool m_bWriting = false;
    char m_cPutback = 0;
};

// A text in memory: reads the string it was made with (any bytes, zero
// bytes included) and appends what is written to it.
class CKStringTextFeeder : public IKTextFeeder {
public:
    CKStringTextFeeder() = default;
    explicit CKStringTextFeeder(std::string text) : m_text(std::move(text)) {}

    // Everything held: the text given and what was written since.
    const std::string& text() const { return m_text; }
    // What is still to be read, the character put back first.
    std::string rest() const { return (m_bHeld ? std::string(1, m_cHeld) : std::string()) + m_text.substr(m_pos); }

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
        if (length > 0 && m_bHeld) {
            buffer[n++] = m_cHeld;
            m_bHeld = false;
        }
        while (n < length && m_pos < m_text.size())
            buffer[n++] = m_text[m_pos++];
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
