/*
 * Pins how spoken email and web addresses are turned into written ones, and which near misses must
 * stay as they are. Each table pairs an input with the exact full output, so the text around an
 * address is checked as well.
 */
#include "cleanup/addresses.h"

#include <gtest/gtest.h>

namespace quorlet::cleanup {
namespace {

struct WordCase {
  const char* word;
  const char* expected;
};

class DigitWordChar : public ::testing::TestWithParam<WordCase> {};

// Matching is exact: words outside the table of digits, capitalized ones and the empty string come
// back unchanged.
TEST_P(DigitWordChar, MapsOnlyLowerCaseDigitWords) {
  EXPECT_EQ(digit_word_char(GetParam().word), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Words, DigitWordChar,
                         ::testing::Values(WordCase{"oh", "0"}, WordCase{"zero", "0"},
                                           WordCase{"one", "1"}, WordCase{"nine", "9"},
                                           WordCase{"ten", "ten"}, WordCase{"Seven", "Seven"},
                                           WordCase{"", ""}));

struct AddressCase {
  const char* input;
  const char* expected;
};

class SpokenEmails : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SpokenEmails, WritesAddresses) {
  EXPECT_EQ(spoken_emails(GetParam().input), GetParam().expected);
}

// Up to two words before `at` are joined into the local part, with digit words turned into digits
// and letters lowered: `agent seven` gives `agent7`. The domain takes at most three `dot` parts,
// so a fourth stays as spoken. Without a complete `dot` part after the domain nothing is
// rewritten.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SpokenEmails,
    ::testing::Values(AddressCase{"bob at example dot org", "bob@example.org"},
                      AddressCase{"Contact: bob at example dot org", "Contact: bob@example.org"},
                      // The match starts at the earliest word that lets the whole pattern match.
                      AddressCase{"email me at john at example dot org",
                                  "email me atjohn@example.org"},
                      AddressCase{"jane doe at gmail dot com", "janedoe@gmail.com"},
                      AddressCase{"agent seven at mail dot co dot uk", "agent7@mail.co.uk"},
                      AddressCase{"John.Smith at Example DOT Org", "john.smith@example.org"},
                      AddressCase{"a at b dot c dot d dot e dot f", "a@b.c.d.e dot f"},
                      AddressCase{"meet me at noon", "meet me at noon"},
                      AddressCase{"look at example dot", "look at example dot"}));

class SpokenWebAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SpokenWebAddresses, WritesAddresses) {
  EXPECT_EQ(spoken_web_addresses(GetParam().input), GetParam().expected);
}

// Only some endings make an address: `name` does not, and `com` must be a whole word, so
// `community` is left alone. Host and path are lowered, and a full stop after the path stays
// outside the address.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SpokenWebAddresses,
    ::testing::Values(
        AddressCase{"go to example dot com now", "go to https://example.com now"},
        AddressCase{"Google Dot COM", "https://google.com"},
        AddressCase{"bbc dot co dot uk", "https://bbc.co.uk"},
        AddressCase{"github dot com slash Quorlet slash Docs", "https://github.com/quorlet/docs"},
        AddressCase{"see example dot com slash docs.", "see https://example.com/docs."},
        AddressCase{"my-site dot dev slash a/b", "https://my-site.dev/a/b"},
        AddressCase{"my dot name", "my dot name"},
        AddressCase{"visit example dot community", "visit example dot community"}));

}  // namespace
}  // namespace quorlet::cleanup
