#pragma once

// Text from outside the program (a request's path, a header) made fit for a log record.

#include <string>
#include <string_view>

namespace quorlet::log {

// The text as part of one record that cannot pass for another: control characters, line
// separators and bytes that are not UTF-8 become escapes ("\x0a", "\u{2028}"), and a
// backslash is doubled so that an escape cannot be faked.
std::string escaped(std::string_view text);

}  // namespace quorlet::log
