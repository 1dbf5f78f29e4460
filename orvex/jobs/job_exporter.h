// CKJobExporter: the byte sink every compiled job and every transfer to a
// controller passes through. The base class itself is the null sink: every
// operation succeeds and nothing is stored (jobs that are only previewed
// are written into one). File, cached-file, socket and library sinks derive
// from it and are deleted through it.
#pragma once

#include "orvex/jobs/progress.h"

#include <cstdint>

class CKJobExporter {
public:
    CKJobExporter() = default;
    CKJobExporter(const CKJobExporter&) = delete;
    CKJobExporter& operator=(const CKJobExporter&) = delete;
    virtual ~CKJobExporter() = default;

    virtual bool open() { return true; }
    virtual bool close() { return true; }
    // Ends a job that failed or was cancelled. A sink writing a file leaves
    // the file it would have replaced exactly as it was (nothing of the
    // failed job is kept); others simply close.
    virtual void abandon() { close(); }
    // Why the last open, write or close failed, naming the file for a
    // sink writing one; empty when the sink has nothing to say.
    virtual CString getFailure() const { return CString(); }
    // Rewinds and returns the length.
    virtual uint64_t getLength() { return 0; }
    // origin 0 from the start, 1 from the current position, 2 from the end.
    virtual bool seek(int offset, int origin)
    {
        (void)offset;
        (void)origin;
        return true;
    }
    virtual bool seekToEnd() { return true; }
    virtual bool write(const void* bytes, int length)
    {
        (void)bytes;
        (void)length;
        return true;
    }

    // Adds the length to the byte count (also when the write then fails),
    // then writes.
    bool writeAndCount(const void* bytes, int length);

    // Passes the percentage, truncated toward zero, to the listener; an
    // answer of 1 throws CKException with an empty message and type 1
    // (cancel). Without a listener nothing happens.
    void reportProgress(double percent);

    void setProgress(CKProgress* progress) { m_pProgress = progress; }
    CKProgress* getProgress() const { return m_pProgress; }
    int getByteCount() const { return m_iByteCount; }
    // Puts the count back after bytes were written over in place, so that
    // they count once.
    void setByteCount(int count) { m_iByteCount = count; }

protected:
    CKProgress* m_pProgress = nullptr; // not owned
    int m_iByteCount = 0;
};
