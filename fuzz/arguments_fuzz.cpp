// The reader of a call's arguments (and of every stored file) on arbitrary bytes, which the
// dictionary steers towards deep nesting and repeated keys. Besides crashes, stack overflows
// and sanitizer reports, it checks that nothing deeper than the limit is ever built, that an
// accepted value reads back from its own text as the same value, and that keeping the last of
// repeated keys accepts every text the strict reading accepts, with the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Measured with an explicit stack, so a value too deep for recursion is still measured.
std::size_t depth_of(const doroze::Json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const doroze::Json*, std::size_t>> stack{{&value, 0}};
  while (!stack.empty()) {
    const auto [item, depth] = stack.back();
    stack.pop_back();
    if (!item->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const doroze::Json& child : *item) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto strict = doroze::parse_strict(bytes);
  const doroze::JsonTree lenient =
      doroze::read_json_tree(bytes, doroze::JsonReading{.repeated_keys_keep_last = true});
  if (!lenient.fault) require(depth_of(lenient.value) <= doroze::kMaxJsonNesting);
  if (lenient.fault && lenient.fault->kind == doroze::JsonFault::Kind::kTooDeep) {
    require(lenient.fault->byte < size &&
            (bytes[lenient.fault->byte] == '[' || bytes[lenient.fault->byte] == '{'));
  }
  if (!strict) return 0;
  require(!lenient.fault && lenient.value == *strict);
  const std::string text = doroze::to_compact(*strict);
  auto again = doroze::parse_strict(text);
  require(again.ok() && *again == *strict);
  return 0;
}
