/*
 * Looks a provider up in the user's settings and in the shared rules. Absent settings become empty
 * text, whereas an unlisted provider yields no defaults at all.
 */
#include "polish/providers.h"

#include "rules/shared_rules.h"

namespace quorlet::polish {

namespace {

// The type is tested before reading because get would throw on, say, a number; such a member
// counts as absent.
std::string string_member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

}  // namespace

ProviderConfig provider_config(const nlohmann::json& polish_config, std::string_view provider) {
  if (!polish_config.is_object()) return {};
  const auto entry = polish_config.find(provider);
  if (entry == polish_config.end()) return {};
  return {string_member(*entry, "apiKey"), string_member(*entry, "endpoint"),
          string_member(*entry, "model")};
}

std::optional<ProviderDefaults> provider_defaults(std::string_view provider) {
  for (auto& entry : rules::polish_providers()) {
    // Exact and case-sensitive; the first entry with the id wins.
    if (entry.id == provider)
      return ProviderDefaults{std::move(entry.endpoint), std::move(entry.model)};
  }
  return std::nullopt;
}

}  // namespace quorlet::polish
