// The program's settings for the length of one orvextool command, loaded as
// start-up loads them (no dialogs) and never written back, and documents
// opened as the program opens them.
#pragma once

#include <string>

#include "orvex/settings/setting.h"
#include "platform/message_box.h"

class CKDoc;

namespace orvextool {

class DocSession {
public:
    // Message boxes of the command go to standard error, or to `boxes`
    // when one is given.
    explicit DocSession(platform::MessageBoxHandler boxes = nullptr);
    ~DocSession();
    DocSession(const DocSession&) = delete;
    DocSession& operator=(const DocSession&) = delete;

    CKSetting& setting() { return m_setting; }

private:
    CKSetting m_setting;
    CKSetting* m_previousSetting = nullptr;
    platform::MessageBoxHandler m_previousHandler;
};

// Whether a document may be saved at the path: a name ending in ".dru", or
// one that a write goes straight into (a device, a FIFO, /dev/stdout), which
// is written as given whatever its name.
bool savesDocumentAt(const std::wstring& path);
// Opens as the program opens a file (CKDoc::OnOpenDocument); false after
// the reason went to standard error. A foreign drawing that gives nothing
// to place, which the program opens empty after telling so, fails here: a
// tool has nothing to work on.
bool openDocumentFile(CKDoc& doc, const std::wstring& path);
// The same, the document then taking the path as its own.
bool openDocument(CKDoc& doc, const std::wstring& path);

}  // namespace orvextool
