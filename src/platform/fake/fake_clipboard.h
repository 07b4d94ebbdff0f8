#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace quorlet::platform {

// A clipboard in memory. Reads and writes are numbered from 0 so that a test can make them
// fail from a given one on; a journal, when given, records both in order.
class FakeClipboard : public Clipboard {
 public:
  std::optional<std::string> content;  // none: the clipboard holds no text
  std::optional<std::size_t> refuse_reads_from;
  std::optional<std::size_t> refuse_writes_from;
  std::vector<std::string>* journal = nullptr;
  std::size_t reads = 0;
  std::vector<std::string> writes;  // every attempted write

  Result<std::string> read_text() override {
    const std::size_t index = reads++;
    note("read");
    if (refuse_reads_from && index >= *refuse_reads_from) return Error{"clipboard is locked"};
    if (!content) return Error{"no text on the clipboard"};
    return *content;
  }

  Result<void> write_text(std::string_view text) override {
    const std::size_t index = writes.size();
    writes.emplace_back(text);
    note("write " + std::string(text));
    if (refuse_writes_from && index >= *refuse_writes_from) return Error{"clipboard is locked"};
    content = std::string(text);
    return success();
  }

 private:
  void note(std::string entry) {
    if (journal) journal->push_back(std::move(entry));
  }
};

}  // namespace quorlet::platform
