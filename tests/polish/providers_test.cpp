#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rules/shared_rules.h"
#include "stores/settings.h"

namespace quorlet::polish {
namespace {

// A provider the rule file lists but the settings do not know would be saved as an unknown
// text; one the settings offer that the file does not list fails every polish.
TEST(PolishProviders, TheSettingsOfferExactlyTheRuleFilesProviders) {
  std::set<std::string> listed;
  for (const auto& entry : rules::polish_providers())
    listed.insert(entry.id);

  std::set<std::string> offered;
  for (int i = 0; !stores::choice_text(static_cast<stores::PolishProvider>(i)).empty(); ++i) {
    stores::Settings settings;
    settings.polish_provider = static_cast<stores::PolishProvider>(i);
    // Older providers are what they load as.
    stores::migrate_settings(settings);
    offered.insert(std::string(settings.polish_provider.text()));
  }
  EXPECT_EQ(listed, offered);
}

}  // namespace
}  // namespace quorlet::polish
