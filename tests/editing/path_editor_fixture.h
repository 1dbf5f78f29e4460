// The node editor's test fixture: a document, a view transformer, one
// editor, and the mouse as the view hands it to the editor.
#pragma once

#include <memory>
#include <vector>

#include "editing/edit_fixture.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/path_editor.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"

namespace edittest {

// A polyline on layer 0, as the editor's drawings are made.
inline CKPath* layer0Polyline(std::initializer_list<CKPoint> points)
{
    return polyline(points, 0);
}

inline POINT px(int x, int y)
{
    return POINT{x, y};
}

class PathEditorTest : public EditTest {
protected:
    template <class T>
    T* add(T* element)
    {
        root->addChildElement(element);
        root->syncParent(nullptr);
        return element;
    }
    // The view's press and release (the release point is not used).
    void press(POINT p) { editor.onEditNodeLButtonDown(p); }
    void release() { editor.onEditNodeLButtonUp(px(0, 0)); }
    // A first click that selects the path, then a press, a move to `to`
    // drawing on the window picture, and the release.
    void drag(POINT from, POINT to)
    {
        press(from);
        release();
        press(from);
        editor.onEditNodeMouseMove(to, &window);
        release();
    }
    // Empties both history lists (the document keeps that to itself).
    void clearHistory()
    {
        struct Access : CKDoc {
            static void clear(CKDoc& d) { (d.*(&Access::clearHistory))(); }
        };
        Access::clear(doc);
    }
    // The window picture's pixels.
    std::vector<uint32_t> pixels()
    {
        int stride = 0;
        const unsigned char* rows = window.GetPixelRows(stride);
        std::vector<uint32_t> out;
        for (int y = 0; y < kSize; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(rows + static_cast<size_t>(y) * stride);
            for (int x = 0; x < kSize; ++x)
                out.push_back(row[x] & 0xFFFFFF);
        }
        return out;
    }
    int segmentOf(POSITION position) { return position != nullptr ? CKPathEditor::segmentIndex(editor.getPath(), position) : -1; }

    static constexpr int kSize = 400;
    CKTransformer viewTransformer;
    CKPathEditor editor{&doc, &view, &viewTransformer};
    CImageDC window{kSize, kSize};
};

} // namespace edittest
