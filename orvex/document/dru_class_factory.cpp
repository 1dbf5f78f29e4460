/*
 * Turns a class word into a newly made object. The base factory is asked first, then the fixed
 * table, then the classes added through registerProgramClass; the first match wins, so a
 * registered word cannot replace an earlier one. The factory also keeps one generation budget,
 * made on first request.
 */
#include "orvex/document/dru_class_factory.h"

#include "orvex/document/bitmap.h"
#include "orvex/document/die_position.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/font_info.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/palettes.h"
#include "orvex/document/spline_to.h"
#include "orvex/document/text_element.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "platform/cstring.h"

#include <vector>

namespace {

// Gives each class a plain function of the same signature, so that it fits the table; the class
// needs a default constructor.
template <class T>
CObject* make()
{
    return new T;
}

struct ProgramClass {
    const wchar_t* word;
    CObject* (*create)();
};

// The document's own classes, in the order they are looked up.
const ProgramClass kProgramClasses[] = {
    {L"CKCutSetting", make<CKCutSetting>},
    {L"CKEngraveSetting", make<CKEngraveSetting>},
    {L"CKBitmap", make<CKBitmap>},
    {L"CKEngraveArea", make<CKEngraveArea>},
    {L"CKIndexColor", make<CKIndexColor>},
    {L"CKColorPalette", make<CKColorPalette>},
    {L"CKSplineTo", make<CKSplineTo>},
    {L"CKDiePosition", make<CKDiePosition>},
    {L"CKText", make<CKText>},
    {L"CKJumpFileLabel", make<CKJumpFileLabel>},
    {L"CKFontInfo", make<CKFontInfo>},
};

// The kinds registered from above (filled while the library loads, read
// afterwards).
std::vector<ProgramClass>& registeredClasses()
{
    // Made on the first call, so registering works even from static initialisers of other source
    // files.
    static std::vector<ProgramClass> classes;
    return classes;
}

} // namespace

// The limits count on the first call only: after (100, 500), a call with (10, 20) returns the
// budget made with 100 and 500.
CKGenerationBudget& CDRUClassFactory::generationBudget(size_t pieces, size_t steps)
{
    if (m_pBudget == nullptr)
        m_pBudget = std::make_unique<CKGenerationBudget>(pieces, steps);
    return *m_pBudget;
}

// Only the pointer to the word is stored, so the string must outlive the registration.
void registerProgramClass(const wchar_t* word, CObject* (*create)())
{
    registeredClasses().push_back({word, create});
}

void* CDRUClassFactory::create(const CString& name)
{
    if (void* made = CKBaseClassFactory::create(name))
        return made;
    for (const ProgramClass& c : kProgramClasses) {
        if (name == c.word)
            return static_cast<void*>(c.create());
    }
    for (const ProgramClass& c : registeredClasses()) {
        if (name == c.word)
            return static_cast<void*>(c.create());
    }
    // An unknown word gives null, which the caller must expect.
    return nullptr;
}
