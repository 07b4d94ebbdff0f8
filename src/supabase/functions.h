#pragma once

// The backend's two edge functions: speech to text, and one prompt through a language model.

#include <optional>
#include <string>
#include <string_view>

#include "supabase/backend.h"

namespace quorlet::supabase {

struct TranscriptionOptions {
  // A language code, or none to let the backend detect it.
  std::optional<std::string> language;
  bool punctuation = false;
  bool filler = false;
  bool stutter = false;
};

// The transcript of a 16 kHz mono 16-bit WAV file, repaired if it was mis-decoded.
BackendResult<> transcribe(const Backend& backend, std::string_view access_token,
                           std::string_view wav, const TranscriptionOptions& options);

struct ChatRequest {
  std::string provider;
  std::optional<std::string> system;
  std::string prompt;
  std::optional<std::string> model;
};

// The model's answer, repaired if it was mis-decoded. A refused token is reported as such;
// there is no refresh here.
BackendResult<> chat(const Backend& backend, std::string_view access_token,
                     const ChatRequest& request);

}  // namespace quorlet::supabase
