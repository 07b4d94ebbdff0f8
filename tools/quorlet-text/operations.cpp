/*
 * Joins operation names to the text functions of the cleanup, ask, polish, rules and stores
 * modules. Each table entry holds one function with a common signature, input text and JSON
 * arguments in, JSON value or error out, so callers need not know what types the underlying
 * function takes. Plain text-to-text functions pass through one template, and the rest have small
 * adapters that check arguments or convert the result. A caller looks an entry up by name and then
 * calls its function pointer; the table is constant and no state is kept between calls.
 */
#include "operations.h"

#include <charconv>

#include "ask/answer.h"
#include "ask/translate_intent.h"
#include "cleanup/addresses.h"
#include "cleanup/arithmetic.h"
#include "cleanup/chinese_numbers.h"
#include "cleanup/dates.h"
#include "cleanup/email_formatter.h"
#include "cleanup/filler.h"
#include "cleanup/money_units.h"
#include "cleanup/numbers.h"
#include "cleanup/pipeline.h"
#include "cleanup/times.h"
#include "core/mojibake.h"
#include "core/unicode.h"
#include "polish/chat_completions.h"
#include "polish/output.h"
#include "rules/shared_rules.h"
#include "stores/notes.h"
#include "stores/snippets.h"

namespace quorlet::text_tool {

namespace {

using nlohmann::json;
namespace c = quorlet::cleanup;
namespace r = quorlet::rules;

// An absent argument gives the fallback, but one of the wrong type is an error: {"filler": "no"}
// is refused and not read as true.
Result<bool> bool_arg(const json& args, const char* name, bool fallback) {
  // The contains test must come before the indexing, because operator[] on a const json object
  // requires the key to exist.
  if (!args.is_object() || !args.contains(name)) return fallback;
  if (!args[name].is_boolean())
    return Error{std::string("argument ") + name + " must be a boolean"};
  return args[name].get<bool>();
}

// Absent and wrongly typed arguments get the same error. A caller with an optional argument has to
// test for its presence first, as detect_translate_intent does.
Result<std::string> string_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) {
    return Error{std::string("missing string argument ") + name};
  }
  return args[name].get<std::string>();
}

// The wrapped function is a template argument and not a captured value, so each instantiation is
// an ordinary function whose address fits Operation::run. It suits only functions that take a
// string_view and return a string; the arguments are ignored.
template <std::string (*Step)(std::string_view)>
Result<json> text_step(const std::string& input, const json&) {
  return json(Step(input));
}

// No value becomes JSON null, which keeps it apart from a real 0.
json optional_number(std::optional<std::int64_t> value) {
  return value ? json(*value) : json();
}

Result<json> normalize(const std::string& input, const json& args) {
  c::CleanupSwitches switches;
  // Each switch is paired with the argument that sets it. The names must match the keys that the
  // command line's --no- flags write.
  for (auto [name, target] :
       {std::pair{"filler", &switches.filler}, std::pair{"stutter", &switches.stutter},
        std::pair{"punctuation", &switches.punctuation},
        std::pair{"cjk_spacing", &switches.cjk_spacing}}) {
    // Steps are on unless turned off: {"filler": false} clears that switch and leaves the other
    // three true. The first badly typed argument ends the call before any text is processed.
    auto value = bool_arg(args, name, true);
    if (!value) return value.error();
    *target = *value;
  }
  return json(c::normalize_transcript(input, switches));
}

// The input is the body of the e-mail; the instruction comes as an argument and is required here,
// though it may be empty.
Result<json> format_email(const std::string& input, const json& args) {
  auto instruction = string_arg(args, "instruction");
  if (!instruction) return instruction.error();
  return json(c::format_email(*instruction, input));
}

// Input: the instruction; args: "selection" (default empty) and "outputLanguage" (default
// "same").
Result<json> detect_translate_intent(const std::string& input, const json& args) {
  std::string selection;
  std::string output_language = "same";
  for (auto [name, target] :
       {std::pair{"selection", &selection}, std::pair{"outputLanguage", &output_language}}) {
    // Skipping an absent argument keeps the default set above. Without this line string_arg would
    // report it as missing; a present argument that is not a string still fails.
    if (!args.is_object() || !args.contains(name)) continue;
    auto value = string_arg(args, name);
    if (!value) return value.error();
    *target = std::move(*value);
  }
  const auto intent = ask::detect_translate_intent(input, selection, output_language);
  // Null means that no translation was asked for. An intent without a text of its own is a
  // different answer: an object whose "text" is null.
  if (!intent) return json();
  return json{{"code", intent->code},
              {"name", intent->name},
              {"text", intent->text ? json(*intent->text) : json()}};
}

// An input that matches no language is a null result, not an error.
Result<json> resolve_language(const std::string& input, const json&) {
  auto language = r::resolve_language(input);
  return language ? json::array({language->code, language->name}) : json();
}

Result<json> format_grouped(const std::string& input, const json&) {
  const auto text = unicode::trim(input);
  std::uint64_t value = 0;
  // Parsing into an unsigned type refuses "-5", and 18446744073709551616, one past the largest
  // 64-bit value, comes back as out of range.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // has to be compared as well: "12a" parses as 12 but ends before the "a".
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    return Error{"input must be a non-negative whole number"};
  }
  return json(c::format_grouped(value));
}

Result<json> ordinal_suffix(const std::string& input, const json&) {
  const auto text = unicode::trim(input);
  std::int64_t value = 0;
  // Signed, unlike format_grouped, so "-3" is accepted; from_chars does not take a leading plus
  // sign, so "+3" is refused.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    return Error{"input must be a whole number"};
  }
  // The result is the suffix alone, without the number.
  return json(std::string(c::ordinal_suffix(value)));
}

Result<json> chinese_digit_value(const std::string& input, const json&) {
  // Counts characters and not bytes, since one Chinese digit takes several bytes in UTF-8. Empty
  // input is refused here, so decode_next has a character to read.
  if (unicode::char_count(input) != 1) return Error{"input must be one character"};
  std::size_t pos = 0;
  return optional_number(c::chinese_digit_value(unicode::decode_next(input, pos)));
}

// Two texts are involved: the operation's input is the model's answer, and the argument named
// "input" is the normalised text it is compared with or based on.
Result<json> clean_polish_output(const std::string& input, const json& args) {
  auto normalised = string_arg(args, "input");
  if (!normalised) return normalised.error();
  return json(polish::clean_polish_output(input, *normalised));
}

json pairs(const std::vector<std::pair<std::string, std::string>>& list) {
  // Starts as an array so that an empty list gives [] and not null. Pairs stay two-element arrays
  // because an object would lose their order and any repeated first member.
  json out = json::array();
  for (const auto& [a, b] : list)
    out.push_back(json::array({a, b}));
  return out;
}

// Adding a row is enough for the help text, single mode and batch mode to offer it; only a new
// command-line flag needs a change in main.cpp. Rows appear in the help in this order. Names must
// be unique, since the lookup returns the first match. Lambdas here must not capture anything, or
// they would not convert to the function pointer.
const Operation k_operations[] = {
    {"normalize_transcript",
     "the whole normalisation (--no-filler --no-stutter --no-punctuation --no-cjk-spacing)",
     normalize},
    {"remove_markers", "drop timestamps and sound tags", text_step<c::remove_markers>},
    {"remove_fillers", "drop filler words", text_step<c::remove_fillers>},
    {"remove_stutters", "drop stutters and repeats", text_step<c::remove_stutters>},
    {"tidy_punctuation", "collapse white space and repair commas", text_step<c::tidy_punctuation>},
    {"collapse_whitespace", "every white-space run becomes one space",
     text_step<c::collapse_whitespace>},
    {"tidy_whitespace", "reduce spaces and blank lines", text_step<c::tidy_whitespace>},
    {"detect_text_language", "script class: en, ko, ja or zh",
     [](const std::string& input, const json&) -> Result<json> {
       return json(c::detect_text_language(input));
     }},
    {"spoken_years", "nineteen ninety five → 1995", text_step<c::spoken_years>},
    {"spoken_digit_sequences", "five five five one two → 55512",
     text_step<c::spoken_digit_sequences>},
    {"spoken_decimals", "three point five → 3.5", text_step<c::spoken_decimals>},
    {"tens_with_digit", "twenty 5 → 25", text_step<c::tens_with_digit>},
    {"chinese_tens_with_digit", "二十5 → 25", text_step<c::chinese_tens_with_digit>},
    {"compound_tens", "twenty one → 21", text_step<c::compound_tens>},
    {"standalone_tens", "twenty → 20", text_step<c::standalone_tens>},
    {"scale_numbers", "five hundred and two → 502", text_step<c::scale_numbers>},
    {"chinese_numbers", "三百万 → 3000000", text_step<c::chinese_numbers>},
    {"group_long_numbers", "3000000 → 3,000,000", text_step<c::group_long_numbers>},
    {"spoken_ordinals", "twenty-first → 21st", text_step<c::spoken_ordinals>},
    {"negative_numbers", "negative two → -2", text_step<c::negative_numbers>},
    {"spoken_times", "three thirty pm → 3:30 PM", text_step<c::spoken_times>},
    {"spoken_dates", "march twenty one → March 21", text_step<c::spoken_dates>},
    {"spoken_emails", "name at host dot com → an e-mail address", text_step<c::spoken_emails>},
    {"spoken_web_addresses", "host dot com slash docs → https://host.com/docs",
     text_step<c::spoken_web_addresses>},
    {"currency_and_units", "twenty five dollars → $25", text_step<c::currency_and_units>},
    {"percentages", "5 per cent → 5%", text_step<c::percentages>},
    {"spoken_fractions", "two thirds → 2/3", text_step<c::spoken_fractions>},
    {"math_operators", "10 divided by 2 → 10 ÷ 2", text_step<c::math_operators>},
    {"repair_mojibake", "undo UTF-8 read as Windows-1252", text_step<unicode::repair_mojibake>},
    {"is_email_intent", "whether an instruction asks for an e-mail",
     [](const std::string& input, const json&) -> Result<json> {
       return json(c::is_email_intent(input));
     }},
    {"format_email", "compose an e-mail from the body (--instruction TEXT)", format_email},
    {"clean_answer", "an Ask answer without links, addresses and citations, on one line",
     text_step<ask::clean_answer>},
    {"detect_translate_intent",
     "an Ask instruction's translation target and text, or null (--selection TEXT "
     "--output-language CODE)",
     detect_translate_intent},
    {"digit_word_char", "a digit word as its digit",
     [](const std::string& input, const json&) -> Result<json> {
       return json(c::digit_word_char(input));
     }},
    {"number_word_value", "a number word's value, or null",
     [](const std::string& input, const json&) -> Result<json> {
       // A word that is not a number gives null and counts as success, so callers must test the
       // result and not only look for an error.
       return optional_number(c::number_word_value(input));
     }},
    {"parse_small_number", "a small number in digits or words, or null",
     [](const std::string& input, const json&) -> Result<json> {
       return optional_number(c::parse_small_number(input));
     }},
    {"parse_int_or_word", "a signed number or a number word, or null",
     [](const std::string& input, const json&) -> Result<json> {
       return optional_number(c::parse_int_or_word(input));
     }},
    {"chinese_digit_value", "a Chinese digit's value, or null", chinese_digit_value},
    {"format_grouped", "1234567 → 1,234,567", format_grouped},
    {"ordinal_suffix", "st, nd, rd or th", ordinal_suffix},
    {"resolve_language", "a language code or name → [code, name] or null", resolve_language},
    {"filler_word_list", "the filler words for a language code",
     [](const std::string& input, const json&) -> Result<json> {
       return json(r::filler_word_list(input));
     }},
    {"translate_intent_keywords", "keywords of a translation request",
     [](const std::string&, const json&) -> Result<json> {
       // This and the other table listings ignore their input. Single mode still reads standard
       // input to its end before calling them, so it has to be closed or empty.
       return json(r::translate_intent_keywords());
     }},
    {"email_intent_keywords", "keywords of an e-mail request",
     [](const std::string&, const json&) -> Result<json> {
       return json(r::email_intent_keywords());
     }},
    {"target_language_aliases", "[alias, language] pairs",
     [](const std::string&, const json&) -> Result<json> {
       return pairs(r::target_language_aliases());
     }},
    {"language_list", "[code, name] pairs of the language table",
     [](const std::string&, const json&) -> Result<json> {
       json out = json::array();
       // Built by hand because the entries are structs with named members, which pairs() does not
       // take.
       for (const auto& l : r::language_list())
         out.push_back(json::array({l.code, l.name}));
       return out;
     }},
    {"chat_defaults", "[model, onlineModel, webFallbackSentinel]",
     [](const std::string&, const json&) -> Result<json> {
       const auto d = r::chat_defaults();
       // A missing model is written as null and not left out, so the sentinel stays at index 2.
       return json::array({d.model ? json(*d.model) : json(),
                           d.online_model ? json(*d.online_model) : json(),
                           d.web_fallback_sentinel});
     }},
    {"clean_polish_output", "a model's answer made deliverable (--input NORMALISED-TEXT)",
     clean_polish_output},
    {"chat_completions_url", "an endpoint → its chat-completions URL",
     [](const std::string& input, const json&) -> Result<json> {
       return json(polish::chat_completions_url(input));
     }},
    {"derive_title", "a note's title from its text", text_step<stores::derive_title>},
    {"normalize_trigger", "a snippet trigger's matching key", text_step<stores::normalize_trigger>},
};

}  // namespace

// The span points into the static table, so it and the names in it stay valid while the program
// runs.
std::span<const Operation> operations() {
  return k_operations;
}

// Names match exactly, case included. The pointer refers to the static table, so the caller must
// not free it, and it is null for an unknown name, which callers have to check before calling run.
const Operation* find_operation(std::string_view name) {
  for (const auto& op : k_operations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace quorlet::text_tool
