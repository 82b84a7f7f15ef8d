#include "feeds/extract/page_text.hpp"

#include <algorithm>
#include <array>

#include "feeds/html/html_text.hpp"
#include "support/ascii.hpp"
#include "support/trim.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view needle) {
  return at <= text.size() && starts_with_ignoring_ascii_case(text.substr(at), needle);
}

// The last occurrence that starts before `before`, ignoring case.
std::size_t rfind_ignoring_case(std::string_view text, std::string_view needle,
                                std::size_t before) {
  if (needle.size() > text.size()) return npos;
  std::size_t at = std::min(before, text.size() - needle.size() + 1);
  while (at-- > 0)
    if (starts_with_ignoring_case(text, at, needle)) return at;
  return npos;
}

// Page text may carry invalid bytes when the answer's charset lied; trimming needs UTF-8.
std::string_view trim_white_space(std::string_view text, std::string& scratch) {
  if (!check_utf8(text).ok()) {
    scratch = lossy_utf8(text);
    text = scratch;
  }
  return text::trim(text);
}

std::optional<std::string> meta_content_for(std::string_view html, std::string_view attribute,
                                            std::string_view key) {
  std::string pattern = std::string(attribute) + "=\"" + std::string(key) + "\"";
  std::size_t at = find_ignoring_case(html, pattern);
  if (at == npos) return std::nullopt;
  std::size_t tag_start = rfind_ignoring_case(html, "<meta", at);
  if (tag_start == npos) tag_start = 0;
  std::size_t tag_end = html.find('>', at);
  tag_end = tag_end == npos ? html.size() : tag_end + 1;
  std::string_view tag = html.substr(tag_start, tag_end - tag_start);

  std::size_t content = find_ignoring_case(tag, "content=");
  if (content == npos) return std::nullopt;
  std::string_view rest = tag.substr(content + 8);
  std::string scratch;
  std::string_view valid = rest;
  if (!check_utf8(rest).ok()) {
    scratch = lossy_utf8(rest);
    valid = scratch;
  }
  valid = text::trim_start(valid);
  if (valid.empty() || (valid[0] != '"' && valid[0] != '\'')) return std::nullopt;
  std::size_t close = valid.find(valid[0], 1);
  if (close == npos) return std::nullopt;
  std::string value = html::decode_attribute_value(valid.substr(1, close - 1));
  if (value.empty()) return std::nullopt;
  return value;
}

// --- lazy images -------------------------------------------------------------------------

// `src=` with a quote and "http" right after, where "src" is the whole attribute name.
bool src_name_stands_alone(char before) {
  return before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '\f' ||
         before == '"' || before == '\'' || before == '/';
}

bool is_http_marker_at(std::string_view text, std::size_t at) {
  if (text.compare(at, 4, "src=") != 0 || at + 9 > text.size()) return false;
  char quote = text[at + 4];
  return (quote == '"' || quote == '\'') && text.compare(at + 5, 4, "http") == 0;
}

// The text being rewritten: `out` holds what is done (with its changes), `in` from `read` on
// what is still to come, unchanged. Knowing where the last '<' of `out` is and whether an http
// source follows it lets each tag be judged in constant time, however long the tag.
class Rewriter {
 public:
  explicit Rewriter(std::string_view in) : in_(in) {
    out_.reserve(in.size() + in.size() / 16);
    for (std::size_t at = in.find("src="); at != npos; at = in.find("src=", at + 1))
      if ((at == 0 || src_name_stands_alone(in[at - 1])) && is_http_marker_at(in, at))
        in_markers_.push_back(at);
  }

  std::string_view in() const { return in_; }
  std::size_t read() const { return read_; }
  const std::string& out() const { return out_; }

  // Copies the input up to `to` into the output, noting its last '<' and the sources after
  // it. Only the new text is searched, so a tag of any length costs its length once.
  void copy_to(std::size_t to) {
    if (to <= read_) return;
    const std::size_t old = out_.size();
    out_.append(in_, read_, to - read_);
    read_ = to;
    const std::size_t lt = std::string_view(out_).substr(old).rfind('<');
    if (lt != npos) {
      last_lt_ = old + lt;
      last_marker_ = npos;
      last_source_ = npos;
    }
    // A source may have begun up to 8 characters before the new text.
    std::size_t from = old >= 8 ? old - 8 : 0;
    if (last_lt_ != npos) from = std::max(from, last_lt_);
    for (std::size_t at = out_.find("src=", from); at != npos; at = out_.find("src=", at + 1))
      note_source_at(at);
  }
  void skip_to(std::size_t to) { read_ = to; }
  void write(std::string_view text) {
    for (char c : text) put(c);
  }
  // Drops the last `n` characters of the output; they must hold no '<' and end no marker.
  void drop(std::size_t n) { out_.resize(out_.size() - n); }
  std::string finish() {
    out_.append(in_, read_);
    read_ = in_.size();
    return std::move(out_);
  }

  // Whether the tag around the read position has a src attribute (of any value) before it.
  bool tag_has_earlier_source() const {
    return last_source_ != npos && (last_lt_ == npos || last_source_ > last_lt_);
  }

  // Whether the tag around the read position (from the last '<' of the output to the first
  // '>' of the input at or after `read`) has an http source.
  bool tag_has_http_source() {
    std::size_t tag_start = last_lt_;
    if (last_marker_ != npos && (tag_start == npos || last_marker_ > tag_start)) return true;
    if (marker_across_boundary(tag_start)) return true;
    if (next_gt_ == npos || next_gt_ < read_) {
      next_gt_ = in_.find('>', read_);
      if (next_gt_ == npos) next_gt_ = in_.size();
    }
    auto it = std::lower_bound(in_markers_.begin(), in_markers_.end(), read_);
    return it != in_markers_.end() && *it < next_gt_;
  }

 private:
  // Notes a whole-name "src=" starting at `at` of the output: any quoted one as a source, one
  // whose value begins with http as an http source.
  void note_source_at(std::size_t at) {
    if (at > 0 && !src_name_stands_alone(out_[at - 1])) return;
    if (at + 4 < out_.size() && (out_[at + 4] == '"' || out_[at + 4] == '\'')) last_source_ = at;
    if (is_http_marker_at(out_, at)) last_marker_ = at;
  }

  void put(char c) {
    out_ += c;
    if (c == '<') {
      last_lt_ = out_.size() - 1;
      last_marker_ = npos;
      last_source_ = npos;
    }
    std::size_t n = out_.size();
    if (n >= 5 && (c == '"' || c == '\'')) note_source_at(n - 5);
    if (n >= 9 && c == 'p') note_source_at(n - 9);
  }

  // A marker that starts in the output and ends in the input.
  bool marker_across_boundary(std::size_t tag_start) const {
    const std::size_t n = out_.size();
    for (std::size_t k = 1; k < 9 && k <= n; ++k) {
      std::size_t at = n - k;
      if (tag_start != npos && at <= tag_start) break;
      if (at > 0 && !src_name_stands_alone(out_[at - 1])) continue;
      std::string joined = out_.substr(at) + std::string(in_.substr(read_, 9 - k));
      if (is_http_marker_at(joined, 0)) return true;
    }
    return false;
  }

  std::string_view in_;
  std::size_t read_ = 0;
  std::string out_;
  std::vector<std::size_t> in_markers_;  // whole-name http sources in the input, ascending
  std::size_t last_lt_ = npos;           // in out_
  std::size_t last_marker_ = npos;       // in out_, after last_lt_
  std::size_t last_source_ = npos;       // in out_, after last_lt_: any quoted src=
  std::size_t next_gt_ = npos;           // in in_
};

// Pass 1 for one attribute name: each occurrence (with "=" and a double quote) becomes src,
// until a tag that already has an http source stops the name. A replacement can complete a new
// occurrence that ends where it ends ("data-data-src"); that one comes next, as it would if the
// search started again from the start.
std::string rename_lazy_attribute(std::string_view html, std::string_view name) {
  const std::string pattern = std::string(name) + "=\"";
  Rewriter text(html);
  auto out_ends_with_pattern = [&] {
    const std::string& out = text.out();
    return out.size() >= pattern.size() &&
           out.compare(out.size() - pattern.size(), pattern.size(), pattern) == 0;
  };
  for (std::size_t at = html.find(pattern); at != npos; at = html.find(pattern, text.read())) {
    text.copy_to(at);
    if (text.tag_has_http_source()) break;
    // The parser keeps the first of two src attributes: after a placeholder src the lazy one
    // stays as written, for the tree's pass to choose (lazy_images.hpp).
    if (text.tag_has_earlier_source()) {
      text.copy_to(at + pattern.size());
      continue;
    }
    text.skip_to(at + pattern.size());
    text.write("src=\"");
    bool stopped = false;
    while (out_ends_with_pattern()) {
      if (text.tag_has_http_source()) {
        stopped = true;
        break;
      }
      text.drop(pattern.size());
      text.write("src=\"");
    }
    if (stopped) break;
  }
  return text.finish();
}

// The byte offset of the first White_Space character of valid UTF-8 text, or its size.
std::size_t first_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
      c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    if (text::is_white_space(c)) return at;
    at += length;
  }
  return text.size();
}

bool starts_absolute(std::string_view candidate) {
  return candidate.starts_with("http://") || candidate.starts_with("https://") ||
         candidate.starts_with("//");
}

// The last candidate of a srcset value that starts with http://, https:// or //.
std::optional<std::string> last_absolute_candidate(std::string_view value) {
  std::string scratch;
  std::optional<std::string> chosen;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    std::size_t end = comma == npos ? value.size() : comma;
    std::string_view piece = trim_white_space(value.substr(start, end - start), scratch);
    std::size_t space = first_white_space(piece);
    std::string_view address = piece.substr(0, space);
    if (starts_absolute(address)) chosen = std::string(address);
    if (comma == npos) break;
    start = comma + 1;
  }
  return chosen;
}

std::string add_srcset_sources(std::string_view html) {
  static constexpr std::string_view kPattern = "srcset=\"";
  Rewriter text(html);
  std::size_t next_quote = npos;
  for (std::size_t at = html.find(kPattern); at != npos; at = html.find(kPattern, text.read())) {
    text.copy_to(at);
    const std::size_t after = at + kPattern.size();
    if (!text.tag_has_http_source()) {
      if (next_quote == npos || next_quote < after) {
        next_quote = html.find('"', after);
        if (next_quote == npos) next_quote = html.size();
      }
      if (next_quote < html.size()) {
        if (auto chosen = last_absolute_candidate(html.substr(after, next_quote - after))) {
          std::string source = chosen->starts_with("//") ? "https:" + *chosen : *chosen;
          text.write("src=\"");
          text.write(source);
          text.write("\" ");
        }
      }
    }
    text.copy_to(after);
  }
  return text.finish();
}

}  // namespace

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : npos;
  const char first_lower = ascii_lower(needle[0]);
  const char first_upper = ascii_upper(first_lower);
  // The next place of the first letter in each case, searched again only once passed, so a
  // letter that is rare in one case does not make every step scan the rest of the text.
  std::size_t lower = text.find(first_lower, from);
  std::size_t upper = first_upper == first_lower ? npos : text.find(first_upper, from);
  while (true) {
    const std::size_t at = std::min(lower, upper);
    if (at == npos || at + needle.size() > text.size()) return npos;
    if (starts_with_ignoring_case(text, at, needle)) return at;
    if (at == lower)
      lower = text.find(first_lower, at + 1);
    else
      upper = text.find(first_upper, at + 1);
  }
}

std::optional<std::string> meta_content(std::string_view html, std::string_view key) {
  for (std::string_view attribute : {"property", "name"})
    if (auto value = meta_content_for(html, attribute, key)) return value;
  return std::nullopt;
}

OgMetadata read_open_graph(std::string_view html) {
  OgMetadata og;
  og.title = meta_content(html, "og:title");
  og.description = meta_content(html, "og:description");
  og.image_url = meta_content(html, "og:image");
  og.site_name = meta_content(html, "og:site_name");
  return og;
}

std::optional<std::string> html_title(std::string_view html) {
  std::size_t open = find_ignoring_case(html, "<title>");
  if (open == npos) return std::nullopt;
  std::size_t close = find_ignoring_case(html, "</title>", open + 7);
  if (close == npos) return std::nullopt;
  std::string scratch;
  const std::string decoded = html::decode_text(html.substr(open + 7, close - open - 7));
  std::string_view title = trim_white_space(decoded, scratch);
  if (title.empty()) return std::nullopt;
  return std::string(title);
}

std::string fix_lazy_images(std::string_view html) {
  std::string text(html);
  for (std::string_view name : {"data-src", "data-lazy-src", "data-original", "data-hi-res-src"})
    text = rename_lazy_attribute(text, name);
  return add_srcset_sources(text);
}

}  // namespace doroze::feeds
