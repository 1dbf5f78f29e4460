// libFuzzer target: arbitrary bytes through the G-code (TAP) reader, and the
// address-word reader on every line. A drawing that comes back is boxed and
// copied. Any crash, overrun or endless loop is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "intake/tap_file.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<CKRootCompound> root(readTapBytes(bytes));
    if (root != nullptr) {
        (void)root->getBBox();
        std::unique_ptr<CKRootCompound> copy(root->duplicate());
    }
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        for (char letter : {'N', 'G', 'X', 'Y', 'I', 'J'})
            (void)readTapWord(line, letter);
        start = end + 1;
    }
    platform::clearShownMessageBoxes();
    return 0;
}
