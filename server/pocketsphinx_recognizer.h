#pragma once

// The built-in recognizer: pocketsphinx with a general English model. The model (about
// 100 MB) is loaded at the first request; one decoder serves the requests one at a time.

#include <filesystem>
#include <mutex>

#include "server/speech.h"

struct ps_decoder_s;

namespace quorlet::server {

class PocketsphinxRecognizer : public SpeechToText {
 public:
  explicit PocketsphinxRecognizer(std::filesystem::path model_dir);
  ~PocketsphinxRecognizer() override;
  PocketsphinxRecognizer(const PocketsphinxRecognizer&) = delete;
  PocketsphinxRecognizer& operator=(const PocketsphinxRecognizer&) = delete;

  // Refuses a language other than English (400) and a missing model (503).
  Outcome<std::string> transcribe(const SpeechInput& input) override;

 private:
  Outcome<ps_decoder_s*> decoder();

  std::filesystem::path model_dir_;
  std::mutex mutex_;
  ps_decoder_s* decoder_ = nullptr;
};

}  // namespace quorlet::server
