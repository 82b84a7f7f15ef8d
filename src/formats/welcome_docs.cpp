#include "formats/welcome_docs.hpp"

#include "formats/resources.hpp"

namespace doroze {
namespace {

// The documents are kept with plain line ends in their resource files; they are written with
// CR LF, as the library has always had them.
std::string with_crlf(std::string_view lf_text) {
  std::string text;
  text.reserve(lf_text.size() + lf_text.size() / 16);
  for (const char c : lf_text) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

}  // namespace

const std::string& welcome_document_text() {
  static const std::string text = with_crlf(resources::welcome_md);
  return text;
}

const std::string& help_guide_text() {
  static const std::string text = with_crlf(resources::help_guide_md);
  return text;
}

}  // namespace doroze
