/*
 * Turns the host text cut out of an address into one canonical spelling, so that different ways of
 * writing a host end up as the same text. A bracketed host is parsed into eight numbers and
 * written out again, and a host of a non-special scheme is only checked and percent-encoded. Any
 * other host is percent-decoded, mapped to ASCII and then checked, in that order, because decoding
 * and mapping can themselves produce characters that a domain must not hold. Only the final ASCII
 * text decides between an IPv4 address and a domain name. The address parsers report bad input as
 * an empty optional, which parse_host turns into a failure text.
 */
#include "feeds/url/host.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/ascii.hpp"
#include "support/hex.hpp"
#include "support/percent_encoding.hpp"
#include "support/utf8.hpp"

namespace doroze::url_detail {
namespace {

constexpr std::string_view kEmptyHost = "empty host";
constexpr std::string_view kBadIdn = "invalid international domain name";
constexpr std::string_view kBadIpv4 = "invalid IPv4 address";
constexpr std::string_view kBadIpv6 = "invalid IPv6 address";
constexpr std::string_view kBadDomainChar = "invalid domain character";

// The percent sign is not in this list, so an opaque host may keep its percent escapes; only the
// stricter domain check below refuses it.
bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}
// Applied after percent-decoding, so a "%" found here came from a double escape: "%2541" decodes
// once to "%41" and is refused.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv6 -------------------------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// Takes the text between the brackets. `piece` is the next slot to fill and `compress` the slot
// just after a "::", or empty when there was none. Reading past the end yields a zero byte, so
// looking ahead needs no length check of its own.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  const auto end = [&] { return p >= in.size(); };

  if (at(p) == ':') {
    // A single leading colon is an error; only "::" may open an address.
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" takes up one slot itself, which stays zero, so it always stands for at least one
    // zero piece.
    compress = ++piece;
  }
  while (!end()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave the number of zeros in each gap undecided.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !end() && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.' && !end()) {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!end()) {
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (end() || !is_ascii_digit(at(p))) return std::nullopt;
        std::optional<unsigned> v4;
        while (!end() && is_ascii_digit(at(p))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!v4) {
            v4 = number;
          } else if (*v4 == 0) {
            // A part that begins with zero may have no further digit, so "01" is refused here,
            // unlike in the IPv4 host forms.
            return std::nullopt;
          } else {
            *v4 = *v4 * 10 + number;
          }
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        // Two decimal parts share one piece: the first is shifted up by a byte when the second
        // arrives, and `piece` advances after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!end() && at(p) == ':') {
      ++p;
      // A single colon must be followed by something. "1::" passes, since its second colon is
      // still unread at this point.
      if (end()) return std::nullopt;
    } else if (!end()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The pieces read after "::" move to the end and zeros take their place. For "1::2" the slots
    // hold 1, 0, 2 with compress 2 and piece 3, so one swap exchanges slots 2 and 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::" all eight pieces must have been written out.
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece uncompressed, and the strict comparison below keeps the
  // first of two equally long runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress && *compress == i) {
      // A piece before the run has already written its own colon, so one more completes "::"; at
      // the very start both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    char digits[4];
    int n = 0;
    unsigned v = address[i];
    // The digits come out lowest first and are appended in reverse; the loop runs at least once,
    // so a zero piece gives one digit.
    do {
      digits[n++] = hex_digit(v);
      v >>= 4;
    } while (v != 0);
    while (n > 0) out += digits[--n];
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- IPv4 -------------------------------------------------------------------------------

// One dotted part in decimal, octal ("017") or hex ("0x1f"); saturates far above 2^32.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    // What is left may be empty: "0x" alone counts as the number 0.
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    unsigned digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_digit_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // The cap is beyond every range parse_ipv4 accepts, so a capped part still fails there, while
    // the next multiplication by at most 16 cannot overflow 64 bits.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

// Gives at least one part, even for an empty string, which the callers rely on when they read
// back(). The parts are views into `s` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '.') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Decides that a host must be an IPv4 address or fail, never fall back to a domain. One trailing
// dot is ignored.
bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(c);
    // Digits alone are enough, even when they are no valid number: a last part "08" is bad octal,
    // so the host is sent to parse_ipv4 and refused there.
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return std::to_string(ipv4 >> 24) + '.' + std::to_string((ipv4 >> 16) & 0xFF) + '.' +
         std::to_string((ipv4 >> 8) & 0xFF) + '.' + std::to_string(ipv4 & 0xFF);
}

// ---- Domains ----------------------------------------------------------------------------

// The UTS #46 processor with the settings of the URL Standard (no hyphen or length checks, no
// STD3 rules, non-transitional). Made once; ICU's object is immutable and thread-safe.
const UIDNA* uts46() {
  // A failed opening gives a null pointer that is kept for the life of the process;
  // domain_to_ascii answers it with a failure.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                               UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                           &status);
  }();
  return idna;
}

// Errors of checks that the URL Standard turns off (CheckHyphens, VerifyDnsLength).
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Plain ASCII names skip ICU and are only lower-cased.
bool needs_idna(std::string_view domain) {
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return true;
    // An ACE label ("xn--...") must be checked as Punycode.
    if ((i == 0 || domain[i - 1] == '.') && i + 3 < domain.size() &&
        ascii_lower(domain[i]) == 'x' && ascii_lower(domain[i + 1]) == 'n' &&
        domain[i + 2] == '-' && domain[i + 3] == '-') {
      return true;
    }
  }
  return false;
}

Result<std::string> domain_to_ascii(std::string_view domain) {
  if (!needs_idna(domain)) return ascii_lower(domain);
  const UIDNA* idna = uts46();
  if (idna == nullptr) return fail(std::string(kBadIdn));
  std::string out(domain.size() * 2 + 64, '\0');
  // On overflow ICU reports the length it needs, so the second attempt has a buffer that fits.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) {
      return fail(std::string(kBadIdn));
    }
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return fail(std::string(kBadIdn));
}

}  // namespace

void append_percent_encoded(std::string& out, unsigned char c, bool encode) {
  if (encode) {
    // The qualified name picks the two-argument function of the outer namespace, which the
    // function being defined here hides.
    doroze::append_percent_encoded(out, c);
  } else {
    out += static_cast<char>(c);
  }
}

Result<ParsedHost> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail(std::string(kBadIpv6));
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail(std::string(kBadIpv6));
    return ParsedHost{Url::HostKind::Ipv6, serialise_ipv6(*address)};
  }
  if (!special) {
    // An opaque host: kept as written, with controls and non-ASCII bytes percent-encoded.
    std::string out;
    for (char ch : input) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (is_forbidden_host_char(c)) return fail(std::string(kBadDomainChar));
      append_percent_encoded(out, c, c <= 0x1F || c >= 0x7F);
    }
    return ParsedHost{out.empty() ? Url::HostKind::Empty : Url::HostKind::Opaque, out};
  }
  if (input.empty()) return fail(std::string(kEmptyHost));
  const std::string domain = percent_decode(input);
  if (!check_utf8(domain).ok()) return fail(std::string(kBadIdn));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::move(ascii).take_error();
  // Checked again, because the mapping can leave nothing of a host that was not empty.
  if (ascii->empty()) return fail(std::string(kEmptyHost));
  for (char c : *ascii) {
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) {
      return fail(std::string(kBadDomainChar));
    }
  }
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return fail(std::string(kBadIpv4));
    return ParsedHost{Url::HostKind::Ipv4, std::move(*v4)};
  }
  return ParsedHost{Url::HostKind::Domain, std::move(*ascii)};
}

}  // namespace doroze::url_detail
