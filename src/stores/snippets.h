#pragma once

// Trigger phrases and the prepared texts they stand for, in the user's order, in snippets.json.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/app_data_dir.h"

namespace quorlet::stores {

struct Snippet {
  std::string id;
  std::string trigger;
  std::string content;

  bool operator==(const Snippet&) const = default;
};

// The comparison key of a trigger or an utterance: trimmed, stripped of the trigger
// punctuation at both ends, single-spaced and lower-cased.
std::string normalize_trigger(std::string_view text);

// An array of snippet objects: `trigger` and `content` are required, an absent `id` becomes a
// new random one, unknown members are ignored.
Result<std::vector<Snippet>> snippets_from_json(const nlohmann::json& value);
nlohmann::ordered_json snippets_to_json(const std::vector<Snippet>& snippets);

class SnippetStore {
 public:
  explicit SnippetStore(const platform::AppDataDir& data_dir);

  // The list in file order; empty when the file is missing or cannot be read whole.
  std::vector<Snippet> load_snippets();
  // Replaces the file; one that cannot be read is moved aside first.
  Result<void> save_snippets(const std::vector<Snippet>& snippets);
  // The content of the first snippet whose trigger has the text's key.
  std::optional<std::string> find_snippet(std::string_view text);

 private:
  const platform::AppDataDir& data_dir_;
};

}  // namespace quorlet::stores
