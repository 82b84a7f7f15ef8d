#pragma once
// Which addresses belong to this machine or its private networks: loopback, link-local, the
// private and shared ranges, the unspecified address, and IPv4 addresses written as IPv6. A
// request to a public address that is redirected to one of these is refused (the HTTP client),
// so a page on the web cannot make the program, which refreshes feeds unattended, reach into the
// user's own network. Header-only: the HTTP module, which links none of the core, uses it too.

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <string>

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

// `ip` as text (dotted IPv4 or IPv6); an address that does not read as either counts as private,
// so that nothing unknown passes for public.
inline bool is_private_address(const std::string& ip) {
  in_addr v4{};
  if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return is_private_ipv4(ntohl(v4.s_addr));
  std::array<unsigned char, 16> b{};
  if (::inet_pton(AF_INET6, ip.c_str(), b.data()) != 1) return true;
  bool all_zero_but_last = true;
  for (int i = 0; i < 15; ++i) all_zero_but_last = all_zero_but_last && b[i] == 0;
  if (all_zero_but_last && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;            // fe80::/10 link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;            // fec0::/10 site-local
  if ((b[0] & 0xFE) == 0xFC) return true;                            // fc00::/7 unique local
  bool mapped = b[10] == 0xFF && b[11] == 0xFF;                      // ::ffff:a.b.c.d
  for (int i = 0; i < 10; ++i) mapped = mapped && b[i] == 0;
  if (mapped) {
    return is_private_ipv4(std::uint32_t{b[12]} << 24 | std::uint32_t{b[13]} << 16 |
                           std::uint32_t{b[14]} << 8 | b[15]);
  }
  return false;
}

}  // namespace doroze
