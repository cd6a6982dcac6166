// The one reader of decimal numbers in texts that come from outside: a
// stored resolution and the numeric fields of an automation command.
//
// Header only: the velquin-dde client reads commands with it too.
#pragma once

#include <climits>
#include <string_view>

// The number at the start of the text, read as the C library's atoi reads
// it in the "C" locale: leading white space skipped, an optional sign, the
// digits up to the first other character; 0 for a text without digits.
// Beyond the int range (where atoi's result is undefined) the value is held
// to the range's end. Never raises.
constexpr int ReadDecimalNumber(std::string_view text) {
  size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < text.size() && isSpace(text[i])) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // Gathered as a negative number, whose range holds INT_MIN.
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (value < (INT_MIN + digit) / 10) return negative ? INT_MIN : INT_MAX;
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == INT_MIN ? INT_MAX : -value;
}
