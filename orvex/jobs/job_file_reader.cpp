/*
 * Dumps a job file by running open, parse and close in that order, where a derived class supplies
 * the parse, pulls bytes through read and emits text through writeLine. A failed write sets
 * m_bWriteFailed and leaves the parse by a CKException; close then looks at the flag to choose
 * between dropping the dump and completing it.
 */
#include "orvex/jobs/job_file_reader.h"

#include "platform/file.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"

#include <cerrno>

CKJobFileReader::CKJobFileReader(const wchar_t* inputPath, const wchar_t* outputPath)
    : m_pInputPath(inputPath), m_pOutputPath(outputPath)
{
}

CKJobFileReader::~CKJobFileReader()
{
    delete m_pInputFile;
    delete m_pOutputFile;
}

bool CKJobFileReader::open()
{
    auto* input = new CFile;
    auto* output = new CStdioFile;
    m_iInputError = m_iOutputError = 0;
    CFileException error;
    bool opened = input->Open(m_pInputPath, CFile::modeRead, &error) != FALSE;
    if (!opened) {
        // A missing or negative system error becomes EIO, so that inputError is never 0 after the
        // job file failed to open.
        m_iInputError = error.m_lOsError > 0 ? static_cast<int>(error.m_lOsError) : EIO;
    } else if (!output->Open(m_pOutputPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText | CFile::modeReplace,
                             &error)) {
        m_iOutputError = error.m_lOsError > 0 ? static_cast<int>(error.m_lOsError) : EIO;
        opened = false;
    }
    if (!opened) {
        delete input;
        delete output;
        return false;
    }
    // The former files are given up only once both new ones are open; a failed open leaves the
    // members pointing at them.
    delete m_pInputFile;
    delete m_pOutputFile;
    m_pInputFile = input;
    m_pOutputFile = output;
    m_bWriteFailed = false;
    return true;
}

bool CKJobFileReader::read(void* buffer, int n)
{
    // This also keeps a negative n from turning into a huge unsigned length.
    if (n <= 0)
        return true;
    UINT got = 0;
    try {
        got = m_pInputFile->Read(buffer, static_cast<UINT>(n));
    } catch (CFileException* e) {
        e->Delete();
        throw CKException("CFileException caught.");
    }
    const BYTE* bytes = static_cast<const BYTE*>(buffer);
    // Only bytes that arrived are summed, so a short read at the end of the file still updates the
    // sum before answering false.
    for (UINT i = 0; i < got; ++i) {
        m_nByteSum += bytes[i];
        m_byLastByte = bytes[i];
    }
    return got == static_cast<UINT>(n);
}

bool CKJobFileReader::close()
{
    bool ok = true;
    // The input has its own try block, so an error in closing it does not keep the output from
    // being finished.
    try {
        if (m_pInputFile != nullptr)
            m_pInputFile->Close();
    } catch (CFileException* e) {
        e->Delete();
        ok = false;
    }
    // The text replaces an earlier one only when it was all written (a
    // failed write was told already).
    try {
        if (m_pOutputFile != nullptr && m_bWriteFailed) {
            m_pOutputFile->Abort();
            ok = false;
        } else if (m_pOutputFile != nullptr) {
            m_pOutputFile->Close();
        }
    } catch (CFileException* e) {
        m_iOutputError = e->m_lOsError > 0 ? static_cast<int>(e->m_lOsError) : EIO;
        wchar_t text[512] = L"";
        e->GetErrorMessage(text, 512);
        e->Delete();
        AfxMessageBox(text, MB_OK);
        ok = false;
    }
    return ok;
}

bool CKJobFileReader::run()
{
    if (!open())
        return false;
    bool ok = true;
    try {
        parse();
    } catch (const CKException& e) {
        // Unless a write failed, close still completes the dump, so the lines made before the
        // parse error are kept.
        CString text = L"Failed to parse the job file with error: ";
        text += e.getMessage();
        AfxMessageBox(text, MB_OK);
        ok = false;
    }
    // close stands first so that it runs even after a failed parse; with the operands swapped it
    // would be skipped.
    return close() && ok;
}

void CKJobFileReader::writeLine(const CString& text)
{
    if (m_pOutputFile == nullptr)
        return;
    try {
        m_pOutputFile->WriteString(text);
    } catch (CFileException* e) {
        // The file and why (a full disk ...).
        wchar_t reason[512] = L"";
        // The text and the error number are taken before Delete, which frees the exception.
        e->GetErrorMessage(reason, 512);
        m_iOutputError = e->m_lOsError > 0 ? static_cast<int>(e->m_lOsError) : EIO;
        e->Delete();
        m_bWriteFailed = true;
        throw CKException(CString(reason));
    }
}
