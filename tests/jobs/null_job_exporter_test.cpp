// The byte sink base: a null sink that counts, and the progress listener's
// cancel answer.
#include "orvex/jobs/job_exporter.h"
#include "shapecore/model/exception.h"

#include <gtest/gtest.h>

namespace {

// Exercises the exporter base class directly as a sink, then through two doubles: one whose write
// fails, and one that records each percent and returns a preset answer. That answer decides
// whether reportProgress returns or throws a CKException.
class Listener : public CKProgress {
public:
    int answer = 0;
    std::vector<int> percents;
    void setText(CString) override {}
    int setPercent(int percent) override
    {
        percents.push_back(percent);
        return answer;
    }
};

// Only write is replaced, so the inherited writeAndCount is what meets the failure.
class FailingSink : public CKJobExporter {
public:
    bool write(const void*, int) override { return false; }
};

TEST(NullJobExporter, AcceptsEverythingAndStoresNothing)
{
    CKJobExporter sink;
    const char bytes[] = "abc";
    EXPECT_TRUE(sink.open());
    EXPECT_TRUE(sink.seek(5, 1));
    EXPECT_TRUE(sink.seekToEnd());
    EXPECT_TRUE(sink.writeAndCount(bytes, 3));
    EXPECT_TRUE(sink.writeAndCount(bytes, 2));
    EXPECT_EQ(sink.getLength(), 0u);
    // 3 + 2: the lengths passed in add up although getLength stays 0.
    EXPECT_EQ(sink.getByteCount(), 5);
    EXPECT_TRUE(sink.close());

    FailingSink failing;
    EXPECT_FALSE(failing.writeAndCount(bytes, 3));
    EXPECT_EQ(failing.getByteCount(), 3) << "the count grows also when the write fails";
}

TEST(NullJobExporter, ProgressIsTruncatedAndOnlyAnAnswerOfOneCancels)
{
    CKJobExporter sink;
    sink.reportProgress(50.0); // no listener: nothing happens
    Listener listener;
    sink.setProgress(&listener);
    // 2 is nonzero yet must not cancel, so testing the answer for mere truth would fail here.
    for (int answer : {0, 2}) {
        listener.answer = answer;
        EXPECT_NO_THROW(sink.reportProgress(99.9));
    }
    EXPECT_EQ(listener.percents, (std::vector<int>{99, 99}));
    listener.answer = 1;
    try {
        sink.reportProgress(10.0);
        // Without this, a call that returns normally would skip the catch and pass unnoticed.
        ADD_FAILURE() << "no cancel";
    } catch (const CKException& e) {
        EXPECT_EQ(e.getType(), CKException::TYPE_CANCELLED);
        EXPECT_TRUE(e.getMessage().IsEmpty());
    }
}

} // namespace
