// "doc edit" lines of the align, auto-group, replicate, superposition,
// conversion, fill and element-replacing operations. Lines that work on the
// selection take trailing element numbers instead, which become the
// selection first. Message boxes the commands show are "message" lines.
//   align KIND [ID...]                  (1, 2, 4, 8, 16, 32, 64)
//   autogroup
//   replicate MODE COLUMNS ROWS HGAP VGAP [AREA_W AREA_H]
//   superposition [ID...]
//   outline D [ID...]                   (corner option 2; string 152 when a path was dropped)
//   filter in|out BITMAP_ID [ID...]
//   markers OLD NEW [ID...]
//   merge [ID...]                       (the settings' line-merge distance)
//   vectorize [WHITE BOTH]              (recording device context, identity transformer)
//   fill [KIND X Y COLUMN_DIS ROW_DIS ANGLE]   (the settings' fill record without values)
//   reverse [ID...] | smooth [ID...]
//   swap ID TEXT                        (TEXT: the new element's object text)
//   path-start ID X Y                   (in the path's own coordinates)
#include <cfloat>
#include <cstdio>
#include <memory>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/editing/arrange_operations.h"
#include "orvex/editing/conversion_operations.h"
#include "orvex/editing/graphics_fill.h"
#include "orvex/editing/replace_operations.h"
#include "orvex/editing/superposition.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/message_box.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "tools/orvextool/doc_edit.h"

namespace {

using orvextool::DocEditContext;
using orvextool::parseInteger;
using orvextool::parseNumber;
using orvextool::PointerList;
using orvextool::ScriptError;

// Trailing element numbers from `first` on become the selection.
void selectGiven(DocEditContext& context, const std::vector<std::string>& words, size_t first)
{
    // With no trailing numbers the current selection stays as it is, so the same line serves both
    // ways of choosing elements.
    if (words.size() <= first)
        return;
    // All numbers are looked up before the selection is touched, so a lookup that throws leaves
    // the old selection in place. For "align 2 5 7" with first = 2, elements 5 and 7 are
    // collected.
    std::vector<CKElement*> given;
    for (size_t i = first; i < words.size(); ++i)
        given.push_back(context.rootChild(words[i]));
    context.document().clearSelection();
    for (CKElement* element : given)
        context.document().addToSelection(element);
}

// The selected elements of a kind (type bits), in a pointer list.
CKObList* selectedOfType(DocEditContext& context, int mask)
{
    // The caller takes over the new list, while its elements still belong to the document. An
    // empty selection gives an empty list, not null.
    auto* list = new CKObList;
    const CKObList* selected = context.document().getSelectList();
    for (POSITION pos = selected->GetHeadPosition(); pos != nullptr;) {
        auto* element = static_cast<CKElement*>(const_cast<CObject*>(selected->GetNext(pos)));
        if (element->isElementType(mask))
            list->AddTail(element);
    }
    return list;
}

// Throws when no settings are loaded, so callers can use the reference without a null check.
CKSetting& settings()
{
    CKSetting* setting = getAppSetting();
    if (setting == nullptr)
        throw ScriptError{"no settings loaded"};
    return *setting;
}

void runAlign(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() < 2)
        throw ScriptError{"usage: align KIND [ID...]"};
    const long long kind = parseInteger(words[1], "kind");
    // Exactly one of the seven values is accepted; a sum such as 3 (1 + 2) is refused. The check
    // also makes the later cast to int lossless.
    if (kind != 1 && kind != 2 && kind != 4 && kind != 8 && kind != 16 && kind != 32 && kind != 64)
        throw ScriptError{"align KIND is 1, 2, 4, 8, 16, 32 or 64"};
    // KIND is word 1, so element numbers start at word 2. The selection must be set before
    // getSelectList is passed below.
    selectGiven(context, words, 2);
    context.execute(new CKOpAlign(&context.document(), context.view(), context.document().getSelectList(),
                                  static_cast<int>(kind)));
}

void runAutoGroup(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1)
        throw ScriptError{"usage: autogroup"};
    CKRootCompound* root = context.document().getRootCompound();
    // The candidates are the root compound's whole child list, so the current selection plays no
    // part in what is passed.
    context.execute(new CKOpAutoCompound(&context.document(), context.view(), &settings(), root->getChildElementList()));
}

void runReplicate(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    // Six words leave out the area and eight give both of its sizes; seven, with only a width, is
    // refused.
    if (words.size() != 6 && words.size() != 8)
        throw ScriptError{"usage: replicate MODE COLUMNS ROWS HGAP VGAP [AREA_W AREA_H]"};
    const long long mode = parseInteger(words[1], "mode");
    if (mode < 0 || mode > 2)
        throw ScriptError{"replicate MODE is 0, 1 or 2"};
    const long long columns = parseInteger(words[2], "columns");
    const long long rows = parseInteger(words[3], "rows");
    // The upper bound is tested on the 64-bit values, because the casts to int below could
    // otherwise change them. Zero is accepted.
    if (columns < 0 || rows < 0 || columns > INT32_MAX || rows > INT32_MAX)
        throw ScriptError{"replicate COLUMNS and ROWS are counts"};
    const double hGap = parseNumber(words[4]);
    const double vGap = parseNumber(words[5]);
    const double areaWidth = words.size() == 8 ? parseNumber(words[6]) : 0.0;
    const double areaHeight = words.size() == 8 ? parseNumber(words[7]) : 0.0;
    // This comes after the parsing, so a malformed line is still reported when nothing is
    // selected.
    if (context.document().getSelectCount() == 0)
        return;  // the command needs a selection
    // Steps and box as the view computes them from the selection box.
    const CKRect box = context.document().getSelectionBBox();
    const CKPoint work = settings().getWorkAreaSize();
    // The step is the box size plus the gap: a box from left 10 to right 30 with HGAP 5 gives 30 -
    // 10 + 5 = 25. The work area size is cut to whole numbers, and the area height is passed
    // before the width, the reverse of the word order.
    context.execute(new CKOpBatchReproduce(&context.document(), context.view(), context.document().getSelectList(),
                                           static_cast<int>(columns), static_cast<int>(rows),
                                           box.right - box.left + hGap, box.bottom - box.top + vGap, box,
                                           static_cast<int>(work.x), static_cast<int>(work.y), static_cast<int>(mode),
                                           areaHeight, areaWidth));
}

void runSuperposition(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    // The operation is given no element list, only the view and the document, so the selection has
    // to be in place before it is built.
    selectGiven(context, words, 1);
    if (context.document().getSelectCount() == 0)
        return;
    context.execute(new CKOpDeletSuperPosition(context.view(), &context.document()));
}

void runOutline(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() < 2)
        throw ScriptError{"usage: outline D [ID...]"};
    const double distance = parseNumber(words[1]);
    selectGiven(context, words, 2);
    // The paths are gathered before the selection is cleared below; afterwards there would be
    // nothing left to collect from.
    CKObList* paths = selectedOfType(context, CKElement::TYPE_PATH);
    // The count is kept because the list goes to the operation, and it is compared with the
    // operation's own count after the run.
    const INT_PTR before = paths->GetCount();
    if (before == 0) {
        // No operation takes the list on this way out, so it is deleted here.
        delete paths;
        return;
    }
    // The dialog clears the selection before it runs the operation.
    context.document().clearSelection();
    auto* op = new CKOpInnerOutline(paths, distance, 2, &context.document(), context.view());
    context.execute(op);
    // The operation is read after execute, so this relies on execute leaving it alive. With 3
    // paths given and a source count of 2, the message appears.
    if (op->getSourceCount() != before)
        AfxMessageBox(152);
}

void runFilter(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() < 3 || (words[1] != "in" && words[1] != "out"))
        throw ScriptError{"usage: filter in|out BITMAP_ID [ID...]"};
    // The bitmap is looked up and checked before selectGiven, so a wrong BITMAP_ID leaves the
    // selection unchanged.
    auto* bitmap = dynamic_cast<CKBitmap*>(context.rootChild(words[2]));
    if (bitmap == nullptr)
        throw ScriptError{"element " + words[2] + " is not a bitmap"};
    selectGiven(context, words, 3);
    // Only the paths among the selected elements are passed on; other selected kinds are left out
    // without a message.
    PointerList paths(selectedOfType(context, CKElement::TYPE_PATH));
    // The operation can refuse as soon as it is built, so a smart pointer holds it until that is
    // known. "in" passes 0 and "out" passes 1.
    auto op = std::make_unique<CKOpInsetBmpPath>(&context.document(), context.view(),
                                                 context.document().getRootCompound(), paths.get(), bitmap,
                                                 static_cast<BYTE>(words[1] == "out" ? 1 : 0));
    // A refused operation is never executed and is deleted on return. The selection set by the
    // trailing numbers stays.
    if (op->isRefused()) {
        std::printf("  refused: the bitmap's transformer cannot be inverted\n");
        return;
    }
    context.execute(op.release());
}

void runMarkers(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() < 3)
        throw ScriptError{"usage: markers OLD NEW [ID...]"};
    const double oldDiameter = parseNumber(words[1]);
    const double newDiameter = parseNumber(words[2]);
    selectGiven(context, words, 3);
    // The candidates are a copy of the whole selection, with no filtering by type or diameter
    // here.
    PointerList candidates(context.selectionCopy());
    context.execute(new CKOpMarkerConvert(&context.document(), context.view(), candidates.get(), nullptr, oldDiameter,
                                          newDiameter));
}

void runMerge(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    selectGiven(context, words, 1);
    // The command keeps the open paths of the selection and merges when
    // more than one remains.
    PointerList selected(context.selectionCopy());
    context.document().clearSelection();
    for (POSITION pos = selected.get()->GetHeadPosition(); pos != nullptr;) {
        auto* element = static_cast<CKElement*>(selected.get()->GetNext(pos));
        // The type is compared for equality, not by mask, so only elements reporting exactly the
        // path type remain. From an open line, a closed circle and an open arc, the line and the
        // arc are kept.
        if (element->getElementType() == CKElement::TYPE_PATH && !element->isClosed())
            context.document().addToSelection(element);
    }
    // The early return leaves the narrowed selection behind, with one open path or none.
    if (context.document().getSelectCount() <= 1)
        return;
    context.execute(
        new CKOpMergerLine(&context.document(), context.view(), context.document().getRootCompound()));
}

void runVectorize(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1 && words.size() != 3)
        throw ScriptError{"usage: vectorize [WHITE BOTH]"};
    // Both flags are given or neither; without them both are 0.
    const int white = words.size() == 3 ? static_cast<int>(parseInteger(words[1], "white-border flag")) : 0;
    const int both = words.size() == 3 ? static_cast<int>(parseInteger(words[2], "both-border flag")) : 0;
    if (context.document().getSelectCount() == 0)
        return;
    // The device context and the transformer are locals lent by pointer, so they have to outlive
    // the execute call. The recording is also read after it, for the number of drawn calls.
    CDC recording;
    CKTransformer identity;
    context.execute(new CKOPVectorGraph(&context.document(), &recording, context.view(), &identity,
                                        context.document().getSelectList(), white, both));
    std::printf("  drawn %zu calls\n", recording.getCalls().size());
}

void runFill(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1 && words.size() != 7)
        throw ScriptError{"usage: fill [KIND X Y COLUMN_DIS ROW_DIS ANGLE]"};
    // The record is copied, so the values given on the line change this fill only and not the
    // settings. Fields the line does not name keep their settings value.
    CKGraphicsFillPara para = *settings().getGraphicsFillPara();
    if (words.size() == 7) {
        const long long kind = parseInteger(words[1], "kind");
        const long long angle = parseInteger(words[6], "angle");
        para.m_dXLength = parseNumber(words[2]);
        para.m_dYLength = parseNumber(words[3]);
        para.m_dColumnDis = parseNumber(words[4]);
        para.m_dRowDis = parseNumber(words[5]);
        // The dialog's ranges.
        if (kind < 0 || kind > 2 || angle < 0 || angle > 360 || para.m_dXLength < 0 || para.m_dXLength > 1000 ||
            para.m_dYLength < 0 || para.m_dYLength > 1000 || para.m_dColumnDis < 0.01 || para.m_dRowDis < 0.01)
            throw ScriptError{"fill values out of the dialog's ranges"};
        para.m_iFillType = static_cast<int>(kind);
        para.m_iRotateAngle = static_cast<int>(angle);
    }
    if (context.document().getSelectCount() == 0)
        return;
    // An unsuitable selection shows string 150 and ends the line without an operation, so nothing
    // is added.
    if (!canFillSelection(context.document().getSelectList())) {
        AfxMessageBox(150);
        return;
    }
    std::unique_ptr<CKPath> pattern(createPatternPath(para));
    PointerList selected(context.selectionCopy());
    // The pattern is only lent and is deleted when this function ends. A null result means there
    // is nothing to add, so no operation is run.
    CKObList* copies = fillClosedShapes(pattern.get(), selected.get(), para);
    if (copies == nullptr)
        return;
    context.execute(new CKOpAddElements(&context.document(), context.view(), context.document().getRootCompound(),
                                        nullptr, copies));
}

void runReverse(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    selectGiven(context, words, 1);
    // The operation gets a separate list of the selected elements, made after any trailing numbers
    // have become the selection.
    PointerList selected(context.selectionCopy());
    context.execute(new CKOpReversePath(&context.document(), context.view(), selected.get()));
}

void runSmooth(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    // Without numbers the current selection is smoothed; with them, they replace it first.
    selectGiven(context, words, 1);
    PointerList selected(context.selectionCopy());
    context.execute(new CKOpSmoothElements(&context.document(), context.view(), selected.get()));
}

void runSwap(DocEditContext& context, const std::string& line, const std::vector<std::string>& words)
{
    if (words.size() < 3)
        throw ScriptError{"usage: swap ID TEXT"};
    CKElement* old = context.rootChild(words[1]);
    std::unique_ptr<CKObList> read(context.readElements(orvextool::textAfterWords(line, 2)));
    // Text that yields no element or several is refused before anything in the document changes.
    if (read->GetCount() != 1)
        throw ScriptError{"swap takes one element"};
    // RemoveHead takes the new element out of the list, which is destroyed at the end of this
    // function, so the operation receives it on its own.
    auto* replacement = static_cast<CKElement*>(read->RemoveHead());
    context.execute(new CKOpSwapElement(&context.document(), context.view(), old, replacement));
}

void runPathStart(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 4)
        throw ScriptError{"usage: path-start ID X Y"};
    auto* path = dynamic_cast<CKPath*>(context.rootChild(words[1]));
    // The cast alone would let through a class derived from CKPath; the type test also refuses one
    // that reports another element type.
    if (path == nullptr || path->getElementType() != CKElement::TYPE_PATH)
        throw ScriptError{"element " + words[1] + " is not a path"};
    const CKPoint at(parseNumber(words[2]), parseNumber(words[3]));
    context.execute(new CKOpModifyPathStart(&context.document(), context.view(), path, at));
}

} // namespace

// Each entry ties the first word of a script line to its handler, so that word is always words[0]
// and arguments start at words[1].
DOC_EDIT_LINE("align", runAlign);
DOC_EDIT_LINE("autogroup", runAutoGroup);
DOC_EDIT_LINE("replicate", runReplicate);
DOC_EDIT_LINE("superposition", runSuperposition);
DOC_EDIT_LINE("outline", runOutline);
DOC_EDIT_LINE("filter", runFilter);
DOC_EDIT_LINE("markers", runMarkers);
DOC_EDIT_LINE("merge", runMerge);
DOC_EDIT_LINE("vectorize", runVectorize);
DOC_EDIT_LINE("fill", runFill);
DOC_EDIT_LINE("reverse", runReverse);
DOC_EDIT_LINE("smooth", runSmooth);
DOC_EDIT_LINE("swap", runSwap);
DOC_EDIT_LINE("path-start", runPathStart);
