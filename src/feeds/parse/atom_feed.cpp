// Atom 1.0 (RFC 4287), 0.3 and its drafts, and feeds that forgot the namespace: the feed's
// title, subtitle (0.3's tagline), links and authors; an entry's title, id, links, authors and
// times (0.3's issued, created and modified among them). Texts of type html and xhtml, and 0.3's
// escaped and base64 modes, are read by the shared reader (capture, in xml_reader.cpp).
#include "feeds/parse/xml_reader.hpp"

namespace doroze::feed_detail {

Scope open_atom_item_element(XmlFeedReader& reader, std::string_view name, const Attributes& a) {
  const bool atom = reader.document().format == FeedDocument::Format::Atom;
  // In an RSS item only the links, authors and times of Atom count; its title and id are the
  // item's own.
  if (name == "link") reader.add_link(atom ? reader.entry().links : reader.entry_extra_links(), a);
  if (name == "title" && atom) reader.capture(Field::EntryTitle, a);
  if (name == "id" && atom) reader.capture(Field::EntryId, a);
  if (name == "content" && atom) reader.capture(Field::EntryContent, a);
  if (name == "summary" && atom) reader.capture(Field::EntrySummary, a);
  if (name == "published" || name == "issued" || name == "created") {
    reader.capture(Field::EntryPublished, a);
  }
  if (name == "updated" || name == "modified") reader.capture(Field::EntryUpdated, a);
  if (name == "author") reader.capture(Field::EntryPerson, a);
  return Scope::Other;
}

namespace {

class AtomVocabulary final : public XmlVocabulary {
 public:
  // The root is the feed itself: nothing opens "in the root" but the feed's own elements.
  Scope open_in_root(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                     const Attributes& a) const override {
    return open_in_channel(reader, name, ns, a);
  }

  Scope open_in_channel(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                        const Attributes& a) const override {
    if (is_namespace(ns, kDc) && name == "title") reader.capture(Field::FeedDcTitle, a);
    if (!reader.in_atom(ns)) return Scope::Other;
    if (name == "title") reader.capture(Field::FeedTitle, a);
    if (name == "subtitle" || name == "tagline") reader.capture(Field::FeedDescription, a);
    if (name == "link") reader.add_link(reader.document().links, a);
    if (name == "author") reader.capture(Field::FeedPerson, a);
    if (name == "entry") return Scope::Item;
    return Scope::Other;
  }

  Scope open_in_item(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                     const Attributes& a) const override {
    if (reader.in_atom(ns)) return open_atom_item_element(reader, name, a);
    if (is_namespace(ns, kDc) && name == "title") reader.capture(Field::EntryDcTitle, a);
    return Scope::Other;
  }
};

}  // namespace

const XmlVocabulary& atom_vocabulary() {
  static const AtomVocabulary vocabulary;
  return vocabulary;
}

}  // namespace doroze::feed_detail
