// What a device's type code tells: the model name, the model tests, the
// firmware folder and the speed limits.
#include "orvex/settings/device.h"

#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/rd_others_setting.h"

namespace {

// One family's names, one column for each of the editions 14, 22 and 23.
struct ModelNames {
    int family;
    const wchar_t* ed14;
    const wchar_t* ed22;
    const wchar_t* ed23;
};

// Families 51 to 71 by edition; a null cell has no name.
const ModelNames MODEL_NAMES[] = {
    {51, L"WOF-OX", L"WOF-KE", L"VN"},
    {52, L"NRTD-OX", L"NRTD-KE", L"NRTD"},
    {53, L"NRTA-OX", L"NRTA-KE", L"NRTA"},
    {54, L"TORQ-OX", L"TORQ-KE", nullptr},
    {55, L"P-TORQ-OX", L"P-TORQ-KE", nullptr},
    {56, L"W-TORQ-OX", L"W-TORQ-KE", nullptr},
    {57, L"FYN-OX", L"FYN-KE", nullptr},
    {58, L"RGD-OX", L"RGD-KE", nullptr},
    {59, L"U-TORQ-OX", L"U-TORQ-KE", L"U-TORQ-OP"},
    {62, nullptr, L"NRTB-KE", L"NRTB-OP"},
    {63, L"DRU-OX", L"DRU-KE", nullptr},
    {64, L"QY-OX", L"QY-KE", nullptr},
    {66, L"U-NRTA-OX", L"U-NRTA-KE", nullptr},
    {67, L"PLC-OX", L"PLC-KE", nullptr},
    {68, L"G-TORQ-OX", L"G-TORQ-KE", nullptr},
    {69, nullptr, L"LGP-KE", nullptr},
    {70, L"GU-TORQ-OX", L"GU-TORQ-KE", nullptr},
    {71, L"ZU-OX", L"ZU-KE", L"ZU-OP"},
};

// The folder part starts with a backslash because getFolderName appends it straight to the
// edition's folder.
struct ModelFolder {
    int family;
    const wchar_t* folder;
};

const ModelFolder MODEL_FOLDERS[] = {
    {56, L"\\W-TORQ"}, {57, L"\\FYN"}, {58, L"\\RGD"},  {59, L"\\U-TORQ"}, {63, L"\\DRU"},   {64, L"\\QY"},
    {66, L"\\UNRTA"},  {67, L"\\PLC"}, {68, L"\\G-TORQ"}, {69, L"\\LGP"},  {70, L"\\GU-TORQ"}, {71, L"\\ZU"},
};

constexpr double HIGH_CUT_SPEED = 1666.667;
constexpr double LOW_CUT_SPEED = 333.333;
constexpr double HIGH_ENGRAVE_SPEED = 2500.0;
constexpr double LOW_ENGRAVE_SPEED = 1666.667;

} // namespace

CString CKDevice::getModelName() const
{
    return modelNameOf(m_iTypeCode);
}

// Splits the type code into family and edition, then takes the row by family and the column by
// edition. Family 51 with edition 14 gives "WOF-OX"; family 62 with edition 14 meets a null cell
// and gives an empty string, as does a family without a row.
CString CKDevice::modelNameOf(int typeCode)
{
    const int family = familyOf(typeCode);
    const int edition = editionOf(typeCode);
    // These two families have no row in MODEL_NAMES and are settled first; for them every edition
    // but 22 gives "OX".
    if (family == 90 || family == 99)
        return edition == 22 ? L"GU-TORQ-KE" : L"OX";
    for (const ModelNames& row : MODEL_NAMES) {
        if (row.family != family)
            continue;
        // An edition without a column ends up as null, the same as an empty cell, and must be
        // turned into an empty string below.
        const wchar_t* name = edition == 14 ? row.ed14 : edition == 22 ? row.ed22 : edition == 23 ? row.ed23 : nullptr;
        return name != nullptr ? CString(name) : CString();
    }
    return CString();
}

// Joins an edition folder and a family folder: edition 22 with family 59 gives "KE\U-TORQ", and
// edition 14 with family 51, which has no row, gives "OX\NORMAL". An unknown edition still gets
// its family part.
CString CKDevice::getFolderName(int typeCode)
{
    const int edition = editionOf(typeCode);
    CString folder = edition == 14 ? L"OX" : edition == 22 ? L"KE" : edition == 23 ? L"OP" : L"UnKnown";
    const int family = familyOf(typeCode);
    for (const ModelFolder& row : MODEL_FOLDERS) {
        if (row.family == family)
            return folder + row.folder;
    }
    return folder + L"\\NORMAL";
}

// Edition plays no part here. A family added to this test gets both the higher cutting and the
// higher engraving limit.
bool CKDevice::isHighSpeedFamily() const
{
    const int f = getFamily();
    return f == 19 || f == 48 || f == 49 || f == 90;
}

bool CKDevice::isWofOxOrKe() const
{
    return isModel(51, 14) || isModel(51, 22);
}

bool CKDevice::isWTorqOx() const
{
    return isModel(56, 14);
}

bool CKDevice::isLgpRd() const
{
    return isModel(69, 22) || isModel(69, 23);
}

bool CKDevice::isUNrtaOx() const
{
    return isModel(66, 14);
}

// Family 90 passes with any edition; other families need edition 13 or 14.
bool CKDevice::isOwnController() const
{
    const int ed = getEdition();
    return ed == 14 || ed == 13 || getFamily() == 90;
}

bool CKDevice::isQyOx() const
{
    return isModel(64, 14);
}

bool CKDevice::isXabOx() const
{
    return isModel(43, 14) || isModel(47, 14);
}

bool CKDevice::isGTorqOx() const
{
    return isModel(68, 14);
}

bool CKDevice::isGuTorqOx() const
{
    return isModel(70, 14);
}

bool CKDevice::isQizOx() const
{
    return isModel(65, 14);
}

bool CKDevice::isFynOx() const
{
    return isModel(57, 14);
}

bool CKDevice::isGenericFamily() const
{
    return getFamily() == 90;
}

bool CKDevice::isRgd() const
{
    return getFamily() == 58;
}

bool CKDevice::isUTorqOx() const
{
    return isModel(59, 14);
}

// The families differ by edition, so neither code is enough alone: family 53 passes with edition
// 22 but not 23, and family 62 the other way round.
bool CKDevice::asksDefaultParameters() const
{
    const int f = getFamily();
    const int ed = getEdition();
    if (ed == 22)
        return f == 51 || f == 52 || f == 53 || f == 54 || f == 69;
    if (ed == 23)
        return f == 51 || f == 52 || f == 62;
    return false;
}

bool CKDevice::isNrtdOrNrtbOp() const
{
    return isModel(52, 23) || isModel(62, 23);
}

bool CKDevice::isNrtdKe() const
{
    return isModel(52, 22);
}

bool CKDevice::isNrtaKe() const
{
    return isModel(53, 22);
}

bool CKDevice::isTorqKe() const
{
    return isModel(54, 22);
}

bool CKDevice::isWofOp() const
{
    return isModel(51, 23);
}

// Looks at the edition alone, whatever the family.
bool CKDevice::isRdController() const
{
    return isRdEdition(getEdition());
}

// Pairs each test's name with its member function, so a caller can run them all on a device in a
// loop. A test added to the class shows up there only once it has a row here.
const std::vector<CKDevice::ModelTest>& CKDevice::modelTests()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<ModelTest> TESTS = {
        {"isHighSpeedFamily", &CKDevice::isHighSpeedFamily},
        {"isWofOxOrKe", &CKDevice::isWofOxOrKe},
        {"isWTorqOx", &CKDevice::isWTorqOx},
        {"isLgpRd", &CKDevice::isLgpRd},
        {"isUNrtaOx", &CKDevice::isUNrtaOx},
        {"isOwnController", &CKDevice::isOwnController},
        {"isQyOx", &CKDevice::isQyOx},
        {"isXabOx", &CKDevice::isXabOx},
        {"isGTorqOx", &CKDevice::isGTorqOx},
        {"isGuTorqOx", &CKDevice::isGuTorqOx},
        {"isQizOx", &CKDevice::isQizOx},
        {"isFynOx", &CKDevice::isFynOx},
        {"isGenericFamily", &CKDevice::isGenericFamily},
        {"isRgd", &CKDevice::isRgd},
        {"hasFocusHead", &CKDevice::hasFocusHead},
        {"isUTorqOx", &CKDevice::isUTorqOx},
        {"asksDefaultParameters", &CKDevice::asksDefaultParameters},
        {"isNrtdOrNrtbOp", &CKDevice::isNrtdOrNrtbOp},
        {"isNrtdKe", &CKDevice::isNrtdKe},
        {"isNrtaKe", &CKDevice::isNrtaKe},
        {"isTorqKe", &CKDevice::isTorqKe},
        {"isWofOp", &CKDevice::isWofOp},
        {"isRdController", &CKDevice::isRdController},
    };
    return TESTS;
}

// Any one of the four conditions is enough for the higher limit; debug grants it whatever the
// model.
double CKDevice::getMaxCutSpeed(bool debug) const
{
    if (isHighSpeedFamily() || debug || isOwnController() || isRdController())
        return HIGH_CUT_SPEED;
    return LOW_CUT_SPEED;
}

// Unlike the cutting limit, this depends on the family alone: an RD controller outside the
// high-speed families still gets the lower value.
double CKDevice::getMaxEngraveSpeed() const
{
    return isHighSpeedFamily() ? HIGH_ENGRAVE_SPEED : LOW_ENGRAVE_SPEED;
}

// Finds the setting's class at run time; the first cast that succeeds decides. A class derived
// from another one in this chain has to be tested before it, or it would be reported under its
// base's name.
CString CKDevice::getAdvancedSettingName() const
{
    const CKAdvancedSetting* a = m_pAdvancedSetting;
    if (a == nullptr)
        return L"none";
    if (dynamic_cast<const CKTWYAdvancedSetting*>(a) != nullptr)
        return L"CKTWYAdvancedSetting";
    if (dynamic_cast<const CKFYNSetting*>(a) != nullptr)
        return L"CKFYNSetting";
    if (dynamic_cast<const CKUTORQSetting*>(a) != nullptr)
        return L"CKUTORQSetting";
    if (dynamic_cast<const CKXABAdvancedSetting*>(a) != nullptr)
        return L"CKXABAdvancedSetting";
    if (dynamic_cast<const CKQIZSetting*>(a) != nullptr)
        return L"CKQIZSetting";
    if (dynamic_cast<const CKJOVAdvancedSetting*>(a) != nullptr)
        return L"CKJOVAdvancedSetting";
    if (dynamic_cast<const CKRGXAdvancedSetting*>(a) != nullptr)
        return L"CKRGXAdvancedSetting";
    if (dynamic_cast<const CKRDOthersSetting*>(a) != nullptr)
        return L"CKRDOthersSetting";
    // Reached by a plain CKAdvancedSetting and also by any derived class that has no test above.
    return L"CKAdvancedSetting";
}
