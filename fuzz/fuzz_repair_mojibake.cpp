/*
 * Feeds arbitrary bytes, empty or invalid UTF-8 included, to repair_mojibake and ignores the
 * result.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/mojibake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)quorlet::unicode::repair_mojibake(text);
  return 0;
}
