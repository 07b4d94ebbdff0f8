#pragma once

// A sine tone played through the default WASAPI render endpoint for as long as the object
// lives. The test's sound server routes its speaker to its microphone, so a capture hears it.

#include <atomic>
#include <string>
#include <thread>

namespace quorlet::testing {

class WasapiTone {
 public:
  WasapiTone(double frequency, float amplitude);
  WasapiTone(const WasapiTone&) = delete;
  WasapiTone& operator=(const WasapiTone&) = delete;
  ~WasapiTone();

  // Empty once the tone plays, else what failed.
  std::string failure() const;

 private:
  void run(double frequency, float amplitude);

  std::atomic<bool> stopping_{false};
  std::atomic<bool> playing_{false};
  std::string failure_;
  std::atomic<bool> failed_{false};
  std::jthread thread_;
};

}  // namespace quorlet::testing
