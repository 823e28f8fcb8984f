// The shared text helpers: number reading, case-insensitive names, the byte-order mark, Base64.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/strings.h"
#include "tests/support/scoped_env.h"

namespace {

using platform::ReadLeadingInt;
using platform::ReadWholeNumber;

TEST(Strings, ReadLeadingIntReadsAsAtoiButClamps) {
  struct Case {
    std::string text;
    std::optional<int64_t> want;
  } cases[] = {
      {"42", 42},
      {"  \t\r\n\v\f42", 42},
      {"+42", 42},
      {"-42", -42},
      {"0042abc", 42},
      {"12 34", 12},
      {"-0", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999", INT32_MIN},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
      {"abc", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},  // a full-width digit is no digit
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadLeadingInt(c.text, INT32_MIN, INT32_MAX), c.want) << "\"" << c.text << "\"";

  // Without bounds the whole 64-bit range is read, and beyond it saturates instead of wrapping.
  EXPECT_EQ(ReadLeadingInt("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ReadLeadingInt("9223372036854775808"), INT64_MAX);
  EXPECT_EQ(ReadLeadingInt("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ReadLeadingInt("-9223372036854775809"), INT64_MIN);
}

TEST(Strings, ReadWholeNumberTakesDigitsOnly) {
  struct Case {
    std::string text;
    std::optional<int64_t> want;
  } cases[] = {
      {"0", 0},          {"80", 80},          {"65535", 65535},   {"00080", 80},
      {"65536", {}},     {"", {}},            {" 80", {}},        {"80 ", {}},
      {"+80", {}},       {"-1", {}},          {"8o", {}},         {"0x50", {}},
      {"1e3", {}},       {"99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWholeNumber(c.text, 0, 65535), c.want) << "\"" << c.text << "\"";
  EXPECT_EQ(ReadWholeNumber("5", 10, 20), std::nullopt);  // below the range
}

TEST(Strings, EnvMillisecondsFallsBackOnAnythingButAWholeNumberInRange) {
  struct Case {
    std::string value;  // empty: unset
    int64_t want;
  } cases[] = {
      {"", 7}, {"250", 250}, {"0", 0}, {"60000", 60000}, {"60001", 7}, {" 250", 7}, {"-5", 7}, {"5ms", 7},
  };
  for (const Case& c : cases) {
    testing_support::ScopedEnv env("UPD_STRINGS_TEST_MS", c.value);
    EXPECT_EQ(platform::EnvMilliseconds("UPD_STRINGS_TEST_MS", 7, 60000), c.want) << "\"" << c.value << "\"";
  }
}

TEST(Strings, NoCaseComparisonFoldsAsciiLettersOnly) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"FILES", "files", true},
      {"UpdateConfig.ini", "UPDATECONFIG.INI", true},
      {"", "", true},
      {"a", "ab", false},
      {"@[`{", "@[`{", true},
      {"@", "`", false},  // one bit apart like a letter pair, but no letters
      {"[", "{", false},
      // UTF-8 and code page 936 bytes compare exactly: no locale folds them.
      {"\xC3\x84", "\xC3\xA4", false},  // "Ä", "ä"
      {"\xC3\x84", "\xC3\x84", true},
      {"\xB8\xFC\xD0\xC2", "\xB8\xFC\xD0\xC2", true},
      {"\xC1", "\xE1", false},  // Latin-1 "Á", "á"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(platform::EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  EXPECT_TRUE(platform::StartsWithNoCase("-SILENT", "-sil"));
  EXPECT_TRUE(platform::StartsWithNoCase("-t:5", ""));
  EXPECT_FALSE(platform::StartsWithNoCase("-s", "-silent"));
  EXPECT_FALSE(platform::StartsWithNoCase("\xC3\x84x", "\xC3\xA4"));
  EXPECT_EQ(platform::LowerAscii('Q'), 'q');
  EXPECT_EQ(platform::LowerAscii('\xC1'), '\xC1');
}

TEST(Strings, Utf8ByteOrderMark) {
  struct Case {
    std::string bytes;
    bool has;
    std::string stripped;
  } cases[] = {
      {"\xEF\xBB\xBF[a]", true, "[a]"},
      {"\xEF\xBB\xBF", true, ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", true, "\xEF\xBB\xBFx"},  // only one mark is taken off
      {"\xEF\xBB", false, "\xEF\xBB"},
      {"x\xEF\xBB\xBF", false, "x\xEF\xBB\xBF"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::HasUtf8Bom(c.bytes), c.has);
    EXPECT_EQ(platform::StripUtf8Bom(c.bytes), c.stripped);
  }
}

TEST(Strings, Base64RoundTripsEveryLength) {
  // RFC 4648 test vectors.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(platform::EncodeBase64(plain), encoded);
    std::string back;
    EXPECT_TRUE(platform::DecodeBase64(encoded, back)) << encoded;
    EXPECT_EQ(back, plain);
  }
  // Every byte value, at each length modulo 3.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t n : {size_t{254}, size_t{255}, size_t{256}}) {
    std::string back;
    ASSERT_TRUE(platform::DecodeBase64(platform::EncodeBase64(all.substr(0, n)), back));
    EXPECT_EQ(back, all.substr(0, n));
  }
  std::string spaced;
  EXPECT_TRUE(platform::DecodeBase64(" Zm9v\r\nYmFy\n\tZg==\r\n", spaced));
  EXPECT_EQ(spaced, "foobarf");
}

TEST(Strings, Base64RejectsBadInputAndLeavesNothing) {
  const std::string bad[] = {
      "Zg",        // no padding
      "Zg=",       // too little padding
      "Z===",      // padding after one digit
      "Zm9vY",     // a lone digit at the end
      "Zg==Zg==",  // digits after padding
      "Zm9v=",     // padding after a whole group
      "Zg= =x",    // a digit after padding and a blank
      "Zm9v!",     // no Base64 digit
      "Zm9v-_==",  // the URL alphabet is another encoding
      "\xC3\xA4Zm9v",
      std::string("Zm\0v", 4),
  };
  for (const std::string& in : bad) {
    std::string out = "stale";
    EXPECT_FALSE(platform::DecodeBase64(in, out)) << in;
    EXPECT_EQ(out, "") << in;
  }
}

}  // namespace
