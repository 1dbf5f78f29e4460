// Which toolbar command shows which picture (see toolbar_pictures.h).
#include "orvex/res/toolbar_pictures.h"

#include "platform/resources.h"

#include <cstring>
#include <utility>

std::string toolbarPicture(const char* name)
{
    for (const ToolbarPictureFile* f = toolbarPictureFiles; f->name != nullptr; ++f)
        if (std::strcmp(f->name, name) == 0)
            return reinterpret_cast<const char*>(f->text);
    return {};
}

const std::vector<CommandPicture>& commandPictures()
{
    static const std::vector<CommandPicture> table = {
        // Main toolbar.
        {32773, "import"}, {32997, "save_offline"}, {32771, "zoom_all"}, {32772, "zoom_region"},
        {32788, "zoom"}, {32781, "group"}, {32782, "ungroup"}, {33080, "auto_group"}, {32776, "sort"},
        {32946, "to_front"}, {32945, "to_back"}, {32795, "batch_replicate"}, {32955, "to_vector"},
        {32842, "smoothing"}, {32813, "cut_setting"}, {32797, "engrave_setting"}, {33026, "bitmap_setting"},
        {33125, "download"}, {32815, "start"}, {33075, "cut_material"}, {32883, "preview"},
        // Drawing.
        {33101, "draw_line"}, {32922, "draw_ellipse"}, {32924, "draw_rectangle"}, {32928, "draw_circle"},
        {32905, "draw_curve_line"}, {32933, "draw_arc"}, {32947, "draw_spline"}, {33000, "draw_polygon"},
        {32954, "text"}, {32977, "location_frame"}, {32978, "file_number"},
        // Node editing.
        {32911, "edit_node"}, {32929, "add_node"}, {32932, "delete_node"}, {32935, "to_curve"},
        {32936, "to_line"}, {32937, "delete_segment"}, {32940, "separate_segment"}, {32942, "connect_segment"},
        {32944, "make_closed"}, {32896, "path_start"}, {33025, "opposite_direction"}, {33057, "split_graph"},
        {33062, "merge_lines"}, {33079, "delete_superposition"}, {33067, "interval_compensation"},
        {33073, "fill_graphics"}, {33085, "smooth_polyline"},
        // Alignment.
        {32898, "align_left"}, {32899, "align_vcenter"}, {32900, "align_right"}, {32901, "align_top"},
        {32906, "align_hcenter"}, {32903, "align_bottom"}, {32904, "align_center"},
        // Light-guide plates.
        {33102, "new_dot_grid"}, {33123, "new_line_grid"}, {33105, "lgp_fill"}, {33127, "lgp_grid_fill"},
        {33189, "lgp_table"}, {33084, "measurement"}, {33074, "lgp_info"},
        // Vision run and settings.
        {32915, "build_model"}, {32916, "auto_run"}, {32963, "manual_run"}, {32976, "emendation_setting"},
        {32981, "model_setting"}, {32984, "run_setting"},
        // Engraving areas.
        {32971, "define_area"}, {33094, "batch_define_area"}, {32970, "rectangle_area"}, {32890, "polygon_area"},
        {32988, "envelope_area"}, {33066, "area_to_bitmap"}, {32794, "release_area"},
        // Bridges.
        {32968, "bridge_1_2"}, {32995, "bridge_3_0"}, {32967, "bridge_5_0"}, {33055, "bridge_other"},
        // Colour buttons without a colour of their own.
        {33004, "colour_none"}, {33005, "colour_other"},
        // Bitmaps.
        {33032, "rotate_left"}, {33034, "rotate_right"}, {33037, "invert_bitmap"}, {33054, "vectorize_bitmap"},
        {33070, "external_filter"}, {33071, "internal_filter"}, {33072, "undo_filter"},
    };
    return table;
}

void registerToolbarPictures()
{
    auto faceOf = [](UINT command) {
        const platform::ButtonFace* face = platform::findButtonFace(command);
        return face != nullptr ? *face : platform::ButtonFace{};
    };
    for (const CommandPicture& c : commandPictures()) {
        platform::ButtonFace face = faceOf(c.command);
        face.picture = toolbarPicture(c.picture);
        platform::registerButtonFace(c.command, face);
    }
    // Undo, redo, copy and paste are the desktop's own.
    for (const auto& [command, stock] : {std::pair{57643u, platform::StockPicture::Undo},
                                         std::pair{57644u, platform::StockPicture::Redo},
                                         std::pair{32994u, platform::StockPicture::Copy},
                                         std::pair{32992u, platform::StockPicture::Paste}}) {
        platform::ButtonFace face = faceOf(command);
        face.stock = stock;
        platform::registerButtonFace(command, face);
    }
}
