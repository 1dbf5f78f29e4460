// Saving and closing documents: Save and Save As with their dialog, the
// document's own save (".dru" text; ".tap" and ".ai" through the import
// library), the question before closing, the title taken from a numbering
// label and the plain copy the archive and the support export write.
#include "orvex/document/document.h"

#include "intake/export_kinds.h"
#include "intake/exports.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/element_types.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "platform/save_target.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/root_compound.h"

#include <algorithm>
#include <vector>

namespace {

inline constexpr DWORD NUMBER_LABEL_FLAG = 0x2000;

// A file the writer could not write, and why (an errno value).
void reportWriteFailure(const CString& path, LONG osError)
{
    const CString reason = fileErrorReason(osError);
    CString text;
    const CString kept = earlierFileNote(path, L"An earlier file of that name is left as it was, and the drawing");
    text.Format(L"The file %s could not be written%s%s. %s is not saved.", path.GetString(),
                reason.IsEmpty() ? L"" : L": ", reason.GetString(), kept.IsEmpty() ? L"The drawing" : kept.GetString());
    AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION);
}

// A write of an export that stopped for a reason other than the file's.
void reportNotWritten(const CString& path, const CString& reason)
{
    CString text;
    text.Format(L"The file %s was not written: %s", path.GetString(), reason.GetString());
    AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION);
}

CString withArgument(UINT stringId, const CString& argument)
{
    CString text = LoadString(stringId);
    text.Replace(L"%1", argument);
    return text;
}

// The separator before a path's last part; -1 without one.
int lastSeparator(const CString& path)
{
    return std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
}

// Tells what an export of the drawing leaves out because its format has no
// form for it (pictures by their names, the rest counted by kind); nothing
// when everything is in the file.
void tellLeftOut(const CString& path, const CString& format, CKRootCompound* root)
{
    std::vector<CKElement*> leftOut;
    if (root != nullptr)
        export_kinds::collectLeftOut(root->getChildElementList(), leftOut);
    if (leftOut.empty())
        return;
    CString names;
    const auto add = [&names](const CString& item) {
        if (!names.IsEmpty())
            names += L", ";
        names += item;
    };
    int points = 0;
    int grids = 0;
    int others = 0;
    for (CKElement* element : leftOut) {
        if (auto* bitmap = dynamic_cast<CKBitmap*>(element)) {
            // By its file's name; a picture read back from a drawing has
            // none and is named by its size and place.
            const CString& name = bitmap->getName();
            const CString title = name.Mid(lastSeparator(name) + 1);
            CString item;
            if (!title.IsEmpty()) {
                item = CString(L"the picture \"") + title + L"\"";
            } else {
                const CKRect box = bitmap->getBBox();
                item.Format(L"the picture of %.1f x %.1f mm at (%.1f, %.1f)", box.right - box.left,
                            box.bottom - box.top, box.left, box.top);
            }
            add(item);
        } else if (element->isElementType(element_types::TYPE_MARK)) {
            ++points;
        } else if (element->isElementType(element_types::TYPE_LGP_KINDS)) {
            ++grids;
        } else {
            ++others;
        }
    }
    const auto counted = [&add](int n, const wchar_t* one, const wchar_t* many) {
        if (n == 1) {
            add(one);
        } else if (n > 1) {
            CString item;
            item.Format(L"%d %s", n, many);
            add(item);
        }
    };
    counted(points, L"a point", L"points");
    counted(grids, L"a light-guide-plate grid", L"light-guide-plate grids");
    counted(others, L"an element of another kind", L"elements of other kinds");
    CString text;
    text.Format(L"The file %s holds the drawing's paths and the outlines of its texts; the %s format has no form "
                L"for the rest, which is not in it: %s.",
                path.GetString(), format.GetString(), names.GetString());
    AfxMessageBox(text.GetString(), MB_OK | MB_ICONINFORMATION);
}

// Whether the drawing still has the foreign file it was opened from (a DXF,
// AI, PLT ... drawing) as its path: it has no file of its own format yet.
bool stillAtForeignSource(const CKDoc& doc)
{
    const CString& path = doc.GetPathName();
    return !path.IsEmpty() && path == doc.getOpenedFilePath() && CKDoc::getExtension(path) != L".dru";
}

// The name the save dialog proposes: the document's file name; for a
// drawing whose path is a file of another format (opened from a DXF, AI,
// PLT ... file, or last saved as G-code or AI) the name of a file of its
// own format beside it, the source's name with ".dru" in the source's
// folder. Proposing the source itself would have the dialog ask to replace
// the foreign file first, and then the save would refuse its extension or
// write an export over it.
CString proposedSaveName(const CKDoc& doc)
{
    CString name = doc.getFileName();
    const CString& path = doc.GetPathName();
    const CString ext = CKDoc::getExtension(path);
    if (path.IsEmpty() || ext == L".dru")
        return name;
    const int slash = lastSeparator(path);
    const CString source = path.Mid(slash + 1);
    // A numbering label's text in the title stays the name.
    if (name == source)
        name = source.Left(source.GetLength() - ext.GetLength()) + L".dru";
    return path.Left(slash + 1) + name;
}

} // namespace

void CKDoc::registerSaveCommands()
{
    OnCommandId(ID_FILE_SAVE, [this] { OnFileSave(); });
    OnCommandId(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

bool CKDoc::findNumberLabel(CKElement*& label)
{
    CKRootCompound* root = findRootCompound();
    CKObList* children = root != nullptr ? root->getChildElementList() : nullptr;
    if (children == nullptr)
        return false;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(children->GetNext(pos));
        if (e != nullptr && e->isElementType(NUMBER_LABEL_FLAG)) {
            label = e;
            return true;
        }
    }
    return false;
}

void CKDoc::titleFromNumberLabel()
{
    CKElement* found = nullptr;
    if (!findNumberLabel(found))
        return;
    if (auto* label = dynamic_cast<CKJumpFileLabel*>(found))
        SetTitle(label->getLabelText().GetString());
}

bool CKDoc::askSavePath(bool withAi, CString& path)
{
    CString filter = LoadString(128) + L"(*.dru)|*.dru|TapFile(*.tap)|*.tap|";
    filter += withAi ? L"Ai7(*.ai)|*.ai||" : L"|";
    const CString name = proposedSaveName(*this);
    CFileDialog dialog(FALSE, L".dru", name.GetString(), OFN_OVERWRITEPROMPT, filter.GetString(), nullptr);
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return !path.IsEmpty();
}

bool CKDoc::OnFileSave()
{
    titleFromNumberLabel();
    const CString path = GetPathName();
    const DWORD attributes = GetFileAttributesW(path.GetString());
    CString name = path.Mid(lastSeparator(path) + 1);
    // A hidden file is a dot-name here: "b_" follows the leading ".".
    if (!name.IsEmpty() && name[0] == L'.')
        name = name.Mid(1);
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const bool hiddenBackup = name.Left(2) == L"b_" && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    // A drawing opened from a foreign file is named in the dialog too: a
    // save in place would write an export over the source (AI, G-code) or
    // ask about an odd "source.dxf.dru" name.
    if (readOnly || hiddenBackup || stillAtForeignSource(*this)) {
        CString chosen;
        return askSavePath(true, chosen) && DoSave(chosen.GetString(), TRUE);
    }
    return DoSave(path.GetString(), TRUE) != FALSE;
}

bool CKDoc::OnFileSaveAs()
{
    titleFromNumberLabel();
    CString chosen;
    return askSavePath(true, chosen) && DoSave(chosen.GetString(), TRUE);
}

BOOL CKDoc::OnSaveDocument(LPCTSTR pathName)
{
    CString path(pathName != nullptr ? pathName : L"");
    const CString ext = getExtension(path);
    const bool known = ext == L".dru" || ext == L".tap" || ext == L".ai";
    // A name that a write goes straight into (a device, a FIFO, /dev/stdout)
    // is written as given: it gets the document whatever its name.
    if (!known && !platform::writesDirectly(CFile::SystemPath(path.GetString()))) {
        path += L".dru";
        if (AfxMessageBox(withArgument(IDS_SAVE_WITH_NAME, path).GetString(), MB_YESNO) != IDYES)
            return FALSE;
    }
    const CString writeExt = known ? ext : CString(L".dru");
    // A read-only file is not written over (the framework's write would
    // refuse it too): the operator is told and may choose another name.
    bool readOnly = false;
    platform::saveTargetPath(path.GetString(), readOnly);
    if (readOnly) {
        CString text;
        text.Format(L"The file %s is read-only. The drawing was not saved; save it under another name.",
                    path.GetString());
        AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_sWrittenPath = path;
    const int counter = m_nModifyCount;
    const BOOL flag = m_bModified;
    // ".dru": the document text, through the framework's write (beside the
    // file, replacing it once whole; the framework clears the counter on
    // success and reports a failure itself).
    if (writeExt == L".dru") {
        if (!CDocument::OnSaveDocument(path.GetString())) {
            m_nModifyCount = counter;
            m_bModified = flag;
            return FALSE;
        }
        return TRUE;
    }

    // ".tap" and ".ai": the import library writes the file, whole or not at
    // all, so an earlier file stays as it was when the write fails. A
    // drawing that was not written stays modified, its history kept.
    if (!writeExport(path, writeExt)) {
        m_nModifyCount = counter;
        m_bModified = flag;
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

bool CKDoc::writeExport(const CString& path, const CString& ext)
{
    HMODULE library = LoadLibraryW(INTAKE_LIBRARY_NAME);
    bool found = false;
    bool written = false;
    try {
        if (library == nullptr) {
            // told below
        } else if (ext == L".tap") {
            // The G-code writer raises the file exception when it fails.
            if (auto write = reinterpret_cast<IntakeWriteTapFileFunc>(GetProcAddress(library, "intake_writeTapFile"))) {
                found = true;
                write(path, findRootCompound());
                written = true;
            }
        } else if (auto save = reinterpret_cast<IntakeSaveAIFileFunc>(GetProcAddress(library, "intake_saveAIFile"))) {
            found = true;
            CKRootCompound* root = findRootCompound();
            CKObList* elements = root != nullptr ? root->getChildElementList() : nullptr;
            if (elements != nullptr && !elements->IsEmpty()) {
                // The AI writer tells its own failures.
                written = save(path, elements, getColorPalette());
            } else {
                // Nothing to draw: an empty file, as the writer makes none.
                written = platform::replaceFile(CFile::SystemPath(path.GetString()), std::string_view());
                if (!written)
                    reportWriteFailure(path, errno);
            }
        }
    } catch (CFileException* e) {
        reportWriteFailure(path, e->m_lOsError);
        e->Delete();
    } catch (CException* e) {
        wchar_t reason[512] = L"";
        e->GetErrorMessage(reason, 512);
        e->Delete();
        reportNotWritten(path, reason);
    } catch (const CKException& e) {
        reportNotWritten(path, e.getMessage());
    } catch (CKException* e) {
        const CString reason = e->getMessage();
        delete e;
        reportNotWritten(path, reason);
    }
    if (library != nullptr)
        FreeLibrary(library);
    if (!found)
        reportNotWritten(path, L"the export library is not available.");
    if (written)
        tellLeftOut(path, ext == L".tap" ? CString(L"G-code") : CString(L"AI"), findRootCompound());
    return written;
}

BOOL CKDoc::SaveModified()
{
    if (m_iJobsRunning > 0) {
        m_bStopJobs = true;
        return FALSE;
    }
    if (!getOpenedFilePath().IsEmpty()) {
        titleFromNumberLabel();
        switch (AfxMessageBox(withArgument(IDS_SAVE_MODIFIED, getFileName()).GetString(), MB_YESNOCANCEL)) {
        case IDCANCEL: return FALSE;
        case IDYES: {
            CString chosen;
            // Cancel in the save dialog keeps the document open, as does a
            // save that failed.
            if (!askSavePath(false, chosen))
                return FALSE;
            return DoSave(chosen.GetString(), TRUE);
        }
        default: return TRUE;  // No: the operator has answered
        }
    }
    if (m_nModifyCount == 0)
        return CDocument::SaveModified();
    titleFromNumberLabel();
    switch (AfxMessageBox(withArgument(IDS_SAVE_MODIFIED, getFileName()).GetString(), MB_YESNOCANCEL)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
    }
}

BOOL CKDoc::DoSave(LPCTSTR pathName, BOOL replace)
{
    CString name(pathName != nullptr ? pathName : L"");
    // A drawing without a file (a new one saved when it closes or when the
    // program ends) is named in the Save As dialog, as Save As does.
    if (name.IsEmpty() && !askSavePath(true, name))
        return FALSE;
    m_sWrittenPath.Empty();
    if (!CDocument::DoSave(name.GetString(), FALSE))
        return FALSE;
    // The document takes the path actually written (".dru" added to a
    // name without a known extension), and only that one enters the
    // recent files.
    if (replace)
        SetPathName((m_sWrittenPath.IsEmpty() ? name : m_sWrittenPath).GetString());
    return TRUE;
}

bool CKDoc::writeCopy(const CString& path)
{
    // The framework's write (into a mirror file renamed over the target),
    // the counter and the flag it clears put back as they were.
    const int counter = m_nModifyCount;
    const BOOL flag = m_bModified;
    const BOOL written = CDocument::OnSaveDocument(path.GetString());
    m_nModifyCount = counter;
    m_bModified = flag;
    return written != FALSE;
}
