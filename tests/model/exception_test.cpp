// The library frame's classes: CKException, CKReporter and the start-up and
// shut-down calls of CKKelmBase.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/file.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/reporter.h"

TEST(Exception, CarriesMessageAndTypeThroughThrowAndCopy)
{
    try {
        throw CKException("File does not exist.", CKException::TYPE_FILE_NOT_FOUND);
    } catch (const CKException& caught) {
        const CKException e = caught;  // held by value, as catchers do
        EXPECT_EQ(e.getMessage(), CString(L"File does not exist."));
        EXPECT_EQ(e.getType(), 2);
    }
    try {
        throw CKException("Failed in CKObList::toText.");
    } catch (const CKException& e) {
        EXPECT_EQ(e.getMessage(), CString(L"Failed in CKObList::toText."));
        EXPECT_EQ(e.getType(), 0);
    }

    const CKException wide(CString(L"\u4F60"), 1);
    CKException copy("x");
    copy = wide;
    EXPECT_EQ(copy.getMessage(), CString(L"\u4F60"));
    EXPECT_EQ(copy.getType(), 1);
    // Narrow messages are in the narrow code page.
    EXPECT_EQ(CKException("\xC4\xE3").getMessage(), CString(L"\u4F60"));
    EXPECT_EQ(CKException(static_cast<const char*>(nullptr)).getMessage(), CString(L""));
}

TEST(Reporter, WritesLinesToItsFileOrTheDebugOutput)
{
    CMemFile file;
    CKReporter reporter(&file);
    std::snprintf(reporter.getBuffer(), CKReporter::getBufferSize(), "      CKLineTo: (%.2f, %.2f)\n", 1.0, 2.5);
    reporter.report();
    reporter.report("second\n");
    const std::vector<BYTE> bytes = file.GetBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "      CKLineTo: (1.00, 2.50)\nsecond\n");

    // A buffer without its terminating zero is written up to its end, no further.
    CMemFile full;
    CKReporter filled(&full);
    std::fill(filled.getBuffer(), filled.getBuffer() + CKReporter::getBufferSize(), 'z');
    filled.report();
    EXPECT_EQ(full.GetLength(), static_cast<ULONGLONG>(CKReporter::getBufferSize()));

    // A copy shares the file and copies the buffer.
    CKReporter copy(reporter);
    EXPECT_EQ(copy.getFile(), &file);
    EXPECT_STREQ(copy.getBuffer(), reporter.getBuffer());

    // Without a file the text goes to the debugger output and nothing fails.
    CKReporter none;
    EXPECT_EQ(none.getFile(), nullptr);
    std::snprintf(none.getBuffer(), CKReporter::getBufferSize(), "trace %d\n", 1);
    none.report();
    none.report(nullptr);
}

TEST(KelmBase, InitializeAndCleanUpOpenAndCloseTheKernelWindow)
{
    const bool wasOpen = geoMemEntryCount() > 0;

    CKKelmBase::cleanUp();
    EXPECT_EQ(geoMemEntryCount(), 0);
    EXPECT_EQ(geoAlloc(16), nullptr);

    CKKelmBase::initialize();
    EXPECT_EQ(geoMemEntryCount(), 100);
    void* block = geoAlloc(16);
    ASSERT_NE(block, nullptr);
    geoFree(block);

    CKKelmBase::cleanUp();
    EXPECT_EQ(geoMemEntryCount(), 0);
    EXPECT_EQ(geoAlloc(16), nullptr);
    CKKelmBase::cleanUp();  // a second clean-up does nothing more
    EXPECT_EQ(geoMemEntryCount(), 0);

    if (wasOpen)
        CKKelmBase::initialize();
}
