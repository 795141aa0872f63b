// Destinations: the user, host and port of a URL, and what must not reach ssh.
#include <gtest/gtest.h>

#include <string>

#include "util/ServerDestination.h"

namespace ztp::test {
namespace {

using namespace std::string_view_literals;

// "user host port", or "rejected".
std::string parsed(std::string_view text) {
  const auto destination = ServerDestination::fromString(text);
  if (!destination) return "rejected";
  return destination->user + " " + destination->host + " " + destination->portText;
}

struct Case {
  std::string_view text, expected;
};

TEST(ServerDestination, IsUserHostAndPortOfAUrl) {
  for (const auto& [text, expected] : {
           Case{"ssh://user@host.example.com:22", "user host.example.com 22"},
           Case{"ssh://user@127.0.0.1:2222", "user 127.0.0.1 2222"},
           Case{"anything+else-1.0://user@host:22", "user host 22"},
           Case{"//user@host:22", "user host 22"},
           Case{"ssh://user@host:22/path?query#fragment", "user host 22"},
           Case{"ssh://USER@Host:22", "USER Host 22"},
           Case{"ssh://a.b_c-d~1@host:22", "a.b_c-d~1 host 22"},
       }) {
    EXPECT_EQ(parsed(text), expected) << text;
  }
}

TEST(ServerDestination, APasswordIsNoPartOfTheUser) {
  EXPECT_EQ(parsed("ssh://user:password@host:22"), "user host 22");
  EXPECT_EQ(parsed("ssh://user:@host:22"), "user host 22");
  EXPECT_EQ(parsed("ssh://user%3Aname:password@host:22"), "user:name host 22");
}

TEST(ServerDestination, AnAddressInBracketsLosesThem) {
  EXPECT_EQ(parsed("ssh://user@[::1]:22"), "user ::1 22");
  EXPECT_EQ(parsed("ssh://user@[2001:db8::7]"), "user 2001:db8::7 (null)");
}

TEST(ServerDestination, IsPercentDecoded) {
  EXPECT_EQ(parsed("ssh://us%65r@h%6Fst:22"), "user host 22");
  EXPECT_EQ(parsed("ssh://user%40realm@host:22"), "user@realm host 22");
  EXPECT_EQ(parsed("ssh://user%2Fa@host:22"), "user/a host 22");
  EXPECT_EQ(parsed("ssh://user+a@host:22"), "user+a host 22");
  EXPECT_EQ(parsed("ssh://%C3%BCser@host:22"), "\xc3\xbcser host 22");
  EXPECT_EQ(parsed("ssh://user@%2565host:22"), "user %65host 22");
}

TEST(ServerDestination, AMissingPortReadsAsNull) {
  EXPECT_EQ(parsed("ssh://user@host"), "user host (null)");
  EXPECT_EQ(parsed("ssh://user@host:"), "user host (null)");
  EXPECT_EQ(parsed("ssh://user@host/"), "user host (null)");
}

TEST(ServerDestination, APortIsADecimalNumberOfAtMost64Bits) {
  EXPECT_EQ(parsed("ssh://user@host:0022"), "user host 22");
  EXPECT_EQ(parsed("ssh://user@host:0"), "user host 0");
  EXPECT_EQ(parsed("ssh://user@host:65536"), "user host 65536");
  EXPECT_EQ(parsed("ssh://user@host:18446744073709551615"), "user host 18446744073709551615");
  EXPECT_EQ(parsed("ssh://user@host:18446744073709551616"), "rejected");
  EXPECT_EQ(parsed("ssh://user@host:" + std::string(500, '0') + "22"), "user host 22");
  EXPECT_EQ(parsed("ssh://user@host:" + std::string(500, '9')), "rejected");
}

TEST(ServerDestination, WithoutUserOrHostIsRejected) {
  for (const std::string_view text :
       {"ssh://host:22", "ssh://@host:22", "ssh://:password@host:22", "ssh://user@:22",
        "ssh://user@", "ssh://user@/path", "ssh://", "ssh:", "ssh:user@host", "//", "/", "a"}) {
    EXPECT_EQ(parsed(text), "rejected") << text;
  }
}

TEST(ServerDestination, ThatIsNoUrlIsRejected) {
  for (const std::string_view text : {""sv,
                                      " "sv,
                                      "user@host:22"sv,
                                      "ssh://user@host:22 "sv,
                                      " ssh://user@host:22"sv,
                                      "ssh://us er@host:22"sv,
                                      "ssh://user@ho st:22"sv,
                                      "ssh://user@host:22\n"sv,
                                      "ssh://user@host\t:22"sv,
                                      "ssh://user@host\0.example:22"sv,
                                      "ssh://user@host:port"sv,
                                      "ssh://user@host:-1"sv,
                                      "ssh://user@host:+22"sv,
                                      "ssh://user@host:22:22"sv,
                                      "ssh://user@other@host:22"sv,
                                      "ssh://user@[::1:22"sv,
                                      "ssh://user@::1:22"sv,
                                      "ssh://user@[::g]:22"sv,
                                      "ssh://user@host%:22"sv,
                                      "ssh://user@host%4:22"sv,
                                      "ssh://user@host%zz:22"sv,
                                      "ssh://us\xc3\xbcr@host:22"sv,
                                      "ssh://user@host\\:22"sv,
                                      "ssh://user@<host>:22"sv,
                                      "1ssh://user@host:22"sv,
                                      "://user@host:22"sv,
                                      "ssh://`id`@host:22"sv,
                                      "ssh://user@\"host\":22"sv}) {
    EXPECT_EQ(parsed(text), "rejected") << text;
  }
}

TEST(ServerDestination, ThatWouldReachSshAsAnOptionIsRejected) {
  for (const std::string_view text :
       {"ssh://-oProxyCommand=id@host:22", "ssh://user@-oProxyCommand=id:22", "ssh://-@host:22",
        "ssh://user@-:22", "ssh://%2DoProxyCommand%3Did@host:22",
        "ssh://user@%2DoProxyCommand%3Did:22", "ssh://%2d@host", "ssh://user@%2dF"}) {
    EXPECT_EQ(parsed(text), "rejected") << text;
  }
  EXPECT_EQ(parsed("ssh://u-ser@h-ost:22"), "u-ser h-ost 22");
}

TEST(ServerDestination, MayHoldEncodedBlanks) {
  EXPECT_EQ(parsed("ssh://us%20er@host:22"), "us er host 22");
  EXPECT_EQ(parsed("ssh://%20@host:22"), "  host 22");
  EXPECT_EQ(parsed("ssh://user@host%20id:22"), "user host id 22");
}

TEST(ServerDestination, WithControlCharactersIsRejected) {
  for (const std::string_view text :
       {"ssh://us%00er@host:22", "ssh://user@ho%00st:22", "ssh://%00@host:22",
        "ssh://us%0Aer@host:22", "ssh://user@host%0d%0a:22", "ssh://us%09er@host",
        "ssh://user@ho%1Bst", "ssh://us%1Fer@host", "ssh://us%7Fer@host"}) {
    EXPECT_EQ(parsed(text), "rejected") << text;
  }
}

TEST(ServerDestination, WhoseHostNamesAUserOrAUrlIsRejected) {
  for (const std::string_view text :
       {"ssh://user@other%40host:22", "ssh://user@%40host:22", "ssh://user@ssh%3A%2F%2Fhost:22",
        "ssh://user@host%2Fpath:22"}) {
    EXPECT_EQ(parsed(text), "rejected") << text;
  }
}

TEST(ServerDestination, OfAtMost2048BytesIsRead) {
  const std::string host(2048 - 11, 'h');
  EXPECT_EQ(parsed("ssh://user@" + host), "user " + host + " (null)");
  EXPECT_EQ(parsed("ssh://user@" + host + "h"), "rejected");
  EXPECT_EQ(parsed(std::string(1'000'000, 'a')), "rejected");
}

}  // namespace
}  // namespace ztp::test
