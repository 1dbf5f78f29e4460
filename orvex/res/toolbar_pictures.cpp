// Which toolbar command shows which picture (see toolbar_pictures.h).
#include "orvex/res/toolbar_pictures.h"

#include "orvex/res/command_ids.h"

#include "platform/resources.h"

#include <cstring>
#include <utility>

// Searches toolbarPictureFiles from the start up to the entry whose name is null, so that closing
// entry must stay in place. The comparison is exact, including case, and name must not be null
// because strcmp reads it. The text is copied up to its first NUL.
std::string toolbarPicture(const char* name)
{
    for (const ToolbarPictureFile* f = toolbarPictureFiles; f->name != nullptr; ++f)
        if (std::strcmp(f->name, name) == 0)
            return reinterpret_cast<const char*>(f->text);
    // An unknown name is no error here: the caller gets an empty string, and
    // registerToolbarPictures would store that as the command's picture.
    return {};
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<CommandPicture>& commandPictures()
{
    // The second value must equal a name in toolbarPictureFiles, which nothing checks at build
    // time. It need not follow the command's own name: ID_CONVERT_TO_VECTOR shows "to_vector" and
    // ID_SEPARATE shows "separate_segment".
    static const std::vector<CommandPicture> table = {
        // Main toolbar.
        {ID_IMPORT, "import"}, {ID_SAVE_OFFLINE, "save_offline"}, {ID_VIEW_ALL, "zoom_all"},
        {ID_VIEW_REGION, "zoom_region"}, {ID_VIEW_ZOOM, "zoom"}, {ID_GROUP, "group"}, {ID_UNGROUP, "ungroup"},
        {ID_AUTO_GROUP, "auto_group"}, {ID_SORT, "sort"}, {ID_TO_FRONT, "to_front"}, {ID_TO_BACK, "to_back"},
        {ID_BATCH_REPLICATE, "batch_replicate"}, {ID_CONVERT_TO_VECTOR, "to_vector"}, {ID_SMOOTHING, "smoothing"},
        {ID_CUT_SETTING, "cut_setting"}, {ID_ENGRAVE_SETTING, "engrave_setting"}, {ID_BITMAP_SETTING, "bitmap_setting"},
        {ID_JOB_DOWNLOAD, "download"}, {ID_JOB_START, "start"}, {ID_CUT_MATERIAL, "cut_material"},
        {ID_JOB_PREVIEW, "preview"},
        // Drawing.
        {ID_DRAW_LINE, "draw_line"}, {ID_DRAW_ELLIPSE, "draw_ellipse"}, {ID_DRAW_RECTANGLE, "draw_rectangle"},
        {ID_DRAW_CIRCLE, "draw_circle"}, {ID_DRAW_CURVE_LINE, "draw_curve_line"}, {ID_DRAW_ARC, "draw_arc"},
        {ID_DRAW_SPLINE, "draw_spline"}, {ID_DRAW_POLYGON, "draw_polygon"}, {ID_INSERT_TEXT, "text"},
        {ID_LOCATION_FRAME, "location_frame"}, {ID_FILE_NUMBER, "file_number"},
        // Node editing.
        {ID_EDIT_NODE, "edit_node"}, {ID_ADD_NODE, "add_node"}, {ID_DELETE_NODE, "delete_node"},
        {ID_TO_CURVE, "to_curve"}, {ID_TO_LINE, "to_line"}, {ID_DELETE_SEGMENT, "delete_segment"},
        {ID_SEPARATE, "separate_segment"}, {ID_CONNECT, "connect_segment"}, {ID_MAKE_CLOSED, "make_closed"},
        {ID_MODIFY_START, "path_start"}, {ID_OPPOSITE, "opposite_direction"}, {ID_SPLIT_GRAPH, "split_graph"},
        {ID_MERGE_LINES, "merge_lines"}, {ID_DELETE_SUPERPOSITION, "delete_superposition"},
        {ID_INTERVAL_COMPENSATION, "interval_compensation"}, {ID_FILL_GRAPHICS, "fill_graphics"},
        {ID_SMOOTH_POLYLINE, "smooth_polyline"},
        // Alignment.
        {ID_ALIGN_LEFT, "align_left"}, {ID_ALIGN_VCENTER, "align_vcenter"}, {ID_ALIGN_RIGHT, "align_right"},
        {ID_ALIGN_TOP, "align_top"}, {ID_ALIGN_HCENTER, "align_hcenter"}, {ID_ALIGN_BOTTOM, "align_bottom"},
        {ID_ALIGN_CENTER, "align_center"},
        // Light-guide plates.
        {ID_LGP_NEW_DOT_GRID, "new_dot_grid"}, {ID_LGP_NEW_LINE_GRID, "new_line_grid"}, {ID_LGP_FILL, "lgp_fill"},
        {ID_LGP_GRID_FILL, "lgp_grid_fill"}, {ID_LGP_TABLE, "lgp_table"}, {ID_LGP_MEASURE, "measurement"},
        {ID_LGP_INFO, "lgp_info"},
        // Vision run and settings.
        {ID_BUILD_MODEL, "build_model"}, {ID_AUTO_RUN, "auto_run"}, {ID_MANUAL_RUN, "manual_run"},
        {ID_EMENDATION, "emendation_setting"}, {ID_MODEL_BUILDING, "model_setting"}, {ID_RUN_SETTING_W, "run_setting"},
        // Engraving areas.
        {ID_DEFINE_AREA, "define_area"}, {ID_BATCH_DEFINE_AREA, "batch_define_area"}, {ID_RECT_AREA, "rectangle_area"},
        {ID_POLY_AREA, "polygon_area"}, {ID_ENVELOPING_AREA, "envelope_area"}, {ID_AREA_TO_BMP, "area_to_bitmap"},
        {ID_RELEASE_AREA, "release_area"},
        // Bridges.
        {ID_BRIDGE_1_2, "bridge_1_2"}, {ID_BRIDGE_3_0, "bridge_3_0"}, {ID_BRIDGE_5_0, "bridge_5_0"},
        {ID_BRIDGE_OTHER, "bridge_other"},
        // Colour buttons without a colour of their own.
        {ID_COLOR_NONE, "colour_none"}, {ID_CHOOSE_COLOUR, "colour_other"},
        // Bitmaps.
        {ID_ROTATE_ANTI, "rotate_left"}, {ID_ROTATE_CLOCK, "rotate_right"}, {ID_ANTI_COLOR, "invert_bitmap"},
        {ID_VECTOR_BITMAP, "vectorize_bitmap"}, {ID_EXTERNAL_FILTER, "external_filter"},
        {ID_INTERNAL_FILTER, "internal_filter"}, {ID_UN_FILTER, "undo_filter"},
    };
    return table;
}

// Adds pictures to the button faces in two passes, first those drawn from picture files, then the
// stock ones. Each step reads the command's present face, changes one field and registers the
// result, so whatever else was already set on that face is carried along.
void registerToolbarPictures()
{
    // Returns a copy, since findButtonFace gives only a pointer to a const face. A command that
    // has no face yet starts from a default one, so this also works for commands not registered
    // before.
    auto faceOf = [](UINT command) {
        const platform::ButtonFace* face = platform::findButtonFace(command);
        return face != nullptr ? *face : platform::ButtonFace{};
    };
    for (const CommandPicture& c : commandPictures()) {
        platform::ButtonFace face = faceOf(c.command);
        // For ID_SAVE_OFFLINE, for example, this looks up "save_offline" and puts its text in the
        // face; the other fields keep the values faceOf returned.
        face.picture = toolbarPicture(c.picture);
        platform::registerButtonFace(c.command, face);
    }
    // Undo, redo, copy and paste are the desktop's own.
    for (const auto& [command, stock] : {std::pair{ID_EDIT_UNDO, platform::StockPicture::Undo},
                                         std::pair{ID_EDIT_REDO, platform::StockPicture::Redo},
                                         std::pair{ID_COPY, platform::StockPicture::Copy},
                                         std::pair{ID_PASTE, platform::StockPicture::Paste}}) {
        // These four commands are absent from commandPictures, so the first loop gives them no
        // picture text. The ids in the braced list must share one type, because each std::pair
        // deduces its type from them and the list needs equal element types.
        platform::ButtonFace face = faceOf(command);
        // Only the stock field changes here; a picture text the face already had would stay in it.
        face.stock = stock;
        platform::registerButtonFace(command, face);
    }
}
