/*
 * Cleans transcribed text in separate passes that take a view and return a new string; the shared
 * state is limited to rule lists built on first use. Text is walked one character at a time:
 * decode_next moves the index past a character, so loops keep the old index to cut out its bytes.
 * Removal passes do not close the gaps they leave: taking "um" out of "so um yes" leaves two
 * spaces, which tidy_punctuation folds into one. remove_fillers chooses its words by the guess of
 * detect_text_language, and remove_stutters chains four private passes whose order matters.
 */
#include "cleanup/filler.h"

#include <algorithm>
#include <vector>

#include "core/unicode.h"
#include "rewrite/rewrite.h"
#include "rules/shared_rules.h"

namespace quorlet::cleanup {

namespace {

using unicode::decode_next;

// The ASCII comma, the ideographic comma and the full-width comma. They differ in byte length, so
// code that takes one back out of a string needs its stored size.
bool is_comma_like(char32_t c) {
  return c == U',' || c == U'\u3001' || c == U'\uFF0C';
}

// ASCII marks and their East Asian forms. Sentence splitting and the comma repair in
// tidy_punctuation both rest on this set, so a mark added here also changes where sentences are
// cut.
bool is_terminal(char32_t c) {
  return c == U'.' || c == U'!' || c == U'?' || c == U'\u3002' || c == U'\uFF01' || c == U'\uFF1F';
}

// The pieces between runs of white space; never empty.
std::vector<std::string_view> split_words(std::string_view text) {
  // The pieces are views into the caller's text, which has to outlive them. While start is npos,
  // no word is open.
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (unicode::is_white_space(decode_next(text, i))) {
      if (start != std::string_view::npos) {
        words.push_back(text.substr(start, at - start));
        start = std::string_view::npos;
      }
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // A word that runs to the end of the text has no white space after it to close it in the loop.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::string join_words(const std::vector<std::string_view>& words) {
  // Counts one separator per word, one byte more than the joins need.
  std::size_t size = words.size();
  for (auto word : words)
    size += word.size();
  std::string out;
  out.reserve(size);
  for (auto word : words) {
    // An empty out marks the first word, which holds because split_words gives no empty pieces.
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

// What two sentences or words are compared by: case and punctuation do not count.
std::string comparison_key(std::string_view text) {
  // Lower-casing can change byte lengths, so the loop walks and cuts the lowered copy, not text.
  // "Well, yes." gives "wellyes", and punctuation alone gives an empty key.
  const std::string lower = unicode::to_lower(text);
  std::string key;
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t at = i;
    if (unicode::is_alphanumeric(decode_next(lower, i))) key.append(lower, at, i - at);
  }
  return key;
}

// Matches exact bytes, even inside a longer run of letters. The word must not be empty, because
// find would then match at the same place again and the loop would not end; remove_fillers drops
// empty words beforehand.
std::string remove_everywhere(std::string_view text, std::string_view word) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, copied)) {
    out.append(text, copied, at - copied);
    copied = at + word.size();
  }
  out.append(text, copied);
  return out;
}

// Removes `word` where it stands alone: no letter or digit touches it on either side.
std::string remove_whole_word(std::string_view text, std::string_view word) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = unicode::find_ignore_ascii_case(text, word); at != std::string_view::npos;
       at = unicode::find_ignore_ascii_case(text, word, at + 1)) {
    // decode_previous moves the index it is given, so it works on a copy and `at` still marks the
    // match.
    std::size_t before = at;
    if (at > 0 && unicode::is_alphanumeric(unicode::decode_previous(text, before))) continue;
    std::size_t after = at + word.size();
    if (after < text.size() && unicode::is_alphanumeric(decode_next(text, after))) continue;
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, at - copied);
    copied = at + word.size();
    if (copied >= text.size()) break;
    // The loop header adds one before searching again, so this makes the next search start at
    // copied, right behind the removed word.
    at = copied - 1;
  }
  // A removal leaves copied above zero, so zero means that nothing was cut.
  if (copied == 0) return std::string(text);
  out.append(text, copied);
  return out;
}

// 好好好 → 好; pairs and non-CJK runs are left alone.
std::string collapse_character_runs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = decode_next(text, i);
    std::size_t run_end = i;
    std::size_t count = 1;
    if (unicode::is_cjk(c)) {
      std::size_t next = run_end;
      // next moves past a character before it is compared; run_end follows only on a match, so it
      // never includes the first different character.
      while (run_end < text.size() && decode_next(text, next) == c) {
        run_end = next;
        ++count;
      }
    }
    // i still marks the end of the first character. For 好好好 at three bytes each, start is 0, i is
    // 3 and run_end is 9, so 3 bytes are written; for a pair run_end is 6 and both are kept.
    out.append(text, start, (count >= 3 ? i : run_end) - start);
    i = run_end;
  }
  return out;
}

std::string collapse_word_runs(std::string_view text) {
  const auto words = split_words(text);
  // Two words cannot form a run of three, so short text comes back untouched. Longer text is
  // rejoined with single spaces and loses its line breaks.
  if (words.size() <= 2) return std::string(text);
  std::vector<std::string_view> kept;
  kept.reserve(words.size());
  for (std::size_t i = 0; i < words.size();) {
    std::size_t j = i + 1;
    while (j < words.size() && unicode::equals_ignore_ascii_case(words[j], words[i]))
      ++j;
    if (j - i >= 3) {
      kept.push_back(words[i]);
    } else {
      kept.insert(kept.end(), words.begin() + static_cast<std::ptrdiff_t>(i),
                  words.begin() + static_cast<std::ptrdiff_t>(j));
    }
    i = j;
  }
  return join_words(kept);
}

std::string drop_repeated_sentences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string last_key;
  std::size_t start = 0;
  // Moves start on whether or not the segment is written. "Yes. Yes. No." is cut into "Yes.", "
  // Yes." and " No."; the second has the key of the first and is dropped, which leaves "Yes. No.".
  const auto emit = [&](std::size_t end) {
    const auto segment = text.substr(start, end - start);
    start = end;
    std::string key = comparison_key(segment);
    if (key.empty()) {
      // Marks alone, such as the last two dots of "Wait...", are kept and leave last_key as it
      // was, so a repeat after them is still found.
      out.append(segment);
    } else if (key != last_key) {
      out.append(segment);
      last_key = std::move(key);
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    if (is_terminal(decode_next(text, i))) emit(i);
  }
  // The tail after the last terminal mark is compared like a full sentence.
  if (start < text.size()) emit(text.size());
  return out;
}

// "we need to we need to finish" → "we need to finish".
std::string drop_repeated_phrases(std::string_view text) {
  const auto words = split_words(text);
  const std::size_t n = words.size();
  if (n <= 3) return std::string(text);
  std::vector<std::string> keys;
  keys.reserve(n);
  for (auto word : words)
    keys.push_back(comparison_key(word));
  std::vector<std::string_view> kept;
  kept.reserve(n);
  std::size_t p = 0;
  while (p < n) {
    const std::size_t remaining = n - p;
    std::size_t repeated = 0;
    if (remaining >= 4) {
      // The longest phrase is tried first, up to eight words. For "we need to we need to finish"
      // seven words remain, k starts at 3, and keys 0 to 2 equal keys 3 to 5. k stops at 2, so a
      // doubled single word is left alone.
      for (std::size_t k = std::min<std::size_t>(8, remaining / 2); k >= 2; --k) {
        if (std::equal(keys.begin() + static_cast<std::ptrdiff_t>(p),
                       keys.begin() + static_cast<std::ptrdiff_t>(p + k),
                       keys.begin() + static_cast<std::ptrdiff_t>(p + k))) {
          repeated = k;
          break;
        }
      }
    }
    if (repeated > 0) {
      kept.insert(kept.end(), words.begin() + static_cast<std::ptrdiff_t>(p),
                  words.begin() + static_cast<std::ptrdiff_t>(p + repeated));
      // Steps over both copies although one was kept; in the example p becomes 6, at "finish".
      p += 2 * repeated;
    } else {
      kept.push_back(words[p]);
      ++p;
    }
  }
  return join_words(kept);
}

bool is_leading_junk(char32_t c) {
  return unicode::is_white_space(c) || c == U',' || c == U'.' || c == U'\u3001' || c == U'\u3002' ||
         c == U'\uFF0C';
}

// Terminal marks are not in this set: a sentence keeps its final period.
bool is_trailing_junk(char32_t c) {
  return unicode::is_white_space(c) || is_comma_like(c);
}

}  // namespace

// White space and punctuation count in the total too. Han is tested first, so it decides for mixed
// text. Of 10 characters, 2 Han are not enough (10 > 10 fails) but 3 are (15 > 10). Empty text
// gives "en".
std::string detect_text_language(std::string_view text) {
  std::size_t count = 0;
  std::size_t han = 0;
  std::size_t kana = 0;
  std::size_t hangul = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_next(text, i);
    ++count;
    if (c >= 0x4E00 && c <= 0x9FFF) {
      ++han;
    } else if (c >= 0x3040 && c <= 0x30FF) {
      ++kana;
    } else if (c >= 0xAC00 && c <= 0xD7AF) {
      ++hangul;
    }
  }
  const std::size_t d = count == 0 ? 1 : count;
  // Strict shares of one fifth and one tenth, in whole numbers to stay exact.
  if (han * 5 > d) return "zh";
  if (kana * 10 > d) return "ja";
  if (hangul * 10 > d) return "ko";
  return "en";
}

std::string remove_markers(std::string_view text) {
  // The time tag needs a colon part: "[0:07]" and "[1:02:03.5]" match, "[5]" does not.
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    r.emplace_back("markers: timestamp", "\\[\\d{1,2}(:\\d{2}){1,2}(\\.\\d+)?\\]", "");
    r.emplace_back(
        "markers: sound",
        "(?i)\\[(laughs?|pauses?|silences?|music|applause|coughs?|sighs?|inaudible|crosstalk|"
        "background)\\]",
        "");
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

std::string remove_fillers(std::string_view text) {
  std::vector<std::string> words;
  for (auto& word : rules::filler_word_list(detect_text_language(text))) {
    // A word listed twice would only cost a second scan, so the first entry is kept.
    if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) {
      words.push_back(std::move(word));
    }
  }
  // Longest first, so "uh huh" goes before "uh" can split it.
  std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    return unicode::char_count(a) > unicode::char_count(b);
  });
  std::string current(text);
  for (const auto& word : words) {
    // CJK text puts no spaces between words, so a whole-word test would miss fillers there; other
    // words must stand alone, or "um" would be cut out of "umbrella".
    current = unicode::contains_cjk(word) ? remove_everywhere(current, word)
                                          : remove_whole_word(current, word);
  }
  return current;
}

std::string remove_stutters(std::string_view text) {
  // Word runs go before phrases: "no no no no" becomes "no" here, while the phrase pass alone
  // would see "no no" twice and keep two words.
  std::string result = collapse_character_runs(text);
  result = collapse_word_runs(result);
  result = drop_repeated_sentences(result);
  return drop_repeated_phrases(result);
}

std::string tidy_punctuation(std::string_view text) {
  const std::string collapsed = collapse_whitespace(text);
  const std::string_view trimmed = unicode::trim(collapsed);
  if (trimmed.empty()) return {};

  std::string out;
  out.reserve(trimmed.size());
  char32_t last = 0;
  std::size_t last_size = 0;
  for (std::size_t i = 0; i < trimmed.size();) {
    const std::size_t at = i;
    const char32_t c = decode_next(trimmed, i);
    if (is_comma_like(c) && is_comma_like(last)) continue;
    // last_size is the byte length of the last character written, so this takes back exactly the
    // comma: "yes,." becomes "yes.". A skipped comma does not change last, so "yes,,." ends the
    // same way.
    if (is_terminal(c) && is_comma_like(last)) out.resize(out.size() - last_size);
    out.append(trimmed, at, i - at);
    last = c;
    last_size = i - at;
  }

  std::size_t begin = 0;
  while (begin < out.size()) {
    std::size_t next = begin;
    if (!is_leading_junk(decode_next(out, next))) break;
    begin = next;
  }
  std::size_t end = out.size();
  // Stopping at begin keeps the two scans from crossing; text made up of junk gives an empty
  // string.
  while (end > begin) {
    std::size_t prev = end;
    if (!is_trailing_junk(unicode::decode_previous(out, prev))) break;
    end = prev;
  }
  return out.substr(begin, end - begin);
}

// Line breaks become spaces too, and a run at either end leaves one space, which tidy_punctuation
// trims.
std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (unicode::is_white_space(decode_next(text, i))) {
      if (!in_space) out.push_back(' ');
      in_space = true;
    } else {
      out.append(text, at, i - at);
      in_space = false;
    }
  }
  return out;
}

std::string tidy_whitespace(std::string_view text) {
  // Unlike collapse_whitespace, this keeps line breaks. Tabs become spaces first so that the next
  // rules catch them, and line ends are stripped before blank lines are counted: "a\n \n \nb"
  // turns into "a\n\n\nb" and then "a\n\nb".
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    r.emplace_back("white space: tab", "\\t", " ");
    r.emplace_back("white space: space run", " {2,}", " ");
    r.emplace_back("white space: line end", " *\\n", "\n");
    r.emplace_back("white space: blank lines", "\\n{3,}", "\n\n");
    return r;
  }();
  return apply_rules(rules, std::string(text));
}

}  // namespace quorlet::cleanup
