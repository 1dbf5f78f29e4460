// Stitch files through the library: the geometry library's decoder, one
// message box for invalid records, nothing invented for a file cut short.
#include <gtest/gtest.h>

#include "intake/dxf_test_support.h"
#include "intake/exports.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"

using namespace dxf_test;

namespace {

// Reads stitch fixtures through intake_parse, looked up by name in the loaded library, and
// compares the paths and the message boxes with a table. The list of shown boxes outlives a call,
// so it is cleared before each case and after the last. A missing file is reported by a thrown
// CKException pointer, which the catcher must delete.
const std::string kDst = std::string(ORVEX_TEST_DATA) + "/dst/";

TEST(DstThroughLibrary, FixturesAndMessages)
{
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    ASSERT_NE(parse, nullptr);
    struct Case {
        const char* file;
        std::vector<std::string> paths;
        std::vector<std::string> messages;
    };
    // A file cut short keeps the path read so far, and short.dst gives an empty root, not null,
    // without a message. Two invalid records share one box.
    const Case cases[] = {
        {"stitches.dst", {"c0 (0.1,0) L(0.1,-0.1) L(0.2,-0.1)"}, {}},
        {"colours.dst", {"c0 (0.1,0) L(0.2,0)", "c1 (0.2,-0.1) L(0.2,-0.2)"}, {}},
        {"invalid.dst", {"c0 (0.1,0) L(0.1,-0.1) L(0.2,-0.1)"}, {"Invalid code: 0 (2 records)"}},
        {"no_end.dst", {"c0 (0.1,0) L(0.1,-0.1)"}, {}},
        {"truncated.dst", {"c0 (0.1,0) L(0.1,-0.1)"}, {}},
        {"short.dst", {}, {}},
    };
    for (const Case& c : cases) {
        platform::clearShownMessageBoxes();
        ListPalette palette;
        std::unique_ptr<CKRootCompound> root(parse(&palette, CString::FromUtf8(kDst + c.file), L".dst"));
        ASSERT_NE(root, nullptr) << c.file;
        EXPECT_EQ(describeAll(root.get()), c.paths) << c.file;
        std::vector<std::string> messages;
        for (const auto& box : platform::shownMessageBoxes())
            messages.push_back(box.text.ToUtf8());
        EXPECT_EQ(messages, c.messages) << c.file;
    }
    platform::clearShownMessageBoxes();

    ListPalette palette;
    try {
        // Should the call return instead of throwing, delete frees the drawing before FAIL reports
        // it.
        delete parse(&palette, CString(L"/no/such/folder/x.dst"), L".dst");
        FAIL() << "no exception";
    } catch (CKException* e) {
        EXPECT_EQ(e->getMessage(), CString(L"File does not exist."));
        delete e;
    }
}

} // namespace
