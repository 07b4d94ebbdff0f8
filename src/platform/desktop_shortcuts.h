#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace quorlet::platform {

// A shortcut of the desktop's own that runs a command.
struct DesktopShortcut {
  std::string id;       // one word, unique among the program's shortcuts
  std::string name;     // what the desktop's settings show
  std::string command;  // a command line, as the desktop runs it
  std::string binding;  // the desktop's accelerator syntax; empty for none

  bool operator==(const DesktopShortcut&) const = default;
};

// The desktop's custom shortcuts, where the program keeps its own beside the person's.
class DesktopShortcuts {
 public:
  virtual ~DesktopShortcuts() = default;
  // Whether any of the program's shortcuts is there.
  virtual Result<bool> added() = 0;
  // Adds the program's shortcuts, replacing those it added before; others stay as they are.
  virtual Result<void> add(const std::vector<DesktopShortcut>& shortcuts) = 0;
  // Removes exactly the shortcuts the program added.
  virtual Result<void> remove() = 0;
};

}  // namespace quorlet::platform
