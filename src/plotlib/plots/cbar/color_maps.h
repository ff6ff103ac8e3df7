#pragma once
// The colour maps the colour-map menu offers, in menu order. They have no names; the menu shows gradients.
// THREADING: constants; safe from any thread.
#include <vector>

#include "plotmodel/plot_state.h"

namespace sondrix::plotlib {

const std::vector<std::vector<plotmodel::ColorStop>>& colorMaps();

}  // namespace sondrix::plotlib
