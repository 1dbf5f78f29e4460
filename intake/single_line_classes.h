// The character classes of single-line (shape font) text: how large each
// character is drawn and how far it is moved down, by what kind of
// character it is. The import library's text outliner and the program's
// text element lay single-line text out by the same classes.
#pragma once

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

} // namespace single_line
