// Runs regular-expression rewrites over UTF-8 text with PCRE2. A Rule joins a Regex with a
// template or a function, and `apply_rules` passes the text through the rules in turn; `for_each`
// finds the matches by way of `match_at`, and `replace_matches` stitches the output together.
// Compiled patterns are only read while matching; match data belongs to one call and the JIT stack
// to one thread. The code unit width must be defined before pcre2.h is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/rewrite.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>

#include "core/unicode.h"

namespace quorlet {

namespace {

// With DOLLAR_ENDONLY `$` matches at the very end, not before a final newline; UCP makes `\w`,
// `\d` and `\b` follow Unicode properties.
constexpr std::uint32_t k_compile_options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;

// Built on first use and kept until the process ends.
pcre2_compile_context* compile_context() {
  static pcre2_compile_context* context = [] {
    auto* c = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(c, PCRE2_NEWLINE_LF);
    pcre2_set_bsr(c, PCRE2_BSR_UNICODE);
    return c;
  }();
  return context;
}

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

// Per-thread match resources: the JIT stack grows on demand up to 4 MB.
struct ThreadResources {
  pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
  // `stack` must be declared first, since this initialiser uses it; the destructor frees the two
  // in the opposite order.
  pcre2_match_context* context = [this] {
    auto* c = pcre2_match_context_create(nullptr);
    pcre2_jit_stack_assign(c, nullptr, stack);
    return c;
  }();
  ~ThreadResources() {
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(stack);
  }
};

// A JIT stack must not serve two matches at once, hence one per thread. Callbacks run after
// `match_at` has returned, so a nested match on the same thread can reuse it.
pcre2_match_context* match_context() {
  thread_local ThreadResources resources;
  return resources.context;
}

}  // namespace

std::optional<std::string_view> Match::group(std::size_t i) const {
  // Two cases give none: a number the pattern does not have, and a group that took no part in the
  // match. A group that matched empty text gives an empty view instead.
  if (i >= group_count_) return std::nullopt;
  const std::size_t start = offsets_[2 * i];
  const std::size_t end = offsets_[2 * i + 1];
  if (start == PCRE2_UNSET) return std::nullopt;
  return subject_.substr(start, end - start);
}

struct Regex::Compiled {
  pcre2_code* code = nullptr;
  bool jit = false;
  ~Compiled() { pcre2_code_free(code); }
};

std::optional<std::string> Regex::compile_error(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    k_compile_options, &error, &offset, compile_context());
  if (code) {
    pcre2_code_free(code);
    return std::nullopt;
  }
  return error_text(error) + " at offset " + std::to_string(offset);
}

// Ends the process on a bad pattern; `compile_error` tests a pattern with the same options and
// reports the problem instead.
Regex::Regex(std::string_view pattern) : pattern_(pattern), compiled_(new Compiled) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  compiled_->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    k_compile_options, &error, &offset, compile_context());
  if (!compiled_->code) {
    std::fprintf(stderr, "fatal: invalid rewrite pattern \"%s\": %s at offset %zu\n",
                 pattern_.c_str(), error_text(error).c_str(), static_cast<std::size_t>(offset));
    std::abort();
  }
  // JIT is optional: where it fails, `match_at` uses the interpreter.
  compiled_->jit = pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE) == 0;
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

// Runs one match attempt at `start`. Returns the number of groups set (> 0) on a
// match, 0 when there is none, and -1 on an engine failure (such as a resource limit).
int match_at(pcre2_code* code, bool jit, std::string_view text, std::size_t start,
             std::uint32_t options, pcre2_match_data* data) {
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  const int rc = jit ? pcre2_jit_match(code, subject, text.size(), start, options, data,
                                       match_context())
                     : pcre2_match(code, subject, text.size(), start, options | PCRE2_NO_UTF_CHECK,
                                   data, match_context());
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  if (rc < 0) return -1;
  // rc == 0 means the offset vector was too small; it is sized from the pattern, so
  // every group fits.
  return rc == 0 ? static_cast<int>(pcre2_get_ovector_count(data)) : rc;
}

struct MatchData {
  explicit MatchData(pcre2_code* code)
      : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  pcre2_match_data* data;
};

// One more than the captures, for group 0, the whole match.
std::size_t group_count(pcre2_code* code) {
  std::uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  return count + 1;
}

}  // namespace

void Regex::for_each(std::string_view text,
                     const std::function<void(const Match&)>& on_match) const {
  // Neither path in `match_at` checks the encoding, and PCRE2's behaviour on invalid UTF-8 is then
  // undefined. Such text counts as having no match, so `replace_all` returns it unchanged.
  if (!unicode::valid_utf8(text)) return;
  MatchData md(compiled_->code);
  const std::size_t groups = group_count(compiled_->code);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    // The whole text goes in with a start offset, so `^` and look-behinds still see what precedes
    // `pos`. An engine failure ends the walk just as no match does; matches already reported
    // stand.
    if (match_at(compiled_->code, compiled_->jit, text, pos, 0, md.data) <= 0) return;
    const std::size_t* ov = pcre2_get_ovector_pointer(md.data);
    on_match(Match(text, ov, groups));
    const std::size_t end = ov[1];
    // `b*` on "abc" reports [0,0), [1,2), [2,2) and [3,3). Resuming at the end of an empty match
    // would find it again for ever, and stepping by less than a character would start inside a
    // UTF-8 sequence.
    if (end > ov[0]) {
      pos = end;
    } else if (end >= text.size()) {
      return;
    } else {
      // An empty match: step over one character so the walk always advances.
      std::size_t next = end;
      unicode::decode_next(text, next);
      pos = next;
    }
  }
}

bool Regex::find(std::string_view text, const std::function<void(const Match&)>& on_match) const {
  if (!unicode::valid_utf8(text)) return false;
  MatchData md(compiled_->code);
  if (match_at(compiled_->code, compiled_->jit, text, 0, 0, md.data) <= 0) return false;
  on_match(Match(text, pcre2_get_ovector_pointer(md.data), group_count(compiled_->code)));
  return true;
}

bool Regex::is_match(std::string_view text) const {
  return find(text, [](const Match&) {});
}

namespace {

// Builds the output of a replace-all: untouched text between matches is copied as is.
template <class Replace>
std::string replace_matches(const Regex& regex, std::string_view text, Replace replace) {
  std::string out;
  std::size_t copied = 0;
  bool any = false;
  regex.for_each(text, [&](const Match& m) {
    if (!any) {
      out.reserve(text.size() + 16);
      any = true;
    }
    // The text between the previous match and this one: replacing `b*` in "abc" by "-" gives
    // "-a--c-".
    out.append(text.substr(copied, m.start() - copied));
    replace(m, out);
    copied = m.end();
  });
  if (!any) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace

// `$$` gives a dollar sign and `$` with digits a group; any other dollar, a final one included,
// stays as it is.
void expand_template(std::string_view replacement_template, const Match& match,
                     std::string& out) {
  for (std::size_t i = 0; i < replacement_template.size(); ++i) {
    const char c = replacement_template[i];
    if (c != '$' || i + 1 >= replacement_template.size()) {
      out.push_back(c);
      continue;
    }
    const char next = replacement_template[i + 1];
    if (next == '$') {
      out.push_back('$');
      ++i;
    } else if (next >= '0' && next <= '9') {
      std::size_t j = i + 1;
      std::size_t group = 0;
      // Digits are taken greedily, so `$12` is group 12, not group 1 and a "2". The bound prevents
      // overflow: `$12345` reads group 1234 and leaves "5" as text.
      while (j < replacement_template.size() && replacement_template[j] >= '0' &&
             replacement_template[j] <= '9' && group < 1000) {
        group = group * 10 + static_cast<std::size_t>(replacement_template[j] - '0');
        ++j;
      }
      out.append(match.str(group));
      i = j - 1;
    } else {
      out.push_back(c);
    }
  }
}

std::string Regex::replace_all(std::string_view text,
                               std::string_view replacement_template) const {
  return replace_matches(*this, text, [&](const Match& m, std::string& out) {
    expand_template(replacement_template, m, out);
  });
}

std::string Regex::replace_all(std::string_view text, const ComputedReplacement& compute) const {
  return replace_matches(*this, text, [&](const Match& m, std::string& out) {
    // No value keeps the matched text; an empty string deletes it.
    if (auto value = compute(m)) {
      out.append(*value);
    } else {
      out.append(m.whole());
    }
  });
}

Rule::Rule(std::string_view pattern, std::string_view replacement_template)
    : regex_(pattern), replacement_(std::string(replacement_template)) {}

Rule::Rule(std::string_view pattern, ComputedReplacement compute)
    : regex_(pattern), replacement_(std::move(compute)) {}

std::string Rule::apply(std::string_view text) const {
  if (const auto* tmpl = std::get_if<std::string>(&replacement_)) {
    return regex_.replace_all(text, *tmpl);
  }
  return regex_.replace_all(text, std::get<ComputedReplacement>(replacement_));
}

// Each rule sees the output of the one before, so their order matters: a to b followed by b to c
// turns "a" into "c".
std::string apply_rules(const std::vector<Rule>& rules, std::string text) {
  for (const auto& rule : rules) text = rule.apply(text);
  return text;
}

}  // namespace quorlet
