// The document's history: the modification counter's rules and the bound of
// 30 entries on each list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "orvex/document/document.h"
#include "orvex/editing/operation.h"
#include "platform/dialog_hook.h"

namespace {

// An operation that logs its calls and its deletion.
class LoggingOp : public CKOperation {
public:
    LoggingOp(CKDoc* doc, int id, std::string& log, std::set<int>& alive)
        : CKOperation(doc, nullptr), m_id(id), m_log(log), m_alive(alive)
    {
        m_alive.insert(id);
    }
    ~LoggingOp() override { m_alive.erase(m_id); }
    void execute() override
    {
        m_log += "e" + std::to_string(m_id);
        CKOperation::execute();
    }
    void undo() override
    {
        m_log += "u" + std::to_string(m_id);
        CKOperation::undo();
    }
    void redo() override
    {
        m_log += "r" + std::to_string(m_id);
        CKOperation::redo();
    }

private:
    int m_id;
    std::string& m_log;
    std::set<int>& m_alive;
};

// An operation that refuses its work before it runs.
class RefusingOp : public LoggingOp {
public:
    using LoggingOp::LoggingOp;
    CString refusal() const override { return L"Too much to do; nothing was done."; }
};

// Plays "e" (new operation), "u", "r", "s" (save) on the document.
struct HistoryPlayer {
    std::string log;
    std::set<int> alive;
    int next = 1;
    CKDoc doc;  // last, so that its operations go before what they log into

    void play(const std::string& steps)
    {
        for (char c : steps) {
            if (c == 'e')
                doc.executeOperation(new LoggingOp(&doc, next++, log, alive));
            else if (c == 'u')
                doc.undo();
            else if (c == 'r')
                doc.redo();
            else if (c == 's')
                doc.SetModifiedFlag(FALSE);  // what a successful save does
        }
    }
};

} // namespace

TEST(DocumentHistory, ModificationCounter)
{
    struct Case {
        const char* steps;
        int counter;
        bool modified;
    };
    const Case cases[] = {
        {"", 0, false},
        {"e", 1, true},
        {"ee", 2, true},
        {"eu", 0, false},
        {"eur", 1, true},
        // Save, undo past the save, change anew: still modified.
        {"esu", -1, true},
        {"esue", 2, true},
        {"esueu", 1, true},
        // Save, undo, redo: as saved again.
        {"esur", 0, false},
        // Nothing to undo or redo changes nothing, not even the counter.
        {"u", 0, false},
        {"r", 0, false},
        {"eruu", 0, false},
        {"eesuuu", -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        HistoryPlayer h;
        h.play(c.steps);
        EXPECT_EQ(h.doc.getModifyCount(), c.counter);
        EXPECT_EQ(h.doc.IsModified() != FALSE, c.modified);
    }
}

TEST(DocumentHistory, ListsAreBoundedAndANewOperationDropsTheRedoList)
{
    HistoryPlayer h;
    h.play(std::string(31, 'e'));
    // The 31st operation pushed the first one out and deleted it.
    EXPECT_EQ(h.doc.getUndoList().GetCount(), 30);
    EXPECT_EQ(h.alive.count(1), 0u);
    EXPECT_EQ(h.alive.size(), 30u);

    h.log.clear();
    h.play(std::string(31, 'u'));
    EXPECT_EQ(h.doc.getUndoList().GetCount(), 0);
    EXPECT_EQ(h.doc.getRedoList().GetCount(), 30);
    EXPECT_EQ(h.log.substr(0, 6), "u31u30");
    EXPECT_EQ(h.doc.getModifyCount(), 1);

    h.log.clear();
    h.play("rr");
    EXPECT_EQ(h.log, "r2r3");  // the operation undone last comes back first

    // A new operation deletes every undone one.
    h.play("e");
    EXPECT_EQ(h.doc.getRedoList().GetCount(), 0);
    EXPECT_EQ(h.alive, (std::set<int>{2, 3, 32}));
    EXPECT_EQ(h.doc.getModifyCount(), 4);
}

TEST(DocumentHistory, NullOperationIsIgnored)
{
    HistoryPlayer h;
    h.play("eu");
    h.doc.executeOperation(nullptr);
    EXPECT_EQ(h.doc.getRedoList().GetCount(), 1);
    EXPECT_EQ(h.doc.getModifyCount(), 0);
}

// An operation that says it refuses its work is not executed: the refusal
// is shown, the operation deleted, and neither list nor the modified mark
// changes (the redo list stays valid).
TEST(DocumentHistory, ARefusedOperationLeavesNoStepAndNoModifiedMark)
{
    HistoryPlayer h;
    h.play("eeu");
    h.log.clear();
    platform::DialogScript script;
    h.doc.executeOperation(new RefusingOp(&h.doc, 99, h.log, h.alive));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, CString(L"Too much to do; nothing was done."));
    EXPECT_EQ(h.log, "");
    EXPECT_EQ(h.alive, (std::set<int>{1, 2}));
    EXPECT_EQ(h.doc.getUndoList().GetCount(), 1);
    EXPECT_EQ(h.doc.getRedoList().GetCount(), 1);
    EXPECT_EQ(h.doc.getModifyCount(), 1);
    h.play("r");
    EXPECT_EQ(h.log, "r2");
}
