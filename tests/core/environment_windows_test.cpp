/*
 * Sets one variable through the wide Windows call and checks that `variable` hands it back as
 * UTF-8, whole at any tested length, or gives nothing when it is unset or not well-formed UTF-16.
 */
#include "core/environment.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace quorlet::environment {
namespace {

// Set with the wide call, as another program or the system would, whatever the code page.
class WideVariable {
 public:
  // A null value deletes the variable, which is how the unset case is made.
  explicit WideVariable(const wchar_t* value) { ::SetEnvironmentVariableW(k_name, value); }
  ~WideVariable() { ::SetEnvironmentVariableW(k_name, nullptr); }
  WideVariable(const WideVariable&) = delete;
  WideVariable& operator=(const WideVariable&) = delete;
  static constexpr const wchar_t* k_name = L"QUORLET_TEST_VALUE";
};

TEST(EnvironmentVariable, ReadsTheWideValueAsUtf8) {
  struct Case {
    const wchar_t* value;
    std::optional<std::string> expected;
  };
  // A high surrogate without its partner has no UTF-8 form, so the whole value is expected to be
  // refused, not patched with a replacement character.
  const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  for (const Case& c : {
           Case{nullptr, std::nullopt},
           Case{L"", std::string()},
           Case{L"fr_FR.UTF-8", std::string("fr_FR.UTF-8")},
           Case{L"C:\\Users\\Zo\u00eb \u674e\\AppData",
                std::string("C:\\Users\\Zo\xc3\xab \xe6\x9d\x8e\\AppData")},
           Case{L"\U0001F600", std::string("\xf0\x9f\x98\x80")},
           Case{lone_surrogate, std::nullopt},
       }) {
    // Unset again at the end of each pass, so no case sees the value before it.
    WideVariable set(c.value);
    EXPECT_EQ(variable("QUORLET_TEST_VALUE"), c.expected);
  }
}

TEST(EnvironmentVariable, AValueLongerThanAPathIsReadWhole) {
  // U+00E9 takes two bytes in UTF-8, so 20000 characters become 40000 bytes.
  const std::wstring long_value(20000, L'\u00e9');
  WideVariable set(long_value.c_str());
  const auto value = variable("QUORLET_TEST_VALUE");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->size(), 40000u);
}

}  // namespace
}  // namespace quorlet::environment
