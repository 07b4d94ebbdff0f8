/*
 * Runs the program under an X server, sound server and session bus of its own, then watches it
 * from outside: through its log file, through /proc and over a second X connection. The child that
 * start() launches is a wrapper, so the program is looked up by executable path among that child's
 * descendants, and memory() builds on that lookup. Log, process tree and windows are read afresh
 * on each query, so results describe the moment of the call.
 */
#include "desktop/desktop_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unordered_map>

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>

namespace quorlet::bench {

namespace {

using namespace std::chrono_literals;

// Parent of every process now running.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> parent_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    pid_t pid = 0;
    // Entries such as "self" or "meminfo" do not begin with a number and are passed over.
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // pid (comm) state ppid …; the command name may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    // A process that ended since the directory was listed leaves an empty text here and is left
    // out.
    if (close == std::string::npos) continue;
    // Parsing from the last parenthesis keeps odd names harmless: "42 (a) b) S 7 42" leaves " S 7
    // 42", so the state is S and the parent 7.
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent) parent_of[pid] = parent;
  }
  return parent_of;
}

// Breadth-first over one snapshot, with the result doubling as the queue: if 10 started 11 and 11
// started 12, {10} grows to {10, 11}, then {10, 11, 12}. The loop uses an index because push_back
// may move the elements. The root comes first, even if it no longer runs.
std::vector<pid_t> self_and_descendants(pid_t root) {
  const auto parent_of = parents();
  std::vector<pid_t> found{root};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& [pid, parent] : parent_of) {
      if (parent == found[i]) found.push_back(pid);
    }
  }
  return found;
}

std::string process_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::optional<long> pss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    // The colon keeps out "Pss_Anon:" and its like; stol skips the blanks and stops before "kB".
    if (line.starts_with("Pss:")) return std::stol(line.substr(4));
  }
  return std::nullopt;
}

// The page frames behind every resident page of the process, one entry per mapped page; none
// when the kernel hides them.
std::optional<std::vector<std::uint64_t>> page_frames(pid_t pid) {
  // In a pagemap entry bit 63 marks a page present in memory and the low 55 bits hold its frame
  // number.
  constexpr std::uint64_t k_present = 1ULL << 63;
  constexpr std::uint64_t k_frame_mask = (1ULL << 55) - 1;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const auto proc = "/proc/" + std::to_string(pid);
  const int pagemap = ::open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return std::nullopt;
  std::vector<std::uint64_t> frames;
  // Without the needed privilege the kernel reports every frame as 0, so a single nonzero frame
  // proves that the numbers are real.
  bool hidden = true;
  std::ifstream smaps(proc + "/smaps");
  std::string line;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<std::uint64_t> entries;
  while (std::getline(smaps, line)) {
    // A mapping's header line sets the range that its "Rss:" line further down relies on.
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64, &start, &end) == 2) continue;
    long rss = 0;
    // Mappings with nothing resident are skipped before the resize, since a reserved range can be
    // enormous.
    if (std::sscanf(line.c_str(), "Rss: %ld kB", &rss) != 1 || rss == 0) continue;
    // One 8-byte entry per page: with 4096-byte pages, 0x1000-0x4000 gives 3 entries, read as 24
    // bytes from offset 8.
    entries.resize((end - start) / page);
    const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    if (::pread(pagemap, entries.data(), static_cast<std::size_t>(bytes),
                static_cast<off_t>(start / page * sizeof(std::uint64_t))) != bytes) {
      continue;
    }
    for (const auto entry : entries) {
      if ((entry & k_present) == 0) continue;
      const auto frame = entry & k_frame_mask;
      if (frame != 0) hidden = false;
      frames.push_back(frame);
    }
  }
  ::close(pagemap);
  if (hidden) return std::nullopt;
  return frames;
}

// Looks only at direct children of the root window; one that a window manager had put inside a
// frame would be missed. The title must match in full, because the main window's title is also the
// beginning of the overlay's.
std::optional<Window> find_top_level(Display* display, const char* title) {
  Window root, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return std::nullopt;
  }
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (std::string_view(name) == title) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool shown(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace

Result<std::unique_ptr<DesktopProgram>> DesktopProgram::start(const std::string& executable) {
  if (::access(executable.c_str(), X_OK) != 0) return Error{"no program at " + executable};
  const auto dbus_run_session = testing::find_program("dbus-run-session");
  if (!dbus_run_session) return Error{"needs dbus-run-session"};
  std::unique_ptr<DesktopProgram> desk(new DesktopProgram());
  // program_pid() compares this with the /proc exe link, which the kernel gives with symbolic
  // links resolved.
  desk->executable_ = std::filesystem::canonical(executable).string();
  desk->x_server_ = testing::XServer::start();
  if (!desk->x_server_) return Error{"Xvfb did not start"};
  desk->pulse_ = testing::PulseServer::start();
  if (!desk->pulse_) return Error{"PulseAudio did not start"};

  std::vector<std::string> argv;
  const auto unshare = testing::find_program("unshare");
  // Being root is not enough to create a network namespace in some containers, so a trial run
  // decides; if it fails, the program starts in the current network.
  if (::geteuid() == 0 && unshare && std::system("unshare --net true >/dev/null 2>&1") == 0) {
    argv = {*unshare, "--net", "--"};
  }
  argv.insert(argv.end(), {*dbus_run_session, "--", desk->executable_});
  const auto& home = desk->home_.path();
  desk->started_ = Clock::now();
  // The program's stderr goes to the file that log() reads, and its home, data, config and cache
  // paths all lie in the temporary directory.
  desk->session_ = testing::ChildProcess::start(
      argv, {.environment = {{"HOME", home.string()},
                             {"XDG_DATA_HOME", (home / "data").string()},
                             {"XDG_CONFIG_HOME", (home / "config").string()},
                             {"XDG_CACHE_HOME", (home / "cache").string()},
                             {"QUORLET_LOG", "info"}},
             .stderr_file = home / "program.log",
             .own_process_group = true});
  if (!desk->session_) return Error{"the program did not start"};
  return desk;
}

DesktopProgram::~DesktopProgram() {
  // Null when start() gave up early. Stopping here, before the members are destroyed, means the
  // servers and the home directory outlast the program.
  if (session_) session_->stop();
}

// Searches the whole log each time, so text logged before the call counts too. The log is read
// before the check for an ended session, so a program that logged the text and then quit still
// gives true.
bool DesktopProgram::wait_for_log(std::string_view text, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (log().find(text) != std::string::npos) return true;
    if (session_->wait_for(0ms)) return false;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::string DesktopProgram::log() const {
  return testing::read_text(home_.path() / "program.log");
}

std::vector<std::string> DesktopProgram::loaded_pages() const {
  constexpr std::string_view prefix = "page of window ";
  constexpr std::string_view suffix = " loaded";
  std::vector<std::string> labels;
  std::istringstream lines(log());
  std::string line;
  while (std::getline(lines, line)) {
    const auto start = line.find(prefix);
    if (start == std::string::npos || !line.ends_with(suffix)) continue;
    // "page of window main loaded" first leaves "main loaded"; dropping the suffix's 7 characters
    // gives "main".
    auto label = line.substr(start + prefix.size());
    label.resize(label.size() - suffix.size());
    // A page that loads again keeps its first place.
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
  }
  return labels;
}

std::optional<pid_t> DesktopProgram::program_pid() const {
  for (const pid_t pid : self_and_descendants(session_->pid())) {
    std::error_code error;
    // The link cannot be read once a process has ended; such a process is skipped.
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error && exe == executable_) return pid;
  }
  return std::nullopt;
}

std::vector<ProcessMemory> DesktopProgram::memory() const {
  std::vector<ProcessMemory> processes;
  const auto program = program_pid();
  if (!program) return processes;
  for (const pid_t pid : self_and_descendants(*program)) {
    // A process that ended after the tree was read has no figure and gets no row.
    if (const auto pss = pss_kb(pid)) {
      processes.push_back({pid, process_name(pid), *pss, std::nullopt});
    }
  }
  // Everything this bench started makes up the private desktop.
  std::map<pid_t, std::vector<std::uint64_t>> frames;
  for (const pid_t pid : self_and_descendants(::getpid())) {
    if (auto resident = page_frames(pid)) frames[pid] = std::move(*resident);
  }
  // Counts mappings, not processes: a frame mapped twice by one process counts twice, and that
  // process then adds both shares.
  std::unordered_map<std::uint64_t, int> mappings;
  for (const auto& [pid, resident] : frames) {
    for (const auto frame : resident)
      ++mappings[frame];
  }
  const double page_kb = static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024;
  for (auto& process : processes) {
    const auto resident = frames.find(process.pid);
    // The desktop figure stays empty for a process whose frames could not be read.
    if (resident == frames.end()) continue;
    double kb = 0;
    // With 4 kB pages, a frame mapped three times adds 4/3 kB per mapping, so 300 unshared pages
    // and 300 such pages make 1200 + 400 = 1600 kB. Rounding waits until the sum is complete, so
    // the fractions are not lost.
    for (const auto frame : resident->second)
      kb += page_kb / mappings[frame];
    process.desktop_pss_kb = std::lround(kb);
  }
  return processes;
}

bool DesktopProgram::close_window(const char* title, Clock::duration timeout) {
  Display* display = XOpenDisplay(this->display().c_str());
  if (display == nullptr) return false;
  // One deadline covers both waits: time spent until the window appears is taken from the time
  // left for it to close.
  const auto deadline = Clock::now() + timeout;
  // A window that is not shown yet would be shown after the request.
  auto window = find_top_level(display, title);
  while (!(window && shown(display, *window)) && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    window = find_top_level(display, title);
  }
  bool closed = false;
  // The loop above may also have ended at the deadline, so the window is checked again.
  if (window && shown(display, *window)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    XSendEvent(display, *window, False, NoEventMask, &event);
    XFlush(display);
    // The assignment keeps the latest answer for the return value, and the window is checked at
    // least once even if the deadline has passed.
    while (!(closed = !shown(display, *window)) && Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
  }
  XCloseDisplay(display);
  return closed;
}

// Sorts its own copy, leaving the caller's order alone. For {4, 1, 3, 2} middle is 2 and the
// result (2 + 3) / 2 = 2.5; for {5, 1, 3} middle is 1 and the result 3.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace quorlet::bench
