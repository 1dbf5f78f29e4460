// "doc edit" lines of the engraving-area operations, on the selection, with
// the setting of engraving layer 0.
//   area define [PATH]             (PATH: a clip path's text form)
//   area wrapup T [CONNECTION]     (the selection's wrap-up contours)
//   area contours CKObList(...)    (the given contours)
//   area release
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/engrave_area_operations.h"
#include "orvex/settings/engrave_setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "tools/orvextool/doc_edit.h"

namespace {

using orvextool::DocEditContext;
using orvextool::parseInteger;
using orvextool::parseNumber;
using orvextool::PointerList;
using orvextool::ScriptError;

// Entry 0 comes back by reference, not as a copy, so the document must have an engraving palette
// with that entry present.
const CKEngraveSetting& layerZero(DocEditContext& context)
{
    return *context.document().getEngravingPalette()->getEngraveSetting(0);
}

// Paths only, in a new list owned by the caller.
CKObList* readPaths(DocEditContext& context, const std::string& text)
{
    // The list is held by a smart pointer until every element has passed, so the throw below does
    // not leak the list itself.
    std::unique_ptr<CKObList> list(context.readElements(text));
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        // GetNext returns the current element and moves pos on, which is why the loop has no step
        // of its own. Checking here lets callers use static_cast afterwards.
        if (dynamic_cast<CKPath*>(list->GetNext(pos)) == nullptr)
            throw ScriptError{"not a path"};
    }
    return list.release();
}

void runArea(DocEditContext& context, const std::string& line, const std::vector<std::string>& words)
{
    // A bare "area" gives an empty action, which matches no branch and ends in the usage error.
    const std::string what = words.size() > 1 ? words[1] : std::string();
    CKDoc& doc = context.document();
    if (what == "define") {
        const std::string text = orvextool::textAfterWords(line, 2);
        // Without PATH the clip stays null and is passed on as null.
        CKPath* clip = nullptr;
        if (!text.empty()) {
            std::unique_ptr<CKObList> paths(readPaths(context, text));
            if (paths->GetCount() != 1)
                throw ScriptError{"one clip path expected"};
            // RemoveHead takes the path out before the list is destroyed at the end of this block,
            // so the pointer can go on to the operation.
            clip = static_cast<CKPath*>(paths->RemoveHead());
        }
        // release() gives the copied list to the operation, whereas the release branch below only
        // lends its list with get().
        PointerList selection(context.selectionCopy());
        context.execute(new CKOpMakeEngraveArea(&doc, context.view(), layerZero(context), clip, selection.release(), 0));
    } else if (what == "wrapup" && (words.size() == 3 || words.size() == 4)) {
        const double thickness = parseNumber(words[2]);
        // "area wrapup 0.5" has three words and uses connection 0; "area wrapup 0.5 2" has four
        // and uses 2.
        const int connection = words.size() == 4 ? static_cast<int>(parseInteger(words[3], "connection")) : 0;
        PointerList selection(context.selectionCopy());
        std::unique_ptr<CKCompound> wrapped(
            CKCompound::genWrapupLine(*selection.get(), nullptr, thickness, connection, 0, 0));
        if (wrapped == nullptr)
            throw ScriptError{"the selection gives no wrap-up contour"};
        // The contours must leave the compound here, because wrapped deletes it when this branch
        // ends.
        CKObList* contours = wrapped->removeAllChildElements();
        context.execute(new CKOpMakeWULEngraveArea(&doc, context.view(), layerZero(context), contours,
                                                   selection.release()));
    } else if (what == "contours" && words.size() >= 3) {
        CKObList* contours = readPaths(context, orvextool::textAfterWords(line, 2));
        PointerList selection(context.selectionCopy());
        context.execute(new CKOpMakeWULEngraveArea(&doc, context.view(), layerZero(context), contours,
                                                   selection.release()));
    } else if (what == "release" && words.size() == 2) {
        PointerList selection(context.selectionCopy());
        context.execute(new CKOpReleaseEngraveAreas(&doc, context.view(), selection.get()));
    } else {
        // A known action with a wrong word count also lands here, such as "area wrapup" without T
        // or "area release 3".
        throw ScriptError{"usage: area define [PATH] | wrapup T [CONNECTION] | contours CKObList(...) | release"};
    }
}

} // namespace

DOC_EDIT_LINE("area", runArea);
