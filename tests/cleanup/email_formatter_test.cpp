/*
 * Checks the email step from two sides: which instructions count as a request for an email, and
 * the exact text built from an instruction and a body. Each side has its own case struct, fixture
 * and test body, so a new case is one more table row. The two functions are tested apart, and the
 * formatting rows do not depend on an instruction first passing the intent check.
 */
#include "cleanup/email_formatter.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlet::cleanup {
namespace {

struct IntentCase {
  std::string instruction;
  bool expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// IntentCase; without it a case would be printed as raw bytes.
void PrintTo(const IntentCase& c, std::ostream* os) {
  *os << '"' << c.instruction << '"';
}

class IsEmailIntent : public ::testing::TestWithParam<IntentCase> {};

TEST_P(IsEmailIntent, RecognisesRequestsForAnEmail) {
  EXPECT_EQ(is_email_intent(GetParam().instruction), GetParam().expected);
}

// A noun alone is not enough: "an email" and "看这封邮件" both fail for want of a request to write or
// reply.
INSTANTIATE_TEST_SUITE_P(Instructions, IsEmailIntent,
                         ::testing::Values(IntentCase{"write an email to Sarah about this", true},
                                           IntentCase{"Please DRAFT AN EMAIL for me", true},
                                           IntentCase{"Reply To This Email politely", true},
                                           IntentCase{"帮我写邮件", true},
                                           // "回复" or "回覆" together with "邮件", anywhere.
                                           IntentCase{"回复这封邮件", true},
                                           IntentCase{"邮件要回覆", true},
                                           IntentCase{"回复他", false},
                                           IntentCase{"看这封邮件", false},
                                           IntentCase{"write a letter", false},
                                           IntentCase{"an email", false}, IntentCase{"", false}));

struct EmailCase {
  std::string instruction;
  std::string body;
  std::string expected;
};

void PrintTo(const EmailCase& c, std::ostream* os) {
  *os << '"' << c.instruction << '"';
}

class FormatEmail : public ::testing::TestWithParam<EmailCase> {};

TEST_P(FormatEmail, GreetsTheRecipientAndSignsOff) {
  EXPECT_EQ(format_email(GetParam().instruction, GetParam().body), GetParam().expected);
}

// The marker "to " also matches inside a word, so "potato salad" yields "salad", while the capital
// "To Anna" is no marker. A name runs up to whitespace or a comma or colon; "给王总写邮件" has neither,
// so all that follows 给 is taken. When no name is accepted the greeting falls back to "there".
INSTANTIATE_TEST_SUITE_P(
    Recipients, FormatEmail,
    ::testing::Values(
        EmailCase{"write an email to Sarah about this", "the meeting moved to 3pm",
                  "Hi Sarah,\n\nthe meeting moved to 3pm\n\nThank you"},
        // Only the first "to " is looked at; its "the" is refused.
        EmailCase{"write an email to the team to thank Mark", "b", "Hi there,\n\nb\n\nThank you"},
        EmailCase{"To Anna, draft an email", "b", "Hi there,\n\nb\n\nThank you"},
        EmailCase{"draft an email to SARAH, thanks", "b", "Hi SARAH,\n\nb\n\nThank you"},
        EmailCase{"给王总写邮件", "b", "Hi 王总写邮件,\n\nb\n\nThank you"},
        EmailCase{"write an email about potato salad", "b", "Hi salad,\n\nb\n\nThank you"},
        EmailCase{"write to this", "b", "Hi there,\n\nb\n\nThank you"},
        EmailCase{"write to ", "b", "Hi there,\n\nb\n\nThank you"},
        // A refused name moves on to the next marker.
        EmailCase{"talk to the team, 给王总", "b", "Hi 王总,\n\nb\n\nThank you"},
        EmailCase{"send to \n  Bob\tnow", "b", "Hi Bob,\n\nb\n\nThank you"},
        EmailCase{"发给小王：请看", "b", "Hi 小王,\n\nb\n\nThank you"},
        EmailCase{"回复邮件给李雷，谢谢", "b", "Hi 李雷,\n\nb\n\nThank you"}));

// A body that opens with a greeting word and a space, in any case, is returned untouched, without
// a sign-off. "Hi," and "hiya" lack that space and are wrapped. An empty body is wrapped too,
// which leaves four line breaks in a row.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FormatEmail,
    ::testing::Values(EmailCase{"email to Sam", "Hello team, see below", "Hello team, see below"},
                      EmailCase{"email to Sam", "HI there", "HI there"},
                      EmailCase{"email to Sam", "Hi,", "Hi Sam,\n\nHi,\n\nThank you"},
                      EmailCase{"email to Sam", "hiya", "Hi Sam,\n\nhiya\n\nThank you"},
                      EmailCase{"email to Sam", "", "Hi Sam,\n\n\n\nThank you"}));

}  // namespace
}  // namespace quorlet::cleanup
