// RSS 0.9x/2.0, RSS 1.0 (RDF) and Atom (1.0, 0.3 and its drafts), read in one pass with
// libxml2's SAX interface: only the fields the model holds are kept, so memory stays near the
// size of the input. Safety: no network, no DTD loading, and any entity declaration stops the
// parse (which also stops every entity expansion attack); libxml2's own depth and size limits
// stay on. What is kept stays within the feed's budget (FeedKeeper): the reading stops at the
// first entry that no longer fits. The named characters of HTML 4 (&nbsp;, &eacute;), which
// feeds often use in text without declaring them, read as the one character each names.
//
// A document that is not well-formed is read a second time, its bare "&" escaped, by libxml2's
// recovering parser (the same handlers, so the same safety and budget): what every feed reader
// shows of such a feed is shown here too.
//
// The root is known by its local name (rss, RDF, feed) in whatever namespace it stands, and the
// elements of the root's own namespace count as that format's: Atom's older namespaces and feeds
// that forgot theirs are read like the rest. Titles written as HTML or XHTML (Atom's type="html"
// and "xhtml", Atom 0.3's mode="escaped" and mode="base64", HTML markup in an RSS title) come out
// as the text a reader sees.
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

#include "feeds/html/html_text.hpp"
#include "feeds/html/spaces.hpp"
#include "feeds/parse/feed_formats.hpp"
#include "support/ascii.hpp"
#include "support/hex.hpp"
#include "support/html_escape.hpp"
#include "support/utf8.hpp"

namespace doroze::feed_detail {
namespace {

constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kItunes = "http://www.itunes.com/dtds/podcast-1.0.dtd";
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";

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

// The text itself when it is UTF-8, else with what is not made U+FFFD.
std::string utf8_text(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
}

// Whether an RSS title holds HTML markup: a tag of the inline elements that titles carry.
bool looks_like_html_markup(std::string_view text) {
  static constexpr std::string_view kTags[] = {
      "a",    "abbr",   "b",      "big", "br",  "cite", "code", "del", "dfn",  "em",
      "font", "i",      "img",    "ins", "kbd", "mark", "q",    "s",   "samp", "small",
      "span", "strike", "strong", "sub", "sup", "time", "tt",   "u",   "var",  "wbr"};
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '/') ++i;
    std::size_t end = i;
    while (end < text.size() && is_ascii_alpha(text[end])) ++end;
    if (end == i || end >= text.size()) continue;
    if (text[end] != '>' && text[end] != ' ' && text[end] != '/') continue;
    const std::string name = ascii_lower(text.substr(i, end - i));
    for (std::string_view tag : kTags)
      if (tag == name) return true;
  }
  return false;
}

// The bytes of base64 text (white space ignored); none when it is not base64.
std::optional<std::string> decode_base64(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+' || c == '-')
      v = 62;
    else if (c == '/' || c == '_')
      v = 63;
    else if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
      continue;
    else
      return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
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

// How a collected text is written.
enum class TextKind { Plain, Html, Xhtml };

// What an open element is to the reader.
enum class Scope { Root, Channel, Item, Person, Other };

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
  EntryAuthor,
  PersonName,
  EntryPublished,
  EntryUpdated,
  EntryId,
  EntryContent,
  EntrySummary,
};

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

class XmlFeedReader {
 public:
  XmlFeedReader(const Url* base, XmlReading reading, const FeedReadingLimits& limits)
      : document_base_(base), reading_(reading), keeper_(limits) {}
  Result<FeedDocument> read(std::string_view bytes);
  // Whether a failed strict reading failed on the document's form (not on its entities, its
  // root or its emptiness), which a recovering reading may get past.
  bool malformed() const { return malformed_; }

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
    const std::size_t most = r.collects_content() ? kMaxEntryContentBytes : kMaxCollectedText;
    const std::size_t room = most - std::min(r.text_.size(), most);
    const auto n = static_cast<std::size_t>(length);
    if (n > room) r.text_overflowed_ = true;
    r.text_.append(reinterpret_cast<const char*>(text), std::min(n, room));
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
  // The namespaces whose elements count as the document's format.
  bool in_atom(std::string_view ns) const {
    return is_atom_namespace(ns) || (doc_.format == FeedDocument::Format::Atom && ns == root_ns_);
  }
  bool in_rss(std::string_view ns) const {
    return is_rss_namespace(ns) || (doc_.format != FeedDocument::Format::Atom && ns == root_ns_);
  }
  std::string text_value(std::string_view raw) const;
  bool collects_content() const {
    return field_ == Field::EntryContent || field_ == Field::EntrySummary;
  }
  std::string content_value(std::string_view raw) const;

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
  XmlReading reading_;
  bool malformed_ = false;
  std::string root_ns_;
  FeedKeeper keeper_;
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
  TextKind text_kind_ = TextKind::Plain;
  bool base64_text_ = false;
  bool text_overflowed_ = false;  // the text was longer than kMaxCollectedText
  std::optional<std::string> feed_dc_title_;
  std::optional<std::string> entry_dc_title_;
  bool guid_is_permalink_ = true;

  // RSS lists a channel's or an item's own <link> before the Atom links it carries.
  std::vector<FeedLink> feed_extra_links_;
  FeedDocumentEntry entry_;
  std::vector<FeedLink> entry_extra_links_;
  std::optional<std::string> entry_guid_link_;
  std::optional<std::string> entry_summary_;
  bool person_for_feed_ = false;
  std::optional<std::string> person_name_;
  std::vector<std::string> feed_authors_;
  std::vector<std::size_t> entries_without_authors_;
};

Scope XmlFeedReader::open_root(std::string_view name, std::string_view ns) {
  root_seen_ = true;
  root_ns_ = std::string(ns);
  if (name == "rss") {
    doc_.format = FeedDocument::Format::Rss;
    return Scope::Root;
  }
  if (name == "RDF") {
    doc_.format = FeedDocument::Format::Rdf;
    return Scope::Root;
  }
  if (name == "feed") {
    doc_.format = FeedDocument::Format::Atom;
    return Scope::Channel;
  }
  not_a_feed_ = std::string(name);
  xmlStopParser(context_);
  return Scope::Other;
}

Scope XmlFeedReader::open_in_channel(std::string_view name, std::string_view ns,
                                     const Attributes& a) {
  if (ns == kDc && name == "title") capture(Field::FeedDcTitle, a);
  if (doc_.format == FeedDocument::Format::Atom) {
    if (!in_atom(ns)) return Scope::Other;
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
  if (!in_rss(ns)) return Scope::Other;
  if (name == "title") capture(Field::FeedTitle, a);
  if (name == "link") capture(Field::FeedLink, a);
  if (name == "description") capture(Field::FeedDescription, a);
  if (name == "item") return Scope::Item;
  return Scope::Other;
}

Scope XmlFeedReader::open_in_item(std::string_view name, std::string_view ns, const Attributes& a) {
  const bool atom = doc_.format == FeedDocument::Format::Atom;
  if (in_atom(ns) && (atom || ns == kAtom)) {
    if (name == "link") add_link(atom ? entry_.links : entry_extra_links_, a);
    if (name == "title" && atom) capture(Field::EntryTitle, a);
    if (name == "published" || name == "issued" || name == "created") {
      capture(Field::EntryPublished, a);
    }
    if (name == "updated" || name == "modified") capture(Field::EntryUpdated, a);
    if (atom && name == "id") capture(Field::EntryId, a);
    if (atom && name == "content") capture(Field::EntryContent, a);
    if (atom && name == "summary") capture(Field::EntrySummary, a);
    if (name == "author") {
      person_for_feed_ = false;
      person_name_.reset();
      return Scope::Person;
    }
    return Scope::Other;
  }
  if (ns == kDc && name == "title") capture(Field::EntryDcTitle, a);
  if (atom) return Scope::Other;
  if (ns == kDc) {
    if (name == "creator") capture(Field::EntryAuthor, a);
    if (name == "date") capture(Field::EntryPublished, a);
  } else if (ns == kItunes) {
    if (name == "author") capture(Field::EntryAuthor, a);
  } else if (ns == kContent) {
    if (name == "encoded") capture(Field::EntryContent, a);
  } else if (in_rss(ns)) {
    if (name == "description") capture(Field::EntrySummary, a);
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
        if (in_rss(ns) && name == "channel") scope = Scope::Channel;
        if (in_rss(ns) && name == "item") scope = Scope::Item;
        break;
      case Scope::Channel:
        scope = open_in_channel(name, ns, a);
        break;
      case Scope::Item:
        scope = open_in_item(name, ns, a);
        break;
      case Scope::Person:
        if (name == "name" && in_atom(ns)) capture(Field::PersonName, a);
        break;
      case Scope::Other:
        break;
    }
  }
  if (scope == Scope::Item) {
    entry_ = FeedDocumentEntry{};
    entry_extra_links_.clear();
    entry_guid_link_.reset();
    entry_summary_.reset();
    entry_dc_title_.reset();
  }
  stack_.push_back(scope);
}

void XmlFeedReader::end() {
  if (field_ != Field::None && stack_.size() - 1 == capture_depth_) finish_capture();
  const Scope scope = stack_.back();
  stack_.pop_back();
  if (scope == Scope::Item) finish_entry();
  if (scope == Scope::Person && person_name_ && !person_name_->empty()) {
    auto& authors = person_for_feed_ ? feed_authors_ : entry_.authors;
    if (authors.size() < kMaxEntryAuthors) authors.push_back(std::move(*person_name_));
  }
  if (!bases_.empty() && bases_.back().depth == stack_.size()) bases_.pop_back();
}

void XmlFeedReader::capture(Field field, const Attributes& a) {
  field_ = field;
  capture_depth_ = stack_.size();
  text_.clear();
  text_overflowed_ = false;
  text_kind_ = TextKind::Plain;
  base64_text_ = false;
  if (doc_.format != FeedDocument::Format::Atom) return;
  // Atom 1.0 names the kind in `type` ("text", "html", "xhtml"); Atom 0.3 gives a media type
  // and says in `mode` whether the text is escaped, inline XML or base64.
  const std::string type = a.get("type").value_or("");
  const std::string mode = a.get("mode").value_or("");
  if (type == "html" || type == "text/html") text_kind_ = TextKind::Html;
  if (type == "xhtml" || type == "application/xhtml+xml") text_kind_ = TextKind::Xhtml;
  if (mode == "escaped" && type != "text" && type != "text/plain") text_kind_ = TextKind::Html;
  base64_text_ = mode == "base64";
}

// A collected text as a reader sees it: trimmed; HTML read as its text; XHTML's markup (already
// left out of the collected text) leaving its white space collapsed.
// An entry's content or summary as HTML: what the document holds as HTML (RSS descriptions and
// encoded content, Atom's type="html") kept as it is, any other text escaped.
std::string XmlFeedReader::content_value(std::string_view raw) const {
  std::string value = utf8_text(trim_xml_space(raw));
  if (base64_text_) {
    if (auto decoded = decode_base64(value)) value = lossy_utf8(*decoded);
  }
  if (doc_.format != FeedDocument::Format::Atom || text_kind_ == TextKind::Html) return value;
  return "<p>" + escape_html(value) + "</p>";
}

std::string XmlFeedReader::text_value(std::string_view raw) const {
  // A recovering reading can pass on bytes of a document whose encoding it could not learn.
  std::string value = utf8_text(trim_xml_space(raw));
  if (base64_text_) {
    if (auto decoded = decode_base64(value)) value = lossy_utf8(*decoded);
  }
  switch (text_kind_) {
    case TextKind::Html:
      return html::fragment_text(value);
    case TextKind::Xhtml:
      return html::collapse_html_spaces(value);
    case TextKind::Plain:
      break;
  }
  return std::string(trim_xml_space(value));
}

void XmlFeedReader::finish_capture() {
  const Field field = field_;
  field_ = Field::None;
  const bool title = field == Field::FeedTitle || field == Field::FeedDcTitle ||
                     field == Field::EntryTitle || field == Field::EntryDcTitle;
  // RSS says titles are text, yet many carry HTML tags: readers show them as HTML.
  if (title && text_kind_ == TextKind::Plain && doc_.format != FeedDocument::Format::Atom &&
      looks_like_html_markup(text_))
    text_kind_ = TextKind::Html;
  // A link cut short is another link.
  const bool cut = text_overflowed_;
  if (field == Field::EntryContent || field == Field::EntrySummary) {
    std::string value = content_value(text_);
    text_.clear();
    if (value.empty()) return;
    auto& into = field == Field::EntryContent ? entry_.content : entry_summary_;
    if (!into) into = std::move(value);
    return;
  }
  std::string value = text_value(text_);
  switch (field) {
    case Field::None:
      break;
    case Field::FeedTitle:
      if (!doc_.title) doc_.title = std::move(value);
      break;
    case Field::FeedDcTitle:
      if (!feed_dc_title_) feed_dc_title_ = std::move(value);
      break;
    case Field::FeedDescription:
      if (!doc_.description) doc_.description = std::move(value);
      break;
    case Field::FeedLink:
      if (!value.empty() && !cut) doc_.links.push_back({resolve_link(value, current_base()), ""});
      break;
    case Field::EntryTitle:
      if (!entry_.title) entry_.title = std::move(value);
      break;
    case Field::EntryDcTitle:
      if (!entry_dc_title_) entry_dc_title_ = std::move(value);
      break;
    case Field::EntryLink:
      if (!value.empty() && !cut && entry_.links.size() < kMaxEntryLinks)
        entry_.links.push_back({resolve_link(value, current_base()), ""});
      break;
    case Field::EntryId:
      if (!value.empty() && !cut && !entry_.id) entry_.id = std::move(value);
      break;
    case Field::EntryContent:
    case Field::EntrySummary:
      break;
    case Field::EntryGuid:
      if (!value.empty() && !cut && !entry_.id) entry_.id = value;
      if (guid_is_permalink_ && !cut && is_web_address(value)) entry_guid_link_ = std::move(value);
      break;
    case Field::EntryAuthor:
      if (!value.empty() && entry_.authors.size() < kMaxEntryAuthors)
        entry_.authors.push_back(rss_author_name(value));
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
  if (!href || links.size() >= kMaxEntryLinks || href->size() > kMaxLinkBytes) return;
  const std::string trimmed = utf8_text(trim_xml_space(*href));
  links.push_back({resolve_link(trimmed, current_base()), utf8_text(a.get("rel").value_or(""))});
}

void XmlFeedReader::finish_entry() {
  for (FeedLink& link : entry_extra_links_) entry_.links.push_back(std::move(link));
  // A permanent guid stands in for a missing link, Dublin Core's title for a missing title.
  if (entry_.links.empty() && entry_guid_link_) entry_.links.push_back({*entry_guid_link_, ""});
  if (!entry_.title && entry_dc_title_) entry_.title = std::move(entry_dc_title_);
  if (!entry_.content && entry_summary_) entry_.content = std::move(entry_summary_);
  const bool own_authors = !entry_.authors.empty();
  if (!keeper_.admit(entry_)) {
    xmlStopParser(context_);
    return;
  }
  if (doc_.format == FeedDocument::Format::Atom && !own_authors) {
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
  // Never entity substitution, DTD loading or network, in either reading.
  int options = XML_PARSE_NONET;
  if (reading_ == XmlReading::Recovering) options |= XML_PARSE_RECOVER;
  xmlCtxtUseOptions(context_, options);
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
  const bool recovering = reading_ == XmlReading::Recovering;
  // A document cut short is not read to its end, so its end is not judged.
  if (!recovering && !keeper_.full() && (context_->wellFormed == 0 || !error_.empty())) {
    malformed_ = true;
    return fail(error_.empty() ? std::string("malformed XML") : error_);
  }
  if (!root_seen_) return fail("the document has no root element");
  // What a recovering reading makes of a broken document counts only when a feed came out of it.
  if (recovering && !doc_.title && !feed_dc_title_ && doc_.entries.empty()) {
    return fail(error_.empty() ? std::string("malformed XML") : error_);
  }

  for (FeedLink& link : feed_extra_links_) doc_.links.push_back(std::move(link));
  if (!doc_.title && feed_dc_title_) doc_.title = std::move(feed_dc_title_);
  keeper_.fit_feed(doc_);
  keeper_.inherit_authors(doc_, entries_without_authors_, std::move(feed_authors_));
  doc_.cut_short = keeper_.cut_short();
  return std::move(doc_);
}

}  // namespace

Result<FeedDocument> read_xml_feed(std::string_view bytes, const Url* base, XmlReading reading,
                                   const FeedReadingLimits& limits, bool* malformed) {
  XmlFeedReader reader(base, reading, limits);
  auto document = reader.read(bytes);
  if (malformed != nullptr) *malformed = reader.malformed();
  return document;
}

Result<FeedDocument> parse_xml_feed(std::string_view bytes, const Url* base,
                                    std::optional<std::string_view> declared_charset,
                                    const FeedReadingLimits& limits) {
  const PreparedXml prepared = prepare_xml(bytes, declared_charset);
  bool malformed = false;
  auto strict = read_xml_feed(prepared.bytes(), base, XmlReading::Strict, limits, &malformed);
  if (strict || !malformed) return strict;
  // What readers take from a feed that is not well-formed: the same reading, forgiving.
  auto recovered =
      read_xml_feed(recoverable_text(prepared.bytes()), base, XmlReading::Recovering, limits);
  if (recovered) return recovered;
  return strict;
}

}  // namespace doroze::feed_detail
