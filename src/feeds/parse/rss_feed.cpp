// RSS 0.9x and 2.0 (and the elements RSS 1.0 shares with them): the channel's title, link and
// description; an item's title, link, guid, author and date, with the Dublin Core and iTunes
// elements feeds put in their place, and the Atom links, authors and times items carry. The
// channel's and the item's own <link> come before the Atom links (in the reader's extra links).
#include "feeds/parse/xml_reader.hpp"

namespace doroze::feed_detail {

Scope RssVocabulary::open_in_root(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                                  const Attributes&) const {
  if (reader.in_rss(ns) && name == "channel") return Scope::Channel;
  if (reader.in_rss(ns) && name == "item") return Scope::Item;
  return Scope::Other;
}

Scope RssVocabulary::open_in_channel(XmlFeedReader& reader, std::string_view name,
                                     std::string_view ns, const Attributes& a) const {
  if (is_namespace(ns, kDc) && name == "title") reader.capture(Field::FeedDcTitle, a);
  if (ns == kAtom && name == "link") reader.add_link(reader.feed_extra_links(), a);
  if (!reader.in_rss(ns)) return Scope::Other;
  if (name == "title") reader.capture(Field::FeedTitle, a);
  if (name == "link") reader.capture(Field::FeedLink, a);
  if (name == "description") reader.capture(Field::FeedDescription, a);
  if (name == "item") return Scope::Item;
  return Scope::Other;
}

Scope RssVocabulary::open_in_item(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                                  const Attributes& a) const {
  if (ns == kAtom) return open_atom_item_element(reader, name, a);
  if (is_namespace(ns, kDc)) {
    if (name == "title") reader.capture(Field::EntryDcTitle, a);
    if (name == "creator") reader.capture(Field::EntryAuthor, a);
    if (name == "date") reader.capture(Field::EntryPublished, a);
  } else if (is_namespace(ns, kItunes)) {
    if (name == "author") reader.capture(Field::EntryAuthor, a);
  } else if (ns == kContent) {
    if (name == "encoded") reader.capture(Field::EntryContent, a);
  } else if (reader.in_rss(ns)) {
    if (name == "description") reader.capture(Field::EntrySummary, a);
    if (name == "title") reader.capture(Field::EntryTitle, a);
    if (name == "link") reader.capture(Field::EntryLink, a);
    if (name == "author") reader.capture(Field::EntryAuthor, a);
    if (name == "pubDate") reader.capture(Field::EntryPublished, a);
    if (name == "guid") {
      reader.set_guid_is_permalink(a.get("isPermaLink").value_or("true") != "false");
      reader.capture(Field::EntryGuid, a);
    }
  }
  return Scope::Other;
}

namespace {

class PlainRssVocabulary final : public RssVocabulary {};

}  // namespace

const XmlVocabulary& rss_vocabulary() {
  static const PlainRssVocabulary vocabulary;
  return vocabulary;
}

}  // namespace doroze::feed_detail
