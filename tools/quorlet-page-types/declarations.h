#pragma once

// The pages' TypeScript declarations, made from the core's own tables.

#include <string>
#include <vector>

#include "commands/dispatcher.h"

namespace quorlet::page_types {

// The `Settings` interface and `SETTINGS_DEFAULTS`, from the settings' member table and
// defaults.
std::string settings_declarations();

// The `Commands` interface: by command name, its arguments as the tuple a page passes and its
// answer. The named types the declarations use are imported from `types_module`.
std::string command_declarations(const std::vector<commands::CommandDeclaration>& commands,
                                 const std::string& types_module);

}  // namespace quorlet::page_types
