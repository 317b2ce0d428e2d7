#pragma once

#include <string_view>

// Files that the build compiles into the program.

namespace copperleaf::embedded {

// The page, each file as one Brotli stream.
extern const std::string_view index_html;
extern const std::string_view styles_css;
extern const std::string_view app_js;

extern const std::string_view icon_png;

}  // namespace copperleaf::embedded
