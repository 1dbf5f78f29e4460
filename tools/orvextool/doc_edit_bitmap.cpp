// "doc edit" lines of the bitmap operations. ID is a root child that is a
// bitmap.
//   bitmap ID mirror v|h        (v: top to bottom, h: left to right)
//   bitmap ID rotate 90|-90
//   bitmap ID invert
//   unfilter ID                 (releases the bitmap's inset elements)
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/editing/bitmap_operations.h"
#include "shapecore/model/lists.h"
#include "tools/orvextool/doc_edit.h"

namespace {

using orvextool::DocEditContext;
using orvextool::PointerList;
using orvextool::ScriptError;

CKBitmap* bitmapOf(DocEditContext& context, const std::string& word)
{
    auto* bitmap = dynamic_cast<CKBitmap*>(context.rootChild(word));
    if (bitmap == nullptr)
        throw ScriptError{"element " + word + " is not a bitmap"};
    return bitmap;
}

void runBitmap(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() < 3)
        throw ScriptError{"usage: bitmap ID mirror v|h | rotate 90|-90 | invert"};
    CKBitmap* bitmap = bitmapOf(context, words[1]);
    int kind = 0;
    if (words[2] == "mirror" && words.size() == 4 && (words[3] == "v" || words[3] == "h"))
        kind = words[3] == "v" ? CKOpChangeBMP::MIRROR_VERTICAL : CKOpChangeBMP::MIRROR_HORIZONTAL;
    else if (words[2] == "rotate" && words.size() == 4 && (words[3] == "90" || words[3] == "-90"))
        kind = words[3] == "90" ? CKOpChangeBMP::ROTATE_90 : CKOpChangeBMP::ROTATE_MINUS_90;
    else if (words[2] == "invert" && words.size() == 3)
        kind = CKOpChangeBMP::INVERT;
    else
        throw ScriptError{"usage: bitmap ID mirror v|h | rotate 90|-90 | invert"};
    PointerList list(new CKObList);
    list.get()->AddTail(bitmap);
    context.execute(new CKOpChangeBMP(&context.document(), context.view(), list.get(), kind));
}

void runUnfilter(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 2)
        throw ScriptError{"usage: unfilter ID"};
    CKBitmap* bitmap = bitmapOf(context, words[1]);
    context.execute(new CKOpDivideBmp(&context.document(), context.view(), bitmap));
}

} // namespace

DOC_EDIT_LINE("bitmap", runBitmap);
DOC_EDIT_LINE("unfilter", runUnfilter);
