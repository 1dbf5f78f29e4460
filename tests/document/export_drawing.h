// The drawing the tests of the AI and G-code exports save: three shapes, a
// single-line text placed by its own transformer, a TrueType text and a
// picture, as the operator makes them, with the boxes of the paths a job
// would burn (burned_paths).
#pragma once

#include <string>

#include "document/bitmap_test_support.h"
#include "orvex/document/text_element.h"
#include "platform/dc.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace export_drawing {

// Adds the drawing to the root; false when a text gave no outline.
inline bool fill(CKRootCompound* root, const CString& pictureName)
{
    const auto add = [&](CKElement* e) {
        root->addChildElement(e);
        e->syncParent(root);
    };
    auto* triangle = new CKPath(CKPoint(10, 10));
    triangle->addSegment(new CKLineTo(CKPoint(30, 10)));
    triangle->addSegment(new CKLineTo(CKPoint(20, 25)));
    triangle->addSegment(new CKLineTo(CKPoint(10, 10)));
    add(triangle);
    add(new CKPath(CKRect(40, 10, 60, 30)));
    auto* line = new CKPath(CKPoint(5, 40));
    line->addSegment(new CKLineTo(CKPoint(70, 45)));
    add(line);
    CDC dc;
    auto* single = new CKText();
    single->m_FontInfo.m_bSingleLine = 1;
    single->m_FontInfo.m_sFontFaceNameEN = CString::FromUtf8(std::string(ORVEX_BIN_DIR) + "/Font/EN/romans.shx");
    single->m_FontInfo.m_sFontFaceNameCH = CString::FromUtf8(std::string(ORVEX_BIN_DIR) + "/Font/CH/Chin2.shx");
    single->m_FontInfo.m_dFontHeight = 12.0;
    single->setText(L"SINGLE line 7");
    const bool singleDrawn = single->generatePaths(&dc);
    // Placed by its own transformer, as the view places a text.
    single->setTransformer(CKTransformer(1, 0, 20, 0, 1, 60));
    add(single);
    auto* trueType = new CKText();
    trueType->m_FontInfo.m_sFontFaceName = L"DejaVu Sans";
    trueType->m_FontInfo.m_dFontHeight = 10.0;
    trueType->setText(L"Ab");
    const bool trueTypeDrawn = trueType->generatePaths(&dc);
    add(trueType);
    CKBitmap* bitmap = bmp_test::element(bmp_test::DibShape{});
    bitmap->setName(pictureName);
    add(bitmap);
    return singleDrawn && trueTypeDrawn;
}

} // namespace export_drawing
