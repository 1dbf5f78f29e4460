// The colour combos of the editing dialogs' templates (see editing_dialogs.h).
#include "orvex/editing/ui/editing_dialogs.h"

#include "orvex/controls/ui/colour_boxes.h"

namespace {

// The outline dialog's colour list and the die-position dialog's layer
// list: their items are the palette's colours.
constexpr int ID_FIGURE_COLOUR = 1350;
constexpr int ID_DIE_LAYER = 1383;

[[maybe_unused]] const bool g_colourCombos = [] {
    registerColourCombo(IDD_GENERATE_FIGURE, ID_FIGURE_COLOUR);
    registerColourCombo(IDD_DIE_POSITION, ID_DIE_LAYER);
    return true;
}();

} // namespace
