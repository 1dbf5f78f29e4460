// Writes compiled shape fonts in every format the shape-font reader reads:
// unifont, bigfont, shapes 1.0 and shapes 1.1. The project's own fonts are
// made with it, and tests build their font fixtures with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One shape: its number (a byte for unifont and shapes files, a 16-bit code
// for bigfonts), its name and its shape bytes (ending with code 0).
struct ShxShape {
    uint32_t number = 0;
    std::string name;
    std::string bytes;
};

enum class ShxFormat { Unifont, Bigfont, Shapes10, Shapes11 };

// The font's information record: name, the heights above and below the
// baseline and the mode byte.
struct ShxFontInfo {
    std::string name;
    uint8_t above = 0;
    uint8_t below = 0;
    uint8_t modes = 0;
};

// The bytes of a font file holding the shapes in the given order. Bigfonts
// get one escape range covering the lead bytes 0x81 to 0xFE.
std::string writeShxFont(ShxFormat format, const ShxFontInfo& info, const std::vector<ShxShape>& shapes);

// The shapes of a bigfont's bytes in index order, the information entry
// and entries of code 0 left out; false (with the reason) for bytes that
// are no bigfont or whose index or shapes are cut off.
bool readBigfontShapes(const std::string& bytes, std::vector<ShxShape>& shapes, std::string& error);
