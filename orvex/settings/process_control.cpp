#include "orvex/settings/process_control.h"

#include "orvex/settings/record_check.h"
#include "orvex/settings/settings_write.h"

#include "platform/archive.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "shapecore/model/text_feeder.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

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
            // A list that does not read whole fails the record's read.
            rc = motionctrl::readStepList(*lists[static_cast<size_t>(index)], f, err, factory);
            if (rc != PARSE_OK)
                return rc;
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
    const CKRecordFileState state = readSettingsRecordFile(*this, path, L"device's process lists", true, &factory);
    m_bKeepFile = state == CKRecordFileState::Damaged;
    return state == CKRecordFileState::Read;
}

CString readerReason(const char* err)
{
    CString reason = CString::FromNarrow(err);
    // A reader that stopped at the end of the text names no token.
    if (reason.Right(2) == L"()")
        reason = reason.Left(reason.GetLength() - 2) + L"(the text ends there)";
    return reason.IsEmpty() ? CString(L"it does not read to its end") : reason;
}

CKRecordFileState readSettingsRecordFile(IKTextable& record, const wchar_t* path, const CString& what, bool plural,
                                         IKClassFactory* factory)
{
    if (path == nullptr || !PathFileExistsW(path))
        return CKRecordFileState::Missing;
    char err[IKTextable::ERROR_SIZE] = "";
    if (readStoredRecordFile(record, path, err, factory) == IKTextable::PARSE_OK)
        return CKRecordFileState::Read;
    reportDamagedFile(what, plural, path, readerReason(err),
                      L"What could be read of it is used, and the file is left as it is until it is saved again.");
    return CKRecordFileState::Damaged;
}

namespace {

// The text a record file holds: its bytes through an archive (4096-byte
// buffer), an archive text feeder and, when `scrambled`, the scrambling
// feeder. False with the reason in errorBuffer when the file cannot be
// opened or an archive error stops the read.
bool readRecordFileText(const wchar_t* path, bool scrambled, std::string& text, char* errorBuffer)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite)) {
        std::strcpy(errorBuffer, "The file cannot be opened.");
        return false;
    }
    try {
        CArchive ar(&file, CArchive::load, 4096);
        CKArchiveTextFeeder plain(&ar);
        CKScrambleTextFeeder unscrambler(&plain);
        IKTextFeeder* in = scrambled ? static_cast<IKTextFeeder*>(&unscrambler) : &plain;
        in->begin(false);
        char chunk[4096];
        for (int n; (n = in->read(chunk, static_cast<int>(sizeof chunk))) > 0;)
            text.append(chunk, static_cast<size_t>(n));
        in->end();
        ar.Close();
        return true;
    } catch (CException* e) {
        wchar_t reason[256] = L"";
        if (!e->GetErrorMessage(reason, 256))
            std::wcscpy(reason, L"The file cannot be read.");
        e->Delete();
        std::strncpy(errorBuffer, CString(reason).ToNarrow().c_str(), IKTextable::ERROR_SIZE - 1);
        errorBuffer[IKTextable::ERROR_SIZE - 1] = '\0';
        return false;
    }
}

} // namespace

int readTextRecordFile(IKTextable& record, const wchar_t* path, bool scrambled, char* errorBuffer,
                       IKClassFactory* factory)
{
    std::string text;
    if (!readRecordFileText(path, scrambled, text, errorBuffer))
        return -1;
    CKStringTextFeeder in(std::move(text));
    return record.fromText(&in, errorBuffer, factory);
}

int readStoredRecordFile(IKTextable& record, const wchar_t* path, char* errorBuffer, IKClassFactory* factory)
{
    std::string text;
    if (!readRecordFileText(path, true, text, errorBuffer))
        return -1;
    return readRecordTextWhole(record, text, errorBuffer, factory);
}

namespace {

// A step with a value its dialog refuses: an output bit outside 0 to 31, a
// speed, acceleration or pause that is negative as written (an unsigned
// value beyond the int range, which the writer writes as a negative number).
// Empty when every step of the list, composites' children included, holds.
CString stepValueDamage(CKObList& list)
{
    CString reason;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr && reason.IsEmpty();) {
        CObject* element = list.GetNext(pos);
        if (auto* io = dynamic_cast<CKMotionCtrlIO*>(element)) {
            if (io->m_iBits < 0 || io->m_iBits > 31)
                reason.Format(L"the step \"%s\" sets output bit %d, not one of 0 to 31", io->getName().GetString(),
                              io->m_iBits);
            else if (io->m_dwTimeMS > static_cast<DWORD>(INT_MAX))
                reason.Format(L"the step \"%s\" pauses a negative time", io->getName().GetString());
        } else if (auto* motor = dynamic_cast<CKMotionCtrlMotor*>(element)) {
            if (motor->m_uiSpeed > static_cast<UINT>(INT_MAX) || motor->m_uiAccel > static_cast<UINT>(INT_MAX))
                reason.Format(L"the step \"%s\" moves at a negative speed or acceleration",
                              motor->getName().GetString());
        } else if (auto* comp = dynamic_cast<CKMotionCtrlComp*>(element)) {
            reason = stepValueDamage(comp->m_CtrlList);
        }
    }
    return reason;
}

CString recordValueDamage(IKTextable& record)
{
    if (auto* library = dynamic_cast<CKMotionCtrlManager*>(&record))
        return stepValueDamage(library->getSourceList());
    if (auto* process = dynamic_cast<CKProcessControl*>(&record)) {
        for (int i = 0; i < CKProcessControl::LIST_COUNT; ++i) {
            const CString reason = stepValueDamage(process->getList(i));
            if (!reason.IsEmpty())
                return reason;
        }
    }
    return CString();
}

} // namespace

int readRecordTextWhole(IKTextable& record, const std::string& text, char* errorBuffer, IKClassFactory* factory)
{
    CKStringTextFeeder in(text);
    const int rc = record.fromText(&in, errorBuffer, factory);
    if (rc != IKTextable::PARSE_OK)
        return rc;
    // The readers pass over what they do not know (a class word, a list or
    // property name, an element that is no step) and take any integer for a
    // flag. The program wrote the file from a record: unless that record
    // writes the same values again (the same words and names, numbers equal
    // as numbers, whatever their form or the blanks and line ends between
    // them), part of the file was not understood.
    CKStringTextFeeder again;
    record.writeText(&again);
    CString reason = recordTextDamage(text, again.text());
    if (reason.IsEmpty())
        reason = recordValueDamage(record);
    if (!reason.IsEmpty()) {
        std::snprintf(errorBuffer, IKTextable::ERROR_SIZE, "%s", reason.ToNarrow().c_str());
        return IKTextable::PARSE_SYNTAX_ERROR;
    }
    return rc;
}

bool writeTextRecordFile(IKTextable& record, const wchar_t* path, bool scrambled)
{
    if (path == nullptr)
        return false;
    // The bytes the archive chain would write (the feeder's text, scrambled
    // or not, as it is), built whole and then replacing the file: a write
    // that fails leaves it as it was, one that would not change it does not
    // touch it.
    CKStringTextFeeder plain;
    CKScrambleTextFeeder scrambler(&plain);
    IKTextFeeder* out = scrambled ? static_cast<IKTextFeeder*>(&scrambler) : &plain;
    out->begin(true);
    record.writeText(out);
    out->end();
    return replaceSettingsFile(path, plain.text());
}
