/*
 * Finds literal texts that a pattern cannot match without, and tests a text for them before the
 * regular-expression engine has to run. literal_prefilter strips leading option settings and hands
 * the rest to Analyzer, whose alternation, sequence and group call one another along the pattern's
 * nesting and share one cursor and one failure flag. Each level returns a set of alternatives, one
 * of which must occur; an empty set means nothing is known to be required. might_match then looks
 * for the chosen set in a text.
 */
#include "rewrite/literal_prefilter.h"

#include <algorithm>
#include <cstring>

#include "core/unicode.h"
#include "rewrite/text_index.h"

namespace quorlet {

namespace {

using Requirement = std::vector<std::string>;  // any of; empty = nothing required

// Prefers the set whose shortest literal is longer, since short literals turn up in more texts; on
// a tie the smaller set wins. {"abc"} beats {"ab", "wxyz"}, 3 against 2. An empty set loses to a
// non-empty one and must be handled first, as its shortest length would come out as SIZE_MAX.
bool better(const Requirement& a, const Requirement& b) {
  if (b.empty()) return !a.empty();
  if (a.empty()) return false;
  auto shortest = [](const Requirement& r) {
    std::size_t n = SIZE_MAX;
    for (const auto& s : r)
      n = std::min(n, s.size());
    return n;
  };
  const auto la = shortest(a), lb = shortest(b);
  if (la != lb) return la > lb;
  return a.size() < b.size();
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A recursive-descent walk over the pattern that tracks, for each sequence, the best
// mandatory literal. Any construct it does not understand aborts the whole analysis.
class Analyzer {
 public:
  Analyzer(std::string_view pattern, bool caseless) : p_(pattern), caseless_(caseless) {}

  std::optional<Requirement> run(std::size_t start) {
    i_ = start;
    auto r = alternation();
    // A stray ")" ends the top-level walk early, so an unread rest also counts as failure.
    if (failed_ || i_ != p_.size()) return std::nullopt;
    return r;
  }

 private:
  Requirement alternation() {
    std::vector<Requirement> branches;
    branches.push_back(sequence());
    while (!failed_ && i_ < p_.size() && p_[i_] == '|') {
      ++i_;
      branches.push_back(sequence());
    }
    if (branches.size() == 1) return branches.front();
    Requirement any;
    for (auto& b : branches) {
      // A branch that requires nothing can match without the other branches' literals, so the
      // whole alternation requires nothing. Otherwise the sets are joined: "million|billion" needs
      // one of the two.
      if (b.empty()) return {};
      any.insert(any.end(), b.begin(), b.end());
    }
    return any;
  }

  // Reads a quantifier after an atom, if any. Returns whether it allows zero repetitions.
  bool quantifier(bool& repeated) {
    repeated = false;
    if (i_ >= p_.size()) return false;
    bool optional = false;
    const char c = p_[i_];
    if (c == '?' || c == '*') {
      optional = true;
      repeated = c == '*';
      ++i_;
    } else if (c == '+') {
      repeated = true;
      ++i_;
    } else if (c == '{') {
      const auto close = p_.find('}', i_);
      if (close == std::string_view::npos) {
        failed_ = true;
        return false;
      }
      const auto body = p_.substr(i_ + 1, close - i_ - 1);
      if (body.empty() || !(body[0] >= '0' && body[0] <= '9')) {
        failed_ = true;
        return false;
      }
      // "{0}" and "{0,3}" allow zero repetitions, "{1,3}" does not.
      optional = body[0] == '0' && (body.size() == 1 || body[1] == ',');
      // "{1}" changes nothing, so the literal run may continue across it.
      repeated = body != "1";
      i_ = close + 1;
    } else {
      return false;
    }
    if (i_ < p_.size() && (p_[i_] == '?' || p_[i_] == '+')) ++i_;  // lazy or possessive
    return optional;
  }

  // Collects neighbouring literal characters in run and keeps the best candidate in best. Whatever
  // breaks adjacency flushes the run: "ab(cd)ef" offers "ab", "cd" and "ef", not "abcdef", and the
  // first stays because ties do not replace it.
  Requirement sequence() {
    Requirement best;
    std::string run;
    auto flush = [&] {
      if (!run.empty()) {
        Requirement candidate{run};
        if (better(candidate, best)) best = candidate;
        run.clear();
      }
    };
    auto consider = [&](const Requirement& r) {
      if (better(r, best)) best = r;
    };
    while (!failed_ && i_ < p_.size()) {
      const char c = p_[i_];
      if (c == '|' || c == ')') break;
      bool repeated = false;
      if (c == '(') {
        flush();
        const Requirement inner = group();
        if (failed_) break;
        // "(ab)+" still contains "ab" at least once and counts; "(ab)?" may be left out and does
        // not.
        if (!quantifier(repeated)) consider(inner);
        continue;
      }
      if (c == '[') {
        flush();
        skip_class();
        quantifier(repeated);
        continue;
      }
      if (c == '.' || c == '^' || c == '$') {
        flush();
        ++i_;
        quantifier(repeated);
        continue;
      }
      if (c == '*' || c == '+' || c == '?' || c == '{') {
        failed_ = true;
        break;
      }
      std::string literal;
      if (c == '\\') {
        if (i_ + 1 >= p_.size()) {
          failed_ = true;
          break;
        }
        const char e = p_[i_ + 1];
        i_ += 2;
        if (is_ascii_alnum(e)) {
          // A class, an assertion or a coded character: not a plain literal.
          if ((e == 'p' || e == 'P' || e == 'x') && i_ < p_.size() && p_[i_] == '{') {
            // Steps over the braces so that quantifier() does not take "{41}" in "\x{41}" for a
            // repeat count.
            const auto close = p_.find('}', i_);
            if (close == std::string_view::npos) {
              failed_ = true;
              break;
            }
            i_ = close + 1;
          }
          flush();
          quantifier(repeated);
          continue;
        }
        literal.push_back(e);
      } else {
        // One whole UTF-8 character.
        std::size_t len = 1;
        // A quantifier applies to the whole character, so its bytes must be added, or dropped,
        // together.
        const auto lead = static_cast<unsigned char>(c);
        if (lead >= 0xF0) {
          len = 4;
        } else if (lead >= 0xE0) {
          len = 3;
        } else if (lead >= 0xC0) {
          len = 2;
        }
        literal.assign(p_.substr(i_, len));
        i_ += len;
        if (caseless_ && lead >= 0x80) {
          // Unicode case folding is not followed here.
          flush();
          quantifier(repeated);
          continue;
        }
      }
      const std::size_t before = run.size();
      run += literal;
      const bool optional = quantifier(repeated);
      // In "abc?d" the "c" is taken back and "ab" flushed, so "d" starts a new run. In "ab+c" the
      // "b" is certain, but what follows it may be another "b", so the run ends after "ab".
      if (optional) {
        run.resize(before);
        flush();
      } else if (repeated) {
        flush();
      }
    }
    flush();
    return best;
  }

  Requirement group() {
    ++i_;  // '('
    if (i_ < p_.size() && p_[i_] == '?') {
      const auto rest = p_.substr(i_);
      if (rest.starts_with("?:")) {
        i_ += 2;
      } else if (rest.starts_with("?=") || rest.starts_with("?!") || rest.starts_with("?<=") ||
                 rest.starts_with("?<!")) {
        // A look-around consumes nothing: skip it whole.
        i_ += rest.starts_with("?<") ? 3 : 2;
        // Walked only to find the closing parenthesis; its literals are discarded, since a
        // negative look-around demands their absence.
        alternation();
        expect_close();
        return {};
      } else {
        failed_ = true;  // inline options or other group kinds
        return {};
      }
    }
    Requirement inner = alternation();
    if (!expect_close()) return {};
    return inner;
  }

  bool expect_close() {
    if (i_ >= p_.size() || p_[i_] != ')') {
      failed_ = true;
      return false;
    }
    ++i_;
    return true;
  }

  void skip_class() {
    ++i_;  // '['
    if (i_ < p_.size() && p_[i_] == '^') ++i_;
    // A "]" directly after "[" or "[^" is a member of the class, not its end.
    if (i_ < p_.size() && p_[i_] == ']') ++i_;
    while (i_ < p_.size() && p_[i_] != ']') {
      if (p_[i_] == '\\') ++i_;
      ++i_;
    }
    // A trailing backslash can carry the cursor one past the end, hence ">=".
    if (i_ >= p_.size()) {
      failed_ = true;
      return;
    }
    ++i_;
  }

  std::string_view p_;
  bool caseless_;
  std::size_t i_ = 0;
  // Once set it stays set, and run() does not clear it, so an Analyzer serves one pattern walk.
  bool failed_ = false;
};

// Characters outside ASCII whose case folding reaches an ASCII letter (Kelvin sign, long s).
bool has_folding_hazard(std::string_view text) {
  return text.find("\xE2\x84\xAA") != std::string_view::npos ||
         text.find("\xC5\xBF") != std::string_view::npos;
}

}  // namespace

bool LiteralPrefilter::might_match(std::string_view text, const TextIndex* index) const {
  for (const auto& literal : any_of) {
    if (index && !index->may_contain(literal)) continue;
    const std::size_t at =
        caseless ? unicode::find_ignore_ascii_case(text, literal) : text.find(literal);
    if (at != std::string_view::npos) return true;
  }
  // A caseless pattern can match the Kelvin sign for "k" or the long s for "s", which the
  // ASCII-only search above misses. A text holding either is therefore passed on to the engine.
  if (!caseless) return false;
  return index ? index->folding_hazard() : has_folding_hazard(text);
}

std::optional<LiteralPrefilter> literal_prefilter(std::string_view pattern) {
  bool caseless = false;
  std::size_t start = 0;
  // Leading option settings such as (?i) and (?m) apply to the whole pattern.
  while (pattern.substr(start).starts_with("(?")) {
    const auto close = pattern.find(')', start);
    if (close == std::string_view::npos) return std::nullopt;
    const auto flags = pattern.substr(start + 2, close - start - 2);
    // "m" is accepted because it only affects "^" and "$", which yield no literals. Anything else,
    // such as "(?:", is left for Analyzer.
    if (flags.empty() || flags.find_first_not_of("im") != std::string_view::npos) break;
    caseless = caseless || flags.find('i') != std::string_view::npos;
    start = close + 1;
  }
  auto requirement = Analyzer(pattern, caseless).run(start);
  // An empty set must not become a prefilter: might_match would find no literal and rule out texts
  // the pattern can match.
  if (!requirement || requirement->empty()) return std::nullopt;
  return LiteralPrefilter{std::move(*requirement), caseless};
}

}  // namespace quorlet
