#pragma once
// A parse fed a file's bytes in pieces, front to back, as they are read: for a UTF-8 text format
// whose answer needs only the start of a long file besides a check of every byte, so the file is
// never held whole. The reader checks the whole file as UTF-8 before the first piece (an invalid
// file answers that error); the parse takes pieces only until its answer is settled.

#include <string_view>

#include "formats/parsed_content.hpp"
#include "support/result.hpp"

namespace doroze {

class PieceParse {
 public:
  virtual ~PieceParse() = default;
  // Takes the next piece; false once no later byte can change the answer (reading may stop).
  virtual bool feed(std::string_view piece) = 0;
  // The answer for every byte fed, the same as the format's parse of them all at once.
  virtual Result<ParsedContent> finish() = 0;
};

}  // namespace doroze
