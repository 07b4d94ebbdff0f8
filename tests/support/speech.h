#pragma once

// Spoken English for the virtual microphone: espeak-ng's voice, converted by sox to the
// speaker's own rate (see PulseServer).

#include <filesystem>
#include <string>

#include "core/error.h"
#include "support/child_process.h"
#include "support/pulse_server.h"

namespace quorlet::testing {

// Writes `text` as spoken by espeak-ng to the WAV file `file` (and espeak-ng's own recording
// beside it).
inline Result<void> synthesize_speech(const std::string& text, const std::filesystem::path& file) {
  const auto spoken = std::filesystem::path(file).replace_extension(".espeak.wav");
  auto speaker = ChildProcess::start(
      {*find_program("espeak-ng"), "-v", "en-us", "-w", spoken.string(), text}, {.quiet = true});
  if (!speaker || speaker->wait() != 0) return Error{"espeak-ng could not speak"};
  auto converter =
      ChildProcess::start({*find_program("sox"), spoken.string(), "-r",
                           std::to_string(PulseServer::k_speaker_rate), "-b", "16", file.string()},
                          {.quiet = true});
  if (!converter || converter->wait() != 0) return Error{"sox could not convert the speech"};
  return success();
}

}  // namespace quorlet::testing
