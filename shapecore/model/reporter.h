// CKReporter: a small debug report writer. The elements' report operations
// format one line into its buffer and call report(), which writes the line
// to the reporter's file or, without a file, to the debugger output.
#pragma once

class CFile;

class CKReporter {
public:
    static constexpr int BUFFER_SIZE = 1024;

    CKReporter();
    // The file is not owned and may be null.
    explicit CKReporter(CFile* file);
    CKReporter(const CKReporter&) = default;
    CKReporter& operator=(const CKReporter&) = default;
    virtual ~CKReporter() = default;

    // The line buffer, BUFFER_SIZE characters; format with a bounded call
    // (snprintf with BUFFER_SIZE).
    char* getBuffer() { return m_buffer; }
    static constexpr int getBufferSize() { return BUFFER_SIZE; }
    CFile* getFile() const { return m_pFile; }

    // Writes the buffer's text up to its terminating zero (at most the whole
    // buffer when the zero is missing).
    void report();
    // Writes the given zero-terminated text (narrow code page).
    void report(const char* text);

private:
    void emit(const char* text, int length);

    CFile* m_pFile;
    char m_buffer[BUFFER_SIZE];
};
