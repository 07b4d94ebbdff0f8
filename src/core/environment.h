#pragma once

// What the system says about the user's environment, as UTF-8.

#include <optional>
#include <string>

namespace quorlet::environment {

// The value of the environment variable; none when it is unset. Windows keeps the environment
// in UTF-16: the value is converted, and one that is not valid UTF-16 reads as none there.
std::optional<std::string> variable(const char* name);

// The user's locale as the system's own setting names it ("fr-FR"), apart from the
// environment: Windows has one; on Linux LANG and LC_ALL are all there is, and this is none.
std::optional<std::string> system_locale_name();

}  // namespace quorlet::environment
