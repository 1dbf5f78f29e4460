// The line reading shared by the DXF readers.
//
// CKDxfFile holds the bytes of one file for the length of a read: mapped
// from the file, or given by the caller.
//
// CKDxfLineReader walks those bytes line by line. A line runs up to and
// including its line feed ("\r\n" or "\n" endings alike), so the text of a
// line is exactly what the file holds there. A DXF group is two lines, the
// group-code line and the value line; the reader keeps the last of each.
// Lines of any length are read whole, so a long value never spills into the
// next line and never throws the pairing of codes and values out of step.
//
// Group codes are compared as text: the code line with tab, line feed,
// carriage return and space removed at both ends must equal the code exactly
// ("0" matches "  0" but not "00"). codeNumber() gives that code as a number
// when its text is a plain decimal number ("-" and digits, no leading zero),
// otherwise NOT_A_CODE.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cstring.h"

class CKDxfFile {
public:
    CKDxfFile() = default;
    CKDxfFile(const CKDxfFile&) = delete;
    CKDxfFile& operator=(const CKDxfFile&) = delete;
    ~CKDxfFile() { close(); }

    // Opens the file for reading (mapped, or read whole when it cannot be
    // mapped); false when it cannot be opened or read.
    bool open(const CString& path);
    // Reads bytes the caller keeps alive for as long as this object reads.
    void attach(std::string_view bytes);
    void close();
    std::string_view bytes() const { return m_bytes; }
    // A mapped file's pages well before the position go back to the system
    // (in steps of a few megabytes): the bytes stay readable, a page read
    // again comes back from the file, and a large drawing no longer holds
    // the whole file besides the elements made from it. Nothing happens for
    // bytes read whole or attached.
    void releaseBefore(size_t position);

private:
    std::string_view m_bytes;
    void* m_pMapped = nullptr;
    size_t m_mappedSize = 0;
    size_t m_released = 0; // bytes from the start already given back
    std::string m_owned;
};

class CKDxfLineReader {
public:
    static constexpr int NOT_A_CODE = -2147483647 - 1;
    // The longest piece of a line that the messages quote, in bytes.
    static constexpr size_t MESSAGE_LINE_BYTES = 255;

    CKDxfLineReader() = default;
    explicit CKDxfLineReader(std::string_view bytes) { attach(bytes); }
    // Starts reading the bytes from their beginning; both lines are emptied.
    void attach(std::string_view bytes);

    // True when every byte has been read.
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    // Byte position of the next line (block insertion comes back to it).
    size_t position() const { return m_pos; }
    void seek(size_t position) { m_pos = position < m_bytes.size() ? position : m_bytes.size(); }
    // The reading position with the last code and value lines, so that a
    // reader can read elsewhere and come back exactly.
    struct State {
        size_t position;
        std::string_view code;
        std::string_view value;
        int codeNumber;
    };
    State save() const { return State{m_pos, m_code, m_value, m_iCode}; }
    void restore(const State& s)
    {
        seek(s.position);
        m_code = s.code;
        m_value = s.value;
        m_iCode = s.codeNumber;
    }

    // Reads the next line as a code line; false (and an empty code line) at
    // the end of the file.
    bool readCode();
    // Reads the next line as a value line; false (and an empty value) at the
    // end of the file.
    bool readValue();
    // Reads the next line into the code line and then the value line after
    // it: false when the file ended before the code line.
    bool readGroup()
    {
        if (!readCode())
            return false;
        readValue();
        return true;
    }

    // Reads groups until one of code 0 whose value line begins with the
    // prefix, and answers true there; false at the end of the file. The
    // lines are left as that many readGroup calls leave them; only the lines
    // that begin with the prefix are looked at (their place in the pairing
    // from the count of line feeds before them), so a section is passed over
    // at the speed of a byte search.
    bool skipToCodeZero(std::string_view valuePrefix);

    // The trimmed next line equals the code; nothing is consumed.
    bool nextIsCode(std::string_view code) const;

    // The code line as read, line end included.
    std::string_view codeLine() const { return m_code; }
    int codeNumber() const { return m_iCode; }
    // The trimmed code line equals `code` exactly.
    bool isCode(std::string_view code) const { return trim(m_code) == code; }
    // The value line as read, line end included.
    std::string_view valueLine() const { return m_value; }
    // The value line with tab, line feed, carriage return and space removed
    // at both ends, or at its end only.
    std::string_view valueTrimmed() const { return trim(m_value); }
    std::string_view valueTrimmedRight() const { return trimRight(m_value); }
    // The value as a number, as the standard conversions read it: leading
    // blanks skipped, the longest prefix that forms a number, 0 when there
    // is none. Integers are clamped to the 32-bit range.
    double valueDouble() const { return toDouble(m_value); }
    int valueInt() const { return toInt(m_value); }
    // The value line begins with the keyword.
    bool valueStartsWith(std::string_view keyword) const
    {
        return m_value.size() >= keyword.size() && (keyword.empty() || m_value[0] == keyword[0]) &&
               m_value.substr(0, keyword.size()) == keyword;
    }

    static std::string_view trim(std::string_view s);
    static std::string_view trimRight(std::string_view s);
    static double toDouble(std::string_view text);
    static int toInt(std::string_view text);
    // The code number of a trimmed code text (see codeNumber).
    static int parseCode(std::string_view trimmed);
    // A line as the messages quote it: at most MESSAGE_LINE_BYTES bytes,
    // cut at a NUL byte, converted from the narrow code page.
    static CString messageText(std::string_view line);

private:
    std::string_view nextLine();

    std::string_view m_bytes;
    size_t m_pos = 0;
    std::string_view m_code;
    std::string_view m_value;
    int m_iCode = NOT_A_CODE;
};
