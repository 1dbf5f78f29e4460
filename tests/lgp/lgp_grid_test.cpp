// The line-grid element and the light-guide-plate preset and option records.
#include <gtest/gtest.h>

#include "orvex/document/dru_class_factory.h"
#include "orvex/document/path_geometry.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/settings/lgp_settings.h"
#include "platform/profile_ini.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"

#include <cmath>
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

// Parses a grid from its own text. The element is created by class name, while fromText gets only
// what follows the name, so the feeder starts at the opening bracket. A caller that passes rcOut
// takes over checking the return code; without it, any code other than 1 fails the test and prints
// the parser's message.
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

// Expects row i at y = i, each row holding a single run from 0 to 9.999. It returns void because
// the ASSERT macros need that, and they leave only this helper, not the calling test.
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
    // ORVEX_HOME must be set before the tests run, since a null pointer cannot be made into a
    // path.
    std::filesystem::path p = std::filesystem::path(std::getenv("ORVEX_HOME")) / name;
    // Writing a profile key updates an existing file in place, so keys left by an earlier run
    // would otherwise be read as if this test had written them. Removing a file that does not
    // exist is not an error.
    std::filesystem::remove(p);
    return p.wstring();
}

} // namespace

TEST(LGPGrid, GeneratesBothChildrenThroughThePlateCentre)
{
    CKLGPGrid g(1);
    g.m_dWidth = g.m_dHeight = 10.0;
    ASSERT_TRUE(g.generate(0));
    // Both edges of the plate carry a row: a side of 10 with rows at 0, 1, ... 10 gives 11.
    expectLines(g.getVerGrid(), 11);
    expectLines(g.getHorGrid(), 11);
    EXPECT_EQ(g.getVerGrid()->m_bGridVert, 1);
    EXPECT_EQ(g.getHorGrid()->m_bGridVert, 0);
    EXPECT_EQ(g.getLGPMode(), 1);

    // Generating again with the flag off must also drop the vertical child left by the first run,
    // not just skip building a new one.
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
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The two nested settings follow each other with no separator.
    EXPECT_EQ(text.rfind("CKLGPGrid(verEngraveSetting=" + ver + "horEngraveSetting=" + hor +
                             "m_dWidth=12.000000, m_dHeight=8.000000, ",
                         0),
              0u);
    // The uneven spacing, "2 , " and "1,m_pFillArea", is part of the expected text and is matched
    // exactly.
    EXPECT_NE(text.find("m_iVerEnergyMode=2 , m_iHorEnergyMode=0, m_bHorAutoCross=0, m_iLgpGridType=1,m_pFillArea=CKPath("),
              std::string::npos);
    auto back = readGrid(text);
    EXPECT_EQ(textOf(*back), text);
    EXPECT_DOUBLE_EQ(back->m_dHorDotDist, 0.5);
    // This test never calls generate, yet the element that was read back must have its children.
    ASSERT_NE(back->getVerGrid(), nullptr);
    EXPECT_EQ(back->getVerGrid()->m_bEnergyGrads, 1);
    EXPECT_NE(back->getHorGrid()->getAreaEle(), nullptr);

    int rc = 0;
    // An unknown key makes the whole read fail with -12, even though the key before it is valid.
    // Passing rc keeps the helper from expecting success.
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
    // One path was handed in, but each child must hold its own object. The grid's own getter
    // answers with the horizontal child's.
    EXPECT_NE(g.getHorGrid()->getInsetEle(), g.getVerGrid()->getInsetEle());
    EXPECT_EQ(g.getInsetEle(), g.getHorGrid()->getInsetEle());
    std::unique_ptr<CKLGPGrid> copy(static_cast<CKLGPGrid*>(g.duplicate()));
    // The copy must be deep: its child is another object, but still carries the 11 generated rows.
    EXPECT_NE(copy->getHorGrid(), g.getHorGrid());
    EXPECT_EQ(copy->getHorGrid()->getDotRowCount(), 11);
    // The mode must be readable on a grid that has never been generated.
    CKLGPGrid empty(1);
    EXPECT_EQ(empty.getLGPMode(), 1);
}

TEST(LGPPresets, DotPresetMissingKeysTakeTheFileDefaults)
{
    const std::wstring file = iniPath("dot.ini");
    WritePrivateProfileStringW(L"GridDotSetting", L"Version", L"1", file.c_str());
    WritePrivateProfileStringW(L"GridDotSetting", L"MarkTime", L"150.7", file.c_str());
    CKLGPGridDotSetting p;
    // The constructor's distances, 2.0 and 1.0, differ from the 1.5 expected after loading. This
    // shows that a missing key overwrites the member with the loader's default instead of leaving
    // it alone.
    EXPECT_DOUBLE_EQ(p.m_dColDistance, 2.0);
    EXPECT_DOUBLE_EQ(p.m_dRowDistance, 1.0);
    EXPECT_EQ(p.loadFile(file.c_str(), L"GridDotSetting"), 0);
    EXPECT_DOUBLE_EQ(p.m_dColDistance, 1.5);
    EXPECT_DOUBLE_EQ(p.m_dRowDistance, 1.5);
    EXPECT_DOUBLE_EQ(p.m_dGapX, 0.0);
    EXPECT_DOUBLE_EQ(p.m_dGapY, 0.0);
    // The fraction is cut off, not rounded: 150.7 becomes 150.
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
    // Created without a name, so the name checked below can only have come from the file.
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
    // Differs from the 0.5 in the file, so the check below can tell a refused load from an
    // accepted one.
    d.m_dMinRatio = 0.8;
    // A file with Version 2 is refused with return code 1, and the object keeps its values. The
    // same file is accepted with 0 once its Version is 1.
    EXPECT_EQ(d.loadFile(opt.c_str(), L"LGPSetting"), 1);
    EXPECT_DOUBLE_EQ(d.m_dMinRatio, 0.8);
    WritePrivateProfileStringW(L"LGPSetting", L"Version", L"1", opt.c_str());
    EXPECT_EQ(d.loadFile(opt.c_str(), L"LGPSetting"), 0);
    EXPECT_DOUBLE_EQ(d.m_dMinRatio, 0.5);
    EXPECT_EQ(d.m_iMaxMarkPtSize, 800);
}

#include "orvex/lgp/grid_dot_output.h"

namespace {

void lineGrid(CKGridDot& g)
{
    g.m_dGridWidth = g.m_dGridHeight = 9.0;
    g.m_dRowDistance = 3.0;
    g.m_iDotDirection = 1;
    g.m_iLGPMode = 1;
}

} // namespace

TEST(GridDotOutput, WithoutInsetHandsOutTheItems)
{
    CKGridDot g;
    g.m_dGridWidth = g.m_dGridHeight = 10.0;
    g.m_iDotDirection = 1;
    g.m_iLGPMode = 2;
    ASSERT_TRUE(g.generateDots(0));
    CKGridDotOutput view(&g, 0.00005);
    // The five items of a row are centred at 1, 3, 5, 7 and 9. Row 4 lies at y = 9, which fits the
    // same step of 2.
    ASSERT_EQ(view.getRowCount(), 5);
    std::vector<CKGridDotEntry> entries;
    double y = 0, energy = 0;
    view.getRow(4, entries, y, energy);
    EXPECT_DOUBLE_EQ(y, 9.0);
    EXPECT_DOUBLE_EQ(energy, 100.0);
    ASSERT_EQ(entries.size(), 5u);
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_NE(entries[i].item, nullptr);
        EXPECT_DOUBLE_EQ(entries[i].centre(), 1.0 + 2.0 * i);
    }
    // The view works on a copy of the grid.
    EXPECT_NE(entries[0].item, (*g.getRows())[4]->m_pLines[0]);
}

TEST(GridDotOutput, InsetCutsRunsInsideOrKeepsThemOutside)
{
    for (int outSet : {0, 1}) {
        CKGridDot g;
        lineGrid(g);
        g.m_bOutSet = outSet;
        ASSERT_TRUE(g.generateDots(0));
        // The middle third, placed by a transformer that the view bakes in.
        CKPath* inset = buildRoundedRectPath(CKRect(0, -1, 3, 10), 0, 0, 0);
        // The third value is the shift in x: the rectangle from 0 to 3 moves to 3 to 6. In y it
        // spans -1 to 10, past both ends of the 9 high grid, so the inset reaches every row.
        inset->setTransformer(CKTransformer(1, 0, 3, 0, 1, 0));
        g.setInsetEle(inset);
        CKGridDotOutput view(&g, 0.00005);
        std::vector<CKGridDotEntry> entries;
        for (int i = 0; i < view.getRowCount(); ++i) {
            double y = 0, energy = 0;
            view.getRow(i, entries, y, energy);
            ASSERT_EQ(entries.size(), 1u);
            // With m_bOutSet off, the run from 0 to 8.999 is cut to the inset, 3 to 6. With it on,
            // the run is expected back as one entry with its ends unchanged.
            EXPECT_DOUBLE_EQ(entries[0].start(), outSet ? 0.0 : 3.0);
            EXPECT_DOUBLE_EQ(entries[0].end(), outSet ? 8.999 : 6.0);
            EXPECT_DOUBLE_EQ(entries[0].centre(), (entries[0].start() + entries[0].end()) / 2);
        }
    }
}

TEST(GridDotOutput, RunClippingCases)
{
    CKSpanPool pool(10);
    CPtrList spans;
    // Two spans in ascending order, 2 to 4 and 6 to 8, leave a gap from 4 to 6 for the cases that
    // miss both.
    spans.AddTail(makeSpan(2, 4, &pool, 0));
    spans.AddTail(makeSpan(6, 8, &pool, 0));
    struct Case {
        double s, e;
        bool inside;
        bool kept;
        double rs, re;
    };
    // Each case gives the run, the side to keep, whether anything is left, and the resulting ends.
    // The run 3 to 5 crosses the edge at 4, so inside keeps 3 to 4 and outside keeps 4 to 5. The
    // zero-length run at 4 shows that a span's edge counts as inside.
    const Case cases[] = {
        {2.5, 3.5, true, true, 2.5, 3.5},   {2.5, 3.5, false, false, 0, 0}, {3, 5, true, true, 3, 4},
        {3, 5, false, true, 4, 5},          {1, 3, true, true, 2, 3},       {1, 3, false, true, 1, 2},
        {1, 5, true, true, 2, 4},           {4.5, 5.5, true, false, 0, 0},  {4.5, 5.5, false, true, 4.5, 5.5},
        {4, 4, true, true, 4, 4},           {4, 4, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        // clipRunToSpans changes both ends in place, so it works on copies of the constant case.
        double s = c.s, e = c.e;
        EXPECT_EQ(CKGridDotOutput::clipRunToSpans(s, e, spans, c.inside), c.kept) << c.s << " " << c.e;
        // The ends are compared only for kept runs; the zeros in the dropped cases are fillers.
        if (c.kept) {
            EXPECT_DOUBLE_EQ(s, c.rs) << c.s << " " << c.e;
            EXPECT_DOUBLE_EQ(e, c.re) << c.s << " " << c.e;
        }
    }
    releaseSpans(spans, &pool);
}

TEST(GridDotOutput, VerticalGridRowsRunAlongY)
{
    CKGridDot g;
    lineGrid(g);
    g.m_bGridVert = 1;
    ASSERT_TRUE(g.generateDots(0));
    CKGridDotOutput view(&g, 0.00005);
    // Two points one unit apart along x. Comparing their difference cancels any shift in the
    // transformer, and the absolute value accepts a turn in either direction.
    CKPoint a(0, 0), b(1, 0);
    view.getTransformer()->transform(a);
    view.getTransformer()->transform(b);
    EXPECT_NEAR(b.x - a.x, 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(b.y - a.y), 1.0, 1e-12);
}

#include "orvex/settings/setting.h"

TEST(LGPSettingStore, PresetFoldersLoadSaveAndRemove)
{
    {
        // The inner scope destroys this object before the next one loads, so what is checked
        // afterwards has to come from the saved files.
        CKSetting s;
        for (const wchar_t* name : {L"first", L"", L"third"})
            s.getLgpGridDotPresets().AddTail(new CKLGPGridDotSetting(name));
        s.getLgpGridPresets().AddTail(new CKLGPGridSetting(L"lines"));
        s.getDefaultLgpGridDotSetting()->m_dGridWidth = 77.0;
        s.getLgpDisplaySetting()->m_bStandardByStep = 1;
        s.saveLgpSettings();
    }
    CKSetting s;
    s.loadLgpSettings();
    // The unnamed preset keeps its place (preset i is file i: no other
    // preset is saved into its file); the numbered files go on past it.
    ASSERT_EQ(s.getLgpGridDotPresets().GetCount(), 3);
    EXPECT_EQ(s.getLgpGridDotPreset(1)->getName(), CString());
    EXPECT_EQ(s.getLgpGridDotPreset(2)->getName(), CString(L"third"));
    EXPECT_EQ(s.getLgpGridPreset(0)->getName(), CString(L"lines"));
    // An index past the end gives null here, whereas removing with such an index throws.
    EXPECT_EQ(s.getLgpGridPreset(1), nullptr);
    EXPECT_DOUBLE_EQ(s.getDefaultLgpGridDotSetting()->m_dGridWidth, 77.0);
    EXPECT_EQ(s.getLgpDisplaySetting()->m_bStandardByStep, 1);

    // Saved back in list order, then preset 0 removed: its file goes and
    // the later one moves down.
    s.saveLgpSettings();
    s.removeLgpPreset(0, true);
    bool thrown = false;
    try {
        // Two dot presets remain at this point, so index 5 is past the end.
        s.removeLgpPreset(5, true);
    } catch (CInvalidArgException* e) {
        thrown = true;
        // The exception is thrown as a pointer, so the handler has to free it.
        delete e;
    }
    EXPECT_TRUE(thrown);
    // Nothing is saved after the removal, so a fresh object sees the shorter list only if
    // removeLgpPreset changed the files itself.
    CKSetting again;
    again.loadLgpSettings();
    ASSERT_EQ(again.getLgpGridDotPresets().GetCount(), 2);
    EXPECT_EQ(again.getLgpGridDotPreset(0)->getName(), CString());
    EXPECT_EQ(again.getLgpGridDotPreset(1)->getName(), CString(L"third"));
}
