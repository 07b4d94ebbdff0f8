#pragma once

// Leveled logging on standard error, one logger per target. The filter comes from
// QUORLET_LOG ("warn", "quorlet_lib::polish=info,error"); only errors pass when it is unset.
// Never pass a token, password, API key or transcript to these functions.

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <string_view>

namespace quorlet::log {

inline constexpr std::string_view k_lib = "quorlet_lib";
inline constexpr std::string_view k_coordinator = "quorlet_lib::coordinator";
inline constexpr std::string_view k_hotkey = "quorlet_lib::hotkey";
inline constexpr std::string_view k_audio = "quorlet_lib::audio";
inline constexpr std::string_view k_polish = "quorlet_lib::polish";
inline constexpr std::string_view k_auth = "quorlet_lib::auth";

// Reads QUORLET_LOG once at start-up.
void init_from_environment();
// Replaces the filter; levels of existing loggers follow.
void set_filter(std::string_view filter);
// The level that the current filter gives a target.
spdlog::level::level_enum level_for(std::string_view target);

std::shared_ptr<spdlog::logger> get(std::string_view target);

// Extra destinations (tests capture the log this way).
void add_sink(const spdlog::sink_ptr& sink);
void remove_sink(const spdlog::sink_ptr& sink);

template <class... Args>
void error(std::string_view target, spdlog::format_string_t<Args...> fmt, Args&&... args) {
  get(target)->error(fmt, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, spdlog::format_string_t<Args...> fmt, Args&&... args) {
  get(target)->warn(fmt, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, spdlog::format_string_t<Args...> fmt, Args&&... args) {
  get(target)->info(fmt, std::forward<Args>(args)...);
}

}  // namespace quorlet::log
