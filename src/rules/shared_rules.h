#pragma once

// The five rule files compiled into the program, and their accessors. Missing or
// mistyped members count as absent; a file that does not parse is a defective build.

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/embedded_file.h"

namespace quorlet::rules {

// The embedded texts of rules/*.json, by file name (generated at build time).
std::span<const EmbeddedFile> embedded_rule_files();

// Parses one rule file. A text that is not valid JSON ends the program with
// "invalid shared rule " + name + ": " + the reader's description.
nlohmann::ordered_json load_rule_file(std::string_view name, std::string_view text);

// "fillerWords"[language] followed by "universalFillers"; duplicates kept.
std::vector<std::string> filler_word_list(std::string_view language);

struct PolishPromptSections {
  std::vector<std::string> base_rules;
  std::vector<std::string> style_instructions;
  std::optional<std::string> level_instruction;
  std::vector<std::string> touchup_rules;
};
PolishPromptSections polish_prompt_sections(std::string_view style, std::string_view level);

std::vector<std::string> translate_intent_keywords();
std::vector<std::string> email_intent_keywords();

// (alias, language name) pairs in ascending byte order of the alias.
std::vector<std::pair<std::string, std::string>> target_language_aliases();

struct Language {
  std::string code;
  std::string name;
  bool operator==(const Language&) const = default;
};
// The language table in file order.
std::vector<Language> language_list();
// The "languages" array exactly as the file holds it, member order included (what the pages
// are given); an empty array when the file has none.
const nlohmann::ordered_json& language_table();
// A language code or English name (any case, surrounding white space ignored) → its entry.
std::optional<Language> resolve_language(std::string_view text);

// One entry of "polishProviders": its id and built-in endpoint and model ("" when it has none).
struct PolishProviderEntry {
  std::string id;
  std::string endpoint;
  std::string model;
};
// The polish providers in file order; an entry without a string id is left out.
std::vector<PolishProviderEntry> polish_providers();

struct ChatDefaults {
  std::optional<std::string> model;
  std::optional<std::string> online_model;
  std::string web_fallback_sentinel;
};
ChatDefaults chat_defaults();

}  // namespace quorlet::rules
