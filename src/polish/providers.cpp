#include "polish/providers.h"

#include <array>

namespace quorlet::polish {

namespace {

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
  struct Entry {
    std::string_view id;
    ProviderDefaults defaults;
  };
  static constexpr std::array<Entry, 4> table{{
      {"groq", {"https://api.groq.com/openai/v1", "llama-3.3-70b-versatile"}},
      {"openai", {"https://api.openai.com/v1", "gpt-4o-mini"}},
      {"openrouter", {"https://openrouter.ai/api/v1", "google/gemini-flash-1.5"}},
      {"cerebras", {"https://api.cerebras.ai/v1", "llama-3.3-70b"}},
  }};
  for (const auto& entry : table) {
    if (entry.id == provider) return entry.defaults;
  }
  return std::nullopt;
}

}  // namespace quorlet::polish
