/*
 * Decides whether a spoken instruction asks for a translation, and if so into which language and
 * of which text. A keyword anywhere in the instruction makes it a translation; the language is
 * then looked up in the lowercase instruction, with the output language and finally English as
 * fallbacks. A selection is taken as the text; without one, the keyword at the front and the
 * language phrase at the end are cut off the instruction. If what remains is empty or just a word
 * such as "this", the intent carries no text. Cutting goes by whole characters, since the texts
 * are UTF-8.
 */
#include "ask/translate_intent.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/unicode.h"
#include "rules/shared_rules.h"

namespace quorlet::ask {

namespace {

using rules::Language;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The text with every character that is not a letter or digit removed from both ends.
std::string_view trim_non_alphanumeric(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    // Decoding moves the position it is given, so it works on a copy; `start` advances only past
    // characters that are to be removed.
    std::size_t next = start;
    if (unicode::is_alphanumeric(unicode::decode_next(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t previous = end;
    if (unicode::is_alphanumeric(unicode::decode_previous(text, previous))) break;
    end = previous;
  }
  return text.substr(start, end - start);
}

// The maximal runs of letters and digits.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  // npos means that no run is open. "to zh-tw" gives "to", "zh" and "tw".
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const bool inside = unicode::is_alphanumeric(unicode::decode_next(text, pos));
    if (inside && start == std::string_view::npos) start = here;
    if (!inside && start != std::string_view::npos) {
      words.push_back(text.substr(start, here - start));
      start = std::string_view::npos;
    }
  }
  // A run that reaches the end of the text meets no separator to close it.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// Compares whole words, so "germany" does not name German. The first language in list order that
// shares a word with the text is returned.
std::optional<Language> language_named_by_word(std::string_view lower) {
  const auto words = words_of(lower);
  for (const auto& language : rules::language_list()) {
    for (const auto name_word : unicode::split_white_space(language.name)) {
      const std::string word = unicode::to_lower(trim_non_alphanumeric(name_word));
      // Very short parts of a name could match ordinary words of the instruction.
      if (unicode::char_count(word) < 3) continue;
      if (std::find(words.begin(), words.end(), word) != words.end()) return language;
    }
  }
  return std::nullopt;
}

std::optional<Language> language_in_instruction(std::string_view lower) {
  // Tested before the aliases and single words, where a match on "chinese" alone could settle on
  // another variant.
  if (contains(lower, "traditional chinese") || contains(lower, "chinese traditional") ||
      contains(lower, "zh-tw")) {
    if (auto language = rules::resolve_language("zh-TW")) return language;
  }
  std::optional<std::string> named;
  // The aliases are matched as substrings and the first hit ends the search, so the order of the
  // table decides when several occur.
  for (const auto& [alias, name] : rules::target_language_aliases()) {
    if (contains(lower, unicode::to_lower(alias))) {
      named = name;
      break;
    }
  }
  // Reached only when no alias matched. The order of the branches decides when two languages are
  // mentioned: with both 中文 and 英文 present, the result is English.
  if (!named) {
    if (contains(lower, "日文") || contains(lower, "日语")) {
      named = "Japanese";
    } else if (contains(lower, "英文") || contains(lower, "英语")) {
      named = "English";
    } else if (contains(lower, "中文") || contains(lower, "汉语")) {
      named = "Chinese";
    }
  }
  if (named) {
    if (auto language = rules::resolve_language(*named)) return language;
  }
  // Also the way on when a name was found but could not be resolved.
  return language_named_by_word(lower);
}

Language target_language(std::string_view lower, std::string_view output_language) {
  if (const auto found = language_in_instruction(lower)) {
    // Resolving once more turns the match into the shared rules' own entry, first by code and then
    // by name.
    if (auto language = rules::resolve_language(found->code)) return *language;
    if (auto language = rules::resolve_language(found->name)) return *language;
  }
  if (auto language = rules::resolve_language(output_language)) return *language;
  // The last fallback makes sure that there is a target even when the output language cannot be
  // resolved.
  return Language{"en", "English"};
}

// Question and exclamation marks are not in the set, so "how are you?" keeps its ending when it is
// cut out as the text to translate.
bool is_edge_character(char32_t c) {
  static constexpr std::u32string_view k_edge = U"\"',-.:—“”。，：";
  return unicode::is_white_space(c) || k_edge.find(c) != std::u32string_view::npos;
}

std::string edge_trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_edge_character(unicode::decode_next(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t previous = end;
    if (!is_edge_character(unicode::decode_previous(text, previous))) break;
    end = previous;
  }
  return std::string(text.substr(start, end - start));
}

// The text without its first (or last) `count` characters.
std::string drop_front(std::string_view text, std::size_t count) {
  // Counts characters, not bytes: dropping one from "é" removes both of its bytes. A count beyond
  // the end leaves an empty string.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i)
    unicode::decode_next(text, pos);
  return std::string(text.substr(pos));
}
std::string drop_back(std::string_view text, std::size_t count) {
  std::size_t pos = text.size();
  for (std::size_t i = 0; i < count && pos > 0; ++i)
    unicode::decode_previous(text, pos);
  return std::string(text.substr(0, pos));
}

void sort_longest_first(std::vector<std::string>& texts) {
  // The stable sort keeps texts of equal length in the order they came in.
  std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return unicode::char_count(a) > unicode::char_count(b);
  });
}

// The ways of naming the target language at the end of an instruction.
std::vector<std::string> language_names(const Language& target) {
  std::vector<std::string> names;
  auto add = [&names](std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  };
  add(target.name);
  add(target.code);
  const auto first_words = unicode::split_white_space(target.name);
  // Lets a name of several words be recognised by its first: "Chinese (Simplified)" would also add
  // "Chinese".
  if (!first_words.empty()) add(std::string(trim_non_alphanumeric(first_words.front())));
  for (const auto& [alias, name] : rules::target_language_aliases()) {
    const auto language = rules::resolve_language(name);
    // Comparing codes finds the aliases of this language however their table entry spells its
    // name.
    if (language && language->code == target.code) add(alias);
  }
  sort_longest_first(names);
  return names;
}

// What is left of an instruction that points at a selection instead of giving the text.
bool refers_to_selection(std::string_view lower) {
  // Compared with the whole remainder, so "it" is a reference but "it is late" is text. The empty
  // entry covers an instruction with nothing left.
  static constexpr std::array<std::string_view, 12> k_references = {
      "",   "it",   "this", "this text", "selection", "selected text", "the selected text",
      "它", "这个", "這個", "这段",      "這段"};
  return std::find(k_references.begin(), k_references.end(), lower) != k_references.end();
}

// With "translate" as a keyword and Japanese as the target, "Translate good morning to Japanese"
// first becomes "good morning to Japanese" and then "good morning".
std::optional<std::string> text_after_keyword(std::string_view instruction,
                                              const std::vector<std::string>& keywords,
                                              const Language& target) {
  std::string text = edge_trim(instruction);

  std::vector<std::string> by_length = keywords;
  // Longest first, so that a keyword which begins another one does not leave the rest of the
  // longer one in the text.
  sort_longest_first(by_length);
  for (const auto& keyword : by_length) {
    const std::string lower_keyword = unicode::to_lower(keyword);
    // The comparison is made in lowercase but the cut on the original, so the text to translate
    // keeps its capitals.
    if (unicode::to_lower(text).starts_with(lower_keyword)) {
      text = edge_trim(drop_front(text, unicode::char_count(lower_keyword)));
      break;
    }
  }

  // The forms with a leading space come first: "to " tried before " into " would match inside it
  // and leave "in" behind. The forms without one match when the phrase is all that remains, as in
  // "to Japanese". The Chinese ones need no spaces around them.
  static constexpr std::array<std::string_view, 10> k_joiners = {
      " to ", " into ", " in ", "to ", "into ", "in ", "成", "为", "到", "至"};
  for (const auto& name : language_names(target)) {
    for (const auto joiner : k_joiners) {
      const std::string phrase = unicode::to_lower(std::string(joiner) + name);
      if (unicode::to_lower(text).ends_with(phrase)) {
        text = edge_trim(drop_back(text, unicode::char_count(phrase)));
        // Leaves only the loop over joiners; the remaining names are still tried on the shortened
        // text.
        break;
      }
    }
  }

  if (refers_to_selection(unicode::to_lower(text))) return std::nullopt;
  return text;
}

}  // namespace

std::optional<TranslateIntent> detect_translate_intent(std::string_view instruction,
                                                       std::string_view selection,
                                                       std::string_view output_language) {
  const auto trimmed_instruction = unicode::trim(instruction);
  const auto trimmed_selection = unicode::trim(selection);
  const std::string lower = unicode::to_lower(trimmed_instruction);

  const auto keywords = rules::translate_intent_keywords();
  // The result depends on the shared keyword list; the keyword may stand anywhere, as in "please
  // translate this", though only one at the very start is cut off later.
  const bool asks_translation = std::any_of(keywords.begin(), keywords.end(), [&](const auto& k) {
    return contains(lower, unicode::to_lower(k));
  });
  if (!asks_translation) return std::nullopt;

  const Language target = target_language(lower, output_language);
  TranslateIntent intent{target.code, target.name, std::nullopt};
  // The selection wins over any text in the instruction, and it is used without the white space
  // around it.
  if (!trimmed_selection.empty()) {
    intent.text = std::string(trimmed_selection);
  } else {
    // Gets the instruction in its original case, not `lower`, because part of it becomes the text
    // to translate.
    intent.text = text_after_keyword(trimmed_instruction, keywords, target);
  }
  return intent;
}

}  // namespace quorlet::ask
