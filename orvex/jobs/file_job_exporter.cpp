/*
 * Puts a job's bytes into one file through a single CFile handle, which exists from a successful
 * open until the close or abandon that ends it. Writing, seeking and the length query use that
 * handle without testing it, so they need a successful open first. File errors become a false or 0
 * answer, and open, write and close also keep a text for getFailure. The cached variant fills its
 * temporary file the same way, then copies it by name or reads it back through a second handle to
 * feed another sink.
 */
#include "orvex/jobs/file_job_exporter.h"

#include "platform/debug_output.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "shapecore/model/exception.h"

#include <cerrno>
#include <vector>

// ------------------------------------------------------- CKFileJobExporter

CKFileJobExporter::CKFileJobExporter(const CString& path) : m_sPath(path) {}

CKFileJobExporter::~CKFileJobExporter() { delete m_pFile; }

// The path is a parameter because copyTo reports its target, not m_sPath.
void CKFileJobExporter::noteFailure(LONG osError, const CString& path)
{
    const CString reason = fileErrorReason(osError);
    m_sFailure.Format(L"the job file %s could not be written%s%s%s", path.GetString(), reason.IsEmpty() ? L"" : L": ",
                      reason.GetString(),
                      earlierFileNote(path, L"; an earlier file of that name is left as it was").GetString());
}

bool CKFileJobExporter::setPath(const CString& path)
{
    // Close and write name m_sPath in their failure text, so changing it under an open file would
    // blame the wrong one.
    if (m_pFile != nullptr)
        return false;
    m_sPath = path;
    return true;
}

bool CKFileJobExporter::open()
{
    // A sink opened again starts a new file; what the last one wrote and
    // did not close is dropped.
    CKFileJobExporter::abandon();
    m_sFailure.Empty();
    auto* file = new CFile;
    CFileException error;
    const UINT flags = CFile::modeCreate | CFile::modeWrite | (replacesWhole() ? CFile::modeReplace : 0u);
    if (!file->Open(m_sPath, flags, &error)) {
        delete file;
        noteFailure(error.m_lOsError, m_sPath);
        return false;
    }
    // The member is set only after Open succeeded, so a failed open leaves it null and close or
    // abandon then has nothing to do.
    m_pFile = file;
    return true;
}

bool CKFileJobExporter::close()
{
    try {
        if (m_pFile != nullptr) {
            // Close can still throw; the object is deleted and the pointer cleared on both ways
            // out, so a second close finds no file and answers true.
            m_pFile->Close();
            delete m_pFile;
            m_pFile = nullptr;
        }
    } catch (CFileException* e) {
        noteFailure(e->m_lOsError, m_sPath);
        e->Delete();
        delete m_pFile;
        m_pFile = nullptr;
        return false;
    }
    return true;
}

void CKFileJobExporter::abandon()
{
    if (m_pFile != nullptr)
        m_pFile->Abort();
    delete m_pFile;
    m_pFile = nullptr;
}

uint64_t CKFileJobExporter::getLength()
{
    // The position stays at the start afterwards, so a caller that goes on writing must call
    // seekToEnd first or it overwrites the beginning.
    try {
        m_pFile->SeekToBegin();
        return m_pFile->GetLength();
    } catch (CFileException* e) {
        e->Delete();
        return 0;
    }
}

bool CKFileJobExporter::seek(int offset, int origin)
{
    try {
        // The origins 0, 1 and 2 are the values of CFile::begin, current and end, so a cast is
        // enough.
        m_pFile->Seek(static_cast<LONGLONG>(offset), static_cast<UINT>(origin));
    } catch (CFileException* e) {
        e->Delete();
        return false;
    }
    return true;
}

bool CKFileJobExporter::seekToEnd() { return seek(0, CFile::end); }

bool CKFileJobExporter::write(const void* bytes, int length)
{
    // The file stays open after a failed write; the caller still has to end it with close or
    // abandon.
    try {
        m_pFile->Write(bytes, static_cast<UINT>(length));
    } catch (CFileException* e) {
        noteFailure(e->m_lOsError, m_sPath);
        e->Delete();
        return false;
    }
    return true;
}

// ------------------------------------------------- CKFileCachedJobExporter

CKFileCachedJobExporter::CKFileCachedJobExporter(const CString& path, bool useTempFile)
    : CKFileJobExporter(path), m_bUseTempFile(useTempFile)
{
}

bool CKFileCachedJobExporter::makeTempFile(const wchar_t* prefix)
{
    // The folder's path may be of any length: ask for its size first.
    const DWORD need = GetTempPathW(0, nullptr);
    if (need == 0)
        return false;
    std::vector<wchar_t> folder(need + 1);
    if (GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()) == 0)
        return false;
    std::vector<wchar_t> name(folder.size() + 32);
    // A unique number of 0 makes Windows pick an unused name and create the empty file at once,
    // which reserves the name.
    if (GetTempFileNameW(folder.data(), prefix, 0, name.data()) == 0)
        return false;
    // From here on m_sPath names the temporary file, which open, copyTo, transferTo and the
    // deletions all rely on.
    m_sPath = name.data();
    return true;
}

bool CKFileCachedJobExporter::open()
{
    if (m_bUseTempFile && !makeTempFile(L"Kelm"))
        return false;
    return CKFileJobExporter::open();
}

void CKFileCachedJobExporter::deleteTempFile()
{
    if (!DeleteFileW(m_sPath))
        OutputDebugStringW(L"Failed to delete tmp file.\n");
}

bool CKFileCachedJobExporter::copyTo(const CString& target)
{
    if (!m_bUseTempFile)
        return false;
    close();
    const bool copied = CopyFileW(m_sPath, target, FALSE) != 0;
    if (!copied)
        noteFailure(errno, target);
    deleteTempFile();
    return copied;
}

bool CKFileCachedJobExporter::removeTempFile()
{
    // Without the flag m_sPath is the caller's own job file, which must not be deleted.
    if (!m_bUseTempFile)
        return true;
    return DeleteFileW(m_sPath) != 0;
}

bool CKFileCachedJobExporter::transferTo(double from, double to, int blockSize, CKJobExporter* port,
                                         bool deleteTemp)
{
    const double span = to - from;
    bool result = true;
    CFile* file = nullptr;
    try {
        file = new CFile(m_sPath, CFile::modeRead);
        const uint32_t length = static_cast<uint32_t>(file->GetLength());
        if (!port->open())
            throw CKException("Failed to open the port.");
        // With a block of 0 each read would return 0, equal the block, and the loop would never
        // end.
        const int block = blockSize > 0 ? blockSize : 1;
        m_transferBuffer.assign(static_cast<size_t>(block) + 10, 0);
        uint32_t sent = 0;
        int n = block;
        // A read shorter than the block marks the end: with blocks of 1000, 2500 bytes go out as
        // 1000, 1000 and 500.
        while (n == block) {
            n = static_cast<int>(file->Read(m_transferBuffer.data(), static_cast<UINT>(block)));
            if (!port->writeAndCount(m_transferBuffer.data(), n)) {
                result = false;
                break;
            }
            // Going from 20 to 60 percent, 500 of 2000 bytes sent give 20 + 500 * 40 / 2000 = 30.
            sent += static_cast<uint32_t>(n);
            // An empty file has no share to report but the end.
            reportProgress(length != 0 ? from + static_cast<double>(sent) * span / length : to);
        }
        if (!port->close())
            throw CKException("Failed to close the port.");
    } catch (const CKException&) {
        // A cancel thrown by reportProgress lands here too, as does a port that would not open or
        // close.
        result = false;
    } catch (CFileException* e) {
        e->Delete();
        result = false;
    }
    m_transferBuffer.clear();
    m_transferBuffer.shrink_to_fit();
    if (file != nullptr) {
        try {
            file->Close();
        } catch (CFileException* e) {
            e->Delete();
        }
        delete file;
    }
    // The reading handle is closed before this, as Windows refuses to delete a file held open
    // without delete sharing.
    if (m_bUseTempFile && deleteTemp)
        deleteTempFile();
    return result;
}
