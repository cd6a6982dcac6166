// The one reader of decimal numbers: a stored resolution and the numeric
// fields of an automation command both go through it.
#include "plugin/settings/decimal_number.h"

#include <climits>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Where atoi is defined the reader agrees with it; beyond the int range it
// holds the value to the range's end, whatever digits follow.
TEST(DecimalNumber, ReadsAsAtoiAndHoldsToTheIntRange) {
  for (const char* text : {"", "0", "300", " 300", "\t-5", "+7", "12abc", "abc", "-", "+-3", "0x10", "3 4", "0042",
                           "- 5", "\r\n9", "2147483647", "-2147483648", "-0"})
    EXPECT_EQ(ReadDecimalNumber(text), std::atoi(text)) << '"' << text << '"';
  const struct {
    const char* text;
    int value;
  } beyond[] = {
      {"2147483648", INT_MAX},
      {"-2147483649", INT_MIN},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999x", INT_MIN},
      {"00000000000000000000000000012", 12},
  };
  for (const auto& c : beyond) EXPECT_EQ(ReadDecimalNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
