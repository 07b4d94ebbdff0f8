#pragma once

#include <string>
#include <string_view>

namespace quorlet::cleanup {

// "oh"/"zero" → "0", "one".."nine" → "1".."9" (the word already lower-cased); else the word.
std::string digit_word_char(std::string_view word);

// "name at host dot com" → an e-mail address.
std::string spoken_emails(std::string_view text);
// "host dot com slash docs" → "https://host.com/docs".
std::string spoken_web_addresses(std::string_view text);

}  // namespace quorlet::cleanup
