// RSS 1.0 and 0.90, written in RDF: the channel and its items stand side by side in the root,
// each item names itself by its rdf:about, and their elements are RSS's (with Dublin Core's
// creator and date, which RSS 1.0 feeds use for their authors and times).
#include "feeds/parse/feed_text.hpp"
#include "feeds/parse/xml_reader.hpp"

namespace doroze::feed_detail {
namespace {

class RdfVocabulary final : public RssVocabulary {
 public:
  void begin_item(XmlFeedReader& reader, const Attributes& a) const override {
    if (auto about = a.get("about", kRdf)) {
      std::string id = utf8_text(trim_xml_space(*about));
      if (!id.empty()) reader.entry().id = std::move(id);
    }
  }
};

}  // namespace

const XmlVocabulary& rdf_vocabulary() {
  static const RdfVocabulary vocabulary;
  return vocabulary;
}

}  // namespace doroze::feed_detail
