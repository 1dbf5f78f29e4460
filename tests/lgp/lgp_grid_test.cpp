// The line-grid element and the light-guide-plate preset and option records.
#include <gtest/gtest.h>

#include "orvex/document/dru_class_factory.h"
#include "orvex/jobs/path_geometry.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_settings.h"
#include "platform/profile_ini.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string textOf(IKTextable& t)
{
    CKStringTextFeeder f;
    t.writeText(&f);
    return f.text();
}

std::unique_ptr<CKLGPGrid> readGrid(const std::string& text, int* rcOut = nullptr)
{
    CKStringTextFeeder f(text.substr(std::strlen("CKLGPGrid")));
    CDRUClassFactory factory;
    std::unique_ptr<CKLGPGrid> e(static_cast<CKLGPGrid*>(static_cast<CObject*>(factory.create(CString(L"CKLGPGrid")))));
    char err[IKTextable::ERROR_SIZE] = "";
    const int rc = e->fromText(&f, err, &factory);
    if (rcOut != nullptr)
        *rcOut = rc;
    else
        EXPECT_EQ(rc, 1) << err;
    return e;
}

void expectLines(const CKGridDot* g, int count)
{
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getDotRowCount(), count);
    for (int i = 0; i < count; ++i) {
        const CKGridDotRow* r = (*g->getRows())[i];
        EXPECT_DOUBLE_EQ(r->rowY, i);
        ASSERT_EQ(r->m_pLines.size(), 1u);
        EXPECT_DOUBLE_EQ(r->m_pLines[0]->dotStartx, 0.0);
        EXPECT_DOUBLE_EQ(r->m_pLines[0]->dotEndx, 9.999);
    }
}

// A fresh ini file path in the test's home folder.
std::wstring iniPath(const char* name)
{
    std::filesystem::path p = std::filesystem::path(std::getenv("ORVEX_HOME")) / name;
    std::filesystem::remove(p);
    return p.wstring();
}

} // namespace

TEST(LGPGrid, GeneratesBothChildrenThroughThePlateCentre)
{
    CKLGPGrid g(1);
    g.m_dWidth = g.m_dHeight = 10.0;
    ASSERT_TRUE(g.generate(0));
    expectLines(g.getVerGrid(), 11);
    expectLines(g.getHorGrid(), 11);
    EXPECT_EQ(g.getVerGrid()->m_bGridVert, 1);
    EXPECT_EQ(g.getHorGrid()->m_bGridVert, 0);
    EXPECT_EQ(g.getLGPMode(), 1);

    g.m_bGridVertical = 0;
    ASSERT_TRUE(g.generate(0));
    EXPECT_EQ(g.getVerGrid(), nullptr);
    EXPECT_NE(g.getHorGrid(), nullptr);
}

TEST(LGPGrid, TextHasNoCommaBetweenSettingsAndReadsBack)
{
    CKLGPGrid g(1);
    g.m_dWidth = 12.0;
    g.m_dHeight = 8.0;
    g.m_iVerEnergyMode = 2;
    g.m_dHorDotDist = 0.5;
    g.setFillArea(buildRoundedRectPath(CKRect(0, 0, 12, 8), 0, 0, 0));
    const std::string text = textOf(g);
    const std::string ver = textOf(g.verEngraveSetting);
    const std::string hor = textOf(g.horEngraveSetting);
    EXPECT_EQ(text.rfind("CKLGPGrid(verEngraveSetting=" + ver + "horEngraveSetting=" + hor +
                             "m_dWidth=12.000000, m_dHeight=8.000000, ",
                         0),
              0u);
    EXPECT_NE(text.find("m_iVerEnergyMode=2 , m_iHorEnergyMode=0, m_bHorAutoCross=0, m_iLgpGridType=1,m_pFillArea=CKPath("),
              std::string::npos);
    auto back = readGrid(text);
    EXPECT_EQ(textOf(*back), text);
    EXPECT_DOUBLE_EQ(back->m_dHorDotDist, 0.5);
    ASSERT_NE(back->getVerGrid(), nullptr);
    EXPECT_EQ(back->getVerGrid()->m_bEnergyGrads, 1);
    EXPECT_NE(back->getHorGrid()->getAreaEle(), nullptr);

    int rc = 0;
    readGrid("CKLGPGrid(m_dWidth=3, bogus=1)", &rc);
    EXPECT_EQ(rc, -12);
}

TEST(LGPGrid, InsetGoesToEachChildOnce)
{
    CKLGPGrid g(1);
    g.m_dWidth = g.m_dHeight = 10.0;
    ASSERT_TRUE(g.generate(0));
    g.setInsetEle(buildRoundedRectPath(CKRect(1, 1, 4, 4), 0, 0, 0));
    ASSERT_NE(g.getHorGrid()->getInsetEle(), nullptr);
    ASSERT_NE(g.getVerGrid()->getInsetEle(), nullptr);
    EXPECT_NE(g.getHorGrid()->getInsetEle(), g.getVerGrid()->getInsetEle());
    EXPECT_EQ(g.getInsetEle(), g.getHorGrid()->getInsetEle());
    std::unique_ptr<CKLGPGrid> copy(static_cast<CKLGPGrid*>(g.duplicate()));
    EXPECT_NE(copy->getHorGrid(), g.getHorGrid());
    EXPECT_EQ(copy->getHorGrid()->getDotRowCount(), 11);
    CKLGPGrid empty(1);
    EXPECT_EQ(empty.getLGPMode(), 1);
}

TEST(LGPPresets, DotPresetMissingKeysTakeTheFileDefaults)
{
    const std::wstring file = iniPath("dot.ini");
    WritePrivateProfileStringW(L"GridDotSetting", L"Version", L"1", file.c_str());
    WritePrivateProfileStringW(L"GridDotSetting", L"MarkTime", L"150.7", file.c_str());
    CKLGPGridDotSetting p;
    EXPECT_DOUBLE_EQ(p.m_dColDistance, 2.0);
    EXPECT_DOUBLE_EQ(p.m_dRowDistance, 1.0);
    EXPECT_EQ(p.loadFile(file.c_str(), L"GridDotSetting"), 0);
    EXPECT_DOUBLE_EQ(p.m_dColDistance, 1.5);
    EXPECT_DOUBLE_EQ(p.m_dRowDistance, 1.5);
    EXPECT_DOUBLE_EQ(p.m_dGapX, 0.0);
    EXPECT_DOUBLE_EQ(p.m_dGapY, 0.0);
    EXPECT_EQ(p.m_iMarkTime, 150);

    // Element to preset and back through a file.
    CKGridDot g;
    g.m_dGridWidth = 42.5;
    g.m_iSlope = -3;
    g.m_dLMargin = 9.0;  // not part of a preset
    CKLGPGridDotSetting out(L"plate");
    g.savePreset(out);
    const std::wstring file2 = iniPath("dot2.ini");
    out.save(file2.c_str(), L"GridDotSetting");
    CKLGPGridDotSetting in;
    in.loadFile(file2.c_str(), L"GridDotSetting");
    EXPECT_EQ(in.getName(), CString(L"plate"));
    CKGridDot h;
    h.loadPreset(in);
    EXPECT_DOUBLE_EQ(h.m_dGridWidth, 42.5);
    EXPECT_EQ(h.m_iSlope, -3);
    EXPECT_DOUBLE_EQ(h.m_dLMargin, 0.0);
}

TEST(LGPPresets, LinePresetAndOptions)
{
    const std::wstring file = iniPath("line.ini");
    CKLGPGridSetting p(L"lines");
    p.m_iHorEnergyMode = 2;
    p.m_iVerEnergyMode = 0;
    p.horEngraveSetting.m_dWorkSpeedS = 120.0;
    p.save(file.c_str(), L"LGPGridSetting");
    CKLGPGridSetting q;
    q.loadFile(file.c_str(), L"LGPGridSetting");
    EXPECT_EQ(q.m_iHorEnergyMode, 2);
    EXPECT_EQ(q.m_iVerEnergyMode, 0);
    EXPECT_EQ(q.getName(), CString(L"lines"));
    EXPECT_DOUBLE_EQ(q.horEngraveSetting.m_dWorkSpeedS, 120.0);

    const std::wstring opt = iniPath("opt.ini");
    WritePrivateProfileStringW(L"LGPSetting", L"Version", L"2", opt.c_str());
    WritePrivateProfileStringW(L"LGPSetting", L"MinRatio", L"0.5", opt.c_str());
    CKLGPDisplaySetting d;
    d.m_dMinRatio = 0.8;
    EXPECT_EQ(d.loadFile(opt.c_str(), L"LGPSetting"), 1);
    EXPECT_DOUBLE_EQ(d.m_dMinRatio, 0.8);
    WritePrivateProfileStringW(L"LGPSetting", L"Version", L"1", opt.c_str());
    EXPECT_EQ(d.loadFile(opt.c_str(), L"LGPSetting"), 0);
    EXPECT_DOUBLE_EQ(d.m_dMinRatio, 0.5);
    EXPECT_EQ(d.m_iMaxMarkPtSize, 800);
}
