#pragma once
// The one reader of XML feeds: libxml2's SAX events turned into a FeedDocument, with the
// safety, budget, text and date reading every format shares. What an element means is the
// format's own: each format (rss_feed.cpp, rdf_feed.cpp, atom_feed.cpp) is a vocabulary that the
// reader asks when an element opens in the root, the channel or an item.

#include <libxml/parser.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/parse/feed_formats.hpp"

namespace doroze::feed_detail {

constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kItunes = "http://www.itunes.com/dtds/podcast-1.0.dtd";
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";

// Namespaces that RSS elements appear in (none, or one of the RSS 0.90 / 1.0 / 2.0 ones).
bool is_rss_namespace(std::string_view ns);
bool is_atom_namespace(std::string_view ns);
// Extension namespaces as feeds write them: in any case, with or without the final slash
// ("http://purl.org/dc/elements/1.1", ".../DTDs/Podcast-1.0.dtd").
bool is_namespace(std::string_view ns, std::string_view known);

inline std::string_view sv(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

// How a collected text is written.
enum class TextKind { Plain, Html, Xhtml };

// What an open element is to the reader.
enum class Scope { Root, Channel, Item, Other };

// The text being collected, and where it goes.
enum class Field {
  None,
  FeedTitle,
  FeedDcTitle,
  FeedDescription,
  FeedLink,
  EntryTitle,
  EntryDcTitle,
  EntryLink,
  EntryGuid,
  EntryId,
  EntryAuthor,  // RSS: "jane@example.com (Jane Doe)", or a person's elements
  EntryPerson,  // Atom: a person's elements
  FeedPerson,
  EntryPublished,
  EntryUpdated,
  EntryContent,  // the entry's full text, kept as HTML
  EntrySummary,  // its summary, kept as HTML when it has no full text
};

// Fields whose element holds a person: a name, and perhaps an address and a home page.
inline bool is_person(Field field) {
  return field == Field::EntryAuthor || field == Field::EntryPerson || field == Field::FeedPerson;
}

struct Attributes {
  const xmlChar** raw;
  int count;
  // The value of the attribute `name` in namespace `ns` ("" for none). Without entity
  // substitution libxml2 hands an escaped "&" of a value on as "&#38;" (the only reference it
  // leaves in one), which is the "&" itself.
  std::optional<std::string> get(std::string_view name, std::string_view ns = {}) const {
    for (int i = 0; i < count; ++i) {
      const xmlChar** a = raw + 5 * i;
      if (sv(a[0]) != name || sv(a[2]) != ns) continue;
      const std::string_view value(reinterpret_cast<const char*>(a[3]),
                                   static_cast<std::size_t>(a[4] - a[3]));
      std::string out;
      out.reserve(value.size());
      for (std::size_t at = 0; at < value.size();) {
        if (value.compare(at, 5, "&#38;") == 0) {
          out += '&';
          at += 5;
        } else {
          out += value[at++];
        }
      }
      return out;
    }
    return std::nullopt;
  }
};

class XmlVocabulary;

class XmlFeedReader {
 public:
  XmlFeedReader(const Url* base, XmlReading reading, const FeedReadingLimits& limits)
      : document_base_(base), reading_(reading), keeper_(limits) {}
  // `utf8`: the bytes are UTF-8 whatever their declaration names.
  Result<FeedDocument> read(std::string_view bytes, bool utf8);
  // Whether a failed strict reading failed on the document's form (not on its entities, its
  // root or its emptiness), which a recovering reading may get past.
  bool malformed() const { return malformed_; }

  // What a format's vocabulary (below) reads and fills.
  FeedDocument& document() { return doc_; }
  FeedDocumentEntry& entry() { return entry_; }
  // RSS lists a channel's or an item's own <link> before the Atom links it carries: these go
  // after it.
  std::vector<FeedLink>& feed_extra_links() { return feed_extra_links_; }
  std::vector<FeedLink>& entry_extra_links() { return entry_extra_links_; }
  void set_guid_is_permalink(bool permalink) { guid_is_permalink_ = permalink; }
  // The namespaces whose elements count as the document's format.
  bool in_atom(std::string_view ns) const {
    return is_atom_namespace(ns) || (doc_.format == FeedDocument::Format::Atom && ns == root_ns_);
  }
  bool in_rss(std::string_view ns) const {
    return is_rss_namespace(ns) || (doc_.format != FeedDocument::Format::Atom && ns == root_ns_);
  }
  // Collects the text of the element being opened into `field`.
  void capture(Field field, const Attributes& a);
  // Adds the href (resolved) and rel of an Atom-style link element.
  void add_link(std::vector<FeedLink>& links, const Attributes& a);

 private:
  static XmlFeedReader& self(void* user) { return *static_cast<XmlFeedReader*>(user); }
  static void on_start(void* user, const xmlChar* name, const xmlChar*, const xmlChar* ns, int,
                       const xmlChar**, int count, int, const xmlChar** attributes) {
    self(user).start(sv(name), sv(ns), Attributes{attributes, count});
  }
  static void on_end(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
    self(user).end();
  }
  static void on_text(void* user, const xmlChar* text, int length) {
    XmlFeedReader& r = self(user);
    if (r.field_ == Field::None) return;
    const std::size_t most = r.field_ == Field::EntryContent || r.field_ == Field::EntrySummary
                                 ? kMaxEntryContentBytes
                                 : kMaxCollectedText;
    const std::size_t room = most - std::min(r.text_.size(), most);
    const auto n = static_cast<std::size_t>(length);
    if (n > room) r.text_overflowed_ = true;
    r.text_.append(reinterpret_cast<const char*>(text), std::min(n, room));
    if (is_person(r.field_) && r.stack_.size() == r.capture_depth_ + 1) {
      r.direct_text_.append(reinterpret_cast<const char*>(text), std::min(n, room));
    }
  }
  static void on_entity_declaration(void* user, const xmlChar*, int, const xmlChar*, const xmlChar*,
                                    xmlChar*) {
    self(user).refuse_entities();
  }
  static void on_unparsed_entity(void* user, const xmlChar*, const xmlChar*, const xmlChar*,
                                 const xmlChar*) {
    self(user).refuse_entities();
  }
  static xmlEntityPtr on_get_entity(void* user, const xmlChar* name) {
    return self(user).html_character(name);
  }
  static void on_error(void* user, xmlErrorPtr error) {
    XmlFeedReader& r = self(user);
    if (error != nullptr && error->level >= XML_ERR_ERROR && r.error_.empty()) {
      std::string message = error->message != nullptr ? error->message : "malformed XML";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
      }
      r.error_ = "XML error at line " + std::to_string(error->line) + ": " + message;
    }
  }

  // An entity of libxml2's "predefined" kind for an HTML character name, made on first use.
  // Only in text: libxml2 copies a single byte of such an entity into an attribute value.
  xmlEntityPtr html_character(const xmlChar* name);

  void refuse_entities() {
    refused_entities_ = true;
    xmlStopParser(context_);
  }
  const Url* current_base() const { return bases_.empty() ? document_base_ : &bases_.back().url; }
  std::string text_value(std::string_view raw) const;
  std::string content_value(std::string_view raw) const;
  std::string person_name(std::string all_text) const;

  void start(std::string_view name, std::string_view ns, const Attributes& attributes);
  void end();
  Scope open_root(std::string_view name, std::string_view ns);
  void finish_capture();
  void finish_entry();

  struct HtmlCharacter {
    std::string name, text;
    xmlEntity entity{};
  };
  std::map<std::string, std::unique_ptr<HtmlCharacter>, std::less<>> html_characters_;

  const Url* document_base_;
  XmlReading reading_;
  bool malformed_ = false;
  std::string root_ns_;
  FeedKeeper keeper_;
  xmlParserCtxtPtr context_ = nullptr;
  FeedDocument doc_;
  const XmlVocabulary* vocabulary_ = nullptr;  // the root's format
  bool root_seen_ = false;
  bool refused_entities_ = false;
  std::string not_a_feed_;
  std::string error_;
  std::vector<Scope> stack_;

  struct Base {
    std::size_t depth;
    Url url;
  };
  std::vector<Base> bases_;

  Field field_ = Field::None;
  std::size_t capture_depth_ = 0;
  std::string text_;
  TextKind text_kind_ = TextKind::Plain;
  bool base64_text_ = false;
  bool text_overflowed_ = false;  // the text was longer than kMaxCollectedText
  std::optional<std::string> feed_dc_title_;
  std::optional<std::string> entry_dc_title_;
  bool guid_is_permalink_ = true;

  std::vector<FeedLink> feed_extra_links_;
  FeedDocumentEntry entry_;
  std::vector<FeedLink> entry_extra_links_;
  std::optional<std::string> entry_guid_link_;
  std::optional<std::string> entry_summary_;
  // Of an author being collected: the span of its <name> child in text_, the text written
  // directly in it (not in a child), and whether it has child elements at all.
  std::optional<std::size_t> name_begin_, name_end_;
  std::size_t name_depth_ = 0;
  std::string direct_text_;
  std::vector<std::string> feed_authors_;
  std::vector<std::size_t> entries_without_authors_;
};

// What the elements of one format mean, where they open. Vocabularies hold no state: the
// reader holds what is being read.
class XmlVocabulary {
 public:
  // An element directly inside the root (RSS and RDF: channel, item).
  virtual Scope open_in_root(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                             const Attributes& a) const = 0;
  // An element of the channel (Atom: of the feed).
  virtual Scope open_in_channel(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                                const Attributes& a) const = 0;
  // An element of an item (Atom: of an entry).
  virtual Scope open_in_item(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                             const Attributes& a) const = 0;
  // An item begins, with its own attributes.
  virtual void begin_item(XmlFeedReader&, const Attributes&) const {}

 protected:
  ~XmlVocabulary() = default;
};

const XmlVocabulary& rss_vocabulary();
const XmlVocabulary& rdf_vocabulary();
const XmlVocabulary& atom_vocabulary();

// RSS 0.9x and 2.0; RDF's vocabulary (RSS 1.0 and 0.90) is this one with its items' rdf:about.
class RssVocabulary : public XmlVocabulary {
 public:
  Scope open_in_root(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                     const Attributes& a) const override;
  Scope open_in_channel(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                        const Attributes& a) const override;
  Scope open_in_item(XmlFeedReader& reader, std::string_view name, std::string_view ns,
                     const Attributes& a) const override;

 protected:
  ~RssVocabulary() = default;
};

// An Atom element of an entry, also as RSS items carry them (atom:link, atom:author, ...).
Scope open_atom_item_element(XmlFeedReader& reader, std::string_view name, const Attributes& a);

}  // namespace doroze::feed_detail
