/*
 * Answers lookups of word lists, prompts, languages and providers from JSON texts embedded in the
 * program. The first lookup parses all the embedded texts into one static table, which later
 * lookups search by file name. The helpers pass absence along as a null pointer, an empty object
 * or an empty list, so accessors can chain them without checks in between. Most results are
 * copies; language_table() instead returns a reference to static data, which callers may keep
 * while the program runs.
 */
#include "rules/shared_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/unicode.h"

namespace quorlet::rules {

// Member order kept: the language table goes to the pages as the file has it.
using json = nlohmann::ordered_json;

json load_rule_file(std::string_view name, std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    // A string_view need not end in a zero byte, so the length goes along as the precision, which
    // printf takes as an int.
    std::fprintf(stderr, "invalid shared rule %.*s: %s\n", static_cast<int>(name.size()),
                 name.data(), e.what());
    std::abort();
  }
}

namespace {

// The texts never change, so each is parsed once, on first use.
const json& rule_file(std::string_view name) {
  struct Parsed {
    std::vector<std::pair<std::string_view, json>> files;
  };
  // Initialising a local static runs once even when several threads arrive together, and the table
  // is only read afterwards. Because all texts are parsed here, one invalid file ends the program
  // at the first lookup of any file.
  static const Parsed parsed = [] {
    Parsed p;
    for (const auto& file : embedded_rule_files()) {
      p.files.emplace_back(file.name, load_rule_file(file.name, file.content));
    }
    return p;
  }();
  for (const auto& [file_name, value] : parsed.files) {
    if (file_name == name) return value;
  }
  // A null value is not an object, so member() finds nothing in it and an unknown file name reads
  // like an empty file.
  static const json absent;
  return absent;
}

// The pointer refers into `object` and is valid only as long as that value lives unchanged.
const json* member(const json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Takes the result of member() directly, null included. Elements of another type are dropped and
// the rest keep their order: ["a", 3, "b"] gives "a", "b".
std::vector<std::string> strings_of(const json* array) {
  std::vector<std::string> out;
  if (!array || !array->is_array()) return out;
  for (const auto& element : *array) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

// An empty string in the file is a value here, not an absent one.
std::optional<std::string> string_of(const json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Static because member_or_empty() returns a reference to it.
const json& empty_object() {
  static const json e = json::object();
  return e;
}

// A member that exists is returned whatever its type; the caller's next member() call copes with
// one that is not an object.
const json& member_or_empty(const json& object, std::string_view name) {
  const json* m = member(object, name);
  return m ? *m : empty_object();
}

}  // namespace

// A language without a list of its own still gets the universal words.
std::vector<std::string> filler_word_list(std::string_view language) {
  const json& file = rule_file("cleanup_rules.json");
  auto words = strings_of(member(member_or_empty(file, "fillerWords"), language));
  auto universal = strings_of(member(file, "universalFillers"));
  words.insert(words.end(), universal.begin(), universal.end());
  return words;
}

// An unknown style leaves its instructions empty and an unknown level leaves none; the other two
// lists depend on neither argument.
PolishPromptSections polish_prompt_sections(std::string_view style, std::string_view level) {
  const json& file = rule_file("polish_prompts.json");
  PolishPromptSections sections;
  sections.base_rules = strings_of(member(file, "baseRules"));
  sections.style_instructions =
      strings_of(member(member_or_empty(file, "styleInstructions"), style));
  sections.level_instruction = string_of(member(member_or_empty(file, "levelInstructions"), level));
  sections.touchup_rules = strings_of(member(file, "touchupRules"));
  return sections;
}

std::vector<std::string> translate_intent_keywords() {
  const json& ask = member_or_empty(rule_file("format_rules.json"), "askQuorlet");
  return strings_of(member(ask, "translateIntentKeywords"));
}

std::vector<std::string> email_intent_keywords() {
  const json& ask = member_or_empty(rule_file("format_rules.json"), "askQuorlet");
  return strings_of(member(ask, "emailIntentKeywords"));
}

std::vector<std::pair<std::string, std::string>> target_language_aliases() {
  std::vector<std::pair<std::string, std::string>> out;
  const json& aliases = member_or_empty(rule_file("format_rules.json"), "targetLanguageAliases");
  // Needed because items() also walks arrays, with the positions as keys: ["German"] would
  // otherwise yield the alias "0".
  if (!aliases.is_object()) return out;
  for (const auto& [alias, name] : aliases.items()) {
    if (name.is_string()) out.emplace_back(alias, name.get<std::string>());
  }
  // ordered_json iterates in file order, so the promised order has to be made here.
  std::sort(out.begin(), out.end());
  return out;
}

const json& language_table() {
  static const json empty = json::array();
  const json* languages = member(rule_file("languages.json"), "languages");
  return languages && languages->is_array() ? *languages : empty;
}

std::vector<Language> language_list() {
  std::vector<Language> out;
  for (const auto& entry : language_table()) {
    if (!entry.is_object()) continue;
    const auto code = entry.find("code");
    const auto name = entry.find("name");
    // An entry lacking either string is left out here, although language_table() still contains
    // it.
    if (code != entry.end() && code->is_string() && name != entry.end() && name->is_string()) {
      out.push_back({code->get<std::string>(), name->get<std::string>()});
    }
  }
  return out;
}

std::optional<Language> resolve_language(std::string_view text) {
  const auto trimmed = unicode::trim(text);
  if (trimmed.empty() || unicode::equals_ignore_ascii_case(trimmed, "same")) return std::nullopt;
  // Answered before the table is searched, because the table is compared by whole code or whole
  // name. " CHINESE " is trimmed and lowered to reach this line.
  if (unicode::to_lower(trimmed) == "chinese") return Language{"zh", "Chinese (Simplified)"};
  for (auto& language : language_list()) {
    // The first entry in file order whose code or name matches wins.
    if (unicode::equals_ignore_ascii_case(language.code, trimmed) ||
        unicode::equals_ignore_ascii_case(language.name, trimmed)) {
      return language;
    }
  }
  return std::nullopt;
}

std::vector<PolishProviderEntry> polish_providers() {
  std::vector<PolishProviderEntry> out;
  const json* providers = member(rule_file("providers.json"), "polishProviders");
  if (!providers || !providers->is_array()) return out;
  for (const auto& entry : *providers) {
    auto id = string_of(member(entry, "id"));
    if (!id) continue;
    out.push_back({std::move(*id), string_of(member(entry, "endpoint")).value_or(""),
                   string_of(member(entry, "model")).value_or("")});
  }
  return out;
}

// The two models stay absent when the file has none, while the sentinel falls back to a fixed
// text. value_or() acts only on absence, so an empty sentinel in the file is kept.
ChatDefaults chat_defaults() {
  const json& defaults = member_or_empty(rule_file("providers.json"), "chatDefaults");
  return ChatDefaults{
      string_of(member(defaults, "model")),
      string_of(member(defaults, "onlineModel")),
      string_of(member(defaults, "webFallbackSentinel")).value_or("NEED_WEB"),
  };
}

}  // namespace quorlet::rules
