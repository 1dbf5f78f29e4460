// libFuzzer target: arbitrary bytes through the AI reader (layers, colour
// and path operators, split lines, pending text, text objects with a fake
// outliner so that the placement steps run), then the tree written back
// through the AI writer. Any crash, overrun or endless loop is a fault.
//
// Built and run as fuzz/dxf_reader.cpp says; for a longer run:
//   build-fuzz/bin/fuzz_ai_reader -max_total_time=120 -max_len=4096 \
//         -dict=fuzz/ai_reader.dict fuzz/seeds/ai_reader
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "intake/ai_file.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

class FuzzPalette : public IKColorPalette {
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

CKCompound* fakeOutline(const CString& text, double height, double)
{
    auto* compound = new CKCompound();
    auto* path = new CKPath(0.0, 0.0);
    path->addSegment(new CKLineTo(0.5 * text.GetLength(), height));
    compound->addChildElement(path);
    return compound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool kernel = (CKKelmBase::initialize(), true);
    (void)kernel;
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    FuzzPalette palette;
    CKAIFileParser parser;
    parser.setTextOutliner(fakeOutline);
    CKRootCompound* root =
        parser.parseBytes(&palette, std::string_view(reinterpret_cast<const char*>(data), size));
    (void)root->getBBox();
    CKAIFileParser writer;
    (void)writer.formatFile(root->getChildElementList(), &palette);
    delete root;
    return 0;
}
