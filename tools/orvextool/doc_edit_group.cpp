// "doc edit" lines of the group, ungroup, transform and mirror operations;
// all work on the selection except ungroup.
//   group | ungroup ID | ungroup-all
//   transform XX XY X0 YX YY Y0
//   mirror h|v [AXIS]      (default axis: the middle of the selection box)
//   retransform XX XY X0 YX YY Y0 XX XY X0 YX YY Y0   (old, then new)
#include "orvex/document/document.h"
#include "orvex/editing/group_operations.h"
#include "orvex/editing/transform_operations.h"
#include "shapecore/model/lists.h"
#include "tools/orvextool/doc_edit.h"

namespace {

using orvextool::DocEditContext;
using orvextool::parseNumber;
using orvextool::PointerList;
using orvextool::ScriptError;

CKTransformer transformerFrom(const std::vector<std::string>& words, size_t first)
{
    return CKTransformer(parseNumber(words[first]), parseNumber(words[first + 1]), parseNumber(words[first + 2]),
                         parseNumber(words[first + 3]), parseNumber(words[first + 4]), parseNumber(words[first + 5]));
}

void runGroup(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1)
        throw ScriptError{"usage: group"};
    PointerList selection(context.selectionCopy());
    context.execute(new CKOpMakeCompound(&context.document(), context.view(), selection.get()));
}

void runUngroup(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 2)
        throw ScriptError{"usage: ungroup ID"};
    CKElement* compound = context.rootChild(words[1]);
    context.execute(new CKOpReleaseCompound(&context.document(), context.view(), compound));
}

void runUngroupAll(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1)
        throw ScriptError{"usage: ungroup-all"};
    PointerList selection(context.selectionCopy());
    context.execute(new CKOpReleaseAllCompounds(&context.document(), context.view(), selection.get()));
}

void runTransform(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 7)
        throw ScriptError{"usage: transform XX XY X0 YX YY Y0"};
    const CKTransformer t = transformerFrom(words, 1);
    PointerList selection(context.selectionCopy());
    context.execute(new CKOpTransformElements(&context.document(), context.view(), selection.get(), t));
}

void runMirror(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if ((words.size() != 2 && words.size() != 3) || (words[1] != "h" && words[1] != "v"))
        throw ScriptError{"usage: mirror h|v [AXIS]"};
    // H-Mirror flips left to right about the middle of the box's left and
    // right, V-Mirror top to bottom about the middle of its top and bottom.
    const bool vertical = words[1] == "v";
    double axis = 0.0;
    if (words.size() == 3) {
        axis = parseNumber(words[2]);
    } else {
        const CKRect box = context.document().getSelectionBBox();
        axis = vertical ? (box.top + box.bottom) / 2.0 : (box.left + box.right) / 2.0;
    }
    PointerList selection(context.selectionCopy());
    context.execute(new CKOpMirrorElements(&context.document(), context.view(), selection.get(), vertical, axis));
}

void runRetransform(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 13)
        throw ScriptError{"usage: retransform XX XY X0 YX YY Y0 XX XY X0 YX YY Y0"};
    const CKTransformer oldT = transformerFrom(words, 1);
    const CKTransformer newT = transformerFrom(words, 7);
    PointerList selection(context.selectionCopy());
    context.execute(new CKOpTransformSelection(&context.document(), context.view(), selection.get(), oldT, newT));
}

} // namespace

DOC_EDIT_LINE("group", runGroup);
DOC_EDIT_LINE("ungroup", runUngroup);
DOC_EDIT_LINE("ungroup-all", runUngroupAll);
DOC_EDIT_LINE("transform", runTransform);
DOC_EDIT_LINE("mirror", runMirror);
DOC_EDIT_LINE("retransform", runRetransform);
