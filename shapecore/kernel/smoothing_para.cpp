/*
 * Loads and stores the fitting parameters as DWORD values in a registry subkey, with one pair of
 * helpers serving both parameter classes. Reading changes a field only when its value is present
 * with the right type and size, so defaults set beforehand survive. If the subkey cannot be opened
 * or created, both directions return without effect.
 */
#include "shapecore/kernel/smoothing_para.h"

#include <cmath>

IMPLEMENT_DYNAMIC(CKSmoothingPara, CObject)
IMPLEMENT_DYNAMIC(CKVectorizingPara, CObject)

namespace {

constexpr const wchar_t* SUBKEY = L"smoothing";

// The four fields of either class, as the registry form reads and writes them.
struct FitValues {
    // References to the object's own fields, so readValues assigns to them directly.
    double& tolerance;
    int& approxType;
    int& sharpCorner;
    bool& roundCorner;
};

bool queryDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = 0;
    DWORD data = 0;
    // Goes in as the buffer's capacity and comes back as the length of the data, which is why it
    // is tested afterwards along with the type.
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return false;
    value = data;
    return true;
}

void setDword(HKEY key, const wchar_t* name, DWORD value)
{
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void readValues(HKEY parent, FitValues v)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, SUBKEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD value = 0;
    // The cast to a signed type brings negative values back as negative; a stored 15 reads as
    // 0.15.
    if (queryDword(key, L"Tol", value))
        v.tolerance = static_cast<int32_t>(value) / 100.0;
    if (queryDword(key, L"ApproxType", value))
        v.approxType = static_cast<int32_t>(value);
    if (queryDword(key, L"SharpCorner", value))
        v.sharpCorner = static_cast<int32_t>(value);
    if (queryDword(key, L"RoundCorners", value))
        v.roundCorner = value == 1;
    RegCloseKey(key);
}

void writeValues(HKEY parent, double tolerance, int approxType, int sharpCorner, bool roundCorner)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(parent, SUBKEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return;
    // Rounded to the nearest hundredth, so a value survives being written
    // and read back (0.29 x 100 is 28.999...); a tolerance beyond the
    // 32-bit range is clamped.
    const double scaled = std::round(tolerance * 100.0);
    // Stays 0 for NaN. The range tests must come before the cast, because converting an
    // out-of-range double to int32_t is undefined.
    int32_t tol = 0;
    if (scaled >= 2147483647.0)
        tol = INT32_MAX;
    else if (scaled <= -2147483648.0)
        tol = INT32_MIN;
    else if (!std::isnan(scaled))
        tol = static_cast<int32_t>(scaled);
    setDword(key, L"Tol", static_cast<DWORD>(tol));
    setDword(key, L"ApproxType", static_cast<DWORD>(approxType));
    setDword(key, L"SharpCorner", static_cast<DWORD>(sharpCorner));
    setDword(key, L"RoundCorners", roundCorner ? 1u : 0u);
    RegCloseKey(key);
}

} // namespace

void CKFittingPara::readFromRegistry(HKEY key)
{
    readValues(key, {m_dTolerance, m_iApproxType, m_iSharpCorner, m_bRoundCorner});
}

void CKFittingPara::writeToRegistry(HKEY key) const
{
    writeValues(key, m_dTolerance, m_iApproxType, m_iSharpCorner, m_bRoundCorner);
}

CKSmoothingPara::~CKSmoothingPara() = default;

CKVectorizingPara::~CKVectorizingPara() = default;
