/*
 * Transcribes English speech with a pocketsphinx decoder held in this process. A request is
 * checked for its language, takes the mutex, gets the decoder, which is loaded if need be, and
 * feeds it all the samples as one utterance. The lock is held throughout because the decoder
 * carries the state of the current utterance.
 */
#include "server/pocketsphinx_recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <cctype>

namespace quorlet::server {

namespace {

// Accepts "en", "EN-us" and "en_GB"; refuses "e" and "eng".
bool is_english(std::string_view language) {
  if (language.size() < 2 || std::tolower(static_cast<unsigned char>(language[0])) != 'e' ||
      std::tolower(static_cast<unsigned char>(language[1])) != 'n') {
    return false;
  }
  return language.size() == 2 || language[2] == '-' || language[2] == '_';
}

}  // namespace

PocketsphinxRecognizer::PocketsphinxRecognizer(std::filesystem::path model_dir)
    : model_dir_(std::move(model_dir)) {}

PocketsphinxRecognizer::~PocketsphinxRecognizer() {
  if (decoder_) ps_free(decoder_);
}

Outcome<ps_decoder_s*> PocketsphinxRecognizer::decoder() {
  // The caller must hold the mutex. A failed load leaves decoder_ null, so the next request tries
  // again and finds a model installed in the meantime without a restart.
  if (decoder_) return decoder_;
  const auto acoustic = model_dir_ / "en-us";
  const auto language_model = model_dir_ / "en-us.lm.bin";
  const auto dictionary = model_dir_ / "cmudict-en-us.dict";
  std::error_code ignored;
  for (const auto& part : {acoustic, language_model, dictionary}) {
    if (!std::filesystem::exists(part, ignored)) {
      return Failure{503, "", "speech model not installed: " + part.string()};
    }
  }
  // The library logs its hypotheses: keep it silent so no transcript reaches a log.
  err_set_logfp(nullptr);
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.c_str(), "-lm",
                                 language_model.c_str(), "-dict", dictionary.c_str(), nullptr);
  if (!config) return Failure{503, "", "speech model configuration refused"};
  decoder_ = ps_init(config);
  // Gives up this function's reference to the configuration; the decoder holds its own.
  cmd_ln_free_r(config);
  if (!decoder_) return Failure{503, "", "speech model could not be loaded"};
  return decoder_;
}

Outcome<std::string> PocketsphinxRecognizer::transcribe(const SpeechInput& input) {
  if (input.language && !is_english(*input.language)) {
    return Failure{400, "",
                   "the built-in recognizer understands English only; the server's operator can "
                   "configure a transcription service for other languages"};
  }
  std::lock_guard lock(mutex_);
  auto ps = decoder();
  if (!ps) return ps.failure();
  // The last two arguments of ps_process_raw ask for a full search and say that this is the whole
  // utterance.
  if (ps_start_utt(ps.value()) < 0 ||
      ps_process_raw(ps.value(), input.samples.data(), input.samples.size(), FALSE, TRUE) < 0 ||
      ps_end_utt(ps.value()) < 0) {
    return Failure{500, "", "speech recognition failed"};
  }
  // The text belongs to the decoder, so it is copied while the lock is held. No hypothesis gives
  // an empty transcript, not a failure.
  const char* hypothesis = ps_get_hyp(ps.value(), nullptr);
  return std::string(hypothesis ? hypothesis : "");
}

}  // namespace quorlet::server
