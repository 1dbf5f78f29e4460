// orvextool speedcurve chart as a program: the fit and the state after each
// action, and the pixels of the PNG it paints.
#include "tool_steps.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// A speed-curve file of n samples: channel 1 all 500, the others 0.
std::string curveFile(const std::filesystem::path& dir, uint32_t n)
{
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "curve.txt").string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&n), 4);
    for (int ch = 0; ch < 4; ++ch)
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t v = ch == 0 ? 500 : 0;
            out.write(reinterpret_cast<const char*>(&v), 2);
        }
    return path;
}

uint32_t pixel(cairo_surface_t* s, int x, int y)
{
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

} // namespace

TEST(OrvextoolSpeedcurve, ChartFitsActsAndPaints)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sc-chart-" + std::to_string(getpid()));
    const std::string curve = curveFile(dir, 300);
    const std::string png = (dir / "chart.png").string();
    int rc = -1;
    // 600 x 1000 world units in a 400 x 300 drawing area: 0.28, centred.
    std::string out = toolsteps::runTool({"speedcurve", "chart", curve, "--size", "420x320", "-o", png}, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "fit scale 0.280000 x0 136.000000 y0 30.000000\n");
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 420);
    EXPECT_EQ(cairo_image_surface_get_height(s), 320);
    EXPECT_EQ(pixel(s, 200, 150), 0xFFFFFFu); // channel 1 at world y 500
    EXPECT_EQ(pixel(s, 200, 100), 0x000000u); // the data extent
    EXPECT_EQ(pixel(s, 10, 10), 0xC0C0C0u);   // the vertical ruler
    cairo_surface_destroy(s);

    out = toolsteps::runTool({"speedcurve", "chart", curve, "--size", "420x320", "--show", "y", "--zoom-out", "1",
                              "--click", "200,150", "--drag", "100,100,103,200", "-o", png},
                             rc);
    EXPECT_EQ(rc, 0);
    const std::string expectedStart = "fit scale 0.280000 x0 136.000000 y0 30.000000\nzoom 0.14 step 50\nscroll h ";
    EXPECT_EQ(out.substr(0, expectedStart.size()), expectedStart);
    // The click doubles the zoom; a drag of 3 pixels across is a click too.
    EXPECT_NE(out.find("\nzoom 0.28 step 20\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nzoom 0.56 step 10\n"), std::string::npos) << out;

    out = toolsteps::runTool({"speedcurve", "chart", curve, "--size", "30x30", "-o", png}, rc);
    EXPECT_EQ(rc, 2);
    std::filesystem::remove_all(dir);
}
