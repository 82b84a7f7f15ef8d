/*
 * Tells whether a name's bytes can be passed on as text, and spells out for a log line the bytes
 * that can't; both treat NUL like invalid UTF-8.
 */
#include "support/name_text.hpp"

#include "support/files.hpp"
#include "support/hex.hpp"
#include "support/utf8.hpp"

namespace doroze {

bool name_can_travel(std::string_view name) { return is_valid_utf8(name) && !holds_nul(name); }

std::string escaped_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  const auto append_escaped = [&out](std::string_view bytes) {
    for (const char byte : bytes) {
      out += "\\x";
      append_hex_byte(out, static_cast<unsigned char>(byte));
    }
  };
  while (!name.empty()) {
    Utf8Fault fault;
    const bool invalid = find_utf8_fault(name, fault);
    const std::string_view valid = name.substr(0, invalid ? fault.valid_up_to : name.size());
    for (std::size_t at = 0; at < valid.size();) {
      const std::size_t nul = valid.find('\0', at);
      // With no further NUL, `nul` is npos and substr cuts the huge length to the rest of the
      // valid part.
      out.append(valid.substr(at, nul - at));
      if (nul == std::string_view::npos) break;
      append_escaped(valid.substr(nul, 1));
      at = nul + 1;
    }
    if (!invalid) break;
    // An error_len of 0 takes all that remains, which leaves the name empty and ends the loop
    // after this round.
    const std::size_t bad = fault.error_len == 0 ? name.size() - valid.size() : fault.error_len;
    append_escaped(name.substr(valid.size(), bad));
    name.remove_prefix(valid.size() + bad);
  }
  return out;
}

std::optional<std::string> travelling_path(const std::filesystem::path& path) {
  if (!name_can_travel(path.native())) return std::nullopt;
  return path.native();
}

}  // namespace doroze
