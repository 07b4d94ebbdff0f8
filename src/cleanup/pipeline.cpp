/*
 * Turns raw dictated text into finished written text by passing one string through a fixed chain
 * of rewrites. Punctuation runs, term casing and apostrophes come early, then times, dates, money
 * and numbers, then the switchable filler and stutter removal, and last punctuation width,
 * repeated sentences and capitals. Later steps lean on earlier ones, so moving a call can change
 * the output even when the step itself is untouched. Rule tables and patterns here are
 * function-local statics, built on first use and shared by later calls; no text is kept between
 * calls.
 */
#include "cleanup/pipeline.h"

#include <array>
#include <span>
#include <vector>

#include "cleanup/addresses.h"
#include "cleanup/arithmetic.h"
#include "cleanup/chinese_numbers.h"
#include "cleanup/dates.h"
#include "cleanup/filler.h"
#include "cleanup/money_units.h"
#include "cleanup/numbers.h"
#include "cleanup/times.h"
#include "core/unicode.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// One rule per word, named "<step>: <word>".
std::vector<Rule> word_rules(std::string_view step, std::span<const Pair> words) {
  // The word goes into the pattern unescaped, so a table may hold just text that means itself in a
  // regular expression. The boundaries on both sides keep "id" from matching inside "video", and
  // the case flag lets "Github" and "GITHUB" hit the same row.
  std::vector<Rule> rules;
  rules.reserve(words.size());
  for (const auto& [word, replacement] : words) {
    rules.emplace_back(std::string(step) + ": " + std::string(word),
                       "(?i)\\b" + std::string(word) + "\\b", replacement);
  }
  return rules;
}

const std::vector<Rule>& punctuation_run_rules() {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    // Order matters for the two period rows: "....." is first cut to "...", and the last row then
    // turns that into "…". With the last row first, "....." would end as "…..". Two periods match
    // neither row and stay.
    for (const auto& [pattern, replacement] : std::array<Pair, 9>{{
             {",{2,}", ","},
             {"\\.{4,}", "..."},
             {"!{2,}", "!"},
             {"\\?{2,}", "?"},
             {"，{2,}", "，"},
             {"。{2,}", "。"},
             {"！{2,}", "！"},
             {"？{2,}", "？"},
             {"\\.\\.\\.", "…"},
         }}) {
      r.emplace_back("punctuation run: " + std::string(pattern), pattern, replacement);
    }
    return r;
  }();
  return rules;
}

const std::vector<Rule>& term_casing_rules() {
  static constexpr Pair k_terms[] = {
      {"wifi", "Wi-Fi"},
      {"wi-fi", "Wi-Fi"},
      {"iphone", "iPhone"},
      {"ipad", "iPad"},
      {"imac", "iMac"},
      {"macbook", "MacBook"},
      {"airpods", "AirPods"},
      {"airtag", "AirTag"},
      {"icloud", "iCloud"},
      {"imessage", "iMessage"},
      {"ios", "iOS"},
      {"macos", "macOS"},
      {"ipados", "iPadOS"},
      {"tvos", "tvOS"},
      {"watchos", "watchOS"},
      {"github", "GitHub"},
      {"gitlab", "GitLab"},
      {"youtube", "YouTube"},
      {"whatsapp", "WhatsApp"},
      {"tiktok", "TikTok"},
      {"linkedin", "LinkedIn"},
      {"paypal", "PayPal"},
      {"ebay", "eBay"},
      {"appstore", "App Store"},
      {"playstore", "Play Store"},
      {"chatgpt", "ChatGPT"},
      {"openai", "OpenAI"},
      {"api", "API"},
      {"apis", "APIs"},
      {"ui", "UI"},
      {"ux", "UX"},
      {"json", "JSON"},
      {"xml", "XML"},
      {"html", "HTML"},
      {"css", "CSS"},
      {"sql", "SQL"},
      {"url", "URL"},
      {"urls", "URLs"},
      {"id", "ID"},
      {"ids", "IDs"},
      {"ai", "AI"},
      {"llm", "LLM"},
      {"llms", "LLMs"},
      {"gpt", "GPT"},
      {"pdf", "PDF"},
      {"cpu", "CPU"},
      {"gpu", "GPU"},
  };
  static const std::vector<Rule> rules = word_rules("term casing", k_terms);
  return rules;
}

// No rule for "were": a recogniser far more often means the past tense than a "we're"
// whose apostrophe it dropped.
const std::vector<Rule>& apostrophe_rules() {
  // Replacements are fixed text, so "Dont" at the start of a sentence becomes "don't" here; the
  // capital comes back in capitalise_first_letter or capitalise_sentence_starts at the end of the
  // chain.
  static constexpr Pair k_contractions[] = {
      {"cant", "can't"},       {"wont", "won't"},         {"dont", "don't"},
      {"doesnt", "doesn't"},   {"didnt", "didn't"},       {"isnt", "isn't"},
      {"arent", "aren't"},     {"wasnt", "wasn't"},       {"werent", "weren't"},
      {"couldnt", "couldn't"}, {"shouldnt", "shouldn't"}, {"wouldnt", "wouldn't"},
      {"im", "I'm"},           {"ive", "I've"},           {"ill", "I'll"},
      {"youre", "you're"},     {"theyre", "they're"},
  };
  static const std::vector<Rule> rules = word_rules("missing apostrophe", k_contractions);
  return rules;
}

std::string strip_punctuation(std::string_view text) {
  static const Rule rule("strip punctuation", "[\\.,;:!?。，；：！？、…⋯—–]", "");
  return std::string(unicode::trim(tidy_whitespace(rule.apply(text))));
}

std::string full_width_punctuation(std::string_view text) {
  // One CJK character anywhere switches the whole text over, including commas between English
  // words; text without any is returned unchanged.
  if (!unicode::contains_cjk(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case ',':
        // A comma inside a number groups its digits ("3,000,000") and stays as it is.
        if (i > 0 && i + 1 < text.size() && is_digit(text[i - 1]) && is_digit(text[i + 1])) {
          out.push_back(c);
        } else {
          out += "，";
        }
        break;
      case '?':
        out += "？";
        break;
      case '!':
        out += "！";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string cjk_spacing(std::string_view text) {
  // A single Latin character between two Han ones needs both passes: "第3章" becomes "第 3章" by the
  // first rule and "第 3 章" by the second.
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    r.emplace_back("CJK spacing: Han before Latin", "([\\p{Han}])([A-Za-z0-9])", "$1 $2");
    r.emplace_back("CJK spacing: Latin before Han", "([A-Za-z0-9])([\\p{Han}])", "$1 $2");
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the period at byte `dot` ends a sentence: not inside "3.5" or "e.g", and not
// after an "a" or "p" (as in "a.m." and "p.m.").
bool period_ends_segment(std::string_view text, std::size_t dot) {
  // The decoders move the position they are given, so each side works on its own copy. In "3.5"
  // both neighbours are ASCII letters or digits and the period does not count; in "Done. Next" the
  // space after it makes it count.
  std::size_t before_pos = dot;
  const bool has_before = dot > 0;
  const char32_t before = has_before ? unicode::decode_previous(text, before_pos) : 0;
  std::size_t after_pos = dot + 1;
  const bool has_after = after_pos < text.size();
  const char32_t after = has_after ? unicode::decode_next(text, after_pos) : 0;
  const bool detached =
      !has_before || !is_ascii_alnum(before) || !has_after || !is_ascii_alnum(after);
  const bool after_a_or_p =
      has_before && (before == 'a' || before == 'A' || before == 'p' || before == 'P');
  return detached && !after_a_or_p;
}

// These are trimmed from both ends of a segment before its key is built. That matters for ',' and
// ':', which sentence_key keeps inside a key: without it "Yes," and "Yes." would give different
// keys.
bool is_key_edge(char32_t c) {
  switch (c) {
    case '!':
    case '"':
    case '\'':
    case '(':
    case ')':
    case ',':
    case '.':
    case ':':
    case ';':
    case '?':
      return true;
    default:
      return unicode::is_white_space(c);
  }
}

// Reduces a segment to what counts when two are compared: lower case, no outer marks, no spaces.
// "Meet at 3:30!" and "meet at 3:30." both give "meetat3:30". A segment of nothing but marks and
// spaces gives an empty key.
std::string sentence_key(std::string_view segment) {
  std::size_t start = 0;
  while (start < segment.size()) {
    std::size_t next = start;
    if (!is_key_edge(unicode::decode_next(segment, next))) break;
    start = next;
  }
  std::size_t end = segment.size();
  while (end > start) {
    std::size_t prev = end;
    if (!is_key_edge(unicode::decode_previous(segment, prev))) break;
    end = prev;
  }
  const std::string lower = unicode::to_lower(segment.substr(start, end - start));
  std::string key;
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t from = i;
    const char32_t c = unicode::decode_next(lower, i);
    if (unicode::is_alphanumeric(c) || c == '$' || c == '%' || c == ',' || c == ':') {
      key.append(lower, from, i - from);
    }
  }
  return key;
}

// Splits the text after sentence marks and drops a segment whose key equals the last key seen,
// keeping the first of the two. "Wait. wait! Go." becomes "Wait. Go.", while "Yes. No. Yes." stays
// whole because the repeats are not neighbours.
std::string deduplicate_sentences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string last_key;
  auto append = [&](std::string_view segment) {
    if (segment.empty()) return;
    const std::string key = sentence_key(segment);
    if (!key.empty() && key == last_key) return;
    if (!key.empty()) last_key = key;
    if (!out.empty()) {
      std::size_t pos = 0;
      const char32_t first = unicode::decode_next(segment, pos);
      const char last = out.back();
      if (!unicode::is_white_space(first) && (last == '.' || last == '!' || last == '?') &&
          (unicode::is_alphanumeric(first) || first == '$')) {
        out.push_back(' ');
      }
    }
    out.append(segment);
  };
  std::size_t segment_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '!' || c == '?' || (c == '.' && period_ends_segment(text, i))) {
      append(text.substr(segment_start, i + 1 - segment_start));
      segment_start = i + 1;
    }
  }
  append(text.substr(segment_start));

  // A period between two ASCII letters does not split, so "Done.Next" arrives here in one piece
  // and the first rule makes it "Done. Next". Inside the brackets "$" is a plain dollar sign.
  static const std::vector<Rule> spacing = [] {
    std::vector<Rule> r;
    r.emplace_back("sentence spacing: space after the end", "([.!?])([A-Z$])", "$1 $2");
    r.emplace_back("sentence spacing: none before punctuation", "\\s+([.!?,;:])", "$1");
    return r;
  }();
  return apply_rules(spacing, std::move(out));
}

// Gives a view into the caller's text, valid as long as that text. It is empty when the text ends
// in white space, so callers trim first.
std::string_view last_word(std::string_view text) {
  std::size_t end = text.size();
  std::size_t start = end;
  while (start > 0) {
    std::size_t prev = start;
    if (unicode::is_white_space(unicode::decode_previous(text, prev))) break;
    start = prev;
  }
  return text.substr(start, end - start);
}

// A trailing period after a number, an amount or a clock time is dropped.
std::string final_period(std::string text) {
  const std::string_view t = unicode::trim(text);
  const bool single_period = t.ends_with(".") && !t.ends_with("..");
  if (!single_period && !t.ends_with("。")) return text;
  std::string_view core = t;
  while (true) {
    if (core.ends_with(".")) {
      core.remove_suffix(1);
    } else if (core.ends_with("。")) {
      core.remove_suffix(std::string_view("。").size());
    } else {
      break;
    }
  }
  core = unicode::trim(core);
  const std::string w = unicode::to_lower(last_word(core));

  static const Regex number("final period: number", "^[\\d,]+(?:\\.\\d+)?$");
  static const Regex clock("final period: clock time", "^\\d{1,2}:\\d{2}$");
  // With CJK spacing on, "3万" has already become "3 万", so the last word can equal "万".
  static constexpr std::string_view k_magnitudes[] = {
      "百",      "千",       "万",      "亿",       "thousand", "thousands",
      "million", "millions", "billion", "billions", "trillion", "trillions"};

  bool drop = number.is_match(w) || (!core.empty() && core.back() >= '0' && core.back() <= '9');
  for (auto magnitude : k_magnitudes)
    drop = drop || w == magnitude;
  if (!drop && (w == "am" || w == "pm")) {
    const std::string_view before_last = unicode::trim_end(core.substr(0, core.size() - w.size()));
    drop = !before_last.empty() && clock.is_match(last_word(before_last));
  }
  return drop ? std::string(core) : text;
}

std::string pronoun_i(std::string_view text) {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    r.emplace_back("pronoun I", "\\bi\\b", "I");
    r.emplace_back("pronoun I: contraction", "(?i)\\bi('(?:ll|ve|d|m|re)\\b)", "I$1");
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

std::string capitalise_first_letter(std::string text) {
  static const Regex address("first letter: address",
                             "(?i)^(https?://|www\\.|[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,})");
  const std::string_view rest = unicode::trim_start(text);
  if (address.is_match(rest)) return text;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_next(text, i);
    // Marks and digits before the first letter are passed over, so "(hello" becomes "(Hello". The
    // first letter ends the search even if it needs no change.
    if (!unicode::is_alphabetic(c)) continue;
    if (unicode::is_lowercase(c)) text.replace(at, i - at, unicode::to_upper(c));
    break;
  }
  return text;
}

std::string capitalise_sentence_starts(std::string_view text) {
  static const Rule rule("sentence starts", "([.!?。！？])(\\s+)([a-z])",
                         [](const Match& m) -> std::optional<std::string> {
                           return std::string(m.str(1)) + std::string(m.str(2)) +
                                  unicode::to_upper(m.str(3));
                         });
  return rule.apply(text);
}

std::string number_line_commas(std::string_view text) {
  // A comma is dropped when the next line starts with a number such as "2. ", as the line break
  // already separates the items. White space between comma and break goes too, blank lines
  // included.
  static const Rule rule("comma before a numbered line", "[,，、]\\s*(\\n\\d+\\.\\s)", "$1");
  return rule.apply(text);
}

}  // namespace

std::string normalize_transcript(std::string_view input, const CleanupSwitches& switches) {
  std::string text = remove_markers(input);
  text = apply_rules(punctuation_run_rules(), std::move(text));
  text = apply_rules(term_casing_rules(), std::move(text));
  text = apply_rules(apostrophe_rules(), std::move(text));

  // Times and dates go before the general number steps, which then meet "3:30 PM" in place of the
  // words "three thirty pm".
  text = spoken_years(text);
  text = spoken_times(text);
  text = spoken_dates(text);
  text = spoken_emails(text);
  text = spoken_web_addresses(text);
  text = currency_and_units(text);

  text = spoken_digit_sequences(text);
  text = spoken_decimals(text);
  text = tens_with_digit(text);
  text = chinese_tens_with_digit(text);
  text = compound_tens(text);
  text = standalone_tens(text);
  text = scale_numbers(text);

  // A second pass, for amounts whose numbers turned into digits only in the steps since the first.
  text = currency_and_units(text);
  text = chinese_numbers(text);
  text = group_long_numbers(text);
  text = spoken_ordinals(text);
  text = percentages(text);
  text = spoken_fractions(text);
  text = negative_numbers(text);
  text = math_operators(text);

  if (switches.filler) {
    // Fillers go before stutters, so that words repeated around a filler stand side by side when
    // repeats are looked for. Trimming first makes white space alone count as empty.
    text = std::string(unicode::trim(text));
    if (!text.empty()) text = tidy_punctuation(remove_fillers(text));
  }
  if (switches.stutter) {
    text = std::string(unicode::trim(text));
    if (!text.empty()) text = tidy_punctuation(remove_stutters(text));
  }
  // With the marks gone, deduplicate_sentences sees one single segment and final_period has
  // nothing to drop.
  if (!switches.punctuation) text = strip_punctuation(text);

  text = full_width_punctuation(text);
  if (switches.cjk_spacing) text = cjk_spacing(text);
  text = number_line_commas(text);
  // Has to run before capitalise_sentence_starts, which needs the space added here: "Done!next"
  // becomes "Done! next" and later "Done! Next".
  text = deduplicate_sentences(text);
  text = final_period(std::move(text));
  text = pronoun_i(text);
  text = capitalise_first_letter(std::move(text));
  text = capitalise_sentence_starts(text);
  return std::string(unicode::trim(tidy_whitespace(text)));
}

}  // namespace quorlet::cleanup
