// The window that "doc edit" scripts draw into in place of the view: the
// view's document-to-screen transformer, its window picture (an image of
// WIDTH x HEIGHT pixels, white at first) and its client rectangle. The
// tools that the view hands these to take them from here.
//   view XX XY X0 YX YY Y0   the document-to-screen transformer (identity at first)
//   layer N                  the cut palette's current layer
//   sides N                  the settings' polygon side count (6 at first)
//   image                    prints "  image crc32=XXXXXXXX" of the window picture
#pragma once

#include <memory>

#include "platform/dc_cairo.h"
#include "shapecore/model/transformer.h"
#include "tools/orvextool/doc_edit.h"

namespace orvextool {

class EditWindow : public ScriptState {
public:
    static constexpr int WIDTH = 2000;
    static constexpr int HEIGHT = 2000;

    EditWindow() : m_image(WIDTH, HEIGHT) {}

    CKTransformer& transformer() { return m_transformer; }
    CImageDC& picture() { return m_image; }
    // The client rectangle: the whole picture.
    RECT clientRect() const { return RECT{0, 0, WIDTH, HEIGHT}; }
    // The polygon's side count as the settings hold it (any number).
    int sides() const { return m_iSides; }
    void setSides(int sides) { m_iSides = sides; }
    // The CRC-32 of the picture's rows, each WIDTH words 0x00RRGGBB in
    // little-endian byte order, top row first.
    uint32_t pictureCrc();

private:
    CKTransformer m_transformer;
    CImageDC m_image;
    int m_iSides = 6;
};

// The script's window, made at its first use.
EditWindow& editWindow(DocEditContext& context);

// Pixel coordinates "X Y" at words[at] and words[at + 1], whole numbers.
POINT parsePixel(const std::vector<std::string>& words, size_t at);

} // namespace orvextool
