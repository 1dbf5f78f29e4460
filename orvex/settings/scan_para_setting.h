// The scan and focus-test record of a machine with a focusing head: scan
// precision and speed, the focus heights, and four measured focus points.
// Kept in "\ScanPara.ini" of the device folder, section "ScanParaSetting".
// Lengths and the scan speed are stored as hundredths ("value x 100"); like
// every model record it reads nothing but "Version" when the file's version
// is not 1, and then leaves its file as it is when saved.
#pragma once

#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/z_height_map.h"

#include <map>

class CKElement;

class CKScanParaSetting : public CKAdvancedSetting {
public:
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;
    CKIniVersion* version() override { return &m_Version; }

    // The four focus points and the four real test values, as the page sets
    // and reads them.
    void setTestFocus(int a, int b, int c, int d);
    void getTestFocus(int& a, int& b, int& c, int& d) const;
    void setRealTest(double a, double b, double c, double d);
    void getRealTest(double& a, double& b, double& c, double& d) const;

    double m_dXPrecision = 2.0;     // "Xpre", mm
    double m_dYPrecision = 2.0;     // "Ypre", mm
    double m_dHeadFocusDis = 50.0;  // "HeadFocusDis", mm (X focus height)
    double m_dYHeadFocusDis = 10.0; // "YHeadFocusDis", mm (Y focus height)
    int m_iTestDis = 10;            // "TestDis", mm between test points
    int m_iTestFocus[4] = {0, 0, 0, 0};          // "TestFocus1".."TestFocus4"
    double m_dRealTest[4] = {0.0, 0.0, 0.0, 0.0}; // "RealTest1".."RealTest4", mm
    double m_dScanSpeed = 500.0;    // "ScanSpeed", mm/s
    bool m_bScan = true;            // "Scan"
    bool m_bDoRealTest = false;     // "doRealTest": use the real test data
    int m_iHeadUpDis = 10;          // "HeadUpDis", mm
    CKIniVersion m_Version;

    // The height maps that engraving with focus following follows, by
    // element (the elements only serve as keys). Not stored in the file:
    // nothing in the program measures them; a caller registers them for a
    // job and clears them afterwards.
    void setHeightMap(const CKElement* element, const CKZHeightMap& map) { m_HeightMaps[element] = map; }
    // The element's map, null when it has none.
    const CKZHeightMap* findHeightMap(const CKElement* element) const
    {
        auto it = m_HeightMaps.find(element);
        return it != m_HeightMaps.end() ? &it->second : nullptr;
    }
    void clearHeightMaps() { m_HeightMaps.clear(); }

    static constexpr const wchar_t* FILE_NAME = L"\\ScanPara.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"ScanParaSetting";

private:
    std::map<const CKElement*, CKZHeightMap> m_HeightMaps;
};
