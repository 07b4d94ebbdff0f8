/*
 * Checks how saved settings become the options of a transcription. The cleanup switch governs the
 * three others: with it off, punctuation, filler and stutter all come out false, whatever their
 * own values. The input language passes through unchanged except for "auto", which becomes no
 * language at all.
 */
#include "coordinator/transcription_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorlet::coordinator {
namespace {

// The fields up to stutter are what the settings hold; language and the sent_ fields are what must
// come out.
struct OptionsCase {
  std::string name;
  std::string input_language;
  bool cleanup, punctuation, filler, stutter;
  std::optional<std::string> language;
  bool sent_punctuation, sent_filler, sent_stutter;
};

class TranscriptionOptionsFromSettings : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(TranscriptionOptionsFromSettings, FollowTheCleanupSwitches) {
  const auto& c = GetParam();
  // Starting from the defaults gives every setting outside this table a value.
  stores::Settings settings = stores::default_settings();
  settings.input_language = c.input_language;
  settings.polish_cleanup_enabled = c.cleanup;
  settings.polish_punctuation_enabled = c.punctuation;
  settings.polish_filler_enabled = c.filler;
  settings.polish_stutter_enabled = c.stutter;
  const auto options = transcription_options(settings);
  EXPECT_EQ(options.language, c.language);
  EXPECT_EQ(options.punctuation, c.sent_punctuation);
  EXPECT_EQ(options.filler, c.sent_filler);
  EXPECT_EQ(options.stutter, c.sent_stutter);
}

// The middle row turns off filler alone, so reading another switch in its place would show. The
// last row keeps all three on under a disabled cleanup.
INSTANTIATE_TEST_SUITE_P(Settings, TranscriptionOptionsFromSettings,
                         ::testing::Values(OptionsCase{"auto_detects", "auto", true, true, true,
                                                       true, std::nullopt, true, true, true},
                                           OptionsCase{"named_language", "zh-TW", true, true, false,
                                                       true, "zh-TW", true, false, true},
                                           OptionsCase{"cleanup_off_turns_every_flag_off", "ja",
                                                       false, true, true, true, "ja", false, false,
                                                       false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::coordinator
