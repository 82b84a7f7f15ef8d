#pragma once
// Which addresses belong to this machine or its private networks: loopback, link-local, the
// private and shared ranges, the unspecified address, and IPv4 addresses carried in IPv6. A
// request to a public address that is redirected to one of these is refused (the HTTP client),
// so a page on the web cannot make the program, which refreshes feeds unattended, reach into the
// user's own network. Header-only: the HTTP module, which links none of the core, uses it too.

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/ascii.hpp"

namespace doroze {

inline bool is_private_ipv4(std::uint32_t a) {  // host byte order
  const auto in = [a](std::uint32_t network, int bits) {
    return (a >> (32 - bits)) == (network >> (32 - bits));
  };
  return in(0x00000000, 8) ||   // "this network", 0.0.0.0
         in(0x0A000000, 8) ||   // 10/8
         in(0x64400000, 10) ||  // 100.64/10, shared (carrier-grade NAT)
         in(0x7F000000, 8) ||   // loopback
         in(0xA9FE0000, 16) ||  // link-local
         in(0xAC100000, 12) ||  // 172.16/12
         in(0xC0A80000, 16) ||  // 192.168/16
         in(0xC6120000, 15);    // 198.18/15, network test beds
}

namespace private_address_detail {

using Ipv6Bytes = std::array<unsigned char, 16>;

// Whether the first `bytes.size()` bytes of `b` are `bytes`.
template <std::size_t N>
bool starts_with(const Ipv6Bytes& b, const std::array<unsigned char, N>& bytes) {
  for (std::size_t i = 0; i < N; ++i) {
    if (b[i] != bytes[i]) return false;
  }
  return true;
}

inline std::uint32_t last_ipv4(const Ipv6Bytes& b) {
  return std::uint32_t{b[12]} << 24 | std::uint32_t{b[13]} << 16 | std::uint32_t{b[14]} << 8 |
         b[15];
}

inline bool is_private_ipv6(const Ipv6Bytes& b) {
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // fe80::/10 link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;  // fec0::/10 site-local
  if ((b[0] & 0xFE) == 0xFC) return true;                  // fc00::/7 unique local
  // The forms that carry an IPv4 address in their last 32 bits reach that address (through the
  // stack, a translator or a NAT64 gateway), so they are judged by it: IPv4-compatible ::/96
  // (:: and ::1 among them, as 0.0.0.0 and 0.0.0.1), mapped ::ffff:0:0/96, translated
  // ::ffff:0:0:0/96 and the well-known NAT64 prefix 64:ff9b::/96.
  constexpr std::array<unsigned char, 12> compatible{};
  constexpr std::array<unsigned char, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  constexpr std::array<unsigned char, 12> translated{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
  constexpr std::array<unsigned char, 12> nat64{0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
  if (starts_with(b, compatible) || starts_with(b, mapped) || starts_with(b, translated) ||
      starts_with(b, nat64)) {
    return is_private_ipv4(last_ipv4(b));
  }
  // The local-use NAT64 prefix 64:ff9b:1::/48: a translator's own prefix length decides where
  // the IPv4 address sits. With a /96 prefix it is the last 32 bits; any other layout cannot be
  // told from the address, and nothing unknown passes for public.
  constexpr std::array<unsigned char, 6> local_nat64{0, 0x64, 0xFF, 0x9B, 0, 0x01};
  if (starts_with(b, local_nat64)) {
    for (int i = 6; i < 12; ++i) {
      if (b[i] != 0) return true;
    }
    return is_private_ipv4(last_ipv4(b));
  }
  return false;
}

}  // namespace private_address_detail

// `ip` as text (dotted IPv4 or IPv6); an address that does not read as either counts as private,
// so that nothing unknown passes for public.
inline bool is_private_address(const std::string& ip) {
  in_addr v4{};
  if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return is_private_ipv4(ntohl(v4.s_addr));
  private_address_detail::Ipv6Bytes b{};
  if (::inet_pton(AF_INET6, ip.c_str(), b.data()) != 1) return true;
  return private_address_detail::is_private_ipv6(b);
}

// A host name as the rule on private addresses compares and judges it: ASCII letters in lower
// case and the trailing dots of a fully qualified name dropped, since "LocalHost." is the name
// localhost to every resolver. (International names reach here already in their ASCII form.)
inline std::string comparable_host_name(std::string_view host) {
  while (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
  return ascii_lower(host);
}

// An IPv6 host ("[::1]") as its address; any other host as it is.
inline std::string without_brackets(std::string host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return host;
}

// Whether `text` is an IPv4 address in dotted form or an IPv6 address (without brackets).
inline bool is_address_literal(const std::string& text) {
  in_addr v4{};
  in6_addr v6{};
  return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
         ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// A host whose very text says it is on this machine or a private network: an address literal
// (IPv6 in brackets or not) in a private range, or localhost and the names under it, which
// resolvers answer with loopback without asking anyone.
inline bool names_private_host(std::string_view host) {
  const std::string name = comparable_host_name(host);
  const std::string literal = without_brackets(name);
  if (is_address_literal(literal)) return is_private_address(literal);
  return name == "localhost" || name.ends_with(".localhost");
}

}  // namespace doroze
