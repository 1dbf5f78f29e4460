#include "orvex/document/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "orvex/document/dru_class_factory.h"
#include "orvex/document/import_file.h"
#include "orvex/document/load_progress.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/module_folder.h"
#include "platform/archive.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

namespace {

// A document whose grids need more rows and dots (or layout work) than this
// machine's budget for one document allows is no damaged file: it opens on
// a machine of more memory. The reader's refusal (the budget's own "more
// than ... rows and dots" or "... layout steps") becomes a message that says
// so, with the budget and the memory the grids would need. Empty for any
// other reason.
CString overBudgetText(const CString& path, CString why)
{
    const bool pieces = why.Find(L" rows and dots") >= 0;
    if (!pieces && why.Find(L" layout steps") < 0)
        return CString();
    // "CKLGPGrid: Line grid ...: more than ... 32909482. ()": the reader's
    // class word and its empty token go.
    if (why.Right(2) == L"()")
        why = why.Left(why.GetLength() - 2);
    why.TrimRight();
    why.TrimRight(L'.');
    const int colon = why.Find(L": ");
    if (colon > 0 && why.Left(colon).Find(L' ') < 0)
        why = why.Mid(colon + 2);
    CString text;
    if (!pieces) {
        text.Format(L"The document %s was not opened: its grids take more layout work than this machine's budget "
                    L"allows (%s). This machine allows a document %llu layout steps.",
                    path.GetString(), why.GetString(),
                    static_cast<unsigned long long>(CKGenerationBudget::documentStepLimit()));
        return text;
    }
    const unsigned long long limit = CKGenerationBudget::documentPieceLimit();
    const double gigabytes = static_cast<double>(limit) * CKGenerationBudget::BYTES_PER_PIECE / 1e9;
    text.Format(L"The document %s was not opened: its grids need more rows and dots than this machine's budget "
                L"allows (%s). This machine allows a document %llu rows and dots (%.2f GB of memory at %u bytes "
                L"each); the document would need more than %.2f GB.",
                path.GetString(), why.GetString(), limit, gigabytes,
                static_cast<unsigned>(CKGenerationBudget::BYTES_PER_PIECE), gigabytes);
    return text;
}

} // namespace

// ------------------------------------------------------ CKDocReadException

IMPLEMENT_DYNAMIC(CKDocReadException, CException)

BOOL CKDocReadException::GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext) const
{
    return CopyErrorText(m_sMessage.GetString(), error, maxChars, helpContext);
}

// ------------------------------------------------------------------- CKDoc

IMPLEMENT_DYNCREATE(CKDoc, CDocument)

CKDoc::CKDoc()
    : m_pEngravingPalette(new CKEngravingPalette),
      m_pBmpPalette(new CKBmpPalette),
      m_UndoList(10),
      m_RedoList(10),
      m_SelectList(10),
      m_pSetting(getAppSetting())
{
    registerSaveCommands();
}

CKDoc::~CKDoc()
{
    m_SelectList.RemoveAll();
    m_SelectSet.clear();
    delete m_pProgress;
    m_pProgress = nullptr;
    delete m_pBmpPalette;
    delete m_pEngravingPalette;
    // Operations may own elements taken out of the tree; they go first, so
    // that nothing they point to is gone when they are freed.
    clearHistory();
    delete m_pRootCompound;
    m_pRootCompound = nullptr;
    removeTmpCopy();
}

void CKDoc::removeTmpCopy()
{
    if (m_sOpenedFilePath.IsEmpty())
        return;
    const int slash = std::max(m_sOpenedFilePath.ReverseFind(L'\\'), m_sOpenedFilePath.ReverseFind(L'/'));
    const CString name = m_sOpenedFilePath.Mid(slash + 1);
    if (name.IsEmpty() || name == L"." || name == L"..")
        return;
    const CString folder = getModuleFolder();
    if (folder.IsEmpty())
        return;
    const std::string path = CFile::SystemPath((folder + L"Tmp\\" + name).GetString());
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(path.c_str());
}

void CKDoc::clearHistory()
{
    m_HeldRows.clear();
    m_UndoList.DeleteAll();
    m_RedoList.DeleteAll();
}

CKRootCompound* CKDoc::getRootCompound()
{
    if (m_pRootCompound == nullptr)
        m_pRootCompound = new CKRootCompound;
    return m_pRootCompound;
}

void CKDoc::deleteRootCompound()
{
    m_Watched.clear();
    delete m_pRootCompound;
    m_pRootCompound = nullptr;
}

void CKDoc::setRootCompound(CKRootCompound* root)
{
    if (root == m_pRootCompound)
        return;
    m_Watched.clear();
    delete m_pRootCompound;
    m_pRootCompound = root;
}

BOOL CKDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

BOOL CKDoc::OnOpenDocument(LPCTSTR pathName)
{
    const CString path(pathName != nullptr ? pathName : L"");
    if (!isReadableExtension(getExtension(path))) {
        CString message;
        message.Format(L"%s: this kind of file cannot be opened as a document.", path.GetString());
        AfxMessageBox(message.GetString(), MB_ICONEXCLAMATION);
        return FALSE;
    }
    // A foreign drawing of no bytes (which the framework does not read at
    // all) opens as an empty drawing too, told as one that holds nothing.
    m_sNothingImported.Empty();
    std::error_code ec;
    if (isForeignExtension(getExtension(path)) &&
        std::filesystem::file_size(platform::mapPathForRead(path.View()), ec) == 0 && !ec) {
        CKRootCompound nothing;
        const CString told = nothingImportedText(path, &nothing);
        AfxMessageBox(told.GetString(), MB_ICONEXCLAMATION);
        const BOOL opened = CDocument::OnOpenDocument(pathName);
        m_sNothingImported = told;
        return opened;
    }
    return CDocument::OnOpenDocument(pathName);
}

void CKDoc::DeleteContents()
{
    clearSelection();
    clearHistory();
    deleteRootCompound();
    m_ColorPalette.reset();
    m_pEngravingPalette->reset();
    m_pBmpPalette->reset();
    m_sModelPath.Empty();
    m_nModifyCount = 0;
}

BOOL CKDoc::IsModified()
{
    return m_nModifyCount != 0 || CDocument::IsModified();
}

void CKDoc::SetModifiedFlag(BOOL modified)
{
    CDocument::SetModifiedFlag(modified);
    if (!modified)
        m_nModifyCount = 0;
}

CString CKDoc::getExtension(const CString& path)
{
    const int dot = path.ReverseFind(L'.');
    const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    if (dot < 0 || dot < slash)
        return CString();
    CString ext = path.Mid(dot);
    ext.MakeLower();
    return ext;
}

bool CKDoc::isReadableExtension(const CString& extension)
{
    return extension == L".dru" || extension == L".lgp" || isForeignExtension(extension);
}

bool CKDoc::isForeignExtension(const CString& extension)
{
    return extension == L".bmp" || extension == L".plt" || extension == L".dxf" || extension == L".dst" ||
           extension == L".hpg" || extension == L".tap" || extension == L".ai";
}

void CKDoc::Serialize(CArchive& ar)
{
    CFile* file = ar.GetFile();
    const CString path = file != nullptr ? file->GetFilePath() : CString();
    const CString ext = getExtension(path);
    if (ar.IsStoring()) {
        // Light-guide-plate documents are stored in the same scrambled text;
        // a device, a FIFO or /dev/stdout gets it whatever its name.
        if (ext != L".dru" && ext != L".lgp" && !platform::writesDirectly(CFile::SystemPath(path.GetString())))
            return;
        CKArchiveTextFeeder archiveFeeder(&ar);
        CKScrambleTextFeeder feeder(&archiveFeeder);
        feeder.begin(true);
        writeText(&feeder);
        feeder.end();
        return;
    }

    // The progress driver lives for this load only, also when it fails.
    struct ProgressScope {
        CKDoc* doc;
        ~ProgressScope()
        {
            if (doc->m_pProgress != nullptr) {
                doc->m_pProgress->end();
                delete doc->m_pProgress;
                doc->m_pProgress = nullptr;
            }
        }
    } scope{this};
    delete m_pProgress;
    m_pProgress = createLoadProgress();
    m_pProgress->setStep(loadProgressStep(file != nullptr ? file->GetLength() : 0));
    m_pProgress->begin();

    if (ext == L".dru" || ext == L".lgp") {
        // The reader's message names a record and a token, not the file:
        // the operator is told which file is damaged, and a reader that
        // stopped at the end of the text says so in place of an empty token.
        try {
            loadDocumentText(ar);
        } catch (CKDocReadException* e) {
            wchar_t reason[1024] = L"";
            e->GetErrorMessage(reason, 1024);
            e->Delete();
            CString why(reason);
            CString message = overBudgetText(path, why);
            if (message.IsEmpty()) {
                if (why.Right(2) == L"()")
                    why = why.Left(why.GetLength() - 2) + L"(the text ends there)";
                message.Format(L"The document %s is damaged and was not opened (%s).", path.GetString(),
                               why.GetString());
            }
            throw new CKDocReadException(message);
        }
        return;
    }
    if (isForeignExtension(ext)) {
        deleteRootCompound();
        m_pRootCompound = importFile(path);
        // A file that gave nothing to place opens as an empty drawing, and
        // the operator is told what was found.
        const CString nothing = nothingImportedText(path, m_pRootCompound);
        m_sNothingImported = nothing;
        if (!nothing.IsEmpty())
            AfxMessageBox(nothing.GetString(), MB_ICONEXCLAMATION);
        placeOpenedDrawing(m_pRootCompound, m_pSetting);
        return;
    }
    CString message;
    message.Format(L"%s: this kind of file cannot be opened as a document.", path.GetString());
    throw new CKDocReadException(message);
}

void CKDoc::loadDocumentText(CArchive& ar)
{
    deleteRootCompound();
    CKArchiveTextFeeder archiveFeeder(&ar);
    CKScrambleTextFeeder feeder(&archiveFeeder);
    const auto factory = std::make_unique<CDRUClassFactory>();
    char error[ERROR_SIZE] = "";
    feeder.begin(false);
    const int result = fromText(&feeder, error, factory.get());
    feeder.end();
    // Properties come in any number: a text without a palette or without
    // the root (an empty drawing, or an earlier format) reads as it stands.
    // A text cut inside a property is refused with the reader's message.
    if (result < 0) {
        if (error[0] == 0)
            std::snprintf(error, sizeof error, "CKDoc: Damaged document text.");
        throw new CKDocReadException(CString::FromNarrow(error));
    }
    if (m_pRootCompound != nullptr)
        m_pRootCompound->syncParent(nullptr);
}

CString CKDoc::getFileName() const
{
    // The title (the path's last part, or a numbering label's text) after
    // its last separator; the path's last part while there is no title.
    const CString& title = GetTitle();
    const CString& name = title.IsEmpty() ? GetPathName() : title;
    const int slash = std::max(name.ReverseFind(L'\\'), name.ReverseFind(L'/'));
    return name.Mid(slash + 1);
}
