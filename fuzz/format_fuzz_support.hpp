#pragma once
// What every parser's answer must satisfy, whatever the input: its JSON form can be written
// (every text in it is valid UTF-8), and a failure is one of the handlers' error texts.

#include <cstdlib>
#include <string_view>

#include "formats/parsed_content.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace fuzz_support {

inline void require(bool condition) {
  if (!condition) std::abort();
}

// Checks an answer; returns the content when the parse succeeded.
inline const doroze::ParsedContent* check_answer(const doroze::Result<doroze::ParsedContent>& r) {
  if (!r.ok()) {
    const std::string_view error = r.error();
    require(error.starts_with("encoding error: ") || error.starts_with("parse error: "));
    return nullptr;
  }
  // Throws (and so aborts the run) on invalid UTF-8 anywhere in the value.
  (void)doroze::to_compact(doroze::to_json(*r));
  return &*r;
}

}  // namespace fuzz_support
