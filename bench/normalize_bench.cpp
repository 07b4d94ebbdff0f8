// The normalisation pipeline against one rule pass over the same text, the unit of
// comparison: the 1,000-character English run should cost at most ~300 such passes.

#include <benchmark/benchmark.h>

#include <string>

#include "cleanup/pipeline.h"
#include "core/unicode.h"
#include "rewrite/rewrite.h"

namespace {

// The trailing space keeps the last word of one copy apart from the first word of the next when
// the paragraph is repeated.
const std::string k_english_paragraph =
    "Um so I I I think the meeting is on march twenty first at three thirty pm, uh and we "
    "need to bring twenty five dollars. You know the budget is two thousand five hundred "
    "and the deadline is nineteen ninety five. Like the total was 3 point 5 million and "
    "negative two degrees. Call me at five five five one two one two at seven in the "
    "morning. Email jane at example dot com or visit quorlet dot io slash docs. We need to "
    "we need to finish the the the report by the twenty-first of june 2024. ";

const std::string k_chinese_paragraph =
    "嗯我们明天下午三点开会，呃预算是三百万元，我们需要需要准备二十5份材料。"
    "然后就是我觉得这个iPhone拍的照片很好好好看，一共一百零五张。"
    "就是说我们要在5万人面前发言，三亿五千万的项目。";

// Repeats the paragraph and cuts it to `chars` characters.
std::string text_of_length(const std::string& paragraph, std::size_t chars) {
  std::u32string text;
  // Lengths are counted in UTF-32 code points, so the cut can't split a multi-byte character;
  // cutting the UTF-8 string could leave an invalid tail.
  const std::u32string unit = quorlet::unicode::to_utf32(paragraph);
  // Whole copies are added until the text is long enough, then the excess is cut off. The
  // paragraph must not be empty, or this loop would never end.
  while (text.size() < chars)
    text += unit;
  text.resize(chars);
  return quorlet::unicode::to_utf8(text);
}

void run_normalize(benchmark::State& state, const std::string& text) {
  const quorlet::cleanup::CleanupSwitches switches;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorlet::cleanup::normalize_transcript(text, switches));
  }
  // This counts UTF-8 bytes, not characters: a Chinese character takes three, so the two 1K runs
  // process different byte counts.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NormalizeEnglish1K(benchmark::State& state) {
  run_normalize(state, text_of_length(k_english_paragraph, 1000));
}
BENCHMARK(BM_NormalizeEnglish1K);

void BM_NormalizeChinese1K(benchmark::State& state) {
  run_normalize(state, text_of_length(k_chinese_paragraph, 1000));
}
BENCHMARK(BM_NormalizeChinese1K);

void BM_Normalize100K(benchmark::State& state) {
  // A hundred times the text of the 1K run, which shows how the cost grows with length.
  run_normalize(state, text_of_length(k_english_paragraph, 100 * 1000));
}
BENCHMARK(BM_Normalize100K)->Unit(benchmark::kMillisecond);

void BM_SingleRulePass(benchmark::State& state) {
  // Static, so the rule is built once even if the library calls this function again while it
  // settles the iteration count.
  static const quorlet::Rule rule("tens", "(?i)\\b(?:twenty|thirty)\\b", "20");
  const std::string text = text_of_length(k_english_paragraph, 1000);
  for (auto _ : state)
    benchmark::DoNotOptimize(rule.apply(text));
}
BENCHMARK(BM_SingleRulePass);

}  // namespace
