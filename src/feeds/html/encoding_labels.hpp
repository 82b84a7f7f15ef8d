#pragma once
// The table of encoding labels (generated; see scripts/gen/encoding_labels.py).

#include <cstddef>
#include <string_view>

namespace doroze {

struct EncodingLabel {
  std::string_view label;     // lower case, as the Standard lists it
  std::string_view encoding;  // the Standard's name of the encoding
};

extern const EncodingLabel kEncodingLabels[];
extern const std::size_t kEncodingLabelCount;

}  // namespace doroze
