// The system-parameter file (see op_usp.h).
#include "orvex/machine/op_usp.h"

#include "orvex/armctl/arm_packet.h"
#include "orvex/res/string_table.h"
#include "platform/file.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"

#include <vector>

namespace {

// Shared by all CKOpUsp objects of the process and never reset here.
int g_filesNotWritten = 0;

CString uspFilter(const wchar_t* allPattern)
{
    // The loaded string is the label of the second filter pair, so allPattern has to bring that
    // pair's pattern and the closing "||".
    return CString(L"Syspara (*.USP)|*.USP|") + LoadString(151) + allPattern;
}

} // namespace

CKOpUsp::CKOpUsp() = default;

CKOpUsp::~CKOpUsp()
{
    abandon();
}

bool CKOpUsp::close()
{
    bool closed = true;
    if (m_pFile) {
        try {
            m_pFile->Close();
        } catch (CFileException* e) {
            // The file is not complete: an earlier one stays as it was.
            if (m_bWriting)
                tellNotWritten(e->m_lOsError);
            e->Delete();
            // A failed close matters only for a file being written; after reading, the answer
            // stays true. In both cases the file object is dropped below.
            closed = !m_bWriting;
        }
        m_pFile.reset();
    }
    m_uPosition = 0;
    return closed;
}

void CKOpUsp::abandon()
{
    if (m_pFile)
        m_pFile->Abort();
    m_pFile.reset();
    m_uPosition = 0;
}

int CKOpUsp::filesNotWritten()
{
    return g_filesNotWritten;
}

void CKOpUsp::tellNotWritten(LONG osError) const
{
    // Counted before the box opens, so the count already includes this file while the message is
    // showing.
    ++g_filesNotWritten;
    const CString reason = fileErrorReason(osError);
    CString text;
    text.Format(L"The file %s could not be written%s%s%s.", m_sPath.GetString(), reason.IsEmpty() ? L"" : L": ",
                reason.GetString(),
                earlierFileNote(m_sPath, L"; an earlier file of that name is left as it was").GetString());
    AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
}

bool CKOpUsp::isFileOpen() const
{
    return m_pFile != nullptr;
}

uint64_t CKOpUsp::getLength()
{
    if (!m_pFile)
        return 0;
    try {
        // Asking for the length also moves the file position to the start; a caller that wants to
        // append must call seekToEnd afterwards.
        m_pFile->SeekToBegin();
        return m_pFile->GetLength();
    } catch (CFileException* e) {
        e->Delete();
        return 0;
    }
}

bool CKOpUsp::seek(int offset, int origin)
{
    if (!m_pFile)
        return false;
    try {
        m_pFile->Seek(offset, static_cast<UINT>(origin));
        return true;
    } catch (CFileException* e) {
        e->Delete();
        return false;
    }
}

bool CKOpUsp::seekToEnd()
{
    if (!m_pFile)
        return false;
    try {
        m_pFile->SeekToEnd();
        return true;
    } catch (CFileException* e) {
        e->Delete();
        return false;
    }
}

bool CKOpUsp::write(const void* bytes, int length)
{
    if (!m_pFile || length < 0)
        return false;
    try {
        m_pFile->Write(bytes, static_cast<UINT>(length));
        return true;
    } catch (CFileException* e) {
        // The file stays open after a failed write, so the caller has to look at the answer and
        // decide whether to go on.
        e->Delete();
        return false;
    }
}

bool CKOpUsp::appendPacket(const BYTE* packet, int length)
{
    return writeAndCount(packet, length);
}

bool CKOpUsp::openPath(const CString& path, bool forWrite)
{
    // A file still open from before is dropped, not completed: one being written must be closed
    // before the next is opened, or its contents are lost.
    abandon();
    auto file = std::make_unique<CFile>();
    const UINT flags = forWrite ? (CFile::modeCreate | CFile::modeWrite | CFile::modeReplace) : CFile::modeRead;
    CFileException error;
    // The new file is held locally until it is open, so a failure leaves no file in this object.
    // Only a failed write is told here, and m_sPath is set first because the message names it.
    if (!file->Open(path.GetString(), flags, &error)) {
        if (forWrite) {
            m_sPath = path;
            tellNotWritten(error.m_lOsError);
        }
        return false;
    }
    m_pFile = std::move(file);
    m_bWriting = forWrite;
    m_sPath = path;
    m_uPosition = 0;
    return true;
}

bool CKOpUsp::createPath(const CString& path)
{
    return openPath(path, true);
}

bool CKOpUsp::openPathForRead(const CString& path)
{
    return openPath(path, false);
}

bool CKOpUsp::create()
{
    const CString filter = uspFilter(L"(*.*)|*.*||");
    CFileDialog dialog(FALSE, L".USP", nullptr, OFN_HIDEREADONLY, filter.GetString());
    if (dialog.DoModal() != IDOK)
        return false;
    return createPath(dialog.GetPathName());
}

bool CKOpUsp::openForRead()
{
    const CString filter = uspFilter(L"(*.*)|*.*;||");
    CFileDialog dialog(TRUE, L".USP", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.GetString());
    if (dialog.DoModal() != IDOK)
        return false;
    return openPathForRead(dialog.GetPathName());
}

bool CKOpUsp::findRecord(std::span<BYTE> buffer, uint16_t group, uint16_t sub)
{
    // Each search starts at the beginning of the file, whatever was found before.
    m_uPosition = 0;
    if (!m_pFile)
        return false;
    try {
        const uint64_t length = m_pFile->GetLength();
        // Runs while at least a smallest record is left. In a file of 42 bytes whose first record
        // has 33, 9 bytes remain after it, so one more head is read. The check on size below keeps
        // the position from passing the length, so the unsigned difference cannot wrap.
        while (length - m_uPosition >= static_cast<uint64_t>(MIN_RECORD) && m_uPosition <= length) {
            BYTE head[ARM_HEAD_SIZE];
            m_pFile->Seek(static_cast<LONGLONG>(m_uPosition), CFile::begin);
            if (m_pFile->Read(head, ARM_HEAD_SIZE) != ARM_HEAD_SIZE)
                break;
            const std::span<const BYTE> h(head, ARM_HEAD_SIZE);
            const uint16_t size = armU16(h, ARM_OFFSET_LENGTH);
            // A record that cannot be stepped over, or that runs past the
            // end, ends the search: what follows cannot be trusted.
            if (size < MIN_RECORD || m_uPosition + size > length)
                break;
            if (armU16(h, ARM_OFFSET_GROUP) == group && armU16(h, ARM_OFFSET_SUB) == sub) {
                // Only a record of exactly the asking page's packet length
                // is taken; a longer or shorter one is a foreign packet.
                if (size != buffer.size())
                    break;
                // The head was already read, so the position goes back to the record's start to
                // copy it whole, head included.
                m_pFile->Seek(static_cast<LONGLONG>(m_uPosition), CFile::begin);
                const bool whole = m_pFile->Read(buffer.data(), size) == size;
                m_uPosition = 0;
                return whole;
            }
            // The size is at least 9 here, so each round moves forward and the loop must end.
            m_uPosition += size;
        }
    } catch (CFileException* e) {
        e->Delete();
    }
    m_uPosition = 0;
    return false;
}
