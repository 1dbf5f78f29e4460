// The scan and focus-test record: hundredths in the file, key order, read
// defaults and a file of another version.
#include "orvex/settings/scan_para_setting.h"
#include "app_test_support.h"

#include <gtest/gtest.h>

using namespace apptest;

// Lengths and speeds are multiplied by 100 on the way to the file and divided again on reading.
// The focus counts, TestDis and the flags go through unscaled.
TEST(ScanParaSetting, SavesInHundredthsInItsKeyOrderAndReadsBack)
{
    const CString folder = freshFolder(L"scanpara");
    CKScanParaSetting r;
    r.m_dScanSpeed = 1.5;  // 90 mm/min on the page
    // The values differ so that a swapped pair would show in the file: 1.25 becomes
    // RealTest1=125.000 and 3.0 becomes RealTest4=300.000. The 0.0 shows that a zero is still
    // written.
    r.setRealTest(1.25, 2.5, 0.0, 3.0);
    r.setTestFocus(100, 200, 300, 4095);
    r.m_iHeadUpDis = 12;
    r.m_bDoRealTest = true;
    r.save(folder.GetString());
    // Comparing raw bytes pins the key order, the three decimals of the scaled doubles, the CRLF
    // line ends and HeadUpDis as a plain integer, 12 * 100 = 1200.
    EXPECT_EQ(bytesOf(folder + L"\\ScanPara.ini"),
              crlf("[ScanParaSetting]\nVersion=1\nXpre=200.000\nYpre=200.000\nScanSpeed=150.000\nScan=1\n"
                   "doRealTest=1\nHeadFocusDis=5000.000\nYHeadFocusDis=1000.000\nTestDis=10\nTestFocus1=100\n"
                   "TestFocus2=200\nTestFocus3=300\nTestFocus4=4095\nRealTest1=125.000\nRealTest2=250.000\n"
                   "RealTest3=0.000\nRealTest4=300.000\nHeadUpDis=1200\n"));

    CKScanParaSetting back;
    back.load(folder.GetString());
    EXPECT_DOUBLE_EQ(back.m_dScanSpeed, 1.5);
    double a, b, c, d;
    back.getRealTest(a, b, c, d);
    EXPECT_DOUBLE_EQ(a, 1.25);
    EXPECT_DOUBLE_EQ(d, 3.0);
    int fa, fb, fc, fd;
    back.getTestFocus(fa, fb, fc, fd);
    EXPECT_EQ(fd, 4095);
    EXPECT_EQ(back.m_iHeadUpDis, 12);
    EXPECT_TRUE(back.m_bDoRealTest);
    EXPECT_DOUBLE_EQ(back.m_dHeadFocusDis, 50.0);
}

TEST(ScanParaSetting, MissingKeysTakeTheReadDefaultsAndHeadUpDividesByTheTextKind)
{
    const CString folder = freshFolder(L"scanpara_defaults");
    const CString file = folder + L"\\ScanPara.ini";
    // Version alone makes the file acceptable to load, so the values checked next come from the
    // read defaults.
    WritePrivateProfileStringW(L"ScanParaSetting", L"Version", L"1", file.GetString());
    CKScanParaSetting r;
    r.load(folder.GetString());
    EXPECT_DOUBLE_EQ(r.m_dXPrecision, 2.0);
    EXPECT_DOUBLE_EQ(r.m_dScanSpeed, 500.0);
    EXPECT_TRUE(r.m_bScan);
    EXPECT_TRUE(r.m_bDoRealTest);  // the read default differs from the constructor's
    EXPECT_EQ(r.m_iHeadUpDis, 10);

    // The text kind picks integer or decimal division, and both drop the fraction toward zero:
    // 1299 / 100 gives 12, 12.999 gives 12, -150 / 100 gives -1 and not -2, and 99 gives 0.
    struct Case {
        const wchar_t* text;
        int mm;
    } cases[] = {{L"1299", 12}, {L"1299.9", 12}, {L"-150", -1}, {L"99", 0}};
    for (const Case& c : cases) {
        WritePrivateProfileStringW(L"ScanParaSetting", L"HeadUpDis", c.text, file.GetString());
        // Scan is on only for 1. It was true from the load above, so false shows that the 2 was
        // really read.
        WritePrivateProfileStringW(L"ScanParaSetting", L"Scan", L"2", file.GetString());
        r.load(folder.GetString());
        EXPECT_EQ(r.m_iHeadUpDis, c.mm) << CString(c.text).ToUtf8();
        EXPECT_FALSE(r.m_bScan);
    }
}

TEST(ScanParaSetting, AnotherVersionKeepsTheRecordAndTheFile)
{
    const CString folder = freshFolder(L"scanpara_version");
    const CString file = folder + L"\\ScanPara.ini";
    WritePrivateProfileStringW(L"ScanParaSetting", L"Version", L"2", file.GetString());
    // Were it read, 900.0 would give 9.0, so the 3.0 set below can survive only if load stops at
    // the version.
    WritePrivateProfileStringW(L"ScanParaSetting", L"Xpre", L"900.0", file.GetString());
    const std::string before = bytesOf(file);
    CKScanParaSetting r;
    r.m_dXPrecision = 3.0;
    r.load(folder.GetString());
    EXPECT_DOUBLE_EQ(r.m_dXPrecision, 3.0);
    // Save holds back too: the record has 3.0 in memory, yet the foreign file must stay the same
    // byte for byte.
    r.save(folder.GetString());
    EXPECT_EQ(bytesOf(file), before);
}
