// libFuzzer target: arbitrary bytes through the stitch-file reader, with and
// without a palette, and the tree it gives written in the text form. Any
// crash, overrun, leak or endless loop is a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shapecore/model/dst_parser.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/text_feeder.h"

namespace {

class CountingPalette : public IKColorPalette {
public:
    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < m_colors.size(); ++i) {
            if (m_colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int found = findColor(rgb);
        if (found >= 0)
            return found;
        m_colors.push_back(rgb);
        return static_cast<int>(m_colors.size()) - 1;
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < m_colors.size() ? m_colors[index] : 0xFFFFFF;
    }

private:
    std::vector<COLORREF> m_colors;
};

// Swallows what is written.
class NullFeeder : public IKTextFeeder {
public:
    using IKTextFeeder::write;
    bool begin(bool) override { return true; }
    bool end() override { return true; }
    bool write(const char*, int length) override { return length >= 0; }
    int read(char*, int) override { return 0; }
    char getChar() override { return 0; }
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CountingPalette palette;
    CKDstParser parser;
    CKRootCompound* root = parser.parseBytes(&palette, data, size);
    NullFeeder out;
    root->writeText(&out);
    (void)root->getBBox();
    delete root;
    delete parser.parseBytes(nullptr, data, size);
    return 0;
}
