#pragma once

#include <string>
#include <string_view>

namespace quorlet::cleanup {

// Whether an Ask instruction asks for an e-mail.
bool is_email_intent(std::string_view instruction);
// "Hi NAME,\n\nBODY\n\nThank you", or the body itself when it already starts with a greeting.
std::string format_email(std::string_view instruction, std::string_view body);

}  // namespace quorlet::cleanup
