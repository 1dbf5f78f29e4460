// The files of the records a device owns: the bytes each writes from its
// defaults, the defaults a missing file or key gives, the number rule, and
// the edge cases of each record (energy mapping and table order, the QIZ
// thousandths, RD correction tables, RD flags, the circle table's reset).
#include "app_test_support.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/rd_others_setting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace apptest;

namespace {

// first7 must hold the lines slope1 to slope7, each with its line end, because the loop starts at
// 8 and appends straight after it.
std::string slopes(const char* first7)
{
    std::string out = first7;
    for (int i = 8; i <= 15; ++i)
        out += "slope" + std::to_string(i) + "=0.000\n";
    return out;
}

} // namespace

TEST(DeviceParameterFiles, EachRecordWritesItsDefaultsByteForByte)
{
    const CString folder = freshFolder(L"defaults");
    // write gets the folder, and file is the path below it with a leading backslash. expected
    // holds plain line feeds, and crlf() gives it the files' line ends at the comparison.
    struct Case {
        const wchar_t* file;
        std::function<void(const CString&)> write;
        std::string expected;
    };
    // Some save methods take the full file path; others, such as CKQIZSetting's, take the folder
    // and add their own file name. The default slopes rise evenly from 25 to 100 over slope1 to
    // slope7, in steps of 75 / 6 = 12.5. The QIZ travel of 1.6667 is written times 1000, as
    // 1666.700. The Device.ini text is built at run time, because the path in it depends on the
    // program's folder.
    const Case cases[] = {
        {L"\\LaserPara.ini", [](const CString& f) { CKLaserPara().save((f + L"\\LaserPara.ini").GetString()); },
         "[LaserPara]\nVersion=1\nWaterProtect1=1\nWaterProtect2=1\nEnableBlow=0\nGateProtect=0\nLaserEnable=1\n"
         "EnableLaserInfo=0\nLasertype=0\nLasercontrol=0\nLaserfrequency=5000\nLaserpreeergy=1.000\n"
         "LaserOnDelay=0\nLaserOffDelay=0\nMaxenergyratio=90.000\nCurrenindex=0\nEnergycount=1\nSlopesteps=8\n"
         "Energylevellow=25.000\nEnergylevelhigh=100.000\nm_bSwitchHigh=0\nm_fLaserPulse=0.000\n" +
             slopes("slope1=25.000\nslope2=37.500\nslope3=50.000\nslope4=62.500\nslope5=75.000\nslope6=87.500\n"
                    "slope7=100.000\n")},
        {L"\\EnergyTable\\table0.txt",
         [](const CString& f) { CKLaserPara().saveEnergyTables((f + L"\\EnergyTable").GetString()); },
         "%0: 0\n%5: 5\n%10: 10\n%15: 15\n%20: 20\n%25: 25\n%30: 30\n%35: 35\n%40: 40\n%45: 45\n%50: 50\n"
         "%55: 55\n%60: 60\n%65: 65\n%70: 70\n%75: 75\n%80: 80\n%85: 85\n%90: 90\n%95: 95\n%100: 100\n"},
        {L"\\QIZSetting.ini", [](const CString& f) { CKQIZSetting().save(f.GetString()); },
         "[QIZSetting]\nVersion=1\nAdjustHead=1\nMotionRpm=720\nRL=1666.700\nUpDist=10\n"},
        {L"\\JOVSetting.ini", [](const CString& f) { CKJOVAdvancedSetting().save(f.GetString()); },
         "[JOVSetting]\nVersion=1\nTwoHeadDistance=0.000\nTwoHeadDistY=0.000\nRatio1=1\nRatio2=1\nAdjustAngle=0\n"
         "headtype=1\n"},
        {L"\\RGXSetting.ini", [](const CString& f) { CKRGXAdvancedSetting().save(f.GetString()); },
         "[RGXSetting]\nVersion=1\nZShiftDistance=10.000\nReturnDistance=10\nTwoHeadDistance=100.000\n"
         "TwoHeadMinDistance=10.000\nheadtype=1\nRunSpeedM=2000\nRunAccel=3000\n"},
        {L"\\CutMaterialSetting.ini",
         [](const CString& f) { CKCutMaterialPara().save((f + CKCutMaterialPara::FILE_NAME).GetString()); },
         "[Material]\nUseX=0\nUseY=0\nUseZ=1\nUseU=1\nLightOut=0\nLightHead=4\nRunSpeed=6000.000\n"
         "LowSpeed=100.000\nAccel=1000.000\nEnergy=30.000\nPumpDelayTime=500\nCutDist=100.000\nHeadDist=100.000\n"},
        {L"\\RDMotionPara.ini",
         [](const CString& f) { CKRDMotionPara().save((f + CKRDMotionPara::FILE_NAME).GetString()); },
         "[MotionPara]\nBackOrgSpeed=5000\nNoloadspeeds=333.333\nNoLoadAccel=2000.00\nNoloadAccelRatio=100\n"
         "NoLoadDelayTime=0\nRoundSpeed=200.00\nRoundAccel=400.00\nRoundAccelRatio=80\nEnableLimitCircleSpeed=0\n"
         "Xaccel=3000.000\nCutAccelRatio=100\nJumpNoloadspeedY=9000.000\nEngravepresetfls=8.333\n"
         "Engraveacceleration=10000.000\nEngravepresetflsy=8.333\nEngraveaccelerationy=5000.000\n"
         "JumpNoloadspeedX=2000.000\nLowspeedX=400.000\nLowspeedY=400.000\nLowspeedZ=800.000\nLowspeedU=400.000\n"},
        {L"\\RDOtherSetting.ini", [](const CString& f) { CKRDOthersSetting().save(f.GetString()); },
         "[Others]\nStopDelayTime=750\nAccelMode=0\nEnableSend=0\nBerforDelayTime=0.00\nAfterDelayTime=0.00\n"
         "SendLength=0.00\nSendAdjust=0.00\nSendCount=1\nBothHeadHalf=1\nBothHeadHalfRatio=50.0\nEnableBothHead=0\n"
         "HeadSpace=83.50\nm_dDegree=0.10\nm_dBreakPri=0.400\nm_dSmoothPri=0.900\nm_dReverseY=0.000\n"
         "m_dReverseX=0.000\nm_iBackPosition=1\nm_bUseSmooth=0\nSameAreas=0\nm_bBackToCertainPos=0\n"
         "m_BackPtX=0.000\nm_BackPtY=0.000\nLaserstartpostype=0\nLaserStartPosCor=1\nLaserStartPosOffset=0\n"
         "LaserStartPosOffsetX=0.000\nLaserStartPosOffsetY=0.000\nAbsProcess=0\n"},
        {L"\\MotorSetting.ini",
         [](const CString& f) { CKRdMotorSetting().save((f + L"\\MotorSetting.ini").GetString(), L"MotorX"); },
         "[Motorinfo]\nVersion=1\n[MotorX]\nMotortype=1\nRl=72.000\nRunspeed=100.000\nShiftaccel=3000\n"
         "Shiftunit=1.000\nHandshiftspeed=50000\nRp=6400\nm_dOrig=2.000\nm_uiWorkArea=600\nm_uiMaxAccel=8000\n"
         "m_uiStopAccel=20000\nm_uiMaxSpeed=8000\nm_bOpenReset=0\nm_bPWMEdge=0\nm_bKeyReverse=0\nm_iLimitPolar=0\n"
         "m_bHardwarelimit=1\nm_bEnableReset=0\nm_iAxiDirect=0\nm_uiKeyJumpSpeed=900\nm_uiRunJumpSpeed=900\n"},
        {L"\\Device.ini",
         [](const CString& f) { CKDevice(56140000, L"w").saveDeviceIni((f + L"\\Device.ini").GetString()); },
         "[Deviceinfo]\nVersion=1\nDeviceType=56140000\nDevicename=w\nStartup=0\nRepeattime=1\n"
         "Repeatdelaytime=0\nSysparatofile=0\nTofilepath=" +
             (getModuleFolder() + L"Syspara.USP").ToUtf8() + "\nMachinemode=0\nRealZRl=72.000\nZRlRatio=1.000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.file).ToUtf8());
        // The cases share one folder, which works because each writes a different file.
        c.write(folder);
        // The whole file is compared, so key order, key spelling, the number of decimals and line
        // ends count as much as the values.
        EXPECT_EQ(bytesOf(folder + c.file), crlf(c.expected));
    }
}

TEST(DeviceParameterFiles, MissingFilesGiveTheReadDefaults)
{
    const CString empty = freshFolder(L"empty");
    // Where a read default differs from the constructor's value, a missing
    // file gives the read default.
    CKQIZSetting qiz;
    // A new record has m_bAdjustHead at 1, as the file in the test above shows, so the 0 below can
    // only come from load.
    qiz.load(empty.GetString());
    EXPECT_EQ(qiz.m_bAdjustHead, 0);
    // "RL" is kept in thousandths: a missing key means the record's 1.6667 mm.
    EXPECT_DOUBLE_EQ(qiz.m_dRl, 1.6667);

    // A new record holds 100, 200, 3000 and 100 in the first four fields checked here, so load has
    // to put the read defaults 120, 600, 2000 and 80 over them. The no-load speed is 333.333 both
    // ways.
    CKRDMotionPara motion;
    motion.load(empty.GetString());
    EXPECT_EQ(motion.m_iNoloadAccelRatio, 120);
    EXPECT_DOUBLE_EQ(motion.m_dRoundSpeed, 600.0);
    EXPECT_DOUBLE_EQ(motion.m_dXAccel, 2000.0);
    EXPECT_EQ(motion.m_iCutAccelRatio, 80);
    EXPECT_DOUBLE_EQ(motion.m_dEngravePresetFls, 10.0);
    EXPECT_DOUBLE_EQ(motion.m_dEngraveAccelerationY, 3000.0);
    EXPECT_DOUBLE_EQ(motion.m_dJumpNoloadSpeedX, 2000.0);  // "2000.0 / 60.0" reads as 2000.0
    EXPECT_DOUBLE_EQ(motion.m_dLowSpeedX, 600.0);
    EXPECT_DOUBLE_EQ(motion.m_dNoloadSpeeds, 333.333);

    CKRDOthersSetting others;
    others.load(empty.GetString());
    EXPECT_EQ(others.m_iLaserStartPosCor, 0);
    EXPECT_EQ(others.m_iAccelMode, 0);

    CKCutMaterialPara material;
    // This load takes the full file path, unlike the folder loads before it. A new record has
    // LightOut at 0 and LightHead at 4, so both checks fail if load leaves the fields alone.
    material.load((empty + CKCutMaterialPara::FILE_NAME).GetString());
    EXPECT_TRUE(material.m_bLightOut);
    EXPECT_EQ(material.m_iLightHead, 1);

    CKDevice device;
    // The result is 0 for a missing file and 1 for a file of another version, which a later test
    // checks.
    EXPECT_EQ(device.loadDeviceIni((empty + L"\\Device.ini").GetString()), 0);
    EXPECT_EQ(device.getName(), L"dev1");
    EXPECT_EQ(device.getTypeCode(), 0);
    // The parameter file defaults to the program's, never to Device.ini.
    EXPECT_EQ(device.m_sParaFilePath, getModuleFolder() + L"Syspara.USP");
    EXPECT_DOUBLE_EQ(device.m_dRealZRl, 72.0);
}

TEST(DeviceParameterFiles, ValuesFollowTheNumberRuleAndRanges)
{
    const CString folder = freshFolder(L"rule");
    const CString laser = folder + L"\\LaserPara.ini";
    // setIni writes no Version key into this file, and load still takes the values. A file that
    // says Version=2 is refused, as the next test shows.
    setIni(laser, L"LaserPara", L"Laserfrequency", L"5");
    setIni(laser, L"LaserPara", L"Laserpreeergy", L"150");
    setIni(laser, L"LaserPara", L"Lasertype", L"1.9");
    setIni(laser, L"LaserPara", L"m_bSwitchHigh", L"2");
    setIni(laser, L"LaserPara", L"slope3", L"44.5");
    CKLaserPara l;
    l.load(laser.GetString());
    // The frequency 5 is below the lowest allowed value and is raised to 10, and the energy 150 is
    // cut to 100. An integer field drops the fraction, so 1.9 gives 1.
    EXPECT_EQ(l.m_iLaserFrequency, 10);
    EXPECT_EQ(l.m_fPreEnergy, 100.0f);
    EXPECT_EQ(l.m_iLaserType, 1);
    // This switch reads 2 as 0, while EnableSend below reads 2 as 1. The flags do not share one
    // rule, so reading them all the same way would change one of them.
    EXPECT_EQ(l.m_bSwitchHigh, 0);
    EXPECT_EQ(l.m_fSlopes[3], 44.5f);
    EXPECT_EQ(l.m_fSlopes[4], 0.0f);  // missing slope keys read 0

    setIni(folder + L"\\JOVSetting.ini", L"JOVSetting", L"Ratio1", L"2.7");
    CKJOVAdvancedSetting jov;
    jov.load(folder.GetString());
    EXPECT_EQ(jov.m_iRatio1, 2);

    const CString rd = folder + CKRDMotionPara::FILE_NAME;
    // 95.7 gives 95: the fraction is cut off, not rounded to 96.
    setIni(rd, L"MotionPara", L"NoloadAccelRatio", L"95.7");
    setIni(rd, L"MotionPara", L"Noloadspeeds", L"400");
    CKRDMotionPara motion;
    motion.load(folder.GetString());
    EXPECT_EQ(motion.m_iNoloadAccelRatio, 95);
    EXPECT_DOUBLE_EQ(motion.m_dNoloadSpeeds, 400.0);

    const CString others = folder + CKRDOthersSetting::FILE_NAME;
    // EnableBothHead takes 2 as off, while EnableSend and SameAreas take a nonzero value, even -1,
    // as on.
    setIni(others, L"Others", L"EnableBothHead", L"2");
    setIni(others, L"Others", L"EnableSend", L"2");
    setIni(others, L"Others", L"SameAreas", L"-1");
    setIni(others, L"Others", L"BothHeadHalf", L"1");
    CKRDOthersSetting o;
    o.load(folder.GetString());
    EXPECT_EQ(o.m_iEnableBothHead, 0);
    EXPECT_EQ(o.m_iEnableSend, 1);
    EXPECT_EQ(o.m_iSameAreas, 1);
    EXPECT_EQ(o.m_iBothHeadHalf, 1);

    // A QIZ travel goes to the file in thousandths and comes back.
    CKQIZSetting qiz;
    qiz.save(folder.GetString());
    EXPECT_EQ(iniValue(folder + CKQIZSetting::FILE_NAME, L"QIZSetting", L"RL"), L"1666.700");
    CKQIZSetting back;
    back.load(folder.GetString());
    EXPECT_DOUBLE_EQ(back.m_dRl, 1.6667);
    // save wrote the constructor's 1, so the key is present and the read default 0 does not apply.
    EXPECT_EQ(back.m_bAdjustHead, 1);
}

TEST(DeviceParameterFiles, AnotherVersionIsNeitherReadNorOverwritten)
{
    const CString folder = freshFolder(L"version2");
    struct Case {
        const wchar_t* file;
        const wchar_t* section;
        std::function<void(const CString&)> loadChangeSave;
    };
    const Case cases[] = {
        {L"\\LaserPara.ini", L"LaserPara",
         [](const CString& f) {
             CKLaserPara r;
             r.load((f + L"\\LaserPara.ini").GetString());
             EXPECT_EQ(r.m_iLaserFrequency, 5000);
             // The changed value would show in the file if save wrote it.
             r.m_iLaserFrequency = 20000;
             r.save((f + L"\\LaserPara.ini").GetString());
         }},
        {L"\\QIZSetting.ini", L"QIZSetting",
         [](const CString& f) {
             CKQIZSetting r;
             r.load(f.GetString());
             // The file says MotionRpm=9, so 720 shows that the key was not read.
             EXPECT_EQ(r.m_iMotionRpm, 720);
             r.save(f.GetString());
         }},
        {L"\\JOVSetting.ini", L"JOVSetting",
         [](const CString& f) {
             CKJOVAdvancedSetting r;
             r.load(f.GetString());
             r.save(f.GetString());
         }},
        {L"\\RGXSetting.ini", L"RGXSetting",
         [](const CString& f) {
             CKRGXAdvancedSetting r;
             r.load(f.GetString());
             r.save(f.GetString());
         }},
        {L"\\Device.ini", L"Deviceinfo",
         [](const CString& f) {
             CKDevice r;
             EXPECT_EQ(r.loadDeviceIni((f + L"\\Device.ini").GetString()), 1);
             EXPECT_EQ(r.getTypeCode(), 0);
             EXPECT_EQ(r.getMotorX(), nullptr);  // no model records
             EXPECT_TRUE(r.saveDeviceIni((f + L"\\Device.ini").GetString()).IsEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.file).ToUtf8());
        const CString file = folder + c.file;
        // One text serves all the cases: MotionRpm is a key of the QIZ record, and Devicename one
        // of the device.
        writeBytes(file, "[" + CString(c.section).ToUtf8() + "]\r\nVersion=2\r\nDevicename=x\r\nMotionRpm=9\r\n");
        // Taken before the load, so that a write by load is caught as well as one by save.
        const std::string before = bytesOf(file);
        c.loadChangeSave(folder);
        EXPECT_EQ(bytesOf(file), before);
    }
}

TEST(DeviceParameterFiles, EnergyTablesMapAndLoadInNameOrder)
{
    // A new record has one table, which maps each percentage to itself. Values between two entries
    // are interpolated: 37 lies 2/5 of the way from 35 to 40 and gives 35 + 2 = 37.
    CKLaserPara fresh;
    ASSERT_EQ(fresh.m_EnergyTables.size(), 1u);
    EXPECT_EQ(fresh.m_EnergyTables[0].name, L"table0");
    for (float p : {0.0f, 2.5f, 37.0f, 99.0f})
        EXPECT_FLOAT_EQ(fresh.mapEnergy(p), p);

    const CString folder = freshFolder(L"energy");
    CKLaserPara laser;
    // Drops the built-in table0, so that only the three tables below reach the folder.
    laser.m_EnergyTables.clear();
    for (const wchar_t* name : {L"b", L"A", L"c"}) {
        CKEnergyTable& t = laser.m_EnergyTables.emplace_back();
        t.name = name;
        // Entry i stands for 5 * i percent and gets 10 * i here, so entry 20, the one for 100
        // percent, is 200.
        for (int i = 0; i < CKEnergyTable::POINTS; ++i)
            t.values[i] = 10 * i;
    }
    // A mark to recognise this table by: after loading in name order it is table 0, the fallback
    // for an index outside the list.
    laser.m_EnergyTables[1].values[20] = 77;  // "A"
    laser.saveEnergyTables(folder.GetString());
    // Three lines instead of 21, the second one without a colon.
    writeBytes(folder + L"\\short.txt", "%0: 3\r\n%5 7\r\n%10: 11\r\n");

    CKLaserPara back;
    back.loadEnergyTables(folder.GetString());
    ASSERT_EQ(back.m_EnergyTables.size(), 4u);
    EXPECT_EQ(back.m_EnergyTables[0].name, L"A");
    EXPECT_EQ(back.m_EnergyTables[1].name, L"b");
    EXPECT_EQ(back.m_EnergyTables[2].name, L"c");
    EXPECT_EQ(back.m_EnergyTables[3].name, L"short");
    EXPECT_EQ(back.m_iTablesRead, 4);
    // A line without a colon and the missing lines give 0.
    const int* s = back.m_EnergyTables[3].values;
    // The bad second line gives 0 but does not shift the rest: 11 lands in entry 2, not in entry
    // 1.
    EXPECT_EQ(s[0], 3);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 11);
    EXPECT_EQ(s[20], 0);

    // 2.5 is halfway between the entries for 0 and 5 percent, which are 0 and 10, so it maps to 5.
    // Input is held to 0 to 100 percent: -1 gives entry 0, and 150 gives entry 20, which is 200.
    back.m_iCurrentIndex = 1;  // "b": 0, 10, 20 ...
    EXPECT_FLOAT_EQ(back.mapEnergy(2.5f), 5.0f);
    EXPECT_FLOAT_EQ(back.mapEnergy(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(back.mapEnergy(100.0f), 200.0f);
    EXPECT_FLOAT_EQ(back.mapEnergy(150.0f), 200.0f);
    // An index outside the list names table 0.
    back.m_iCurrentIndex = 9;
    EXPECT_EQ(back.currentEnergyTable()[20], 77);
    back.m_iCurrentIndex = -1;
    EXPECT_EQ(back.currentEnergyTable()[20], 77);

    // A folder without tables gives the one table "table0".
    back.m_iCurrentIndex = 3;
    back.loadEnergyTables(freshFolder(L"noenergy").GetString());
    ASSERT_EQ(back.m_EnergyTables.size(), 1u);
    EXPECT_EQ(back.m_EnergyTables[0].name, L"table0");
    EXPECT_EQ(back.m_iCurrentIndex, 0);
    // The built-in table counts as read, though the folder held no table file.
    EXPECT_EQ(back.m_iTablesRead, 1);
}

TEST(DeviceParameterFiles, RdCorrectionTablesAndMotorCopies)
{
    const CString folder = freshFolder(L"rdtables");
    // true names the file of the horizontal table, false that of the vertical one. A line is
    // speed, tab, offset. The line without a tab and the one without a speed are skipped, the rows
    // are sorted by speed, and the second 1000 replaces the first, so its offset is 0.25 and not
    // 0.2.
    writeBytes(CKRDMotionPara::adjustFileName(folder.GetString(), true),
               "1000\t0.2\r\n500\t0.1\r\nno tab\r\n\t3\r\n1000\t0.25\r\n");
    CKRDMotionPara motion;
    motion.load(folder.GetString());
    ASSERT_EQ(motion.m_HorAdjust.size(), 2u);
    EXPECT_EQ(motion.m_HorAdjust[0].speed, 500.0);
    EXPECT_EQ(motion.m_HorAdjust[1].offset, 0.25);
    // The lookup speed is multiplied by 60 to match the table: 12.5 * 60 = 750 lies halfway
    // between 500 and 1000, so the offset is (0.1 + 0.25) / 2 = 0.175. Beyond the table the
    // nearest end row holds: 300 gives 0.1 and 1200 gives 0.25. The vertical table is empty and
    // gives 0.
    EXPECT_DOUBLE_EQ(motion.lookupHorAdjust(12.5), 0.175);
    EXPECT_DOUBLE_EQ(motion.lookupHorAdjust(5.0), 0.1);
    EXPECT_DOUBLE_EQ(motion.lookupHorAdjust(20.0), 0.25);
    EXPECT_EQ(motion.lookupVerAdjust(20.0), 0.0);
    // Removal takes the speed as the table holds it, not in the lookup's unit. A speed without a
    // row, such as 999, changes nothing.
    motion.removeHorAdjust(500);
    motion.removeHorAdjust(999);
    ASSERT_EQ(motion.m_HorAdjust.size(), 1u);
    motion.insertVerAdjust({1500.5, -0.5});
    motion.saveAdjustList(folder.GetString(), false);
    EXPECT_EQ(bytesOf(CKRDMotionPara::adjustFileName(folder.GetString(), false)), "1500.500\t-0.500\r\n");

    CKRdMotorSetting saved;
    saved.m_bKeyReverse = 1;
    saved.m_bPWMEdge = 1;
    saved.m_uiMaxSpeed = 12345;
    saved.save((folder + L"\\MotorSetting.ini").GetString(), L"MotorY");
    CKRdMotorSetting loaded;
    loaded.load((folder + L"\\MotorSetting.ini").GetString(), L"MotorY");
    EXPECT_EQ(loaded.m_bKeyReverse, 1);
    EXPECT_EQ(loaded.m_uiMaxSpeed, 12345u);
    CKRdMotorSetting copy;
    // The copy is not complete: m_bKeyReverse is taken over, but m_bPWMEdge stays at the new
    // record's 0.
    copy.copyAllFrom(&loaded);
    EXPECT_EQ(copy.m_bKeyReverse, 1);
    EXPECT_EQ(copy.m_bPWMEdge, 0);  // each record keeps its own
    // A key missing from the file leaves the value held.
    CKRdMotorSetting kept;
    kept.m_uiStopAccel = 7;
    // The file has only a MotorY section, so the MotorZ keys are missing. The records in the tests
    // above take a read default in that case; a motor record must not, or the 7 would be lost.
    kept.load((folder + L"\\MotorSetting.ini").GetString(), L"MotorZ");
    EXPECT_EQ(kept.m_uiStopAccel, 7u);
}

TEST(DeviceParameterFiles, CircleTableResetGivesTheSixRows)
{
    CKObList table;
    // A row that the reset has to remove: it is absent from the expected text.
    table.AddTail(new CKLimitDiameter(50, 50));
    CKLimitDiameter::resetTable(&table);
    // The new row takes the place of the one with the same diameter, so the list stays at six rows
    // in ascending order and does not hold 2.10 twice.
    CKDevice::insertCircleLimit(new CKLimitDiameter(2.1, 1000), &table);
    std::string rows;
    POSITION pos = table.GetHeadPosition();
    // GetNext returns the row at pos and moves pos on; pos becomes null after the last row. The
    // list holds base class pointers, so the cast is right only while its objects are
    // CKLimitDiameter rows.
    while (pos != nullptr)
        rows += static_cast<CKLimitDiameter*>(table.GetNext(pos))->toText().ToUtf8() + " ";
    EXPECT_EQ(rows, "1.10=900.00 2.10=1000.00 3.10=1500.00 4.10=1800.00 6.10=2100.00 8.10=2400.00 ");
}
