#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cleanup/pipeline.h"

// The first byte picks the four switches; the rest is the transcript, valid UTF-8 or not.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  quorlet::cleanup::CleanupSwitches switches;
  switches.filler = data[0] & 1;
  switches.stutter = data[0] & 2;
  switches.punctuation = data[0] & 4;
  switches.cjk_spacing = data[0] & 8;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)quorlet::cleanup::normalize_transcript(text, switches);
  return 0;
}
