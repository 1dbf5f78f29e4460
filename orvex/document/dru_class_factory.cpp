#include "orvex/document/dru_class_factory.h"

#include "orvex/document/bitmap.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/document/die_position.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/spline_to.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/document/font_info.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/index_color.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "platform/cstring.h"

namespace {

template <class T>
CObject* make()
{
    return new T;
}

struct ProgramClass {
    const wchar_t* word;
    CObject* (*create)();
};

// The program's classes, in the order they are looked up. Element kinds of
// the program join this table as they are built.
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
    {L"CKGridDot", make<CKGridDot>},
    {L"CKLGPGrid", make<CKLGPGrid>},
};

} // namespace

void* CDRUClassFactory::create(const CString& name)
{
    if (void* made = CKBaseClassFactory::create(name))
        return made;
    for (const ProgramClass& c : kProgramClasses) {
        if (name == c.word)
            return static_cast<void*>(c.create());
    }
    return nullptr;
}
