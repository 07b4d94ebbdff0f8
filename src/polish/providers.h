#pragma once

// The polish providers of the rule file and the user's entry for one.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quorlet::polish {

// The members of the chosen provider's `polishConfig` entry, used as they are (no trimming).
struct ProviderConfig {
  std::string api_key;
  std::string endpoint;
  std::string model;
};

// The entry of `provider` in the settings' `polishConfig`; a missing or mistyped entry or
// member is the empty text.
ProviderConfig provider_config(const nlohmann::json& polish_config, std::string_view provider);

// "" where the provider has no built-in value (cloud, custom).
struct ProviderDefaults {
  std::string endpoint;
  std::string model;
};

// The built-in endpoint and model of a provider the rule file lists; none for every other id
// (ids are compared exactly).
std::optional<ProviderDefaults> provider_defaults(std::string_view provider);

}  // namespace quorlet::polish
