#pragma once
// The JSON form of a sidecar, shared by the sidecar file and the command interface.

#include <string_view>

#include "sidecar/model.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

// Every field written, in declaration order; a field without a value is null.
Json sidecar_to_json(const Sidecar& sidecar);

// Reads a record given as an object or positionally as an array. Unknown keys are skipped;
// integers must fit their field; the error text describes the first mismatch.
Result<Sidecar> sidecar_from_json(const Json& value);

// Reads the text of a sidecar file: strict JSON (no byte-order mark, no key twice, nothing after
// the value), then the record as above. Leading white space is allowed.
Result<Sidecar> sidecar_from_text(std::string_view text);

}  // namespace doroze
