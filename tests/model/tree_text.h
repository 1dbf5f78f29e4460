// Helpers of the element-tree tests: an in-memory text feeder, text and
// archive round trips, and a visitor that records what it receives.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/file.h"
#include "shapecore/model/element.h"
#include "shapecore/model/point.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

namespace tree_text {

// Collects what is written; serves a text for reading.
using StringFeeder = CKStringTextFeeder;

inline std::string toText(IKTextable& object)
{
    StringFeeder f;
    object.writeText(&f);
    return f.text();
}

// Reads an object's text after its class name with its own reader.
inline int fromText(IKTextable& object, const std::string& text, char* err, IKClassFactory* factory)
{
    StringFeeder f(text);
    return object.fromText(&f, err, factory);
}

// Stores the object into an archive and reads it back as a new object.
template <class T>
T* archiveRoundTrip(T& object)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&object);
        ar.Close();
    }
    std::vector<BYTE> bytes = file.GetBytes();
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CObject* read = ar.ReadObject(object.GetRuntimeClass());
    return static_cast<T*>(read);
}

// Records every call as a line of text; answers `passes` for every element,
// or the per-type answer when one is set.
class RecordingVisitor : public CKElementVisitor {
public:
    std::vector<std::string> calls;
    int passes = 1;
    int compoundPasses = -100;  // -100: use `passes`

    static std::string pt(const CKPoint& p)
    {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%.4f,%.4f)", p.x, p.y);
        return buf;
    }
    void moveTo(const CKPoint& p) override { calls.push_back("M" + pt(p)); }
    void lineTo(const CKPoint& p) override { calls.push_back("L" + pt(p)); }
    void curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& e) override
    {
        calls.push_back("C" + pt(c1) + pt(c2) + pt(e));
    }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override { calls.push_back("A"); }
    int beginElement(CKElement* e, CKTransformer*) override
    {
        calls.push_back("B" + std::to_string(e->getElementType()));
        if (compoundPasses != -100 && e->isElementType(0x18))
            return compoundPasses;
        return passes;
    }
    void endElement(CKElement* e) override { calls.push_back("E" + std::to_string(e->getElementType())); }
};

}  // namespace tree_text
