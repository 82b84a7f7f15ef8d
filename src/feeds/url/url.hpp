#pragma once
// Web addresses as browsers read them (the WHATWG URL Standard): parsing with or without a base,
// the serialised form, and the few parts the feed code asks for. Hosts go through IDNA (UTS #46,
// by ICU); IPv4 and IPv6 hosts are parsed and written in their canonical forms. Inputs are UTF-8
// text; only the UTF-8 query encoding is supported.
//
// A failure carries a short description ("empty host", "invalid port number", ...) that callers
// put into their own error texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace doroze {

class Url {
 public:
  enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque, Empty };

  // Parses `input` on its own (an absolute address) or, with `base`, as a reference relative to
  // it.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // The serialised address ("href").
  const std::string& href() const { return href_; }

  const std::string& scheme() const { return scheme_; }
  // http, https, ws, wss, ftp and file, whose addresses always have a host and a path.
  bool is_special() const;
  HostKind host_kind() const { return host_kind_; }
  // The host as serialised (IPv6 in brackets); empty when there is none.
  const std::string& host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The path as serialised ("/a/b", or the opaque path of "mailto:x").
  std::string path() const;
  bool has_opaque_path() const { return opaque_path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

 private:
  friend class UrlParser;
  void serialise();

  std::string scheme_, username_, password_, host_;
  HostKind host_kind_ = HostKind::None;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_;                 // the path when it is opaque
  std::vector<std::string> segments_;  // the path otherwise
  std::optional<std::string> query_, fragment_;
  std::string href_;
};

}  // namespace doroze
