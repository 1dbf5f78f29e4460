// The registry form of the fitting parameters: subkey "smoothing" with four
// DWORD values, the tolerance in hundredths.
#include "shapecore/kernel/smoothing_para.h"

#include <gtest/gtest.h>

namespace {

// The caller owns the returned handle and must close it. The key is created under the current user
// when absent and merely opened when present.
HKEY testKey()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\OrvexTest\\Fitting", 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_ALL_ACCESS, nullptr, &key, &disposition);
    return key;
}

// Creates the subkey when it is missing and sets one value in it, so values written earlier by
// writeToRegistry stay beside it.
void setDword(HKEY parent, const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExW(parent, L"smoothing", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                    &disposition);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

DWORD getDword(HKEY parent, const wchar_t* name)
{
    HKEY key = nullptr;
    // A marker that survives a failed open or query, so a missing value cannot pass for one of the
    // expected small numbers.
    DWORD value = 0xDEADBEEF;
    DWORD size = sizeof(value);
    if (RegOpenKeyExW(parent, L"smoothing", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
    }
    return value;
}

} // namespace

TEST(SmoothingPara, DefaultsAndRegistryForm)
{
    // The key is non-volatile, so an interrupted run can leave it behind. The first read below
    // needs a parent without the "smoothing" subkey.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\OrvexTest");
    HKEY parent = testKey();

    CKSmoothingPara para;
    EXPECT_DOUBLE_EQ(para.getTolerance(), 0.15);
    EXPECT_EQ(para.getApproxType(), 0);
    EXPECT_EQ(para.getSharpCorner(), 4);
    EXPECT_FALSE(para.getRoundCorner());

    para.setTolerance(0.99);
    para.readFromRegistry(parent);  // no subkey: nothing changes
    EXPECT_DOUBLE_EQ(para.getTolerance(), 0.99);

    CKSmoothingPara written;
    written.setRoundCorner(true);
    written.setApproxType(2);
    written.writeToRegistry(parent);
    EXPECT_EQ(getDword(parent, L"Tol"), 15u);
    EXPECT_EQ(getDword(parent, L"ApproxType"), 2u);
    EXPECT_EQ(getDword(parent, L"SharpCorner"), 4u);
    EXPECT_EQ(getDword(parent, L"RoundCorners"), 1u);

    setDword(parent, L"Tol", 37);
    setDword(parent, L"RoundCorners", 2);  // only exactly 1 is on
    CKVectorizingPara read;
    // Turned on beforehand so that the false below has to come from the stored 2 and not from the
    // default.
    read.setRoundCorner(true);
    read.readFromRegistry(parent);
    EXPECT_DOUBLE_EQ(read.getTolerance(), 0.37);
    // Still the 2 that the earlier object wrote, since setDword replaced just Tol and
    // RoundCorners.
    EXPECT_EQ(read.getApproxType(), 2);
    EXPECT_FALSE(read.getRoundCorner());

    // 0.29 x 100 is 28.999... in binary: written as 29, it reads back whole.
    CKSmoothingPara drift;
    drift.setTolerance(0.29);
    drift.writeToRegistry(parent);
    EXPECT_EQ(getDword(parent, L"Tol"), 29u);
    CKSmoothingPara back;
    back.readFromRegistry(parent);
    EXPECT_DOUBLE_EQ(back.getTolerance(), 0.29);

    RegCloseKey(parent);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\OrvexTest");
}
