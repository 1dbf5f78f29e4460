// libFuzzer target: arbitrary bytes through the BMP reader and, as the raw
// block of a bitmap element's text form, through the element's `bytes`
// reader; whatever either accepts is mirrored, turned and drawn. Any crash,
// overrun, leak or endless loop is a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "orvex/document/bitmap.h"
#include "orvex/document/bmp_parser.h"
#include "platform/dc_cairo.h"
#include "platform/message_box.h"
#include "shapecore/model/class_factory.h"
#include "shapecore/model/text_feeder.h"

namespace {


void exercise(CKBitmap& b)
{
    // Keep the work bounded: large pictures are only read.
    if (b.getPixelWidth() * static_cast<int64_t>(b.getPixelHeight()) > 4096)
        return;
    b.mirrorHorizontal();
    b.mirrorVertical();
    b.rotate(37.0, 0xFFFFFF);
    b.rotate(-90.0, 0);
    b.invert();
    CImageDC dc(16, 16);
    b.draw(&dc, nullptr, nullptr, 0, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
        return true;
    }();
    (void)quiet;

    CKBmpParser::Image image;
    if (CKBmpParser::readBytes(data, size, image) == CKBmpParser::Outcome::Ok) {
        BYTE* block = new BYTE[image.block.size()];
        std::memcpy(block, image.block.data(), image.block.size());
        CKBitmap b(0, CString(), static_cast<int>(image.block.size()), block, image.widthMm, image.heightMm,
                   CKPoint(0, 0));
        exercise(b);
    }

    std::string text = "(sx=0,sy=0,w=10,h=10,bytes=" + std::to_string(size) + "(";
    text.append(reinterpret_cast<const char*>(data), size);
    text += "))";
    CKStringTextFeeder feeder(text);
    CKBaseClassFactory factory;
    CKBitmap b;
    char err[IKTextable::ERROR_SIZE] = "";
    if (b.fromText(&feeder, err, &factory) == 1)
        exercise(b);
    return 0;
}
