// The basic URL parser of the URL Standard, written as its state machine over the bytes of the
// UTF-8 input. Every decision is made on ASCII bytes, so multi-byte characters pass through and
// are percent-encoded byte by byte, which is the same as encoding their UTF-8 form.
#include "feeds/url/url.hpp"

#include <cstdint>
#include <limits>

#include "feeds/url/host.hpp"
#include "support/ascii.hpp"

namespace doroze {
namespace {

using url_detail::append_percent_encoded;

// Lies outside the byte values 0 to 255 that at() returns, so the end of the input is never
// mistaken for a zero byte.
constexpr int kEof = -1;

// Percent-encode sets.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
// None of these sets contains "%", so an escape already in the input is kept as it is: "%20" does
// not become "%2520".
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}
// Includes the characters that separate the parts of an authority, so a user name or password
// cannot be read as a different structure once it is serialised.
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' ||
         c == '\\' || c == ']' || c == '^' || c == '|';
}

// "file" is special but has no default port, so it gives nothing here.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The letter and its colon or bar must be the whole first segment: "C:/x" and "C|" count, "C:x"
// does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Escaped dots count as dots, so "%2e%2e" climbs a folder just as ".." does.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// The input without leading and trailing C0 controls and spaces, and without tabs and newlines.
std::string clean_input(std::string_view in) {
  while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) in.remove_prefix(1);
  while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.remove_suffix(1);
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    // Spaces inside the text are left for the states to treat, for example as "%20" in a path.
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Each helper handles its last state without naming it, in a default case or after an if. A new
// state therefore needs its own case in the helper as well as in run().
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

}  // namespace

// The parser walks the input once; each group of states of the standard (scheme, relative
// references, authority, file addresses, path, query and fragment) is one helper, which reads
// the byte under the pointer, may move the pointer back to read a byte again in another state,
// and fails with the standard's description of a validation error that ends the parse.
class UrlParser {
 public:
  UrlParser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  Result<Url> run();

 private:
  // Takes a signed index and answers kEof on either side of the input.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size()
               ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
               : kEof;
  }
  // What follows the byte under the pointer, for looking ahead; from_pointer() below includes that
  // byte. Both give an empty view at the end of the input.
  std::string_view remaining() const {
    const std::size_t from = static_cast<std::size_t>(p_ + 1);
    return from <= in_.size() ? std::string_view(in_).substr(from) : std::string_view();
  }
  std::string_view from_pointer() const {
    const std::size_t from = static_cast<std::size_t>(p_);
    return from <= in_.size() ? std::string_view(in_).substr(from) : std::string_view();
  }
  // The byte under the pointer is read again, in the state just set.
  void read_again() { --p_; }
  void shorten_path() {
    auto& path = url_.segments_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) path.pop_back();
  }
  // The path and query are not taken over here, since a reference such as "/x" keeps only the
  // authority.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }
  // At "?" the query begins, at "#" the fragment; true when `c` was one of them.
  bool begin_query_or_fragment(int c) {
    // Setting the optional to an empty string matters: it records that the separator was there,
    // and the query and fragment states append through it without a check.
    if (c == '?') {
      url_.query_ = "";
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment_ = "";
      state_ = State::Fragment;
    } else {
      return false;
    }
    return true;
  }
  // Depends on special_ already matching the scheme, since that decides between domain rules and
  // an opaque host.
  Result<void> set_host(std::string_view text) {
    auto host = url_detail::parse_host(text, special_);
    if (!host) return std::move(host).take_error();
    url_.host_ = std::move(host->text);
    url_.host_kind_ = host->kind;
    return {};
  }
  // Where the authority, the host or the port ends.
  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }

  // One helper per group of states.
  Result<void> scheme_states(int c);
  void relative_states(int c);
  Result<void> authority_states(int c);
  Result<void> host_states(int c);
  Result<void> file_states(int c);
  void path_states(int c);
  void query_and_fragment_states(int c);

  std::string in_;
  // Not owned, and null when there is no base. The states that read it without a check are entered
  // only after a base was found.
  const Url* base_;
  Url url_;
  // Signed, because a step back from the first byte leaves -1 until the loop adds one.
  std::ptrdiff_t p_ = 0;
  State state_ = State::SchemeStart;
  // Shared by the scheme, authority, host, port, path and query states. A state that finishes with
  // it clears it, except where a file address hands on its drive letter.
  std::string buffer_;
  // Must be updated wherever url_.scheme_ is set, as it governs backslashes, host rules and query
  // encoding.
  bool special_ = false;
  // The first and last belong to the user information; inside_brackets_ keeps the colons of an
  // IPv6 host from starting a port.
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
};

// Scheme start, scheme and no scheme: the scheme, or the decision that the input is relative.
Result<void> UrlParser::scheme_states(int c) {
  switch (state_) {
    case State::SchemeStart:
      if (is_ascii_alpha(c)) {
        buffer_ += ascii_lower(static_cast<char>(c));
        state_ = State::Scheme;
      } else {
        state_ = State::NoScheme;
        read_again();
      }
      return {};

    case State::Scheme:
      if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += ascii_lower(static_cast<char>(c));
      } else if (c == ':') {
        url_.scheme_ = std::move(buffer_);
        buffer_.clear();
        special_ = is_special_scheme(url_.scheme_);
        // The order of these tests matters: "file" is special too but has its own states, and a
        // special scheme equal to the base's may still be a relative reference.
        if (url_.scheme_ == "file") {
          state_ = State::File;
        } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (special_) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (remaining().starts_with('/')) {
          state_ = State::PathOrAuthority;
          // Steps over the slash that was only looked at, so the next state sees the byte after
          // it.
          ++p_;
        } else {
          url_.opaque_path_ = true;
          state_ = State::OpaquePath;
        }
      } else {
        // No scheme after all: start again from the first byte.
        buffer_.clear();
        state_ = State::NoScheme;
        p_ = -1;
      }
      return {};

    default:  // NoScheme
      if (base_ == nullptr) return fail("relative URL without a base");
      // A base with an opaque path has no segments to resolve against, so only a reference that is
      // just a fragment can be applied to it.
      if (base_->opaque_path_ && c != '#') {
        return fail("relative URL with a cannot-be-a-base base");
      }
      if (base_->opaque_path_) {
        url_.scheme_ = base_->scheme_;
        special_ = is_special_scheme(url_.scheme_);
        url_.opaque_path_ = true;
        url_.opaque_ = base_->opaque_;
        url_.query_ = base_->query_;
        url_.fragment_ = "";
        // The "#" is consumed here and not read again, so the fragment starts with the byte after
        // it.
        state_ = State::Fragment;
      } else {
        // File addresses go through their own state, which also looks for drive letters.
        state_ = base_->scheme_ != "file" ? State::Relative : State::File;
        read_again();
      }
      return {};
  }
}

// Special relative or authority, path or authority, relative and relative slash: what a
// reference takes over from its base.
void UrlParser::relative_states(int c) {
  switch (state_) {
    case State::SpecialRelativeOrAuthority:
      if (c == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++p_;
      } else {
        state_ = State::Relative;
        read_again();
      }
      return;

    case State::PathOrAuthority:
      if (c == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        read_again();
      }
      return;

    case State::Relative:
      url_.scheme_ = base_->scheme_;
      // Comes before the test below, because a backslash counts as a slash only for special
      // schemes.
      special_ = is_special_scheme(url_.scheme_);
      if (c == '/' || (special_ && c == '\\')) {
        state_ = State::RelativeSlash;
        return;
      }
      copy_authority_from_base();
      url_.segments_ = base_->segments_;
      url_.query_ = base_->query_;
      // An empty reference keeps the base's path and query but not its fragment; "?x" keeps only
      // the path.
      if (!begin_query_or_fragment(c) && c != kEof) {
        url_.query_.reset();
        // The reference replaces the base's last segment: "c" against "/a/b?q" gives "/a/c".
        shorten_path();
        state_ = State::Path;
        read_again();
      }
      return;

    default:  // RelativeSlash
      // Two slashes keep nothing of the base but its scheme; with one slash, the last branch also
      // keeps the authority.
      if (special_ && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::Authority;
      } else {
        copy_authority_from_base();
        state_ = State::Path;
        read_again();
      }
      return;
  }
}

// Special authority slashes, special authority ignore slashes and authority: the slashes before
// an authority and its user information.
Result<void> UrlParser::authority_states(int c) {
  switch (state_) {
    case State::SpecialAuthoritySlashes:
      // The next state is the same whether or not the two slashes are there, so "http:example.com"
      // without an http base still reads a host.
      state_ = State::SpecialAuthorityIgnoreSlashes;
      if (c == '/' && remaining().starts_with('/')) {
        ++p_;
      } else {
        read_again();
      }
      return {};

    case State::SpecialAuthorityIgnoreSlashes:
      // Any number of extra slashes and backslashes is skipped before a special scheme's
      // authority.
      if (c != '/' && c != '\\') {
        state_ = State::Authority;
        read_again();
      }
      return {};

    default:  // Authority
      if (c == '@') {
        // An earlier "@" turns out to be part of the user information. For "a@b@h" the user name
        // becomes "a%40b"; the "%" of the inserted text is not encoded again.
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (char ch : buffer_) {
          // Only the first colon separates the password; later ones belong to it, so "u:a:b@h" has
          // the password "a%3Ab".
          if (ch == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          const unsigned char b = static_cast<unsigned char>(ch);
          append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_, b,
                                 in_userinfo_set(b));
        }
        buffer_.clear();
      } else if (ends_authority(c)) {
        if (at_sign_seen_ && buffer_.empty()) return fail("empty host");
        // The host is read again from the start of the buffer.
        p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      return {};
  }
}

// Host and port.
Result<void> UrlParser::host_states(int c) {
  if (state_ == State::Host) {
    // A colon ends the host only outside brackets; in "[::1]:80" the first two belong to the
    // address.
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return fail("empty host");
      if (auto r = set_host(buffer_); !r) return std::move(r).take_error();
      buffer_.clear();
      state_ = State::Port;
    } else if (ends_authority(c)) {
      // The byte that ends the host is left for the path start state, which needs to know whether
      // it is a slash, "?" or "#".
      read_again();
      if (special_ && buffer_.empty()) return fail("empty host");
      if (auto r = set_host(buffer_); !r) return std::move(r).take_error();
      buffer_.clear();
      state_ = State::PathStart;
    } else {
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_ += static_cast<char>(c);
    }
    return {};
  }
  // Port
  if (is_ascii_digit(c)) {
    buffer_ += static_cast<char>(c);
    return {};
  }
  if (!ends_authority(c)) return fail("invalid port number");
  // A colon without digits is accepted and sets no port.
  if (!buffer_.empty()) {
    std::uint32_t port = 0;
    for (char d : buffer_) {
      port = port * 10 + static_cast<std::uint32_t>(d - '0');
      // Checked after each digit, so a long run of digits fails before `port` can overflow, while
      // leading zeros do no harm.
      if (port > 65535) return fail("invalid port number");
    }
    if (default_port(url_.scheme_) == port) {
      url_.port_.reset();
    } else {
      url_.port_ = static_cast<std::uint16_t>(port);
    }
    buffer_.clear();
  }
  state_ = State::PathStart;
  read_again();
  return {};
}

// File, file slash and file host: file addresses, whose host may be empty and whose path may
// begin with a Windows drive letter.
Result<void> UrlParser::file_states(int c) {
  switch (state_) {
    case State::File:
      // Set again because a relative reference with a file base arrives here without having read a
      // scheme.
      url_.scheme_ = "file";
      special_ = true;
      url_.host_.clear();
      url_.host_kind_ = Url::HostKind::Empty;
      if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
      } else if (base_ != nullptr && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.host_kind_ = base_->host_kind_;
        url_.segments_ = base_->segments_;
        url_.query_ = base_->query_;
        if (!begin_query_or_fragment(c) && c != kEof) {
          url_.query_.reset();
          // A reference that begins with a drive letter, such as "D:/x" after a base on "C:",
          // replaces the whole path instead of the last segment.
          if (!starts_with_windows_drive_letter(from_pointer())) {
            shorten_path();
          } else {
            url_.segments_.clear();
          }
          state_ = State::Path;
          read_again();
        }
      } else {
        state_ = State::Path;
        read_again();
      }
      return {};

    case State::FileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::FileHost;
        return {};
      }
      if (base_ != nullptr && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.host_kind_ = base_->host_kind_;
        if (!starts_with_windows_drive_letter(from_pointer()) && !base_->segments_.empty() &&
            is_normalized_windows_drive_letter(base_->segments_[0])) {
          url_.segments_.push_back(base_->segments_[0]);
        }
      }
      state_ = State::Path;
      read_again();
      return {};

    default:  // FileHost
      if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
        buffer_ += static_cast<char>(c);
        return {};
      }
      read_again();
      if (is_windows_drive_letter(buffer_)) {
        state_ = State::Path;  // the buffer is the path's first segment
      } else if (buffer_.empty()) {
        url_.host_.clear();
        url_.host_kind_ = Url::HostKind::Empty;
        state_ = State::PathStart;
      } else {
        if (auto r = set_host(buffer_); !r) return std::move(r).take_error();
        if (url_.host_ == "localhost") {
          url_.host_.clear();
          url_.host_kind_ = Url::HostKind::Empty;
        }
        buffer_.clear();
        state_ = State::PathStart;
      }
      return {};
  }
}

// Path start, path and opaque path.
void UrlParser::path_states(int c) {
  switch (state_) {
    case State::PathStart:
      if (special_) {
        state_ = State::Path;
        if (c != '/' && c != '\\') read_again();
      } else if (!begin_query_or_fragment(c) && c != kEof) {
        state_ = State::Path;
        if (c != '/') read_again();
      }
      return;

    case State::Path:
      // A segment is judged only once it is complete, because dot segments and drive letters are
      // recognised by their whole text.
      if (c == kEof || c == '/' || (special_ && c == '\\') || c == '?' || c == '#') {
        const bool slash = c == '/' || (special_ && c == '\\');
        if (is_double_dot(buffer_)) {
          shorten_path();
          // A path that ends in a dot segment names a folder and keeps its final slash: "/a/b/.."
          // gives "/a/", whereas in "/a/b/../c" the next segment follows and gives "/a/c".
          if (!slash) url_.segments_.emplace_back();
        } else if (is_single_dot(buffer_) && !slash) {
          url_.segments_.emplace_back();
        } else if (!is_single_dot(buffer_)) {
          if (url_.scheme_ == "file" && url_.segments_.empty() &&
              is_windows_drive_letter(buffer_)) {
            // Only the first segment of a file path is a drive, so "C|" is normalised to "C:"
            // there and left alone further on.
            buffer_[1] = ':';
          }
          url_.segments_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        // After a slash or at the end of the input this changes nothing and the state stays as it
        // is.
        begin_query_or_fragment(c);
      } else {
        append_percent_encoded(buffer_, static_cast<unsigned char>(c),
                               in_path_set(static_cast<unsigned char>(c)));
      }
      return;

    default:  // OpaquePath
      // An opaque path is neither split nor cleared of dots, and a space inside it is kept.
      if (!begin_query_or_fragment(c) && c != kEof) {
        append_percent_encoded(url_.opaque_, static_cast<unsigned char>(c),
                               in_c0_control_set(static_cast<unsigned char>(c)));
      }
      return;
  }
}

// Query and fragment.
void UrlParser::query_and_fragment_states(int c) {
  if (state_ == State::Fragment) {
    if (c != kEof) {
      append_percent_encoded(*url_.fragment_, static_cast<unsigned char>(c),
                             in_fragment_set(static_cast<unsigned char>(c)));
    }
    return;
  }
  if (c != '#' && c != kEof) {
    buffer_ += static_cast<char>(c);
    return;
  }
  // The query is gathered whole and encoded only at its end. In a special scheme an apostrophe is
  // encoded too.
  for (char ch : buffer_) {
    const unsigned char b = static_cast<unsigned char>(ch);
    append_percent_encoded(*url_.query_, b, special_ ? in_special_query_set(b) : in_query_set(b));
  }
  buffer_.clear();
  if (c == '#') {
    url_.fragment_ = "";
    state_ = State::Fragment;
  }
}

// The end of the input is handed to the states like a byte, so each can finish what it has
// gathered. Moving the result out at the end makes a parser good for one run.
Result<Url> UrlParser::run() {
  for (p_ = 0;; ++p_) {
    const int c = at(p_);
    Result<void> step;
    switch (state_) {
      case State::SchemeStart:
      case State::Scheme:
      case State::NoScheme:
        step = scheme_states(c);
        break;
      case State::SpecialRelativeOrAuthority:
      case State::PathOrAuthority:
      case State::Relative:
      case State::RelativeSlash:
        relative_states(c);
        break;
      case State::SpecialAuthoritySlashes:
      case State::SpecialAuthorityIgnoreSlashes:
      case State::Authority:
        step = authority_states(c);
        break;
      case State::Host:
      case State::Port:
        step = host_states(c);
        break;
      case State::File:
      case State::FileSlash:
      case State::FileHost:
        step = file_states(c);
        break;
      case State::PathStart:
      case State::Path:
      case State::OpaquePath:
        path_states(c);
        break;
      case State::Query:
      case State::Fragment:
        query_and_fragment_states(c);
        break;
    }
    if (!step) return std::move(step).take_error();
    // A state that stepped back at the end has left the pointer short of it, so the loop goes
    // round again and the new state sees the end as well.
    if (c == kEof && p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
  }
  url_.serialise();
  return std::move(url_);
}

// Without a base, only input that has a scheme succeeds. The base is read during the call and its
// parts are copied, so the result does not refer to it.
Result<Url> Url::parse(std::string_view input, const Url* base) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
    return fail("URLs more than 4 GB are not supported");
  }
  return UrlParser(clean_input(input), base).run();
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

// Each segment brings its own leading slash, so "a" followed by an empty segment gives "/a/", and
// no segments give an empty path.
std::string Url::path() const {
  if (opaque_path_) return opaque_;
  std::string out;
  for (const std::string& segment : segments_) {
    out += '/';
    out += segment;
  }
  return out;
}

// Builds the full text from the parts, so it has to run after the last change to any of them.
void Url::serialise() {
  href_ = scheme_;
  href_ += ':';
  if (host_kind_ != HostKind::None) {
    href_ += "//";
    if (!username_.empty() || !password_.empty()) {
      href_ += username_;
      if (!password_.empty()) href_ += ':' + password_;
      href_ += '@';
    }
    href_ += host_;
    if (port_) href_ += ':' + std::to_string(*port_);
  } else if (!opaque_path_ && segments_.size() > 1 && segments_[0].empty()) {
    href_ += "/.";  // keeps "//" at the path's start from reading as an authority
  }
  href_ += path();
  // Tests whether there is a query, not whether it has text, so a bare "?" at the end survives.
  // The fragment works the same way.
  if (query_) href_ += '?' + *query_;
  if (fragment_) href_ += '#' + *fragment_;
}

}  // namespace doroze
