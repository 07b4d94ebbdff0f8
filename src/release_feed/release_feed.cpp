/*
 * Turns the text of a release feed into a ReleaseFeed and back, and names the platform key of the
 * build. Parsing goes from the version through notes and date to the platform entries and returns
 * at the first fault, so a caller gets a complete feed or one error. Only the form is checked
 * here: a signature stays base64 text, neither decoded nor verified, and no manifest is compared
 * with the feed's version or platform key.
 */
#include "release_feed/release_feed.h"

#include "core/json_depth.h"

namespace quorlet::release_feed {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The text member `name`, "" when absent; an error when present but not a text.
Result<std::string> optional_text(const json& object, const char* name) {
  const auto member = object.find(name);
  // An explicit null counts as absent, so it reads as "" too.
  if (member == object.end() || member->is_null()) return std::string();
  if (!member->is_string()) return Error{std::string(name) + " is not a text"};
  return member->get<std::string>();
}

Result<std::string> required_text(const json& object, const char* name) {
  const auto member = object.find(name);
  // A present but empty text counts as missing. The is_string test must come before get_ref, which
  // throws on a value of another type.
  if (member == object.end() || !member->is_string() ||
      member->get_ref<const std::string&>().empty()) {
    return Error{std::string(name) + " is missing"};
  }
  return member->get<std::string>();
}

}  // namespace

std::string_view this_platform() {
#if defined(__linux__) && defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
  return "linux-aarch64";
#elif defined(_WIN32) && defined(_M_ARM64)
  // _WIN32 is defined on ARM64 as well, so this test has to precede the plain _WIN32 one.
  return "windows-aarch64";
#elif defined(_WIN32)
  return "windows-x86_64";
#else
  return "unknown";
#endif
}

Result<ReleaseFeed> parse_release_feed(std::string_view text) {
  if (text.size() > k_max_feed_bytes) return Error{"the release feed is too large"};
  const json document = parse_json_within_depth(text);
  if (document.is_discarded() || !document.is_object()) {
    return Error{"the release feed is not a JSON object"};
  }
  ReleaseFeed feed;
  auto version = required_text(document, "version");
  if (!version) return version.error();
  // The parsed value serves only as a check; the feed keeps the text as written, so "v1.1.0" keeps
  // its "v".
  if (!parse_version(*version)) return Error{"the release feed names no valid version"};
  feed.version = std::move(*version);
  auto notes = optional_text(document, "notes");
  auto date = optional_text(document, "date");
  if (!notes) return notes.error();
  if (!date) return date.error();
  feed.notes = std::move(*notes);
  feed.date = std::move(*date);

  const auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) {
    return Error{"the release feed has no platforms"};
  }
  // An empty platforms object passes and leaves the map empty.
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object()) return Error{"the release feed's entry " + key + " is not an object"};
    auto url = required_text(entry, "url");
    auto signature = required_text(entry, "signature");
    const auto manifest_member = entry.find("manifest");
    auto manifest = manifest_member == entry.end() ? Result<Manifest>(Error{"manifest is missing"})
                                                   : parse_manifest(*manifest_member);
    // When several members are bad, the order of these tests decides which one is reported.
    if (!url) return Error{"the release feed's entry " + key + ": " + url.error().text};
    if (!manifest) return Error{"the release feed's entry " + key + ": " + manifest.error().text};
    if (!signature) return Error{"the release feed's entry " + key + ": " + signature.error().text};
    feed.platforms.emplace(
        key, PackageEntry{std::move(*url), std::move(*manifest), std::move(*signature)});
  }
  return feed;
}

// Checks nothing. Members come out in the order written here, platforms in the map's key order.
ordered_json release_feed_to_json(const ReleaseFeed& feed) {
  ordered_json platforms = ordered_json::object();
  for (const auto& [key, entry] : feed.platforms) {
    platforms[key] = ordered_json{{"url", entry.url},
                                  {"manifest", manifest_to_json(entry.manifest)},
                                  {"signature", entry.signature}};
  }
  return ordered_json{{"version", feed.version},
                      {"notes", feed.notes},
                      {"date", feed.date},
                      {"platforms", std::move(platforms)}};
}

}  // namespace quorlet::release_feed
