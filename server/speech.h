#pragma once

// Turning a recording into text, by the built-in recognizer or a configured service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/outcome.h"

namespace quorlet::server {

struct SpeechInput {
  std::string_view wav;                 // the uploaded file, as received
  std::vector<std::int16_t> samples;    // its 16 kHz mono samples
  std::optional<std::string> language;  // the client's language code, if it named one
  std::optional<std::string> prompt;    // a hint text in that language, if the client sent one
};

class SpeechToText {
 public:
  virtual ~SpeechToText() = default;
  virtual Outcome<std::string> transcribe(const SpeechInput& input) = 0;
};

}  // namespace quorlet::server
