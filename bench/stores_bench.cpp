// The costs the stores add to a key press (reading the settings) and to each dictation
// (rewriting the whole history).

#include <benchmark/benchmark.h>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_secret_protector.h"
#include "stores/history.h"
#include "stores/settings.h"
#include "support/temp_dir.h"

namespace {

using namespace quorlet;

struct Profile {
  testing::TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  stores::SettingsStore settings{data_dir, protector, autostart};
  stores::HistoryStore history{data_dir};
};

// The default settings file, as the first start writes it.
void BM_LoadSettings(benchmark::State& state) {
  Profile profile;
  if (!profile.settings.load_settings()) state.SkipWithError("first load failed");
  for (auto _ : state) {
    auto settings = profile.settings.load_settings();
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_LoadSettings);

// One append to a history that already holds state.range(0) entries of a typical length.
void BM_AppendHistory(benchmark::State& state) {
  Profile profile;
  const auto stored = static_cast<std::size_t>(state.range(0));
  std::vector<stores::HistoryEntry> entries;
  entries.reserve(stored);
  for (std::size_t i = 0; i < stored; ++i) {
    entries.push_back({"3f1c2a9e-7b4d-4e8a-9c1f-" + std::to_string(100000000000 + i),
                       "Remind me to send the quarterly report to Anna on Friday at 3 pm, and "
                       "attach the updated figures.",
                       1765000000 + i, i % 7 == 0, i % 7 == 0 ? "French" : "", 4200});
    if (!entries.back().was_translated) entries.back().target_language.reset();
  }
  if (!profile.history.save_history(entries)) state.SkipWithError("history not written");
  if (!profile.settings.load_settings()) state.SkipWithError("settings not written");
  for (auto _ : state) {
    profile.history.append_history("Thanks, see you tomorrow.", false, std::nullopt, 1800);
  }
}
BENCHMARK(BM_AppendHistory)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
