#include "platform/windows/input/win32_clipboard.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "core/unicode.h"

namespace quorlet::platform {

namespace {

constexpr int k_open_attempts = 6;
constexpr auto k_open_retry_delay = std::chrono::milliseconds(5);

Error system_error(std::string_view what) {
  const auto code = static_cast<int>(::GetLastError());
  std::string text(what);
  text.append(": ");
  text.append(std::system_category().message(code));
  return Error{std::move(text)};
}

// Holds the clipboard open for as long as it lives.
class ClipboardSession {
 public:
  static Result<ClipboardSession> open() {
    for (int attempt = 1;; ++attempt) {
      if (::OpenClipboard(nullptr)) return ClipboardSession();
      if (attempt == k_open_attempts) return system_error("cannot open the clipboard");
      std::this_thread::sleep_for(k_open_retry_delay);
    }
  }
  ClipboardSession(ClipboardSession&& other) noexcept : open_(std::exchange(other.open_, false)) {}
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  ClipboardSession& operator=(ClipboardSession&&) = delete;
  ~ClipboardSession() {
    if (open_) ::CloseClipboard();
  }

 private:
  ClipboardSession() = default;
  bool open_ = true;
};

// Frees the memory block unless the clipboard has taken it over.
class GlobalBlock {
 public:
  explicit GlobalBlock(HGLOBAL block) : block_(block) {}
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  ~GlobalBlock() {
    if (block_) ::GlobalFree(block_);
  }
  HGLOBAL get() const { return block_; }
  HGLOBAL release() { return std::exchange(block_, nullptr); }

 private:
  HGLOBAL block_;
};

}  // namespace

Result<std::string> Win32Clipboard::read_text() {
  auto clipboard = ClipboardSession::open();
  if (!clipboard) return clipboard.error();
  if (!::IsClipboardFormatAvailable(CF_UNICODETEXT)) return Error{"the clipboard holds no text"};
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (!data) return system_error("cannot read the clipboard");
  const auto* units = static_cast<const char16_t*>(::GlobalLock(data));
  if (!units) return system_error("cannot read the clipboard");
  // The text ends at its zero character, or at the end of a block that lacks one.
  const std::size_t capacity = ::GlobalSize(data) / sizeof(char16_t);
  std::size_t length = 0;
  while (length < capacity && units[length] != 0)
    ++length;
  std::string text = unicode::from_utf16(std::u16string_view(units, length));
  ::GlobalUnlock(data);
  return text;
}

Result<void> Win32Clipboard::write_text(std::string_view text) {
  const std::u16string units = unicode::to_utf16(text);
  const std::size_t bytes = (units.size() + 1) * sizeof(char16_t);
  GlobalBlock block(::GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!block.get()) return system_error("cannot allocate the clipboard text");
  auto* target = static_cast<char16_t*>(::GlobalLock(block.get()));
  if (!target) return system_error("cannot allocate the clipboard text");
  std::memcpy(target, units.c_str(), bytes);
  ::GlobalUnlock(block.get());

  auto clipboard = ClipboardSession::open();
  if (!clipboard) return clipboard.error();
  if (!::EmptyClipboard()) return system_error("cannot empty the clipboard");
  if (!::SetClipboardData(CF_UNICODETEXT, block.get())) {
    return system_error("cannot write the clipboard");
  }
  block.release();
  return success();
}

}  // namespace quorlet::platform
