#pragma once

#include <string>
#include <string_view>

namespace quorlet::unicode {

// Undoes UTF-8 text that was read as Windows-1252, up to five times over.
std::string repair_mojibake(std::string_view text);

}  // namespace quorlet::unicode
