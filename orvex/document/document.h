// CKDoc: the program's document, one per open drawing. It owns the element
// tree under one root compound and the three layer palettes (all of which a
// ".dru" file carries), the undo and redo history of the operations that
// changed the drawing, the selection the editing commands work on, and the
// load-progress driver while a file is being read.
//
// The document text (the content of a ".dru" file, stored scrambled):
//   verMajor=1,verMinor=5,colorPalette=CKColorPalette(...),
//   engravingPalette=CKEngravingPalette(...),bitmapPalette=CKBmpPalette(...),
//   root=CKRootCompound(...)
// with no class word and no parentheses around the whole; "root" is always
// written (an empty root when the document has none). Reading takes the
// properties in any order, with or without commas between them, skips
// unknown ones and keeps "modelPath" (never written). Any failure of the
// reader or of a nested reader fails the whole read, and so does a stored
// text that lacks a palette or the root (it was cut off): a damaged file
// does not open.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvex/document/element_types.h"
#include "orvex/document/palettes.h"
#include "platform/document.h"
#include "platform/framework_ids.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"
#include "shapecore/model/textable.h"
#include "shapecore/model/transformer.h"

class CKCompound;
class CKElement;
class CKOperation;
class CKRootCompound;
class CKSetting;
class IKGeneratedRows;
class IKLoadProgress;

// Failure of a document read, carrying the reader's message; the framework
// shows it when the open fails.
class CKDocReadException : public CException {
    DECLARE_DYNAMIC(CKDocReadException)
public:
    explicit CKDocReadException(const CString& message) : m_sMessage(message) {}
    BOOL GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext = nullptr) const override;
    const CString& getMessage() const { return m_sMessage; }

private:
    CString m_sMessage;
};

class CKDoc : public CDocument, public IKTextable {
    DECLARE_DYNCREATE(CKDoc)
public:
    // Type flags the selection operations test.
    static constexpr int TYPE_PATH = element_types::TYPE_PATH;
    static constexpr int TYPE_BITMAP = element_types::TYPE_BITMAP;
    static constexpr int TYPE_ENGRAVE_AREA = element_types::TYPE_ENGRAVE_AREA;
    static constexpr int TYPE_GRID_DOT = element_types::TYPE_GRID_DOT;
    static constexpr int TYPE_LGP_GRID = element_types::TYPE_LGP_GRID;
    // Both history lists keep at most this many operations.
    static constexpr int HISTORY_LIMIT = 30;
    // The format version the writer puts into every document text.
    static constexpr int VERSION_MAJOR = 1;
    static constexpr int VERSION_MINOR = 5;

    // An empty document: three palettes of one white layer each, no root,
    // empty histories and selection, counter 0; the settings store is the
    // application's (getAppSetting).
    CKDoc();
    // Empties the selection (without deleting), deletes the progress driver,
    // the palettes, the tree and the history's operations, and removes the
    // copy of the opened file in the program's "Tmp" folder (see
    // removeTmpCopy).
    ~CKDoc() override;

    // ------------------------------------------------------------ contents
    // The root, made empty on the first call.
    CKRootCompound* getRootCompound();
    // The root without creating one (null before any); writers and printing
    // use it, so that they never add a root.
    CKRootCompound* findRootCompound() const { return m_pRootCompound; }
    // Deletes the root with its tree.
    void deleteRootCompound();
    // Replaces the root (the old one is deleted) by `root`, which the
    // document then owns; null leaves the document without a root.
    void setRootCompound(CKRootCompound* root);

    CKColorPalette* getColorPalette() { return &m_ColorPalette; }
    CKEngravingPalette* getEngravingPalette() { return m_pEngravingPalette; }
    CKBmpPalette* getBmpPalette() { return m_pBmpPalette; }
    CKSetting* getSetting() const { return m_pSetting; }

    // The "modelPath" of the text read last; empty otherwise.
    const CString& getModelPath() const { return m_sModelPath; }
    // The path the application opened the document from; empty for a new one.
    void setOpenedFilePath(const CString& path) { m_sOpenedFilePath = path; }
    const CString& getOpenedFilePath() const { return m_sOpenedFilePath; }
    // The document's path after its last separator (a backslash or '/'); the title
    // for a document that has no path yet.
    CString getFileName() const;

    // ------------------------------------------------------------- files
    BOOL OnNewDocument() override;
    // Refuses (with a message) a path whose extension the document cannot
    // read, then opens it as the framework does.
    BOOL OnOpenDocument(LPCTSTR pathName) override;
    // After an open of a foreign drawing that gave nothing to place (the
    // document opened empty, the operator told): what was told; empty
    // otherwise. Tools that work on the drawing fail on it.
    const CString& nothingImported() const { return m_sNothingImported; }
    // The selection, the history, the tree and the palettes' entries (back
    // to one white layer each); the counter becomes 0.
    void DeleteContents() override;
    // The counter is what tells a modified document: IsModified answers
    // whether it is non-zero (or the framework's flag is set), and clearing
    // the flag (as a successful save does) sets it to 0.
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL modified = TRUE) override;

    // Storing: a ".dru" path gets the document text through the scrambling
    // feeder; other extensions get nothing here. Loading: ".dru" and ".lgp"
    // (letter case ignored) are read as document text, driving the load
    // progress; a failed read throws CKDocReadException with the reader's
    // message. Foreign drawings (".bmp", ".plt", ".dxf", ".dst", ".hpg",
    // ".tap", ".ai") are imported (importFile) and moved onto the work area
    // by the current device's start position; an import that gives nothing
    // leaves the document without a root. Other extensions throw
    // CKDocReadException.
    void Serialize(CArchive& ar) override;

    // A foreign drawing as a new root owned by the caller, its colours
    // layers of the cut-layer palette (document_import.cpp); null when
    // nothing was read (the readers report their own errors).
    CKRootCompound* importFile(const CString& path);
    // Whether the (lower-cased) extension names a foreign drawing.
    static bool isForeignExtension(const CString& extension);

    // The lower-cased extension of a path, from its last "." on (empty
    // without one, or when the last "." lies before the last separator).
    static CString getExtension(const CString& path);
    // Whether Serialize can read files of this (lower-cased) extension.
    static bool isReadableExtension(const CString& extension);

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // ---------------------------------------------------------- history
    // executeOperation, undo and redo are defined in
    // orvex/editing/operation_history.cpp, beside the operations they run:
    // they call CKOperation's execute, undo and redo, and the operation
    // framework stands on the editing floor above the document.
    // Takes the operation: clears the redo list, executes it, appends it to
    // the undo list (the oldest falls off beyond 30), turns a negative
    // counter positive and adds 1. Null: nothing.
    void executeOperation(CKOperation* op);
    // The newest undo entry is undone and moves to the redo list (the
    // oldest redo entry falls off beyond 30); counter - 1. Nothing when
    // there is nothing to undo.
    void undo();
    // The newest redo entry is redone and moves back to the undo list;
    // counter + 1. Nothing when there is nothing to redo.
    void redo();
    // The rows and dots the history's steps hold out of the drawing: the
    // grids they took out keep only what builds their rows again, save rows
    // that cannot be built again (read with a grid), which count here. The
    // document's grids and these together stay within the document's
    // budget: a step that would pass it drops the oldest steps that hold
    // such rows, and a step that passes it even alone is refused.
    size_t getHistoryPieces() const;
    bool canUndo() const { return !m_UndoList.IsEmpty(); }
    bool canRedo() const { return !m_RedoList.IsEmpty(); }
    const CKObList& getUndoList() const { return m_UndoList; }
    const CKObList& getRedoList() const { return m_RedoList; }
    int getModifyCount() const { return m_nModifyCount; }
    // How many history steps (execute, undo, redo) have run: it only grows,
    // so a tool that keeps hold of the drawing's lists between two events
    // tells by it whether a step has changed them meanwhile.
    int getHistorySteps() const { return m_nHistorySteps; }
    // Elements of the drawing that a tool keeps working on while they stay
    // in the tree (the path the Curve/Line tool continues). After every
    // history step the document forgets each one the step took out of the
    // tree, so that no later step can free an element still held as
    // watched; a new root forgets them all. A watcher asks isWatched before
    // it touches its element again.
    void watchElement(CKElement* element);
    void unwatchElement(const CKElement* element);
    bool isWatched(const CKElement* element) const;
    // Whether the element hangs in the document's tree: each parent up to
    // the root holds it among its children.
    bool isInTree(const CKElement* element) const;
    // A save makes the drawing the saved state: the counter becomes 0.
    void resetModifyCount() { m_nModifyCount = 0; }

    // -------------------------------------------------------- selection
    // Resets a non-identity selection transformer and empties the selection
    // (nothing is deleted).
    void clearSelection();
    // Appends the element unless it is null or selected already.
    void addToSelection(CKElement* element);
    // addToSelection for each element of the list, in order; null: nothing.
    void addListToSelection(CKObList* list);
    bool isSelected(CKElement* element) const;
    // The union of the selected elements' boxes; the empty rectangle when
    // nothing is selected.
    CKRect getSelectionBBox();
    // Without a root or with an empty selection false; else whether every
    // (some) selected element has a flag of the mask.
    bool isSelectionAllOfType(int mask) const;
    bool selectionHasType(int mask) const;
    // The selection becomes the root's direct children matching the mask.
    void selectAll(int mask);
    // The selection becomes the root's direct children that are paths of the
    // cut layer, engraving areas of the engraving layer and bitmaps of the
    // bitmap layer (the transformer is left alone).
    void selectByLayer(int cutIndex, int engraveIndex, int bitmapIndex);
    // Rectangle or click pick among the compound's direct children; found
    // elements toggle. A click on nothing picks a grid whose box holds the
    // rectangle's centre. Paths of hidden cut layers never stay selected.
    void selectByRect(CKCompound* compound, CKTransformer* t, const CKRect& rect, bool add, bool firstHit,
                      bool wholeBox, int mask);
    // Drops the paths whose cut layer is hidden from the selection.
    void removeHiddenPathsFromSelection();
    // Removes one element from the selection (nothing when absent).
    void removeFromSelection(CKElement* element);
    // The selected elements in selection order (change it through the
    // calls above only).
    const CKObList* getSelectList() const { return &m_SelectList; }
    int getSelectCount() const { return static_cast<int>(m_SelectList.GetCount()); }
    CKTransformer* getSelectTransformer() { return &m_SelectTransformer; }

    // Load-progress driver of the read in progress; null otherwise.
    IKLoadProgress* getProgress() const { return m_pProgress; }

    // ------------------------------------------- saving and closing
    // (document_save.cpp)
    // Save (ID_FILE_SAVE) and Save As (ID_FILE_SAVE_AS).
    void registerSaveCommands();
    // The first direct child of the root with the numbering-label flag
    // 0x2000; false without a root, children or label.
    bool findNumberLabel(CKElement*& label);
    // The title becomes the numbering label's full text when there is one.
    void titleFromNumberLabel();
    // The extension must be ".dru", ".tap" or ".ai" (else the ".dru" name
    // is offered with 63500); ".dru" is the document text, ".tap" and
    // ".ai" are written by the import library. The counter is cleared only
    // when everything was written; a missing library or export is a
    // failure and the document stays modified.
    BOOL OnSaveDocument(LPCTSTR pathName) override;
    // The question before closing; FALSE keeps the document open. While a
    // job of one of its views runs (a preview pumps window messages, so a
    // close can arrive in the middle of it) the document stays open and the
    // job is asked to stop; the operator closes again once it has.
    BOOL SaveModified() override;
    // Jobs of the document's views running now, and whether a close asked
    // them to stop.
    int m_iJobsRunning = 0;
    bool m_bStopJobs = false;
    // Save and Save As; true when the drawing was written (false after a
    // cancelled dialog or a write the save reported as failed).
    bool OnFileSave();
    bool OnFileSaveAs();
    // The save dialog (".dru" proposed, the file name suggested): true with
    // the chosen path. `withAi` adds the AI entry to the filter.
    bool askSavePath(bool withAi, CString& path);
    // The document text written into a file without touching the
    // document's path, title or modification counter (archive copies and
    // the support export); false after a reported failure.
    bool writeCopy(const CString& path);
    // The framework's save, the document then taking the path it was
    // really written to (a name that got ".dru" appended keeps that name).
    BOOL DoSave(LPCTSTR pathName, BOOL replace = TRUE) override;
    // The path the last OnSaveDocument wrote to.
    CString m_sWrittenPath;
    CString m_sNothingImported;
    // Writes the drawing as ".tap" or ".ai" through the import library,
    // whole or not at all; false after telling why (the file named).
    bool writeExport(const CString& path, const CString& ext);

protected:
    // Reads a document text through the scrambling feeder over the archive.
    void loadDocumentText(CArchive& ar);
    // Deletes the file named like the opened path's last component directly
    // inside the program's "Tmp" folder, when it is a regular file there.
    void removeTmpCopy();
    // Empties both history lists, deleting their operations.
    void clearHistory();
    // Drops the watched elements that are out of the tree now.
    void forgetDetachedWatches();
    // One history step (execute, undo or redo: `run`) held to the budget:
    // when the drawing and what the history holds would pass it, `back`
    // takes the step back, the refusal is shown and false answered. Else
    // the grids the step took out let go of their rows, those it brought
    // back build theirs again, and the document's pieces are answered in
    // `pieces`.
    bool runHistoryStep(CKOperation* op, void (CKOperation::*run)(), void (CKOperation::*back)(), size_t& pieces);
    // Deletes a step that left the history.
    void deleteHistoryStep(CKOperation* op);
    // Drops the oldest steps (undo list first, then redo list; never
    // `current`) while the document's pieces and the history's pass the
    // budget.
    void fitHistoryToBudget(const CKOperation* current, size_t documentPieces);

    CKColorPalette m_ColorPalette;
    CKEngravingPalette* m_pEngravingPalette = nullptr;
    CKBmpPalette* m_pBmpPalette = nullptr;
    CKRootCompound* m_pRootCompound = nullptr;
    CString m_sModelPath;
    CKObList m_UndoList;
    CKObList m_RedoList;
    // The grids each step of the history took out of the drawing the last
    // time it ran (its operation holds them).
    std::unordered_map<const CKOperation*, std::vector<IKGeneratedRows*>> m_HeldRows;
    CKObList m_SelectList;  // never owns its elements
    std::unordered_set<const CKElement*> m_SelectSet;  // the same elements, for membership tests
    CKTransformer m_SelectTransformer;
    int m_nModifyCount = 0;
    int m_nHistorySteps = 0;
    IKLoadProgress* m_pProgress = nullptr;
    CKSetting* m_pSetting = nullptr;
    CString m_sOpenedFilePath;
    std::vector<CKElement*> m_Watched;  // not owned; each in the tree
};

// Whether every non-null element of the list has a flag of the mask (false
// for a null or empty list).
bool allElementsOfType(const CObList* list, int mask);
// Whether some element of the list has a flag of the mask (false for a null
// or empty list).
bool anyElementOfType(const CObList* list, int mask);
