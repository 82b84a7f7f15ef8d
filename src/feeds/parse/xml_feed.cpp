// RSS 0.9x/2.0, RSS 1.0 (RDF) and Atom (1.0 and 0.3), read in one pass with libxml2's SAX
// interface: only the fields the model holds are kept, so memory stays near the size of the
// input. Safety: no network, no DTD loading, and any entity declaration stops the parse (which
// also stops every entity expansion attack); libxml2's own depth and size limits stay on.
// The named characters of HTML 4 (&nbsp;, &eacute;), which feeds often use in text without
// declaring them, read as the one character each names.
//
// Element meanings depend on the parent: a <title> counts only as a direct child of the
// channel, feed, item or entry; everything inside content, media and extension elements is
// skipped.
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <map>
#include <memory>
#include <mutex>

#include "feeds/parse/feed_formats.hpp"
#include "support/ascii.hpp"
#include "support/hex.hpp"
#include "support/utf8.hpp"

namespace doroze::feed_detail {
namespace {

constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kItunes = "http://www.itunes.com/dtds/podcast-1.0.dtd";
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";

// Namespaces that RSS elements appear in (none, or one of the RSS 0.90 / 1.0 / 2.0 ones).
bool is_rss_namespace(std::string_view ns) {
  return ns.empty() || ns == "http://purl.org/rss/1.0/" ||
         ns == "http://my.netscape.com/rdf/simple/0.9/" ||
         ns == "http://backend.userland.com/rss2" || ns == "http://blogs.law.harvard.edu/tech/rss";
}
bool is_atom_namespace(std::string_view ns) { return ns == kAtom || ns == kAtom03; }

std::string_view sv(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

// The plain text of an Atom text construct of type "html": tags dropped, the common character
// references decoded.
std::string html_to_text(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t close = html.find('>', i);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (c == '&') {
      const std::size_t semi = html.find(';', i);
      if (semi != std::string_view::npos && semi - i <= 10) {
        const std::string_view name = html.substr(i + 1, semi - i - 1);
        static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
            {"amp", "&"},
            {"lt", "<"},
            {"gt", ">"},
            {"quot", "\""},
            {"apos", "'"},
            {"nbsp", "\xC2\xA0"},
            {"hellip", "\xE2\x80\xA6"},
        };
        bool done = false;
        for (const auto& [n, text] : kNamed) {
          if (n == name) {
            out += text;
            done = true;
          }
        }
        if (!done && name.size() > 1 && name[0] == '#') {
          const bool hex = name[1] == 'x' || name[1] == 'X';
          char32_t cp = 0;
          bool ok = name.size() > (hex ? 2u : 1u);
          for (char d : name.substr(hex ? 2 : 1)) {
            const int v = hex ? hex_digit_value(d) : is_ascii_digit(d) ? d - '0' : -1;
            if (v < 0 || cp > 0x10FFFF) ok = false;
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v < 0 ? 0 : v);
          }
          if (ok && cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
            append_utf8(out, cp);
            done = true;
          }
        }
        if (done) {
          i = semi;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}

// "jane@example.com (Jane Doe)" names Jane Doe; any other text is the name itself.
std::string rss_author_name(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open != std::string_view::npos && text.back() == ')' &&
      text.substr(0, open).find('@') != std::string_view::npos) {
    const std::string_view name = trim_xml_space(text.substr(open + 1, text.size() - open - 2));
    if (!name.empty()) return std::string(name);
  }
  return std::string(text);
}

bool is_web_address(std::string_view s) {
  return s.starts_with("http://") || s.starts_with("https://");
}

// What an open element is to the reader.
enum class Scope { Root, Channel, Item, Person, Other };

// The text being collected, and where it goes.
enum class Field {
  None,
  FeedTitle,
  FeedDescription,
  FeedLink,
  EntryTitle,
  EntryLink,
  EntryGuid,
  EntryAuthor,
  PersonName,
  EntryPublished,
  EntryUpdated,
};

struct Attributes {
  const xmlChar** raw;
  int count;
  // The value of the attribute `name` in namespace `ns` ("" for none).
  std::optional<std::string_view> get(std::string_view name, std::string_view ns = {}) const {
    for (int i = 0; i < count; ++i) {
      const xmlChar** a = raw + 5 * i;
      if (sv(a[0]) == name && sv(a[2]) == ns) {
        return std::string_view(reinterpret_cast<const char*>(a[3]),
                                static_cast<std::size_t>(a[4] - a[3]));
      }
    }
    return std::nullopt;
  }
};

class XmlFeedReader {
 public:
  explicit XmlFeedReader(const Url* base) : document_base_(base) {}
  Result<FeedDocument> read(std::string_view bytes);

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
    if (r.field_ != Field::None) {
      r.text_.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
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
  xmlEntityPtr html_character(const xmlChar* name) {
    if (context_->instate != XML_PARSER_CONTENT) return nullptr;
    const std::string_view key = sv(name);
    if (auto it = html_characters_.find(key); it != html_characters_.end()) {
      return &it->second->entity;
    }
    const htmlEntityDesc* known = htmlEntityLookup(name);
    if (known == nullptr) return nullptr;
    auto made = std::make_unique<HtmlCharacter>();
    made->name = key;
    append_utf8(made->text, static_cast<char32_t>(known->value));
    made->entity.type = XML_ENTITY_DECL;
    made->entity.name = reinterpret_cast<const xmlChar*>(made->name.c_str());
    made->entity.content = reinterpret_cast<xmlChar*>(made->text.data());
    made->entity.length = static_cast<int>(made->text.size());
    made->entity.etype = XML_INTERNAL_PREDEFINED_ENTITY;
    xmlEntityPtr entity = &made->entity;
    html_characters_.emplace(made->name, std::move(made));
    return entity;
  }

  void refuse_entities() {
    refused_entities_ = true;
    xmlStopParser(context_);
  }
  const Url* current_base() const { return bases_.empty() ? document_base_ : &bases_.back().url; }

  void start(std::string_view name, std::string_view ns, const Attributes& attributes);
  void end();
  Scope open_root(std::string_view name, std::string_view ns);
  Scope open_in_channel(std::string_view name, std::string_view ns, const Attributes& a);
  Scope open_in_item(std::string_view name, std::string_view ns, const Attributes& a);
  void capture(Field field, const Attributes& a);
  void finish_capture();
  void add_link(std::vector<FeedLink>& links, const Attributes& a);
  void finish_entry();

  struct HtmlCharacter {
    std::string name, text;
    xmlEntity entity{};
  };
  std::map<std::string, std::unique_ptr<HtmlCharacter>, std::less<>> html_characters_;

  const Url* document_base_;
  xmlParserCtxtPtr context_ = nullptr;
  FeedDocument doc_;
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
  bool html_text_ = false;
  bool guid_is_permalink_ = true;

  // RSS lists a channel's or an item's own <link> before the Atom links it carries.
  std::vector<FeedLink> feed_extra_links_;
  FeedDocumentEntry entry_;
  std::vector<FeedLink> entry_extra_links_;
  std::optional<std::string> entry_guid_link_;
  bool person_for_feed_ = false;
  std::optional<std::string> person_name_;
  std::vector<std::string> feed_authors_;
  std::vector<std::size_t> entries_without_authors_;
};

Scope XmlFeedReader::open_root(std::string_view name, std::string_view ns) {
  root_seen_ = true;
  if (name == "rss" && is_rss_namespace(ns)) {
    doc_.format = FeedDocument::Format::Rss;
    return Scope::Root;
  }
  if (name == "RDF" && ns == kRdf) {
    doc_.format = FeedDocument::Format::Rdf;
    return Scope::Root;
  }
  if (name == "feed" && is_atom_namespace(ns)) {
    doc_.format = FeedDocument::Format::Atom;
    return Scope::Channel;
  }
  not_a_feed_ = std::string(name);
  xmlStopParser(context_);
  return Scope::Other;
}

Scope XmlFeedReader::open_in_channel(std::string_view name, std::string_view ns,
                                     const Attributes& a) {
  if (doc_.format == FeedDocument::Format::Atom) {
    if (!is_atom_namespace(ns)) return Scope::Other;
    if (name == "title") capture(Field::FeedTitle, a);
    if (name == "subtitle" || name == "tagline") capture(Field::FeedDescription, a);
    if (name == "link") add_link(doc_.links, a);
    if (name == "author") {
      person_for_feed_ = true;
      person_name_.reset();
      return Scope::Person;
    }
    if (name == "entry") return Scope::Item;
    return Scope::Other;
  }
  if (ns == kAtom && name == "link") add_link(feed_extra_links_, a);
  if (!is_rss_namespace(ns)) return Scope::Other;
  if (name == "title") capture(Field::FeedTitle, a);
  if (name == "link") capture(Field::FeedLink, a);
  if (name == "description") capture(Field::FeedDescription, a);
  if (name == "item") return Scope::Item;
  return Scope::Other;
}

Scope XmlFeedReader::open_in_item(std::string_view name, std::string_view ns, const Attributes& a) {
  const bool atom = doc_.format == FeedDocument::Format::Atom;
  if (is_atom_namespace(ns) && (atom || ns == kAtom)) {
    if (name == "link") add_link(atom ? entry_.links : entry_extra_links_, a);
    if (name == "title" && atom) capture(Field::EntryTitle, a);
    if (name == "published" || name == "issued" || name == "created") {
      capture(Field::EntryPublished, a);
    }
    if (name == "updated" || name == "modified") capture(Field::EntryUpdated, a);
    if (name == "author") {
      person_for_feed_ = false;
      person_name_.reset();
      return Scope::Person;
    }
    return Scope::Other;
  }
  if (atom) return Scope::Other;
  if (ns == kDc) {
    if (name == "creator") capture(Field::EntryAuthor, a);
    if (name == "date") capture(Field::EntryPublished, a);
  } else if (ns == kItunes) {
    if (name == "author") capture(Field::EntryAuthor, a);
  } else if (is_rss_namespace(ns)) {
    if (name == "title") capture(Field::EntryTitle, a);
    if (name == "link") capture(Field::EntryLink, a);
    if (name == "author") capture(Field::EntryAuthor, a);
    if (name == "pubDate") capture(Field::EntryPublished, a);
    if (name == "guid") {
      guid_is_permalink_ = a.get("isPermaLink").value_or("true") != "false";
      capture(Field::EntryGuid, a);
    }
  }
  return Scope::Other;
}

void XmlFeedReader::start(std::string_view name, std::string_view ns, const Attributes& a) {
  if (auto xml_base = a.get("base", kXml)) {
    if (auto url = Url::parse(*xml_base, current_base())) {
      bases_.push_back(Base{stack_.size(), std::move(*url)});
    }
  }
  Scope scope = Scope::Other;
  if (field_ != Field::None) {
    scope = Scope::Other;  // markup inside a collected text (Atom xhtml)
  } else if (!root_seen_) {
    scope = open_root(name, ns);
  } else {
    switch (stack_.back()) {
      case Scope::Root:
        if (is_rss_namespace(ns) && name == "channel") scope = Scope::Channel;
        if (is_rss_namespace(ns) && name == "item") scope = Scope::Item;
        break;
      case Scope::Channel:
        scope = open_in_channel(name, ns, a);
        break;
      case Scope::Item:
        scope = open_in_item(name, ns, a);
        break;
      case Scope::Person:
        if (name == "name" && is_atom_namespace(ns)) capture(Field::PersonName, a);
        break;
      case Scope::Other:
        break;
    }
  }
  if (scope == Scope::Item) {
    entry_ = FeedDocumentEntry{};
    entry_extra_links_.clear();
    entry_guid_link_.reset();
  }
  stack_.push_back(scope);
}

void XmlFeedReader::end() {
  if (field_ != Field::None && stack_.size() - 1 == capture_depth_) finish_capture();
  const Scope scope = stack_.back();
  stack_.pop_back();
  if (scope == Scope::Item) finish_entry();
  if (scope == Scope::Person && person_name_ && !person_name_->empty()) {
    (person_for_feed_ ? feed_authors_ : entry_.authors).push_back(std::move(*person_name_));
  }
  if (!bases_.empty() && bases_.back().depth == stack_.size()) bases_.pop_back();
}

void XmlFeedReader::capture(Field field, const Attributes& a) {
  field_ = field;
  capture_depth_ = stack_.size();
  text_.clear();
  html_text_ = doc_.format == FeedDocument::Format::Atom && a.get("type") == "html";
}

void XmlFeedReader::finish_capture() {
  const Field field = field_;
  field_ = Field::None;
  std::string value(trim_xml_space(text_));
  if (html_text_) value = std::string(trim_xml_space(html_to_text(value)));
  switch (field) {
    case Field::None:
      break;
    case Field::FeedTitle:
      if (!doc_.title) doc_.title = std::move(value);
      break;
    case Field::FeedDescription:
      if (!doc_.description) doc_.description = std::move(value);
      break;
    case Field::FeedLink:
      if (!value.empty()) doc_.links.push_back({resolve_link(value, current_base()), ""});
      break;
    case Field::EntryTitle:
      if (!entry_.title) entry_.title = std::move(value);
      break;
    case Field::EntryLink:
      if (!value.empty()) entry_.links.push_back({resolve_link(value, current_base()), ""});
      break;
    case Field::EntryGuid:
      if (guid_is_permalink_ && is_web_address(value)) entry_guid_link_ = std::move(value);
      break;
    case Field::EntryAuthor:
      if (!value.empty()) entry_.authors.push_back(rss_author_name(value));
      break;
    case Field::PersonName:
      person_name_ = std::move(value);
      break;
    case Field::EntryPublished:
      if (!entry_.published) entry_.published = parse_feed_date(value);
      break;
    case Field::EntryUpdated:
      if (!entry_.updated) entry_.updated = parse_feed_date(value);
      break;
  }
  text_.clear();
}

void XmlFeedReader::add_link(std::vector<FeedLink>& links, const Attributes& a) {
  const auto href = a.get("href");
  if (!href) return;
  const std::string_view trimmed = trim_xml_space(*href);
  links.push_back({resolve_link(trimmed, current_base()), std::string(a.get("rel").value_or(""))});
}

void XmlFeedReader::finish_entry() {
  for (FeedLink& link : entry_extra_links_) entry_.links.push_back(std::move(link));
  // A permanent guid stands in for a missing link.
  if (entry_.links.empty() && entry_guid_link_) entry_.links.push_back({*entry_guid_link_, ""});
  if (doc_.format == FeedDocument::Format::Atom && entry_.authors.empty()) {
    entries_without_authors_.push_back(doc_.entries.size());
  }
  doc_.entries.push_back(std::move(entry_));
  entry_ = FeedDocumentEntry{};
}

struct ContextDeleter {
  void operator()(xmlParserCtxt* context) const {
    if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
  }
};

Result<FeedDocument> XmlFeedReader::read(std::string_view bytes) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });

  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = on_start;
  sax.endElementNs = on_end;
  sax.characters = on_text;
  sax.cdataBlock = on_text;
  sax.entityDecl = on_entity_declaration;
  sax.getEntity = on_get_entity;
  sax.unparsedEntityDecl = on_unparsed_entity;
  sax.serror = on_error;

  // Fed in slices, so libxml2 never holds more than one slice of undecoded input.
  constexpr std::size_t kSlice = 256 * 1024;
  const std::size_t first = std::min<std::size_t>(bytes.size(), 4);
  std::unique_ptr<xmlParserCtxt, ContextDeleter> context(
      xmlCreatePushParserCtxt(&sax, this, bytes.data(), static_cast<int>(first), nullptr));
  if (!context) return fail("the XML parser could not be created");
  context_ = context.get();
  xmlCtxtUseOptions(context_, XML_PARSE_NONET);
  std::size_t at = first;
  bool terminated = false;
  while (!terminated && !refused_entities_ && context_->disableSAX == 0) {
    const std::size_t n = std::min(kSlice, bytes.size() - at);
    terminated = at + n == bytes.size();
    xmlParseChunk(context_, bytes.data() + at, static_cast<int>(n), terminated ? 1 : 0);
    at += n;
  }
  if (!terminated) xmlParseChunk(context_, nullptr, 0, 1);

  if (refused_entities_) return fail("documents that declare entities are refused");
  if (!not_a_feed_.empty()) {
    return fail("not an RSS or Atom feed (the root element is <" + not_a_feed_ + ">)");
  }
  if (context_->wellFormed == 0 || !error_.empty()) {
    return fail(error_.empty() ? std::string("malformed XML") : error_);
  }
  if (!root_seen_) return fail("the document has no root element");

  for (FeedLink& link : feed_extra_links_) doc_.links.push_back(std::move(link));
  for (std::size_t i : entries_without_authors_) doc_.entries[i].authors = feed_authors_;
  return std::move(doc_);
}

}  // namespace

Result<FeedDocument> parse_xml_feed(std::string_view bytes, const Url* base) {
  return XmlFeedReader(base).read(bytes);
}

}  // namespace doroze::feed_detail
