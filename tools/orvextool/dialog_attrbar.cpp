// The element attribute bar for `orvextool dialog attrbar`: "sel I...|none"
// selects root children and runs the view's refresh, "boxes" prints each
// root child's box. The operations the bar asks for are printed as "op:"
// lines and run on the drawing through its history, as in the program.
#include "orvex/document/document.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/attribute_bar_operations.h"
#include "orvex/layers/ele_attribute_bar_model.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/element.h"
#include "shapecore/model/root_compound.h"
#include "tools/orvextool/dialog_registry.h"

#include <cstdio>
#include <cstdlib>

namespace orvextool {

namespace {

// Stands between the bar and its operations: an override prints the arguments it was given and
// then calls the base with the same ones, so the drawing still changes and the op line comes
// before anything the operation itself prints.
class PrintedBarHost : public CKAttributeBarOperations {
public:
    // The base is constructed before m_view, so its constructor may keep this pointer but must not
    // use the view yet.
    PrintedBarHost() : CKAttributeBarOperations(&m_view) {}
    void transformSelection(CKDoc* doc, const CKTransformer& t0, const CKTransformer& t1) override
    {
        std::printf("op: transform selection %g,%g,%g,%g,%g,%g -> %g,%g,%g,%g,%g,%g\n", t0.xx, t0.xy, t0.x0, t0.yx,
                    t0.yy, t0.y0, t1.xx, t1.xy, t1.x0, t1.yx, t1.yy, t1.y0);
        CKAttributeBarOperations::transformSelection(doc, t0, t1);
    }
    void mirrorSelection(CKDoc* doc, int direction, double axis) override
    {
        std::printf("op: mirror selection direction %d axis %g\n", direction, axis);
        CKAttributeBarOperations::mirrorSelection(doc, direction, axis);
    }
    void changeBitmap(CKDoc* doc, int mode) override
    {
        std::printf("op: change bitmap mode %d\n", mode);
        CKAttributeBarOperations::changeBitmap(doc, mode);
    }

private:
    CKNullOperationView m_view;
};

DrivenDialog makeAttrbar(DialogContext& c)
{
    // The model gets a bare pointer to the host, so the host has to outlive it; shared ownership
    // lets d.keep hold it below.
    auto host = std::make_shared<PrintedBarHost>();
    auto model = std::make_unique<CKEleAttributeBarModel>(c.setting, host.get());
    // Taken before the unique_ptr is moved into d.model; the move leaves the object where it is,
    // so the lambda's pointer stays good as long as d.model lives.
    CKEleAttributeBarModel* bar = model.get();
    CKDoc* doc = c.doc;
    bar->setDocument(doc);
    DrivenDialog d;
    d.command = [bar, doc](const std::vector<std::string>& w) {
        // Fetched anew for each line, since operations can change the drawing. With no list the
        // count is 0, so no index passes the range test and the null list is never used.
        CKObList* children = doc->getRootCompound()->getChildElementList();
        const long count = children != nullptr ? static_cast<long>(children->GetCount()) : 0;
        if (w[0] == "sel") {
            doc->clearSelection();
            for (size_t i = 1; i < w.size(); ++i) {
                char* end = nullptr;
                const long index = std::strtol(w[i].c_str(), &end, 10);
                // With three root children, "sel 0 3 2x" selects child 0 and prints a message for
                // 3 (out of range) and for 2x (strtol stops at the x). The word none passes both
                // branches, so "sel none" leaves the selection empty.
                if (w[i] != "none" && (*end != 0 || index < 0 || index >= count))
                    std::printf("sel: no root child %s\n", w[i].c_str());
                else if (w[i] != "none")
                    doc->addToSelection(static_cast<CKElement*>(children->GetAt(children->FindIndex(index))));
            }
            // Runs once, after the whole selection is built, and also when an index was refused; a
            // bad index does not stop the script.
            bar->updateFromSelection();
            return true;
        }
        if (w[0] == "boxes") {
            for (long i = 0; i < count; ++i) {
                const CKRect r = static_cast<CKElement*>(children->GetAt(children->FindIndex(i)))->getBBox();
                std::printf("box %ld %.3f,%.3f,%.3f,%.3f\n", i, r.left, r.top, r.right, r.bottom);
            }
            return true;
        }
        // Makes runLine report the line as unknown.
        return false;
    };
    d.model = std::move(model);
    d.keep.push_back(host);
    return d;
}

} // namespace

TOOL_DIALOG("attrbar", makeAttrbar);

} // namespace orvextool
