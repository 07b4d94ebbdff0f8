#define PCRE2_CODE_UNIT_WIDTH 8
#include "rewrite/rewrite.h"

#include <pcre2.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/unicode.h"
#include "rewrite/literal_prefilter.h"
#include "rewrite/text_index.h"

namespace quorlet {

namespace {

constexpr std::uint32_t k_compile_options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;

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

// Made on a thread's first match and freed when the thread ends, through a thread key rather
// than a thread_local object: MinGW frees a thread_local object's storage before it runs the
// object's destructor, which then crashes the ending thread.
pcre2_match_context* match_context() {
  static const pthread_key_t key = [] {
    pthread_key_t created;
    if (pthread_key_create(&created, [](void* resources) {
          delete static_cast<ThreadResources*>(resources);
        }) != 0) {
      std::abort();
    }
    return created;
  }();
  auto* resources = static_cast<ThreadResources*>(pthread_getspecific(key));
  if (!resources) {
    resources = new ThreadResources;
    if (pthread_setspecific(key, resources) != 0) std::abort();
  }
  return resources->context;
}

}  // namespace

std::optional<std::string_view> Match::group(std::size_t i) const {
  if (i >= group_count_) return std::nullopt;
  const std::size_t start = offsets_[2 * i];
  const std::size_t end = offsets_[2 * i + 1];
  if (start == PCRE2_UNSET) return std::nullopt;
  return subject_.substr(start, end - start);
}

namespace {
std::atomic<bool> g_shortcuts_enabled{true};
bool shortcuts_enabled() {
  return g_shortcuts_enabled.load(std::memory_order_relaxed);
}
}  // namespace

// A pattern compiled twice: with Unicode classes for any text, and without them for plain
// ASCII text, where \d \w \s \b mean exactly the same but the engine can skip ahead
// by first character (a Unicode \d or \b defeats that and costs a full attempt at every
// position).
struct Program {
  pcre2_code* code = nullptr;
  bool jit = false;
};

struct Regex::Compiled {
  std::string name;
  Program unicode_program;
  Program ascii_program;
  std::optional<LiteralPrefilter> prefilter;
  std::atomic<bool> failure_logged{false};

  // Once per pattern: one line shows the rule needs attention, one per text would flood
  // the log.
  void report_failure(int code) {
    if (failure_logged.exchange(true, std::memory_order_relaxed)) return;
    log::warn(log::k_lib, "rewrite rule \"{}\" stopped part-way: {}", name, error_text(code));
  }

  // The program to run on `text`, or none when no match can exist: invalid UTF-8 never
  // matches, and neither does a text without any of the pattern's mandatory literals.
  const Program* program_for(std::string_view text, const TextIndex* index) const {
    if (!shortcuts_enabled()) {
      return unicode::valid_utf8(text) ? &unicode_program : nullptr;
    }
    if (prefilter && !prefilter->might_match(text, index)) return nullptr;
    switch (index ? index->kind() : unicode::classify_utf8(text)) {
      case unicode::Utf8Kind::invalid:
        return nullptr;
      case unicode::Utf8Kind::ascii:
        return &ascii_program;
      case unicode::Utf8Kind::multibyte:
        return &unicode_program;
    }
    return nullptr;
  }
  ~Compiled() {
    pcre2_code_free(unicode_program.code);
    pcre2_code_free(ascii_program.code);
  }
};

std::optional<std::string> Regex::compile_error(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   k_compile_options, &error, &offset, compile_context());
  if (code) {
    pcre2_code_free(code);
    return std::nullopt;
  }
  return error_text(error) + " at offset " + std::to_string(offset);
}

namespace {

Program compile_program(const std::string& pattern, std::uint32_t options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  Program program;
  program.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               options, &error, &offset, compile_context());
  if (!program.code) {
    std::fprintf(stderr, "fatal: invalid rewrite pattern \"%s\": %s at offset %zu\n",
                 pattern.c_str(), error_text(error).c_str(), static_cast<std::size_t>(offset));
    std::abort();
  }
  program.jit = pcre2_jit_compile(program.code, PCRE2_JIT_COMPLETE) == 0;
  return program;
}

}  // namespace

Regex::Regex(std::string_view name, std::string_view pattern)
    : pattern_(pattern), compiled_(new Compiled) {
  compiled_->name = name;
  compiled_->unicode_program = compile_program(pattern_, k_compile_options);
  compiled_->ascii_program = compile_program(pattern_, k_compile_options & ~PCRE2_UCP);
  compiled_->prefilter = literal_prefilter(pattern);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

// Runs one match attempt at `start`. Returns the number of groups set (> 0) on a
// match, 0 when there is none, and the engine's (negative) error code when it gave up,
// such as at a resource limit.
int match_at(pcre2_code* code, bool jit, std::string_view text, std::size_t start,
             std::uint32_t options, pcre2_match_data* data) {
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  const int rc =
      jit ? pcre2_jit_match(code, subject, text.size(), start, options, data, match_context())
          : pcre2_match(code, subject, text.size(), start, options | PCRE2_NO_UTF_CHECK, data,
                        match_context());
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  if (rc < 0) return rc;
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

std::size_t group_count(pcre2_code* code) {
  std::uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  return count + 1;
}

}  // namespace

void Regex::for_each(std::string_view text, const std::function<void(const Match&)>& on_match,
                     const TextIndex* index) const {
  const Program* program = compiled_->program_for(text, index);
  if (!program) return;
  MatchData md(program->code);
  const std::size_t groups = group_count(program->code);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const int rc = match_at(program->code, program->jit, text, pos, 0, md.data);
    if (rc < 0) compiled_->report_failure(rc);
    if (rc <= 0) return;
    const std::size_t* ov = pcre2_get_ovector_pointer(md.data);
    on_match(Match(text, ov, groups));
    const std::size_t end = ov[1];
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
  const Program* program = compiled_->program_for(text, nullptr);
  if (!program) return false;
  MatchData md(program->code);
  const int rc = match_at(program->code, program->jit, text, 0, 0, md.data);
  if (rc < 0) compiled_->report_failure(rc);
  if (rc <= 0) return false;
  on_match(Match(text, pcre2_get_ovector_pointer(md.data), group_count(program->code)));
  return true;
}

bool Regex::is_match(std::string_view text) const {
  return find(text, [](const Match&) {});
}

namespace {

// Builds the output of a replace-all: untouched text between matches is copied as is.
// None when nothing matched. A given index learns what the replacements put in.
template <class Replace>
std::optional<std::string> replace_matches(const Regex& regex, std::string_view text,
                                           Replace replace, TextIndex* index = nullptr) {
  std::string out;
  std::size_t copied = 0;
  bool any = false;
  std::vector<std::pair<std::size_t, std::size_t>> inserted;
  regex.for_each(
      text,
      [&](const Match& m) {
        if (!any) {
          out.reserve(text.size() + 16);
          any = true;
        }
        out.append(text.substr(copied, m.start() - copied));
        const std::size_t start = out.size();
        replace(m, out);
        if (index) inserted.emplace_back(start, out.size());
        copied = m.end();
      },
      index);
  if (!any) return std::nullopt;
  out.append(text.substr(copied));
  for (auto [start, end] : inserted) {
    // One whole character on each side: the pairs formed at the seams are new too.
    if (start > 0) unicode::decode_previous(out, start);
    if (end < out.size()) unicode::decode_next(out, end);
    index->add(std::string_view(out).substr(start, end - start));
  }
  return out;
}

auto template_replacer(std::string_view replacement_template) {
  return [replacement_template](const Match& m, std::string& out) {
    expand_template(replacement_template, m, out);
  };
}

auto computed_replacer(const ComputedReplacement& compute) {
  return [&compute](const Match& m, std::string& out) {
    if (auto value = compute(m)) {
      out.append(*value);
    } else {
      out.append(m.whole());
    }
  };
}

}  // namespace

void expand_template(std::string_view replacement_template, const Match& match, std::string& out) {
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

std::string Regex::replace_all(std::string_view text, std::string_view replacement_template) const {
  return replace_matches(*this, text, template_replacer(replacement_template))
      .value_or(std::string(text));
}

std::string Regex::replace_all(std::string_view text, const ComputedReplacement& compute) const {
  return replace_matches(*this, text, computed_replacer(compute)).value_or(std::string(text));
}

Rule::Rule(std::string_view name, std::string_view pattern, std::string_view replacement_template)
    : regex_(name, pattern), replacement_(std::string(replacement_template)) {}

Rule::Rule(std::string_view name, std::string_view pattern, ComputedReplacement compute)
    : regex_(name, pattern), replacement_(std::move(compute)) {}

std::string Rule::apply(std::string_view text) const {
  if (const auto* tmpl = std::get_if<std::string>(&replacement_)) {
    return regex_.replace_all(text, *tmpl);
  }
  return regex_.replace_all(text, std::get<ComputedReplacement>(replacement_));
}

bool Rule::apply_in_place(std::string& text, TextIndex* index) const {
  std::optional<std::string> out;
  if (const auto* tmpl = std::get_if<std::string>(&replacement_)) {
    out = replace_matches(regex_, text, template_replacer(*tmpl), index);
  } else {
    out = replace_matches(regex_, text,
                          computed_replacer(std::get<ComputedReplacement>(replacement_)), index);
  }
  if (!out) return false;
  text = std::move(*out);
  return true;
}

std::string apply_rules(const std::vector<Rule>& rules, std::string text) {
  // An index costs about one scan of the text; it pays off over longer chains.
  constexpr std::size_t k_min_rules_for_index = 8;
  std::optional<TextIndex> index;
  if (shortcuts_enabled() && rules.size() >= k_min_rules_for_index) index.emplace(text);
  for (const auto& rule : rules)
    rule.apply_in_place(text, index ? &*index : nullptr);
  return text;
}

void set_rewrite_shortcuts_enabled(bool enabled) {
  g_shortcuts_enabled.store(enabled);
}

}  // namespace quorlet
