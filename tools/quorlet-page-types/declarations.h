#pragma once

// The pages' TypeScript declarations, made from the core's own tables.

#include <string>

namespace quorlet::page_types {

// The `Settings` interface and `SETTINGS_DEFAULTS`, from the settings' member table and
// defaults.
std::string settings_declarations();

}  // namespace quorlet::page_types
