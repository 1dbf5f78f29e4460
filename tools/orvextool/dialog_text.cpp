// The text, font and numbering-label dialogs for `orvextool dialog`:
// "text", "label" and "font". element=I edits root child I of the document
// (a text or a label; for "font" the element's font), else a new element is
// made; for "font" new=1 edits the font of a new label (saved in the
// registry form). After OK the element is generated as the view does and
// added to the document, or put in place of the edited one ("generate:
// no outline" when nothing could be built: the element is dropped as the
// view drops it). Script lines: "font" prints the dialog's font
// description in the text form (the font dialog prints it after its OK
// too); "preview OUT.png" (text) writes the preview picture.
#include "orvex/document/document.h"
#include "orvex/document/font_dialog.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/label_dialog.h"
#include "orvex/document/text_dialog.h"
#include "orvex/document/text_element.h"
#include "orvex/settings/setting.h"
#include "platform/app_profile.h"
#include "platform/dc.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"
#include "tools/orvextool/dialog_registry.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cstdio>
#include <functional>

namespace orvextool {

namespace {

// The program's own framework profile (section "KelmFont").
constexpr const wchar_t* kProfileKey = L"Local AppWizard-Generated Applications";

CKElement* rootChild(CKDoc* doc, int index)
{
    CKObList* children = doc->getRootCompound()->getChildElementList();
    if (children == nullptr || index < 0 || index >= static_cast<int>(children->GetCount()))
        return nullptr;
    return static_cast<CKElement*>(children->GetAt(children->FindIndex(index)));
}

void printFont(const CKFontInfo& font)
{
    CKFontInfo copy(font);
    CKStringTextFeeder out;
    copy.writeText(&out);
    std::printf("font %s\n", out.text().c_str());
}

// What OK does with the element: generated as the view generates it, then
// added (a new one) or swapped for the edited one.
class ElementCommit {
public:
    ElementCommit(CKDoc* doc, CKCompound* element, CKElement* replaced)
        : m_pDoc(doc), m_pElement(element), m_pReplaced(replaced)
    {
    }
    ~ElementCommit() { delete m_pElement; }
    ElementCommit(const ElementCommit&) = delete;
    ElementCommit& operator=(const ElementCommit&) = delete;

    CKCompound* element() const { return m_pElement; }

    void commit()
    {
        CDC dc;
        bool generated = false;
        if (auto* text = dynamic_cast<CKText*>(m_pElement))
            generated = text->generatePaths(&dc);
        else if (auto* label = dynamic_cast<CKJumpFileLabel*>(m_pElement))
            generated = label->generatePaths(&dc);
        if (!generated) {
            std::printf("generate: no outline\n");
            return;
        }
        CKRootCompound* root = m_pDoc->getRootCompound();
        if (m_pReplaced != nullptr) {
            root->replaceChildElement(m_pReplaced, m_pElement);
            delete m_pReplaced;
            m_pReplaced = nullptr;
        } else {
            root->addChildElement(m_pElement);
        }
        m_pElement = nullptr;
    }

private:
    CKDoc* m_pDoc;
    CKCompound* m_pElement;  // owned until committed
    CKElement* m_pReplaced;  // the document's
};

// A model whose OK, once accepted, runs the commit.
template <class Model>
class Committing : public Model {
public:
    template <class... Args>
    explicit Committing(std::function<void()> commit, Args&&... args)
        : Model(std::forward<Args>(args)...), m_Commit(std::move(commit))
    {
    }

protected:
    void onOK() override
    {
        Model::onOK();
        if (this->getResult() == IDOK && m_Commit)
            m_Commit();
    }

private:
    std::function<void()> m_Commit;
};

std::shared_ptr<CAppProfile> programProfile()
{
    auto profile = std::make_shared<CAppProfile>(L"Orvex");
    profile->SetRegistryKey(kProfileKey);
    return profile;
}

// The element to edit (a copy of root child `element`, which OK replaces),
// or a new one.
template <class Element>
std::shared_ptr<ElementCommit> editedElement(DialogContext& c, const char* kind, int& mode)
{
    mode = c.has("element") ? 0 : 1;
    if (mode != 0)
        return std::make_shared<ElementCommit>(c.doc, new Element(), nullptr);
    auto* old = dynamic_cast<Element*>(rootChild(c.doc, c.integer("element", -1)));
    if (old == nullptr)
        throw DialogArgError(std::string("--arg element=I: root child I must be a ") + kind);
    return std::make_shared<ElementCommit>(c.doc, old->duplicate(), old);
}

DrivenDialog makeText(DialogContext& c)
{
    int mode = 1;
    auto commit = editedElement<CKText>(c, "text", mode);
    auto* text = static_cast<CKText*>(commit->element());
    auto model = std::make_unique<Committing<CKTextModel>>([commit] { commit->commit(); }, c.doc, text, c.setting,
                                                           mode);
    CKTextModel* m = model.get();
    DrivenDialog d;
    d.model = std::move(model);
    d.keep.push_back(commit);
    d.command = [m](const std::vector<std::string>& w) {
        if (w.size() == 1 && w[0] == "font") {
            printFont(m->getWorkingFont());
            return true;
        }
        if (w.size() != 2 || w[0] != "preview")
            return false;
        CImageDC* image = m->getPreviewImage();
        if (image == nullptr)
            throw DialogLineError{"preview: the dialog has no preview to write to " + w[1]};
        if (!image->SaveAsPng(utf8(localPath(w[1].c_str())).c_str()))
            throw DialogLineError{"preview: " + orvextool::cannotWrite(w[1], errno)};
        return true;
    };
    return d;
}

DrivenDialog makeLabel(DialogContext& c)
{
    int mode = 1;
    auto commit = editedElement<CKJumpFileLabel>(c, "numbering label", mode);
    auto* label = static_cast<CKJumpFileLabel*>(commit->element());
    auto profile = programProfile();
    auto model = std::make_unique<Committing<CKJumpFileLabelModel>>([commit] { commit->commit(); }, label, mode,
                                                                    c.doc, profile.get());
    CKJumpFileLabelModel* m = model.get();
    DrivenDialog d;
    d.model = std::move(model);
    d.keep.push_back(commit);
    d.keep.push_back(profile);
    d.command = [m](const std::vector<std::string>& w) {
        if (w.size() != 1 || w[0] != "font")
            return false;
        printFont(m->getWorkingFont());
        return true;
    };
    return d;
}

DrivenDialog makeFont(DialogContext& c)
{
    auto profile = programProfile();
    DrivenDialog d;
    d.keep.push_back(profile);
    CKFontInfo* info = nullptr;
    std::function<void()> regenerate;
    int mode = c.integer("new", 0);
    if (c.has("element")) {
        CKElement* element = rootChild(c.doc, c.integer("element", -1));
        int replacedMode = 0;
        std::shared_ptr<ElementCommit> commit;
        if (dynamic_cast<CKJumpFileLabel*>(element) != nullptr)
            commit = editedElement<CKJumpFileLabel>(c, "numbering label", replacedMode);
        else if (dynamic_cast<CKText*>(element) != nullptr)
            commit = editedElement<CKText>(c, "text", replacedMode);
        else
            throw DialogArgError("--arg element=I: root child I must be a text or a numbering label");
        if (auto* label = dynamic_cast<CKJumpFileLabel*>(commit->element()))
            info = &label->m_FontInfo;
        else
            info = &static_cast<CKText*>(commit->element())->m_FontInfo;
        regenerate = [commit] { commit->commit(); };
        d.keep.push_back(commit);
    } else {
        auto own = std::make_shared<CKFontInfo>();
        info = own.get();
        d.keep.push_back(own);
    }
    d.model = std::make_unique<Committing<CKFontModel>>(regenerate, c.doc, info, mode, profile.get());
    d.command = [info](const std::vector<std::string>& w) {
        if (w.size() != 1 || w[0] != "font")
            return false;
        printFont(*info);
        return true;
    };
    // The font the dialog's OK left.
    d.done = [info](int result) {
        if (result == IDOK)
            printFont(*info);
    };
    return d;
}

} // namespace

TOOL_DIALOG("text", makeText);
TOOL_DIALOG("label", makeLabel);
TOOL_DIALOG("font", makeFont);

} // namespace orvextool
