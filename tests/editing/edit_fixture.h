// Shared pieces of the edit-operation tests: a document whose root holds
// labelled paths, the document text, and the call sequences every operation
// is checked with (undo gives the text back byte for byte, redo the text
// after execute; deleting the operation in any state frees exactly what it
// owns, which the sanitizers check).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/recording_view.h"
#include "orvex/document/document.h"
#include "orvex/editing/operation.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

namespace edittest {

// A path from (label, 0) to (label, 10) whose colour index is its label.
inline CKPath* labelled(int label)
{
    auto* path = new CKPath(label, 0);
    path->addSegment(new CKLineTo(label, 10));
    path->setColorIndex(label);
    return path;
}

// A path from the first point through lines to the others.
inline CKPath* polyline(std::initializer_list<CKPoint> points, int colour = 1)
{
    auto it = points.begin();
    auto* path = new CKPath(*it);
    for (++it; it != points.end(); ++it)
        path->addSegment(new CKLineTo(*it));
    path->setColorIndex(colour);
    return path;
}

inline CKElement* childAt(CKCompound* compound, int index)
{
    CKObList* list = compound->getChildElementList();
    return static_cast<CKElement*>(list->GetAt(list->FindIndex(index)));
}

// "x,y x,y ..." of a path's start and every segment end.
inline std::string nodes(const CKElement* element)
{
    auto* path = const_cast<CKPath*>(static_cast<const CKPath*>(element));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g,%g", path->getStartPt().x, path->getStartPt().y);
    std::string text = buffer;
    if (CKObList* list = path->getSegmentList()) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            const CKPoint p = static_cast<CKSegment*>(list->GetNext(pos))->getEndPt();
            std::snprintf(buffer, sizeof buffer, " %g,%g", p.x, p.y);
            text += buffer;
        }
    }
    return text;
}

inline std::string textOf(CKTextableObj* object)
{
    CKStringTextFeeder f;
    object->writeText(&f);
    return f.text();
}

// The colour indexes of the list's elements, joined by ",".
inline std::string labels(const CObList* list)
{
    std::string text;
    if (list == nullptr)
        return text;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const auto* element = static_cast<const CKElement*>(list->GetNext(pos));
        if (!text.empty())
            text += ',';
        text += std::to_string(element->getColorIndex());
    }
    return text;
}

// A pointer list the test keeps (emptied before it is destroyed).
struct Pointers {
    CKObList list;
    Pointers(std::initializer_list<CKElement*> elements)
    {
        for (CKElement* e : elements)
            list.AddTail(e);
    }
    ~Pointers() { list.RemoveAll(); }
};

inline CKObList* ownedList(std::initializer_list<CKElement*> elements)
{
    auto* list = new CKObList;
    for (CKElement* e : elements)
        list->AddTail(e);
    return list;
}

class EditTest : public ::testing::Test {
protected:
    // Arc refits and curve conversions reach the geometry kernel.
    void SetUp() override { CKKelmBase::initialize(); }

    // The root holds paths labelled 1..count.
    void fill(int count)
    {
        for (int i = 1; i <= count; ++i) {
            CKPath* p = labelled(i);
            root->addChildElement(p);
            byLabel.push_back(p);
        }
        root->syncParent(nullptr);
    }
    CKElement* label(int i) { return byLabel[static_cast<size_t>(i - 1)]; }
    std::string children() { return labels(root->getChildElementList()); }
    std::string selection() { return labels(doc.getSelectList()); }
    std::string text()
    {
        CKStringTextFeeder f;
        doc.writeText(&f);
        return f.text();
    }

    // Runs the operation through execute, undo, redo, undo, redo and checks
    // the document text after each step: undo gives back the text before,
    // redo the text after execute. Answers the executed text.
    std::string checkRoundTrip(CKOperation* op)
    {
        const std::string before = text();
        op->execute();
        const std::string done = text();
        op->undo();
        EXPECT_EQ(text(), before) << "first undo";
        op->redo();
        EXPECT_EQ(text(), done) << "redo";
        op->undo();
        EXPECT_EQ(text(), before) << "second undo";
        op->redo();
        EXPECT_EQ(text(), done) << "second redo";
        return done;
    }

    CKDoc doc;
    CKRootCompound* root = doc.getRootCompound();
    RecordingView view;
    std::vector<CKElement*> byLabel;
};

// Runs "e" execute, "u" undo, "r" redo in order.
inline void play(CKOperation& op, const std::string& calls)
{
    for (char c : calls) {
        if (c == 'e')
            op.execute();
        else if (c == 'u')
            op.undo();
        else if (c == 'r')
            op.redo();
    }
}

// The call sequences that leave an operation in each of its states.
inline const std::vector<std::string>& everyState()
{
    static const std::vector<std::string> calls = {"", "e", "eu", "eur", "euru"};
    return calls;
}

} // namespace edittest

namespace edittest {

// For each state: a fresh document filled by `fill`, the operation made by
// `make`, the calls that reach the state, then the operation is deleted and
// the document after it; the sanitizers report any double or missing free.
inline void deleteInEveryState(const std::function<void(CKDoc&, CKRootCompound*)>& fill,
                               const std::function<CKOperation*(CKDoc&, CKRootCompound*, IKOperationView*)>& make)
{
    for (const std::string& calls : everyState()) {
        SCOPED_TRACE("calls '" + calls + "'");
        RecordingView view;
        auto doc = std::make_unique<CKDoc>();
        CKRootCompound* root = doc->getRootCompound();
        fill(*doc, root);
        root->syncParent(nullptr);
        CKOperation* op = make(*doc, root, &view);
        play(*op, calls);
        delete op;
        doc.reset();
    }
}

} // namespace edittest
