/*
 * Supplies the fixed set of gradients as lists of colour stops, each a position and an opaque
 * colour; within every list the positions rise from 0 to 1.
 */
#include "plotlib/plots/cbar/color_maps.h"

namespace sondrix::plotlib {

const std::vector<std::vector<plotmodel::ColorStop>>& colorMaps()
{
    // Built on the first call and shared by all later ones, so the returned reference stays valid
    // between calls. A map's index is its menu row, so inserting one shifts those after it.
    static const std::vector<std::vector<plotmodel::ColorStop>> maps = {
        {{0.0, 0xFF2166AC}, {0.5, 0xFFFFFFFF}, {1.0, 0xFFB2182B}},
        {{0.0, 0xFFF9FB0E}, {0.25, 0xFFD9BA56}, {0.5, 0xFF38B99E}, {0.75, 0xFF1485D4}, {1.0, 0xFF352A87}},
        {{0.0, 0xFF440154}, {0.25, 0xFF3B528B}, {0.5, 0xFF21918C}, {0.75, 0xFF5EC962}, {1.0, 0xFFFDE725}},
        {{0.0, 0xFF0D0887}, {0.25, 0xFF7E03A8}, {0.5, 0xFFCC4778}, {0.75, 0xFFF89540}, {1.0, 0xFFF0F921}},
        {{0.0, 0xFF3F3F3F},
         {0.16, 0xFFBFBF00},
         {0.33, 0xFFBF00BF},
         {0.5, 0xFF00BFBF},
         {0.66, 0xFFFF0000},
         {0.83, 0xFF007F00},
         {1.0, 0xFF0000FF}},
        {{0.0, 0xFFFDEA45}, {0.25, 0xFFBBAF71}, {0.5, 0xFF7F7C75}, {0.75, 0xFF3C4D6E}, {1.0, 0xFF002051}},
        {{0.0, 0xFF000004}, {0.25, 0xFF51127C}, {0.5, 0xFFB73779}, {0.75, 0xFFFC8961}, {1.0, 0xFFFCFDBF}},
    };
    return maps;
}

}  // namespace sondrix::plotlib
