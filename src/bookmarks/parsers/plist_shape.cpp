/*
 * Checks the shape of a property list from its raw bytes, before a library builds it: how deep it
 * nests and how much its values would take once built. The first bytes choose the path: binary
 * files go to BinaryPlist, all others to a single pass over the XML tags. Both hold the file to
 * the same nesting limit and to the caller's byte limit, with kPlistValueBytes as the basic cost
 * of a value. The binary check validates the trailer first, because the walk over the object graph
 * relies on the sizes and positions found there.
 */
#include "bookmarks/parsers/plist_shape.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace doroze {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
// The limit is spelled out in this text while the checks use kMaxPlistNesting, so the two have to
// change together.
constexpr std::string_view kTooDeep = "nesting deeper than 128 levels";
constexpr std::string_view kMalformed = "the file is not a valid property list";

// ---- XML ----------------------------------------------------------------------------------

// Element nesting that still holds kMaxPlistNesting containers: the <plist> element around
// them and one value inside the innermost.
constexpr std::size_t kMaxXmlElementDepth = kMaxPlistNesting + 2;

// Skips to just past `terminator`; npos when it never comes.
std::size_t skip_past(std::string_view text, std::size_t from, std::string_view terminator) {
  const std::size_t at = text.find(terminator, from);
  return at == std::string_view::npos ? at : at + terminator.size();
}

// A declaration such as <!DOCTYPE ...>, possibly with an internal subset in brackets.
Result<std::size_t> skip_declaration(std::string_view text, std::size_t from) {
  // Quotes and brackets are tracked so that only the declaration's own ">" ends it. In `<!DOCTYPE
  // a [<!ELEMENT b ANY>]>` the first ">" is met at bracket depth 1 and passed over; the last one,
  // at depth 0, ends the declaration.
  std::size_t i = from;
  int brackets = 0;
  char quote = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '<' && brackets > 0 && text.substr(i, 8) == "<!ENTITY") {
      // An entity can expand to more than the tags show, and counting tags would then no longer
      // bound what gets built.
      return fail("the property list declares entities");
    } else if (c == '>' && brackets <= 0) {
      return i + 1;
    }
  }
  return fail(std::string(kMalformed));
}

// Every element becomes a value, so their number bounds what the library builds.
Result<void> check_xml(std::string_view text, std::uint64_t max_bytes) {
  // The division rounds down, so a limit smaller than one value allows no element and the first
  // start tag is refused.
  const std::uint64_t max_elements = max_bytes / kPlistValueBytes;
  std::uint64_t elements = 0;
  std::size_t depth = 0;
  std::size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i);
    std::size_t next = std::string_view::npos;
    // Comments and CDATA sections also begin with "<!", so they must be recognised before the
    // general declaration branch. Each branch leaves in `next` the position just past its
    // construct, or npos when it is never closed.
    if (rest.substr(0, 4) == "<!--") {
      // The search starts behind the opener, so the dashes of "<!-->" do not close the comment
      // they open.
      next = skip_past(text, i + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      next = skip_past(text, i + 9, "]]>");
    } else if (rest.substr(0, 2) == "<?") {
      next = skip_past(text, i + 2, "?>");
    } else if (rest.substr(0, 2) == "<!") {
      auto end = skip_declaration(text, i + 2);
      if (!end) return std::move(end).take_error();
      next = *end;
    } else if (rest.substr(0, 2) == "</") {
      // An end tag without a start leaves the depth at zero instead of wrapping the unsigned
      // counter.
      if (depth > 0) --depth;
      next = skip_past(text, i + 2, ">");
    } else {
      // A start tag; attribute values may hold ">" inside quotes.
      char quote = 0;
      std::size_t j = i + 1;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (j >= text.size()) return fail(std::string(kMalformed));
      // A self-closing tag holds nothing, so it adds no depth but still counts as an element
      // below. `j` is at least i + 1, so looking one byte back stays inside the tag.
      if (text[j - 1] != '/' && ++depth > kMaxXmlElementDepth) return fail(std::string(kTooDeep));
      if (++elements > max_elements) return fail("the property list is too large");
      next = j + 1;
    }
    if (next == std::string_view::npos) return fail(std::string(kMalformed));
    i = next;
  }
  return {};
}

// ---- binary -------------------------------------------------------------------------------

class BinaryPlist {
 public:
  BinaryPlist(std::string_view bytes, std::uint64_t max_bytes)
      : bytes_(bytes), max_bytes_(max_bytes) {}

  Result<void> check() {
    // Makes room for both the magic and the trailer, so the subtraction below cannot wrap.
    if (bytes_.size() < kBinaryMagic.size() + kTrailerSize) return fail(std::string(kMalformed));
    const std::size_t trailer = bytes_.size() - kTrailerSize;
    offset_size_ = byte(trailer + 6);
    ref_size_ = byte(trailer + 7);
    const auto count = uint_at(trailer + 8, 8);
    const auto top = uint_at(trailer + 16, 8);
    const auto table = uint_at(trailer + 24, 8);
    // The order matters: the sizes are tested for zero before the division, and the table's start
    // against the trailer before the subtraction. Dividing instead of multiplying keeps a huge
    // count from overflowing. With the table at 100, the trailer at 140 and 2-byte offsets, at
    // most 20 objects fit.
    if (!count || !top || !table || offset_size_ == 0 || offset_size_ > 8 || ref_size_ == 0 ||
        ref_size_ > 8 || *top >= *count || *table > trailer ||
        *count > (trailer - *table) / offset_size_) {
      return fail(std::string(kMalformed));
    }
    object_count_ = *count;
    table_ = *table;
    return walk(*top);
  }

 private:
  static constexpr std::size_t kTrailerSize = 32;
  // OnPath marks a container still open between the top object and the current one, so meeting it
  // again means a cycle. Done means its totals are final and can be reused.
  enum class Mark : std::uint8_t { Unseen, OnPath, Done };

  static constexpr std::uint64_t kValueBytes = kPlistValueBytes;

  // `children` holds object numbers; for a dictionary these are keys and values alike, so both are
  // counted.
  struct Contents {
    bool container = false;
    std::vector<std::uint64_t> children;
    std::uint64_t bytes = kValueBytes;  // its own cost once built
  };

  // One open container on the walk's path. `next` is the index of the child to visit next, and the
  // totals grow as children are finished.
  struct Frame {
    std::uint64_t object;
    std::vector<std::uint64_t> children;
    std::size_t next = 0;
    std::size_t values = 1;  // this value and everything expanded below it
    bool container = false;
    std::uint64_t bytes = kValueBytes;  // the same in bytes
  };

  // Asked after each addition to a frame, so a total exceeds its limit by at most one child before
  // the walk stops.
  bool over_budget(const Frame& frame) const {
    return frame.values > kMaxPlistValues || frame.bytes > max_bytes_;
  }

  // Does no bounds check, so callers test `at` first. The cast keeps bytes from 0x80 up from
  // turning negative.
  std::uint8_t byte(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }

  // Reads big-endian: the bytes 01 02 give 258. The bounds test subtracts rather than adds, so a
  // huge `at` cannot wrap past it.
  std::optional<std::uint64_t> uint_at(std::size_t at, std::size_t width) const {
    if (width == 0 || width > 8 || at > bytes_.size() || width > bytes_.size() - at) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) value = (value << 8) | byte(at + k);
    return value;
  }

  // The objects a container refers to; none for every other kind of value.
  Result<Contents> contents_of(std::uint64_t object) const {
    // `object` must be below object_count_, which holds for the top object and for each reference
    // accepted below; its table entry then lies before the trailer.
    const auto offset = uint_at(table_ + object * offset_size_, offset_size_);
    if (!offset || *offset >= bytes_.size() - kTrailerSize) return fail(std::string(kMalformed));
    std::size_t at = *offset;
    const std::uint8_t marker = byte(at++);
    const std::uint8_t kind = marker >> 4;
    const bool is_dict = kind == 0xD;
    const bool is_text = kind == 0x4 || kind == 0x5 || kind == 0x6;  // data, ASCII, UTF-16
    // The remaining kinds hold no references and keep the flat default cost.
    if (kind != 0xA && kind != 0xC && !is_dict && !is_text) return Contents{};
    std::uint64_t count = marker & 0x0F;
    // A low half of 15 means that the count follows as an integer of 1, 2, 4 or 8 bytes. The bytes
    // 5F 10 14 thus start an ASCII text of 20 characters: 10 says one byte, and 14 is its value.
    if (count == 0x0F) {
      if (at >= bytes_.size()) return fail(std::string(kMalformed));
      const std::uint8_t int_marker = byte(at++);
      if ((int_marker >> 4) != 0x1 || (int_marker & 0x0F) > 3) return fail(std::string(kMalformed));
      const std::size_t width = std::size_t{1} << (int_marker & 0x0F);
      const auto stored = uint_at(at, width);
      if (!stored) return fail(std::string(kMalformed));
      count = *stored;
      at += width;
    }
    if (is_text) {
      // A UTF-16 unit takes up to three bytes as UTF-8.
      const std::uint64_t length = kind == 0x6 ? count * 3 : count;
      // Also covers the multiplication above: a count large enough to wrap it is refused before
      // `length` is used.
      if (count > bytes_.size()) return fail(std::string(kMalformed));
      return Contents{false, {}, kValueBytes + length};
    }
    // A dictionary has two references per entry, so 3 entries with 2-byte references need 12
    // bytes. The test below catches a doubling that wrapped and a list running past the file,
    // before anything is reserved for it.
    const std::uint64_t refs = is_dict ? count * 2 : count;
    if ((is_dict && count > std::numeric_limits<std::uint64_t>::max() / 2) ||
        refs > (bytes_.size() - at) / ref_size_) {
      return fail(std::string(kMalformed));
    }
    Contents contents{true, {}};
    contents.children.reserve(refs);
    for (std::uint64_t k = 0; k < refs; ++k) {
      // The optional holds a value here, because the whole list was found to fit.
      const std::uint64_t ref = *uint_at(at + k * ref_size_, ref_size_);
      if (ref >= object_count_) return fail(std::string(kMalformed));
      contents.children.push_back(ref);
    }
    return contents;
  }

  // Depth-first over the containers with an explicit stack; each object is examined once and
  // its expanded size remembered, so shared values cost nothing extra to check.
  Result<void> walk(std::uint64_t top) {
    // check() has already bounded the object count by the room in the offset table, so these
    // arrays stay in proportion to the file.
    std::vector<Mark> marks(object_count_, Mark::Unseen);
    std::vector<std::size_t> expanded(object_count_, 1);
    std::vector<std::uint64_t> expanded_bytes(object_count_, kValueBytes);
    std::vector<Frame> path;
    std::size_t containers_on_path = 0;
    // Opens an object not seen before. A container gets a frame and its total reaches the parent
    // only when it is finished; anything else is settled at once.
    auto enter = [&](std::uint64_t object) -> Result<void> {
      auto contents = contents_of(object);
      if (!contents) return std::move(contents).take_error();
      if (contents->container && ++containers_on_path > kMaxPlistNesting) {
        return fail(std::string(kTooDeep));
      }
      if (!contents->container) {
        // A text: done at once, its cost counted where it is referred to.
        marks[object] = Mark::Done;
        expanded_bytes[object] = contents->bytes;
        if (!path.empty()) {
          path.back().values += 1;
          path.back().bytes += contents->bytes;
          if (over_budget(path.back())) return fail("the property list is too large");
        }
        return {};
      }
      marks[object] = Mark::OnPath;
      path.push_back(
          Frame{object, std::move(contents->children), 0, 1, contents->container, kValueBytes});
      return {};
    };
    if (auto entered = enter(top); !entered) return entered;
    while (!path.empty()) {
      Frame& frame = path.back();
      if (frame.next == frame.children.size()) {
        // Copied out because pop_back destroys the frame before the parent receives its totals.
        const std::size_t values = frame.values;
        const std::uint64_t bytes = frame.bytes;
        marks[frame.object] = Mark::Done;
        expanded[frame.object] = values;
        expanded_bytes[frame.object] = bytes;
        if (frame.container) --containers_on_path;
        path.pop_back();
        if (!path.empty()) {
          path.back().values += values;
          path.back().bytes += bytes;
          if (over_budget(path.back())) return fail("the property list is too large");
        }
        continue;
      }
      const std::uint64_t child = frame.children[frame.next++];
      switch (marks[child]) {
        case Mark::OnPath:
          // A container inside itself would expand without end.
          return fail("the property list refers to itself");
        case Mark::Done:
          // A shared object counts in full at each reference. If B refers nine times to one
          // number, it expands to 10 values; an array with ten references to B then comes to 1 +
          // 10 * 10 = 101, though only three objects are stored.
          frame.values += expanded[child];
          frame.bytes += expanded_bytes[child];
          if (over_budget(frame)) return fail("the property list is too large");
          break;
        case Mark::Unseen:
          // enter() may push a frame and move the others, so `frame` must not be used after this
          // call; the loop fetches it anew.
          if (auto entered = enter(child); !entered) return entered;
          break;
      }
    }
    return {};
  }

  std::string_view bytes_;
  std::uint64_t max_bytes_;
  std::size_t offset_size_ = 0;
  std::size_t ref_size_ = 0;
  std::uint64_t object_count_ = 0;
  std::uint64_t table_ = 0;
};

}  // namespace

Result<void> check_plist_shape(std::string_view bytes, std::uint64_t max_bytes) {
  // 4294967295 bytes still pass; a file of 4 GiB or more is refused before either format is looked
  // at.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return fail("the property list is too large");
  }
  // For a file under eight bytes substr gives what there is, so a short or empty file goes to the
  // XML check.
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic)
    return BinaryPlist(bytes, max_bytes).check();
  return check_xml(bytes, max_bytes);
}

// Applies the default budget rule, so the limit follows from the size of the file alone.
Result<void> check_plist_shape(std::string_view bytes) {
  return check_plist_shape(bytes, BookmarkBudgetRule{}.bytes_for(bytes.size()));
}

}  // namespace doroze
