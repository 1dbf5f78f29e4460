#include "orvex/settings/process_control.h"

#include "orvex/settings/settings_write.h"

#include "platform/archive.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "shapecore/model/text_feeder.h"

#include <cstring>

namespace {

const char* const LIST_NAMES[CKProcessControl::LIST_COUNT] = {
    "m_DeviceProcessBeforeList", "m_DeviceProcessAfterList", "m_FileNoloadBeforeList", "m_FileNoloadAfterList",
    "m_FileEndList"};

class ProcessControlReader : public IKTextable {
public:
    static int read(const std::array<CKObList*, CKProcessControl::LIST_COUNT>& lists, IKTextFeeder* f, char* err,
                    IKClassFactory* factory)
    {
        const char* const CLASS = "CKProcessControl";
        char tok[TOKEN_SIZE] = "";
        if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, CLASS) != 0)
            return PARSE_UNKNOWN_PROPERTY;
        int rc = itCheckLP(CLASS, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        int kind = itGetToken(f, tok);
        while (kind != TK_RP) {
            const int index = itParseName(CLASS, err, kind, tok,
                                          "m_DeviceProcessBeforeList,m_DeviceProcessAfterList,"
                                          "m_FileNoloadBeforeList,m_FileNoloadAfterList,m_FileEndList");
            if (index < 0) {
                rc = itSkipUnknownProp(index, CLASS, f, tok, err, kind);
                if (rc != PARSE_OK)
                    return rc;
                continue;
            }
            rc = itCheckEqual(CLASS, f, tok, err);
            if (rc != PARSE_OK)
                return rc;
            if (itGetToken(f, tok) != TK_WORD) {
                itReportError(err, CLASS, "Wrong value", tok);
                return PARSE_SYNTAX_ERROR;
            }
            // The list's own result does not stop the record's read.
            motionctrl::readStepList(*lists[static_cast<size_t>(index)], f, err, factory);
            kind = itGetTokenSkipComma(f, tok);
        }
        return PARSE_OK;
    }
};

} // namespace

CKProcessControl::CKProcessControl()
    : m_DeviceProcessBeforeList(10), m_DeviceProcessAfterList(10), m_FileNoloadBeforeList(10),
      m_FileNoloadAfterList(10), m_FileEndList(10)
{
}

void CKProcessControl::writeText(IKTextFeeder* f)
{
    f->write("CKProcessControl(");
    bool first = true;
    const auto all = lists();
    for (int i = 0; i < LIST_COUNT; ++i) {
        CKObList& list = *all[static_cast<size_t>(i)];
        if (list.IsEmpty())
            continue;
        if (!first)
            f->write(",");
        first = false;
        f->write(LIST_NAMES[i]);
        f->write("=");
        list.writeText(f);
    }
    f->write(")");
}

int CKProcessControl::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    return ProcessControlReader::read(lists(), f, errorBuffer, factory);
}

bool CKProcessControl::saveFile(const wchar_t* path)
{
    if (m_bKeepFile)
        return false;
    return writeTextRecordFile(*this, path, true);
}

bool CKProcessControl::loadFile(const wchar_t* path)
{
    CKMotionCtrlClassFactory factory;
    const CKRecordFileState state = readSettingsRecordFile(*this, path, L"device's process lists", &factory);
    m_bKeepFile = state == CKRecordFileState::DamagedKept;
    return state == CKRecordFileState::Read;
}

CKRecordFileState readSettingsRecordFile(IKTextable& record, const wchar_t* path, const CString& what,
                                         IKClassFactory* factory)
{
    if (path == nullptr || !PathFileExistsW(path))
        return CKRecordFileState::Missing;
    char err[IKTextable::ERROR_SIZE] = "";
    if (readTextRecordFile(record, path, true, err, factory) == IKTextable::PARSE_OK)
        return CKRecordFileState::Read;
    const CString copy = keepDamagedCopy(path);
    AfxMessageBox(damagedSettingsFileText(what, path, CString::FromNarrow(err), copy).GetString(),
                  MB_OK | MB_ICONWARNING);
    return copy.IsEmpty() ? CKRecordFileState::DamagedKept : CKRecordFileState::Damaged;
}

int readTextRecordFile(IKTextable& record, const wchar_t* path, bool scrambled, char* errorBuffer,
                       IKClassFactory* factory)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite)) {
        std::strcpy(errorBuffer, "The file cannot be opened.");
        return -1;
    }
    try {
        CArchive ar(&file, CArchive::load, 4096);
        CKArchiveTextFeeder plain(&ar);
        CKScrambleTextFeeder unscrambler(&plain);
        IKTextFeeder* in = scrambled ? static_cast<IKTextFeeder*>(&unscrambler) : &plain;
        in->begin(false);
        const int rc = record.fromText(in, errorBuffer, factory);
        in->end();
        ar.Close();
        return rc;
    } catch (CException* e) {
        wchar_t text[256] = L"";
        if (!e->GetErrorMessage(text, 256))
            std::wcscpy(text, L"The file cannot be read.");
        e->Delete();
        std::strncpy(errorBuffer, CString(text).ToNarrow().c_str(), IKTextable::ERROR_SIZE - 1);
        errorBuffer[IKTextable::ERROR_SIZE - 1] = '\0';
        return -1;
    }
}

bool writeTextRecordFile(IKTextable& record, const wchar_t* path, bool scrambled)
{
    if (path == nullptr)
        return false;
    // Written beside and renamed over: a write that fails leaves the file
    // as it was.
    return rebuildSettingsFile(path, [&](const CString& fresh) {
        CFile file;
        if (!file.Open(fresh, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
            return false;
        try {
            CArchive ar(&file, CArchive::store, 4096);
            CKArchiveTextFeeder plain(&ar);
            CKScrambleTextFeeder scrambler(&plain);
            IKTextFeeder* out = scrambled ? static_cast<IKTextFeeder*>(&scrambler) : &plain;
            out->begin(true);
            record.writeText(out);
            out->end();
            ar.Close();
            file.Close();
            return true;
        } catch (CException* e) {
            e->Delete();
            file.Abort();
            return false;
        }
    });
}
