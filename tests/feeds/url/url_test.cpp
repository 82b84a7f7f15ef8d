#include "feeds/url/url.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

// Addresses as browsers read them. Each row: input, optional base, then either the serialised
// address or the description of the failure. The expected addresses agree with a browser's
// URL parser; they cover normalisation (case, default ports, dot segments, backslashes,
// percent-encoding per component), IPv4 number forms, IPv6 compression, IDNA, file addresses
// with drive letters, opaque paths, and relative resolution (the RFC 3986 examples among them).
struct Case {
  const char* input;
  const char* base;
  const char* href;   // expected serialisation, or
  const char* error;  // the expected failure
};

constexpr Case kCases[] = {
    {"http://EXAMPLE.com:80/a/../b/./c?x y#z w", nullptr, "http://example.com/b/c?x%20y#z%20w",
     nullptr},
    {"HTTPS://Example.COM:443", nullptr, "https://example.com/", nullptr},
    {"http://example.com:8080/", nullptr, "http://example.com:8080/", nullptr},
    {"http://example.com:/", nullptr, "http://example.com/", nullptr},
    {"  http://example.com/\t\na\r  ", nullptr, "http://example.com/a", nullptr},
    {"http:\\\\example.com\\a\\b", nullptr, "http://example.com/a/b", nullptr},
    {"http:example.com/x", nullptr, "http://example.com/x", nullptr},
    {"http:////example.com///x", nullptr, "http://example.com///x", nullptr},
    {"http://user:pa ss@example.com/", nullptr, "http://user:pa%20ss@example.com/", nullptr},
    {"http://us@er:pa@ss@example.com/", nullptr, "http://us%40er:pa%40ss@example.com/", nullptr},
    {"http://:@example.com/", nullptr, "http://example.com/", nullptr},
    {"http://example.com/%7e/é/{x}/`/\"/<>/^/|", nullptr,
     "http://example.com/%7e/%C3%A9/%7Bx%7D/%60/%22/%3C%3E/^/|", nullptr},
    {"http://example.com/?q='a b'&c=\"d\"#f `x`", nullptr,
     "http://example.com/?q=%27a%20b%27&c=%22d%22#f%20%60x%60", nullptr},
    {"sc://example.com/?q='a'", nullptr, "sc://example.com/?q='a'", nullptr},
    {"http://example.com/a/%2e%2E/b/.%2e/c/%2e", nullptr, "http://example.com/c/", nullptr},
    {"http://example.com/a/..", nullptr, "http://example.com/", nullptr},
    {"http://example.com/a/.", nullptr, "http://example.com/a/", nullptr},
    {"http://0x7f.1/", nullptr, "http://127.0.0.1/", nullptr},
    {"http://127.1/", nullptr, "http://127.0.0.1/", nullptr},
    {"http://0300.0250.1.1/", nullptr, "http://192.168.1.1/", nullptr},
    {"http://4294967295/", nullptr, "http://255.255.255.255/", nullptr},
    {"http://4294967296/", nullptr, nullptr, "invalid IPv4 address"},
    {"http://1.2.3.4.5/", nullptr, nullptr, "invalid IPv4 address"},
    {"http://1.2.3.256/", nullptr, nullptr, "invalid IPv4 address"},
    {"http://1.2.3.09/", nullptr, nullptr, "invalid IPv4 address"},
    {"http://foo.09/", nullptr, nullptr, "invalid IPv4 address"},
    {"http://foo.0x/", nullptr, nullptr, "invalid IPv4 address"},
    {"http://1.2.3.4./", nullptr, "http://1.2.3.4/", nullptr},
    {"http://[::1]/", nullptr, "http://[::1]/", nullptr},
    {"http://[0:0:0:0:0:0:0:1]:8080/", nullptr, "http://[::1]:8080/", nullptr},
    {"http://[2001:DB8:0:0:1:0:0:1]/", nullptr, "http://[2001:db8::1:0:0:1]/", nullptr},
    {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/", nullptr},
    {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/", nullptr},
    {"http://[::1.2.3.4]/", nullptr, "http://[::102:304]/", nullptr},
    {"http://[::ffff:0:127.0.0.1]/", nullptr, "http://[::ffff:0:7f00:1]/", nullptr},
    {"http://[64:ff9b::127.0.0.1]/", nullptr, "http://[64:ff9b::7f00:1]/", nullptr},
    {"http://LocalHost./", nullptr, "http://localhost./", nullptr},
    {"http://[1::2::3]/", nullptr, nullptr, "invalid IPv6 address"},
    {"http://[::1/", nullptr, nullptr, "invalid IPv6 address"},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr, "invalid IPv6 address"},
    {"http://[::1.2.3.]/", nullptr, nullptr, "invalid IPv6 address"},
    {"http://[::01.2.3.4]/", nullptr, nullptr, "invalid IPv6 address"},
    {"http://[:1]/", nullptr, nullptr, "invalid IPv6 address"},
    {"http://faß.de/", nullptr, "http://xn--fa-hia.de/", nullptr},
    {"http://Bücher.example/", nullptr, "http://xn--bcher-kva.example/", nullptr},
    {"http://%E2%98%83.com/", nullptr, "http://xn--n3h.com/", nullptr},
    {"http://xn--nxasmq6b.com/", nullptr, "http://xn--nxasmq6b.com/", nullptr},
    {"http://xn--a.com/", nullptr, nullptr, "invalid international domain name"},
    {"http://a..b/", nullptr, "http://a..b/", nullptr},
    {"https://a.b.c%2E/", nullptr, "https://a.b.c./", nullptr},
    {"http://exa mple.com/", nullptr, nullptr, "invalid domain character"},
    {"http://exa%20mple.com/", nullptr, nullptr, "invalid domain character"},
    {"http://ex<ample.com/", nullptr, nullptr, "invalid domain character"},
    {"http://ex%25ample.com/", nullptr, nullptr, "invalid domain character"},
    {"http://a_b.example/", nullptr, "http://a_b.example/", nullptr},
    {"http:///", nullptr, nullptr, "empty host"},
    {"http://user@/", nullptr, nullptr, "empty host"},
    {"http://:80/", nullptr, nullptr, "empty host"},
    {"http://example.com:65536/", nullptr, nullptr, "invalid port number"},
    {"http://example.com:8a/", nullptr, nullptr, "invalid port number"},
    {"http://example.com:65535/", nullptr, "http://example.com:65535/", nullptr},
    {"example.com", nullptr, nullptr, "relative URL without a base"},
    {"//example.com/", nullptr, nullptr, "relative URL without a base"},
    {"", nullptr, nullptr, "relative URL without a base"},
    {"ftp://example.com:21/", nullptr, "ftp://example.com/", nullptr},
    {"ws://example.com:80/", nullptr, "ws://example.com/", nullptr},
    {"wss://example.com:443/chat", nullptr, "wss://example.com/chat", nullptr},
    {"sc://Example.COM/a b", nullptr, "sc://Example.COM/a%20b", nullptr},
    {"sc://ex ample/", nullptr, nullptr, "invalid domain character"},
    {"sc://%/", nullptr, "sc://%/", nullptr},
    {"sc:///x", nullptr, "sc:///x", nullptr},
    {"sc:", nullptr, "sc:", nullptr},
    {"mailto:Someone@Example.com", nullptr, "mailto:Someone@Example.com", nullptr},
    {"data:text/plain,a b\x01"
     "",
     nullptr, "data:text/plain,a b", nullptr},
    {"javascript:alert(1)", nullptr, "javascript:alert(1)", nullptr},
    {"non-spec:/.//p", nullptr, "non-spec:/.//p", nullptr},
    {"non-spec:/a/..//p", nullptr, "non-spec:/.//p", nullptr},
    {"file:///C|/x", nullptr, "file:///C:/x", nullptr},
    {"file:c:\\foo\\bar.html", nullptr, "file:///c:/foo/bar.html", nullptr},
    {"file://localhost/etc/hosts", nullptr, "file:///etc/hosts", nullptr},
    {"file://Example.com/share/x", nullptr, "file://example.com/share/x", nullptr},
    {"file:///a/../..", nullptr, "file:///", nullptr},
    {"file:/C:/../../x", nullptr, "file:///C:/x", nullptr},
    {"FILE:/x", nullptr, "file:///x", nullptr},
    {"g:h", "http://a/b/c/d;p?q", "g:h", nullptr},
    {"g", "http://a/b/c/d;p?q", "http://a/b/c/g", nullptr},
    {"./g", "http://a/b/c/d;p?q", "http://a/b/c/g", nullptr},
    {"g/", "http://a/b/c/d;p?q", "http://a/b/c/g/", nullptr},
    {"/g", "http://a/b/c/d;p?q", "http://a/g", nullptr},
    {"//g", "http://a/b/c/d;p?q", "http://g/", nullptr},
    {"?y", "http://a/b/c/d;p?q", "http://a/b/c/d;p?y", nullptr},
    {"g?y", "http://a/b/c/d;p?q", "http://a/b/c/g?y", nullptr},
    {"#s", "http://a/b/c/d;p?q", "http://a/b/c/d;p?q#s", nullptr},
    {"g#s", "http://a/b/c/d;p?q", "http://a/b/c/g#s", nullptr},
    {"g?y#s", "http://a/b/c/d;p?q", "http://a/b/c/g?y#s", nullptr},
    {";x", "http://a/b/c/d;p?q", "http://a/b/c/;x", nullptr},
    {"g;x", "http://a/b/c/d;p?q", "http://a/b/c/g;x", nullptr},
    {"g;x?y#s", "http://a/b/c/d;p?q", "http://a/b/c/g;x?y#s", nullptr},
    {"", "http://a/b/c/d;p?q", "http://a/b/c/d;p?q", nullptr},
    {".", "http://a/b/c/d;p?q", "http://a/b/c/", nullptr},
    {"./", "http://a/b/c/d;p?q", "http://a/b/c/", nullptr},
    {"..", "http://a/b/c/d;p?q", "http://a/b/", nullptr},
    {"../", "http://a/b/c/d;p?q", "http://a/b/", nullptr},
    {"../g", "http://a/b/c/d;p?q", "http://a/b/g", nullptr},
    {"../..", "http://a/b/c/d;p?q", "http://a/", nullptr},
    {"../../", "http://a/b/c/d;p?q", "http://a/", nullptr},
    {"../../g", "http://a/b/c/d;p?q", "http://a/g", nullptr},
    {"../../../g", "http://a/b/c/d;p?q", "http://a/g", nullptr},
    {"../../../../g", "http://a/b/c/d;p?q", "http://a/g", nullptr},
    {"/./g", "http://a/b/c/d;p?q", "http://a/g", nullptr},
    {"/../g", "http://a/b/c/d;p?q", "http://a/g", nullptr},
    {"g.", "http://a/b/c/d;p?q", "http://a/b/c/g.", nullptr},
    {".g", "http://a/b/c/d;p?q", "http://a/b/c/.g", nullptr},
    {"g..", "http://a/b/c/d;p?q", "http://a/b/c/g..", nullptr},
    {"..g", "http://a/b/c/d;p?q", "http://a/b/c/..g", nullptr},
    {"./../g", "http://a/b/c/d;p?q", "http://a/b/g", nullptr},
    {"./g/.", "http://a/b/c/d;p?q", "http://a/b/c/g/", nullptr},
    {"g/./h", "http://a/b/c/d;p?q", "http://a/b/c/g/h", nullptr},
    {"g/../h", "http://a/b/c/d;p?q", "http://a/b/c/h", nullptr},
    {"\\\\server\\x", "http://a/b/c/d;p?q", "http://server/x", nullptr},
    {"https:g", "http://a/b/c/d;p?q", "https://g/", nullptr},
    {"http:g", "http://a/b/c/d;p?q", "http://a/b/c/g", nullptr},
    {"/atom", "https://Example.com:8443/blog/", "https://example.com:8443/atom", nullptr},
    {"//cdn.example/i.png", "https://example.com/", "https://cdn.example/i.png", nullptr},
    {"https://x.example/y", "http://a/b", "https://x.example/y", nullptr},
    {"  /p  ", "http://a/b", "http://a/p", nullptr},
    {"#frag", "mailto:x@y", "mailto:x@y#frag", nullptr},
    {"x", "mailto:x@y", nullptr, "relative URL with a cannot-be-a-base base"},
    {"x", "sc://h/a/b", "sc://h/a/x", nullptr},
    {"../x", "sc://h/a/b", "sc://h/x", nullptr},
    {"/x", "sc:opaque", nullptr, "relative URL with a cannot-be-a-base base"},
    {"?q", "file:///C:/a/b", "file:///C:/a/b?q", nullptr},
    {"/x", "file:///C:/a/b", "file:///C:/x", nullptr},
    {"..", "file:///C:/a", "file:///C:/", nullptr},
    {"d:", "file:///C:/a", "d:", nullptr},
    {"//host/p", "file:///C:/a", "file://host/p", nullptr},
    {"x", "file://h/a/b", "file://h/a/x", nullptr},
};

TEST(UrlParser, ReadsAndResolvesAddressesAsBrowsersDo) {
  for (const Case& c : kCases) {
    std::optional<Url> base;
    if (c.base != nullptr) {
      auto parsed_base = Url::parse(c.base);
      ASSERT_TRUE(parsed_base.ok()) << c.base;
      base = std::move(*parsed_base);
    }
    auto url = Url::parse(c.input, base ? &*base : nullptr);
    const std::string where = std::string(c.input) + " against " + (c.base ? c.base : "none");
    if (c.href != nullptr) {
      ASSERT_TRUE(url.ok()) << where << ": " << url.error();
      EXPECT_EQ(url->href(), c.href) << where;
      // The serialised form reads back as itself.
      auto again = Url::parse(url->href());
      ASSERT_TRUE(again.ok()) << url->href();
      EXPECT_EQ(again->href(), url->href());
    } else {
      ASSERT_FALSE(url.ok()) << where << " gave " << url->href();
      EXPECT_EQ(url.error(), c.error) << where;
    }
  }
}

TEST(UrlParser, GivesTheComponentsOfTheSerialisedForm) {
  auto url = Url::parse(
      "HTTPS://us%65r:pw@B\xc3\xbc"
      "cher.Example:8443/a/./b?q=1#top");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->username(), "us%65r");
  EXPECT_EQ(url->password(), "pw");
  EXPECT_EQ(url->host(), "xn--bcher-kva.example");
  EXPECT_EQ(url->host_kind(), Url::HostKind::Domain);
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/b");
  EXPECT_EQ(url->query(), "q=1");
  EXPECT_EQ(url->fragment(), "top");

  auto v6 = Url::parse("http://[::1]:80/");
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(v6->host(), "[::1]");
  EXPECT_EQ(v6->host_kind(), Url::HostKind::Ipv6);
  EXPECT_FALSE(v6->port().has_value());

  // NUL is percent-encoded in a path and refused in a host.
  using namespace std::literals;
  auto nul_path = Url::parse("http://a.example/x\0y?\0#\0z\0"sv);
  ASSERT_TRUE(nul_path.ok());
  EXPECT_EQ(nul_path->href(), "http://a.example/x%00y?%00#%00z");  // a trailing control is dropped
  auto nul_host = Url::parse("http://a\0b.example/"sv);
  ASSERT_FALSE(nul_host.ok());
  EXPECT_EQ(nul_host.error(), "invalid domain character");

  auto mail = Url::parse("mailto:a@b.example");
  ASSERT_TRUE(mail.ok());
  EXPECT_TRUE(mail->has_opaque_path());
  EXPECT_EQ(mail->host_kind(), Url::HostKind::None);
  EXPECT_EQ(mail->host(), "");
  EXPECT_EQ(mail->path(), "a@b.example");
}

}  // namespace
}  // namespace doroze
