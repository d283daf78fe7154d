#include "readers/url_parse.hpp"

#include <gtest/gtest.h>

namespace velmor::readers {
namespace {

TEST(ParseUrl, SerialisesTheNormalisedForm) {
  struct Case {
    std::string_view text;
    std::string_view serialised;
    std::string_view scheme;
    std::string_view host;
  };
  const Case cases[] = {
      {"https://example.com", "https://example.com/", "https", "example.com"},
      {"HTTP://EXAMPLE.com:80/a/./b/../c?q=1#f", "http://example.com/a/c?q=1#f", "http", "example.com"},
      {"https://example.com:8443/x", "https://example.com:8443/x", "https", "example.com"},
      {"  https://example.com/data.csv \n", "https://example.com/data.csv", "https", "example.com"},
      {"https://user:pa ss@example.com/", "https://user:pa%20ss@example.com/", "https", "example.com"},
      {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1"},
      {"http://[0:0::1]:8080/x", "http://[::1]:8080/x", "http", "[::1]"},
      {"http://b\xC3\xBC"
       "cher.de/",
       "http://xn--bcher-kva.de/", "http", "xn--bcher-kva.de"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b", "http", "example.com"},
      {"s3://bucket/key/part.parquet", "s3://bucket/key/part.parquet", "s3", "bucket"},
      {"mailto:someone@example.com", "mailto:someone@example.com", "mailto", ""},
      {"file:///tmp/x.csv", "file:///tmp/x.csv", "file", ""},
  };
  for (const Case& c : cases) {
    Result<Url> url = parse_url(c.text);
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error().message();
    EXPECT_EQ(url->text, c.serialised) << c.text;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
  }
}

TEST(ParseUrl, RefusesWithTheParsersText) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"", "relative URL without a base"},
      {"example.com/data.csv", "relative URL without a base"},
      {"1http://example.com", "relative URL without a base"},
      {"https://", "empty host"},
      {"http://example.com:99999/", "invalid port number"},
      {"http://example.com:8a/", "invalid port number"},
      {"http://256.0.0.1/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://a<b/", "invalid domain character"},
  };
  for (const Case& c : cases) {
    Result<Url> url = parse_url(c.text);
    ASSERT_FALSE(url.ok()) << c.text << " gave " << url->text;
    EXPECT_EQ(url.error().message(), c.message) << c.text;
  }
}

TEST(ParseUrl, AcceptsAbsoluteUrlsOnly) {
  EXPECT_EQ(parse_url("https://Example.com/a?b")->text, "https://example.com/a?b");
  EXPECT_EQ(parse_url("HTTP://h:80/")->text, "http://h/");
  EXPECT_TRUE(parse_url("s3://bucket/key").ok());
  EXPECT_TRUE(parse_url("mailto:someone").ok());
  EXPECT_TRUE(parse_url("file:///tmp/x").ok());
  for (const char* text : {"", "relative/path.csv", "/abs/path", "http://", "https://?q", "1http://h/", "http://a b/"})
    EXPECT_FALSE(parse_url(text).ok()) << text;
}

}  // namespace
}  // namespace velmor::readers
