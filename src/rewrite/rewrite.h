#pragma once

// The rewrite-rule engine every cleanup rule runs on (PCRE2 with JIT).
//
// Semantics: every match is found left to right without overlap; the search resumes after
// the end of each match and replaced text is not searched again. Alternation is
// leftmost-first; \d \w \s \b are Unicode-aware; "." does not match a line feed; without
// (?m), "$" is the very end of the text. A replacement is either a template ("$1" inserts
// group 1 or nothing, "$$" inserts "$", everything else stands for itself) or a computed
// value that may refuse, which puts the match back unchanged.
//
// When the engine gives up on a search (match limit, JIT stack), the search ends there: the
// text keeps what was replaced before that point, and the first such failure of each pattern
// is logged under its name.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorlet {

class TextIndex;

// One match and its groups, valid during the callback that receives it.
class Match {
 public:
  Match(std::string_view subject, const std::size_t* offsets, std::size_t group_count)
      : subject_(subject), offsets_(offsets), group_count_(group_count) {}

  // Group i, or none when it took no part in the match (or does not exist).
  std::optional<std::string_view> group(std::size_t i) const;
  // Group i, or the empty text when it took no part.
  std::string_view str(std::size_t i) const { return group(i).value_or(std::string_view{}); }
  std::string_view whole() const { return str(0); }
  std::size_t start() const { return offsets_[0]; }
  std::size_t end() const { return offsets_[1]; }

 private:
  std::string_view subject_;
  const std::size_t* offsets_;
  std::size_t group_count_;
};

// A computed replacement; std::nullopt leaves the match unchanged.
using ComputedReplacement = std::function<std::optional<std::string>(const Match&)>;

class Regex {
 public:
  // Compiles once. An invalid pattern is a programming error: it ends the program with
  // the compiler's message (tests compile every rule, so no user meets it). `name` says in
  // the log which pattern failed.
  Regex(std::string_view name, std::string_view pattern);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Why `pattern` does not compile, or none when it does.
  static std::optional<std::string> compile_error(std::string_view pattern);

  const std::string& pattern() const { return pattern_; }

  bool is_match(std::string_view text) const;
  // Calls `on_match` for the first match, returns whether there was one.
  bool find(std::string_view text, const std::function<void(const Match&)>& on_match) const;
  // Visits every non-overlapping match left to right. `index`, when given, must describe
  // `text`; it only saves work.
  void for_each(std::string_view text, const std::function<void(const Match&)>& on_match,
                const TextIndex* index = nullptr) const;

  std::string replace_all(std::string_view text, std::string_view replacement_template) const;
  std::string replace_all(std::string_view text, const ComputedReplacement& compute) const;

 private:
  struct Compiled;
  std::string pattern_;
  std::unique_ptr<Compiled> compiled_;
};

// A pattern with its replacement, the unit every cleanup step is made of.
class Rule {
 public:
  Rule(std::string_view name, std::string_view pattern, std::string_view replacement_template);
  Rule(std::string_view name, std::string_view pattern, ComputedReplacement compute);

  std::string apply(std::string_view text) const;
  // Rewrites `text` in place; returns whether anything matched. `index` describes the
  // text and is kept up to date.
  bool apply_in_place(std::string& text, TextIndex* index) const;
  const Regex& regex() const { return regex_; }

 private:
  Regex regex_;
  std::variant<std::string, ComputedReplacement> replacement_;
};

// Expands a template: "$N" is group N (nothing when absent), "$$" is "$".
void expand_template(std::string_view replacement_template, const Match& match, std::string& out);

// Applies each rule in order to the output of the previous one.
std::string apply_rules(const std::vector<Rule>& rules, std::string text);

// The engine skips work that cannot change a result: rules whose mandatory literals are
// absent, and Unicode-aware classes on plain ASCII text. Turning the shortcuts off gives the
// plain rule-by-rule engine, which tests use as the reference.
void set_rewrite_shortcuts_enabled(bool enabled);

}  // namespace quorlet
