// "doc edit" lines of the window the script's tools draw into: view,
// layer, sides and image.
#include "tools/orvextool/doc_edit_window.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"

namespace orvextool {

// Repacks the picture into a tight buffer of 2000 x 2000 x 4 = 16,000,000 bytes and takes the
// checksum of that. Rows are found by the stride, so any padding between them stays out of the
// result. Without pixel rows the answer is 0.
uint32_t EditWindow::pictureCrc()
{
    int stride = 0;
    const unsigned char* rows = m_image.GetPixelRows(stride);
    if (rows == nullptr)
        return 0;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(WIDTH) * HEIGHT * 4);
    for (int y = 0; y < HEIGHT; ++y) {
        const unsigned char* row = rows + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < WIDTH; ++x) {
            uint32_t word = 0;
            for (int k = 0; k < 4; ++k)
                word |= static_cast<uint32_t>(row[x * 4 + k]) << (8 * k);
            // The fourth byte of a pixel is cleared so that it cannot affect the checksum. The
            // bytes 33 22 11 FF form the word FF112233, which becomes 00112233 and is stored as 33
            // 22 11 00.
            word &= 0x00FFFFFFu;
            for (int k = 0; k < 4; ++k)
                bytes.push_back(static_cast<unsigned char>(word >> (8 * k)));
        }
    }
    return crc32(bytes.data(), bytes.size());
}

// The context owns the window under the key "window", so the lines of one script share its
// transformer, picture and side count. The unchecked cast relies on that key holding nothing but
// an EditWindow.
EditWindow& editWindow(DocEditContext& context)
{
    std::unique_ptr<ScriptState>& state = context.state("window");
    if (state == nullptr)
        state = std::make_unique<EditWindow>();
    return static_cast<EditWindow&>(*state);
}

POINT parsePixel(const std::vector<std::string>& words, size_t at)
{
    if (at + 1 >= words.size())
        throw ScriptError{"a pixel point X Y is needed"};
    const long long x = parseInteger(words[at], "pixel");
    const long long y = parseInteger(words[at + 1], "pixel");
    // Within half the int range, the sum or difference of two accepted coordinates still fits in
    // an int.
    if (x < INT_MIN / 2 || x > INT_MAX / 2 || y < INT_MIN / 2 || y > INT_MAX / 2)
        throw ScriptError{"pixel out of range"};
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

namespace {

void runView(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 7)
        throw ScriptError{"usage: view XX XY X0 YX YY Y0"};
    double terms[6];
    for (int i = 0; i < 6; ++i)
        terms[i] = parseNumber(words[static_cast<size_t>(i) + 1]);
    // The transformer is set in one call, after all six terms have been parsed in the order they
    // are typed.
    editWindow(context).transformer().set(terms[0], terms[1], terms[2], terms[3], terms[4], terms[5]);
}

void runLayer(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 2)
        throw ScriptError{"usage: layer N"};
    const long long index = parseInteger(words[1], "layer");
    CKColorPalette* palette = context.document().getColorPalette();
    // -1 is accepted besides the palette's own indices: with three colours the range is -1 to 2.
    if (index < -1 || index >= palette->getCount())
        throw ScriptError{"no layer " + words[1]};
    palette->setCurrentIndex(static_cast<int>(index));
}

void runSides(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 2)
        throw ScriptError{"usage: sides N"};
    const long long sides = parseInteger(words[1], "side count");
    // Only the fit into an int is checked; zero and negative counts are stored as given.
    if (sides < INT_MIN || sides > INT_MAX)
        throw ScriptError{"side count out of range"};
    editWindow(context).setSides(static_cast<int>(sides));
}

void runImage(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1)
        throw ScriptError{"usage: image"};
    // The value is padded to eight digits, so a picture without pixel rows prints 00000000.
    std::printf("  image crc32=%08X\n", editWindow(context).pictureCrc());
}

} // namespace

} // namespace orvextool

DOC_EDIT_LINE("view", orvextool::runView);
DOC_EDIT_LINE("layer", orvextool::runLayer);
DOC_EDIT_LINE("image", orvextool::runImage);
DOC_EDIT_LINE("sides", orvextool::runSides);
