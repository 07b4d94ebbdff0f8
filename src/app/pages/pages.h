#pragma once

#include <span>
#include <string_view>

#include "core/embedded_file.h"

namespace quorlet::app {

// The built pages (ui/dist), by path relative to the page root: "overlay.html",
// "assets/overlay-1a2b3c.js".
std::span<const EmbeddedFile> embedded_pages();
const EmbeddedFile* find_page(std::string_view path);

}  // namespace quorlet::app
