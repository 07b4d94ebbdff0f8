/*
 * Registers a sink with the shared log that formats records into an in-memory stream, which a test
 * reads back as text.
 */
#pragma once

// Captures every log record written while it lives, at the level chosen.

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/log.h"

namespace quorlet::testing {

class LogCapture {
 public:
  explicit LogCapture(const char* filter = "trace")
      : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
    log::set_filter(filter);
    log::add_sink(sink_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() {
    log::remove_sink(sink_);
    // The level becomes "error" whatever it was before the capture.
    log::set_filter("error");
  }
  std::string text() const { return stream_.str(); }

 private:
  // Declared before the sink, which holds a reference to it and so must be destroyed first.
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace quorlet::testing
