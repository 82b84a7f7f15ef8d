#pragma once
// The JSON forms of the settings record and its strict reader.

#include <string>

#include "config/config.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

// Every member in declaration order; `enabled_formats` of a directory may be null.
Json config_to_json(const DorozeConfig& config);

// The compact text (no whitespace), as `get_settings` answers it.
std::string serialize_doroze_config(const DorozeConfig& config);

// Reads a record by the field rules: an object (keys in any order, unknown keys dropped, a
// present key must have the field's type, optional fields take their defaults) or an array of
// the fields in declaration order. The error is the reason of the first fault, e.g.
// "missing field `layout`" or "invalid value: integer `70000`, expected u16".
Result<DorozeConfig> read_config(const Json& value);

}  // namespace doroze
