/*
 * Keeps one spdlog logger per target over a shared set of sinks, with levels taken from a
 * comma-separated filter. `parse_filter` turns the filter into directives, and the registry works
 * out a level from them when a logger is created and again for existing loggers when the filter
 * changes. The registry's mutex guards the directives and the logger map; the sink list relies on
 * the lock inside `dist_sink_mt`.
 */
#include "core/log.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorlet::log {

namespace {

struct Directive {
  std::string target;  // empty: every target
  spdlog::level::level_enum level;
};

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  std::string lower;
  for (char c : text)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "error") return spdlog::level::err;
  if (lower == "warn" || lower == "warning") return spdlog::level::warn;
  if (lower == "info") return spdlog::level::info;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "trace") return spdlog::level::trace;
  if (lower == "off") return spdlog::level::off;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Directives are comma-separated; each is "level", "target" or "target=level".
// Unreadable directives are skipped.
std::vector<Directive> parse_filter(std::string_view filter) {
  std::vector<Directive> directives;
  while (!filter.empty()) {
    const auto comma = filter.find(',');
    const auto part = trim(filter.substr(0, comma));
    filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    // A lone word that is no level is taken for a target: "info" sets the default,
    // "quorlet_lib::audio" opens that target down to trace.
    if (eq == std::string_view::npos) {
      if (auto level = parse_level(part)) {
        directives.push_back({"", *level});
      } else {
        directives.push_back({std::string(part), spdlog::level::trace});
      }
      continue;
    }
    if (auto level = parse_level(trim(part.substr(eq + 1)))) {
      directives.push_back({std::string(trim(part.substr(0, eq))), *level});
    }
  }
  return directives;
}

// Matches whole `::` segments: the prefix "quorlet_lib::a" does not match "quorlet_lib::audio",
// where "udio" is left over.
bool target_matches(std::string_view target, std::string_view prefix) {
  if (prefix.empty()) return true;
  if (!target.starts_with(prefix)) return false;
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

struct Registry {
  std::mutex mutex;
  std::vector<Directive> directives = {{"", spdlog::level::err}};
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = [] {
    auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    dist->add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    return dist;
  }();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

  // The caller must hold `mutex`. With "quorlet_lib=info,quorlet_lib::audio=debug" the audio
  // target matches prefixes of length 11 and 18 and gets debug, while quorlet_lib::auth gets info.
  // Without a match the target is off, so a filter that names one target silences the others.
  spdlog::level::level_enum level_locked(std::string_view target) const {
    // The most specific matching directive wins; later ones win ties.
    std::size_t best_length = 0;
    std::optional<spdlog::level::level_enum> best;
    for (const auto& d : directives) {
      if (target_matches(target, d.target) && (!best || d.target.size() >= best_length)) {
        best = d.level;
        best_length = d.target.size();
      }
    }
    return best.value_or(spdlog::level::off);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void init_from_environment() {
  const char* value = std::getenv("QUORLET_LOG");
  // A variable that is set but empty yields no directives and so turns logging off, unlike an
  // unset one.
  set_filter(value ? value : "error");
}

void set_filter(std::string_view filter) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.directives = parse_filter(filter);
  // The map holds the same objects that `get` handed out, so their holders see the new level too.
  for (auto& [target, logger] : r.loggers)
    logger->set_level(r.level_locked(target));
}

spdlog::level::level_enum level_for(std::string_view target) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.level_locked(target);
}

// Lookup and creation happen under one lock, so two threads asking for a new target get the same
// logger.
std::shared_ptr<spdlog::logger> get(std::string_view target) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.loggers.find(target); it != r.loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(target), r.sinks);
  logger->set_pattern("[%Y-%m-%dT%H:%M:%S%z %l %n] %v");
  logger->set_level(r.level_locked(target));
  r.loggers.emplace(std::string(target), logger);
  return logger;
}

// Takes no registry lock: the `sinks` pointer stays the same after construction, and existing
// loggers reach the new sink through it.
void add_sink(const spdlog::sink_ptr& sink) {
  registry().sinks->add_sink(sink);
}
void remove_sink(const spdlog::sink_ptr& sink) {
  registry().sinks->remove_sink(sink);
}

}  // namespace quorlet::log
