/*
 * Sorts an HTTP answer into a BodyKind in two stages, with no state kept between calls. The
 * declared type is reduced to its essence and, when it is specific enough, settles the matter
 * without a look at the body. Otherwise the first bytes are tested for binary signatures, then a
 * declared HTML type is accepted, and only an answer still undecided is searched for markup. That
 * order matters: signatures come before the HTML claim, so a PDF sent as text/html comes out as
 * Pdf.
 */
#include "feeds/fetch/media_type.hpp"

#include <array>

#include "support/ascii.hpp"

namespace doroze {
namespace {

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool contains_ignoring_case(std::string_view text, std::string_view needle) {
  return find_ignoring_ascii_case(text, needle) != std::string_view::npos;
}

// The size check comes first because compare throws when the offset lies past the end; a body too
// short for a signature simply does not match.
bool at(std::string_view bytes, std::size_t offset, std::string_view signature) {
  return bytes.size() >= offset + signature.size() &&
         bytes.compare(offset, signature.size(), signature) == 0;
}

// The signatures of media and files, by the bytes they begin with.
std::optional<BodyKind> binary_signature(std::string_view b) {
  using namespace std::string_view_literals;
  if (at(b, 0, "%PDF-")) return BodyKind::Pdf;
  // Signatures holding a zero byte need the sv suffix: a plain literal ends at its first zero, so
  // the icon signature would become empty and match every body. RIFF is shared by several formats,
  // so the tag at offset 8 decides: WEBPVP here, WAVE and AVI below.
  if (at(b, 0, "GIF87a") || at(b, 0, "GIF89a") || at(b, 0, "\x89PNG\r\n\x1A\n") ||
      at(b, 0, "\xFF\xD8\xFF") || (at(b, 0, "RIFF") && at(b, 8, "WEBPVP")) ||
      at(b, 0, "\x00\x00\x01\x00"sv) || at(b, 0, "\x00\x00\x02\x00"sv))
    return BodyKind::Image;
  if (at(b, 0, "ID3") || at(b, 0, "OggS\0"sv) || at(b, 0, "fLaC") || at(b, 0, "MThd") ||
      (at(b, 0, "RIFF") && at(b, 8, "WAVE")) || (at(b, 0, "FORM") && at(b, 8, "AIFF")) ||
      // An MPEG audio frame without a tag: eleven set sync bits.
      (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
       (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0))
    return BodyKind::Audio;
  // The brand follows at offset 8, padded with a space to four characters.
  if (at(b, 4, "ftyp")) {
    // MP4 family: audio when the brand says so.
    if (at(b, 8, "M4A ") || at(b, 8, "M4B ") || at(b, 8, "M4P ")) return BodyKind::Audio;
    return BodyKind::Video;
  }
  if (at(b, 0, "\x1A\x45\xDF\xA3") || (at(b, 0, "RIFF") && at(b, 8, "AVI ")))
    return BodyKind::Video;
  if (at(b, 0, "PK\x03\x04") || at(b, 0, "\x1F\x8B\x08") || at(b, 0, "Rar!") ||
      at(b, 0, "%!PS-Adobe-") || at(b, 0, "7z\xBC\xAF\x27\x1C"))
    return BodyKind::Other;
  return std::nullopt;
}

// Bytes no text holds.
bool has_binary_bytes(std::string_view bytes) {
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the first test, making
    // all UTF-8 text look binary. Tab, line feed, form feed, carriage return and escape (0x1B) are
    // let through.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1A) || (u >= 0x1C && u <= 0x1F)) return true;
  }
  return false;
}

// Keeps short tags from matching longer names: "<b" must not accept "<base", nor "<a" accept
// "<article". A tag cut off at the end of the bytes does not count.
bool tag_ends(std::string_view rest) { return !rest.empty() && (rest[0] == ' ' || rest[0] == '>'); }

// The HTML signatures: one of the tags after leading white space; and, more leniently than
// browsers, a document that opens with something else (a comment, a meta tag) but names its
// html or body element within the first bytes.
bool looks_like_html(std::string_view bytes) {
  static constexpr std::array<std::string_view, 17> kTags = {"<!doctype html",
                                                             "<html",
                                                             "<head",
                                                             "<script",
                                                             "<iframe",
                                                             "<h1",
                                                             "<div",
                                                             "<font",
                                                             "<table",
                                                             "<a",
                                                             "<style",
                                                             "<title",
                                                             "<b",
                                                             "<body",
                                                             "<br",
                                                             "<p",
                                                             "<!--"};
  std::string_view rest = bytes;
  while (!rest.empty() && is_http_space(rest.front())) rest.remove_prefix(1);
  for (std::string_view tag : kTags) {
    if (starts_with_ignoring_ascii_case(rest, tag) &&
        (tag == "<!--" || tag_ends(rest.substr(tag.size()))))
      return true;
  }
  // Searches all the bytes, not just the start, so an XML declaration followed by "<html" passes.
  return contains_ignoring_case(bytes, "<html") || contains_ignoring_case(bytes, "<body");
}

}  // namespace

// " Text/HTML; charset=utf-8" gives "text/html"; a value without a slash, such as "html", gives an
// empty string, which callers treat like a missing header.
std::string media_type_essence(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && is_http_space(type.front())) type.remove_prefix(1);
  while (!type.empty() && is_http_space(type.back())) type.remove_suffix(1);
  if (type.find('/') == std::string_view::npos) return {};
  return ascii_lower(type);
}

std::optional<BodyKind> kind_from_content_type(std::optional<std::string_view> content_type) {
  const std::string type = content_type ? media_type_essence(*content_type) : std::string();
  if (type.empty() || type == "unknown/unknown" || type == "application/unknown" || type == "*/*" ||
      type == "application/octet-stream" || type == "binary/octet-stream" || type == "text/html" ||
      type == "application/xhtml+xml")
    return std::nullopt;
  if (type.starts_with("audio/") || type == "application/ogg") return BodyKind::Audio;
  if (type.starts_with("video/")) return BodyKind::Video;
  if (type.starts_with("image/")) return BodyKind::Image;
  if (type == "application/pdf" || type == "application/x-pdf") return BodyKind::Pdf;
  // Any other named type ends here, text/plain and application/xml included, so their bytes are
  // never sniffed.
  return BodyKind::Other;
}

BodyKind classify_answer(std::optional<std::string_view> content_type,
                         std::string_view first_bytes) {
  if (auto known = kind_from_content_type(content_type)) return *known;
  const std::string_view head = first_bytes.substr(0, kSniffBytes);
  if (auto media = binary_signature(head)) return *media;
  const std::string type = content_type ? media_type_essence(*content_type) : std::string();
  // Reached only when no signature matched; the claim is then enough, without any markup in the
  // bytes.
  if (type == "text/html" || type == "application/xhtml+xml") return BodyKind::Html;
  if (head.empty()) return BodyKind::Html;  // nothing to tell: an empty page
  // One binary byte outweighs any markup found beside it.
  if (has_binary_bytes(head) || !looks_like_html(head)) return BodyKind::Other;
  return BodyKind::Html;
}

}  // namespace doroze
