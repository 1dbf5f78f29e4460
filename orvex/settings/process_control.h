// CKProcessControl: a device's five lists of motion-control steps, which the
// ARM job compiler runs at fixed points of every job ("File start", "File
// end", "Noload before", "Noload after", "Element end"). The steps are
// clones of library steps, owned by the record.
//
// Text form: "CKProcessControl(" then each non-empty list as
// "<name>=CKObList(...)", separated by ",", then ")". A device stores it
// scrambled in its folder's "ProcessCtrl" file.
#pragma once

#include "orvex/settings/motion_ctrl.h"

#include <array>
#include <string>

class CKProcessControl : public CKTextableObj {
public:
    CKProcessControl();
    CKProcessControl(const CKProcessControl&) = delete;
    CKProcessControl& operator=(const CKProcessControl&) = delete;
    ~CKProcessControl() override = default;

    void writeText(IKTextFeeder* f) override;
    // Reads the whole text including the class word (-12 without a message
    // when it is another word). A list named in the text replaces the
    // list's steps; lists not named keep theirs.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // Writes the record to the file through the scrambling feeder; false
    // when the file cannot be written. A file found damaged at the load is
    // not written over (false) until the lists are saved deliberately.
    bool saveFile(const wchar_t* path);
    // The operator confirmed the lists in their dialog: the next save
    // writes them even over a file found damaged.
    void saveDeliberately() { m_bKeepFile = false; }
    // Whether the file read at the last load was damaged (and is kept).
    bool keepsDamagedFile() const { return m_bKeepFile; }
    // Reads the record from a scrambled file with a step factory; false
    // when the file cannot be opened or read (the lists then hold what was
    // read before the failure). A file that is there but damaged is copied
    // aside and the operator told (see readSettingsRecordFile).
    bool loadFile(const wchar_t* path);

    // The five lists in their order, for the dialogs and the job compiler.
    static constexpr int LIST_COUNT = 5;
    CKObList& getList(int i) { return *lists()[i]; }

    CKObList m_DeviceProcessBeforeList;
    CKObList m_DeviceProcessAfterList;
    CKObList m_FileNoloadBeforeList;
    CKObList m_FileNoloadAfterList;
    CKObList m_FileEndList;

private:
    bool m_bKeepFile = false;  // damaged at the load, not saved deliberately since
    std::array<CKObList*, LIST_COUNT> lists()
    {
        return {&m_DeviceProcessBeforeList, &m_DeviceProcessAfterList, &m_FileNoloadBeforeList,
                &m_FileNoloadAfterList, &m_FileEndList};
    }
};

// Reads or writes any text record through the chain the settings use for
// their scrambled files: a file, an archive (4096-byte buffer), an archive
// text feeder and, when `scrambled`, the scrambling feeder. The reader's
// result is answered, or -1 when the file cannot be opened or an archive
// error stops the read (errorBuffer then says why).
int readTextRecordFile(IKTextable& record, const wchar_t* path, bool scrambled, char* errorBuffer,
                       IKClassFactory* factory);
// Reads a record the program stored (scrambled) and accepts it only whole:
// as readTextRecordFile, and -10 with the reason in errorBuffer when the
// record read does not write the file's text again, that is when the
// readers passed over part of it (an unknown class word, list or property
// name, an element that is no step, a value out of its form).
int readStoredRecordFile(IKTextable& record, const wchar_t* path, char* errorBuffer, IKClassFactory* factory);
// The same on the text of such a file, already unscrambled.
int readRecordTextWhole(IKTextable& record, const std::string& text, char* errorBuffer, IKClassFactory* factory);
// False when the file cannot be created or written; the file is written
// beside and renamed over, so a failed write leaves it as it was.
bool writeTextRecordFile(IKTextable& record, const wchar_t* path, bool scrambled);

// A reader's message (from its error buffer) as the reason a file is
// damaged; a message that names no token says that the text ended there.
CString readerReason(const char* err);

// How a scrambled settings file read.
enum class CKRecordFileState { Missing, Read, Damaged };
// Reads a scrambled settings record (`what` names it in messages, `plural`
// when it names more than one thing). A file that is there but does not
// read whole (readStoredRecordFile) is damaged: the operator is told (see
// reportDamagedFile; a copy is kept beside it) and the record keeps what
// was read; the caller must not write over the file until the record is
// saved deliberately.
CKRecordFileState readSettingsRecordFile(IKTextable& record, const wchar_t* path, const CString& what, bool plural,
                                         IKClassFactory* factory);
