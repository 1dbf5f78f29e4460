// The character classes of single-line (shape font) text: how large each
// character is drawn and how far it is moved down, by what kind of
// character it is, and the cell each character stands in on its line. The
// import library's text outliner and the program's text element lay
// single-line text out by the same rules.
#pragma once

#include "shapecore/model/compound.h"
#include "shapecore/model/transformer.h"

namespace single_line {

// A letter or digit: its size as a part of the letter size, and whether it
// descends below the line (moved down by a third of the text height).
struct LetterClass {
    double factor = 1.0;
    bool descends = false;
};

// Small letters without ascender or descender are half size; "g p q y"
// descend; "j" is 1.33 times the size and descends; the rest are whole.
inline LetterClass letterClass(char c)
{
    switch (c) {
    case 'a': case 'c': case 'e': case 'm': case 'n': case 'o': case 'r':
    case 's': case 'u': case 'v': case 'w': case 'x': case 'z':
        return {0.5, false};
    case 'g': case 'p': case 'q': case 'y':
        return {1.0, true};
    case 'j':
        return {1.33, true};
    default:
        return {};
    }
}

// A symbol of a text of height h: its size (two thirds of h unless its
// class says otherwise); the classes of raised symbols set the vertical
// offset dy (negative is up), the others leave it as it is.
inline double symbolSize(char c, double h, double& dy)
{
    switch (c) {
    case '.':
    case ',':
        return 2.0 * h / 9.0;
    case ';':
    case ':':
        return 4.0 * h / 9.0;
    case '^':
    case '\'':
    case '"':
    case '~':
        dy = -2.0 * h / 3.0;
        return 2.0 * h / 9.0;
    case '*':
    case '=':
    case '-':
        dy = -h / 3.0;
        return 2.0 * h / 9.0;
    default:
        return 2.0 * h / 3.0;
    }
}

// Sets a character, drawn with the font's pen starting at the origin and
// then scaled by k about the origin, in its cell whose left edge lies at x,
// and answers the cell's right edge, where the next cell begins. The cell
// is the font's own: the pen's advance (font units) with the side bearings
// at fontScale (millimetres per font unit of the font's letters at the
// text's size; k when 0) and the ink at its scaled size, so that a
// character scaled to the font's size advances exactly by its advance times
// that scale, and a narrow letter keeps the room the font gives it. A font
// that gives no advance sets the character box to box.
inline double placeInCell(CKCompound* character, double x, double k, double advance, double fontScale)
{
    const CKRect box = character->getBBox();
    // The ink's edges in font units (the scale was about the pen's start).
    const double inkLeft = box.left / k;
    const double inkRight = box.right / k;
    double left = x;
    double right = x + (box.right - box.left);
    if (advance > 0.0) {
        const double bearing = fontScale > 0.0 ? fontScale : k;
        left = x + bearing * inkLeft;
        right = left + (box.right - box.left) + bearing * (advance - inkRight);
    }
    CKTransformer move(1, 0, left - box.left, 0, 1, 0);
    character->transform(&move);
    return right;
}

} // namespace single_line
