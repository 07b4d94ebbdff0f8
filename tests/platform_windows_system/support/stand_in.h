#pragma once

// The test program doubles as the programs the system forms start (a browser, an installer)
// and as a second process holding a name: started with one of these variables set, it does
// that job before any test runs and ends.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorlet::testing {

// The stand-in appends its command line, one line per start, to the file named here...
inline constexpr const char* k_record_variable = "QUORLET_TEST_RECORD";
// ...and ends with this status (none: 0).
inline constexpr const char* k_status_variable = "QUORLET_TEST_EXIT_STATUS";
// Before recording, tries to overwrite, rename and delete its own program file, as another
// process of the user could, and appends to the file named here the attempts that succeeded.
inline constexpr const char* k_tamper_variable = "QUORLET_TEST_TAMPER_RECORD";
// Holds the single-instance name given here, signals the event named "<name>.ready" and waits
// to be killed.
inline constexpr const char* k_hold_variable = "QUORLET_TEST_HOLD_INSTANCE";

// The running test program.
std::filesystem::path this_program();

// The arguments of each start the record file holds, split as the started program's C runtime
// splits its command line (the program's own name first).
std::vector<std::vector<std::wstring>> recorded_starts(const std::filesystem::path& record);

// Polls until the record file holds `count` starts or about ten seconds have passed.
std::vector<std::vector<std::wstring>> wait_for_starts(const std::filesystem::path& record,
                                                       std::size_t count);

// A process of this program started with one more environment variable; killed and closed
// when the object goes.
class ChildProcess {
 public:
  ChildProcess(const char* variable, const std::string& value);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
  void kill();

 private:
  PROCESS_INFORMATION process_{};
};

}  // namespace quorlet::testing
