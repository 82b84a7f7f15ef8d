// The reader of RSS 0.9x/2.0, RSS 1.0 (RDF) and Atom (1.0, 0.3 and its drafts), whose element
// meanings are the formats' own (rss_feed.cpp, rdf_feed.cpp, atom_feed.cpp). One pass with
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
#include "feeds/parse/xml_reader.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <mutex>

#include "feeds/html/html_text.hpp"
#include "feeds/html/spaces.hpp"
#include "feeds/parse/feed_text.hpp"
#include "support/ascii.hpp"
#include "support/html_escape.hpp"
#include "support/utf8.hpp"

namespace doroze::feed_detail {

bool is_rss_namespace(std::string_view ns) {
  return ns.empty() || ns == "http://purl.org/rss/1.0/" ||
         ns == "http://my.netscape.com/rdf/simple/0.9/" ||
         ns == "http://backend.userland.com/rss2" || ns == "http://blogs.law.harvard.edu/tech/rss";
}
bool is_atom_namespace(std::string_view ns) { return ns == kAtom || ns == kAtom03; }

bool is_namespace(std::string_view ns, std::string_view known) {
  if (ns.ends_with('/')) ns.remove_suffix(1);
  if (known.ends_with('/')) known.remove_suffix(1);
  return equals_ignoring_ascii_case(ns, known);
}

xmlEntityPtr XmlFeedReader::html_character(const xmlChar* name) {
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

Scope XmlFeedReader::open_root(std::string_view name, std::string_view ns) {
  root_seen_ = true;
  root_ns_ = std::string(ns);
  if (name == "rss") {
    doc_.format = FeedDocument::Format::Rss;
    vocabulary_ = &rss_vocabulary();
    return Scope::Root;
  }
  if (name == "RDF") {
    doc_.format = FeedDocument::Format::Rdf;
    vocabulary_ = &rdf_vocabulary();
    return Scope::Root;
  }
  if (name == "feed") {
    doc_.format = FeedDocument::Format::Atom;
    vocabulary_ = &atom_vocabulary();
    return Scope::Channel;
  }
  not_a_feed_ = std::string(name);
  xmlStopParser(context_);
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
    scope = Scope::Other;  // markup inside a collected text (Atom xhtml), a person's elements
    if (is_person(field_) && stack_.size() == capture_depth_ + 1 && name == "name" &&
        !name_begin_) {
      name_begin_ = text_.size();
      name_depth_ = stack_.size();
    }
  } else if (!root_seen_) {
    scope = open_root(name, ns);
  } else {
    switch (stack_.back()) {
      case Scope::Root:
        scope = vocabulary_->open_in_root(*this, name, ns, a);
        break;
      case Scope::Channel:
        scope = vocabulary_->open_in_channel(*this, name, ns, a);
        break;
      case Scope::Item:
        scope = vocabulary_->open_in_item(*this, name, ns, a);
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
    vocabulary_->begin_item(*this, a);
  }
  stack_.push_back(scope);
}

void XmlFeedReader::end() {
  if (name_begin_ && !name_end_ && stack_.size() - 1 == name_depth_) name_end_ = text_.size();
  if (field_ != Field::None && stack_.size() - 1 == capture_depth_) finish_capture();
  const Scope scope = stack_.back();
  stack_.pop_back();
  if (scope == Scope::Item) finish_entry();
  if (!bases_.empty() && bases_.back().depth == stack_.size()) bases_.pop_back();
}

void XmlFeedReader::capture(Field field, const Attributes& a) {
  field_ = field;
  capture_depth_ = stack_.size();
  text_.clear();
  text_overflowed_ = false;
  text_kind_ = TextKind::Plain;
  base64_text_ = false;
  name_begin_.reset();
  name_end_.reset();
  direct_text_.clear();
  if (is_person(field)) return;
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

// The name of a person as readers show it: its <name> child, else the text written in the
// element itself, else (an address alone, say) all of its text.
std::string XmlFeedReader::person_name(std::string all_text) const {
  if (name_begin_) {
    const std::size_t end = name_end_.value_or(text_.size());
    std::string name = text_value(std::string_view(text_).substr(*name_begin_, end - *name_begin_));
    if (!name.empty()) return name;
  }
  std::string direct = text_value(direct_text_);
  if (!direct.empty()) return direct;
  return all_text;
}

void XmlFeedReader::finish_capture() {
  const Field field = field_;
  field_ = Field::None;
  const bool title = field == Field::FeedTitle || field == Field::FeedDcTitle ||
                     field == Field::EntryTitle || field == Field::EntryDcTitle;
  // RSS says titles are text, yet many carry HTML tags or character references (inside CDATA):
  // readers show them as HTML.
  if (title && text_kind_ == TextKind::Plain && doc_.format != FeedDocument::Format::Atom &&
      (looks_like_html_markup(text_) || holds_character_reference(text_)))
    text_kind_ = TextKind::Html;
  // A link cut short is another link.
  const bool cut = text_overflowed_;
  if (field == Field::EntryContent || field == Field::EntrySummary) {
    std::string value = content_value(text_);
    text_.clear();
    auto& into = field == Field::EntryContent ? entry_.content : entry_summary_;
    if (!value.empty() && !into) into = std::move(value);
    return;
  }
  std::string value = text_value(text_);
  // A title is shown on one line, its white space collapsed as a page shows it.
  if (title) value = html::collapse_html_spaces(value);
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
    case Field::EntryGuid:
      if (!entry_.id && !value.empty() && !cut) entry_.id = value;
      if (guid_is_permalink_ && !cut && is_web_address(value)) entry_guid_link_ = std::move(value);
      break;
    case Field::EntryId:
      if (!entry_.id && !value.empty() && !cut) entry_.id = std::move(value);
      break;
    case Field::EntryAuthor:
    case Field::EntryPerson:
    case Field::FeedPerson: {
      auto& authors = field == Field::FeedPerson ? feed_authors_ : entry_.authors;
      std::string name = html::collapse_html_spaces(person_name(std::move(value)));
      if (field == Field::EntryAuthor) name = rss_author_name(name);
      if (!name.empty() && authors.size() < kMaxEntryAuthors) authors.push_back(std::move(name));
      break;
    }
    case Field::EntryPublished:
      if (!entry_.published) entry_.published = parse_feed_date(value);
      break;
    case Field::EntryUpdated:
      if (!entry_.updated) entry_.updated = parse_feed_date(value);
      break;
    case Field::EntryContent:
    case Field::EntrySummary:
      break;
  }
  text_.clear();
}

void XmlFeedReader::add_link(std::vector<FeedLink>& links, const Attributes& a) {
  const auto href = a.get("href");
  if (!href || href->size() > kMaxLinkBytes) return;
  FeedLink link{resolve_link(utf8_text(trim_xml_space(*href)), current_base()),
                utf8_text(a.get("rel").value_or(""))};
  if (links.size() >= kMaxEntryLinks) {
    // An entry full of other links still keeps its page, in place of its last other link.
    if (!is_page_link(link) || first_page_link(links) != nullptr) return;
    links.pop_back();
  }
  links.push_back(std::move(link));
}

void XmlFeedReader::finish_entry() {
  for (FeedLink& link : entry_extra_links_) entry_.links.push_back(std::move(link));
  // A permanent guid stands in for a missing page link, Dublin Core's title for a missing title
  // (first, so that an entry full of other links keeps it).
  if (first_page_link(entry_.links) == nullptr && entry_guid_link_) {
    entry_.links.insert(entry_.links.begin(), FeedLink{*entry_guid_link_, ""});
  }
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

namespace {

struct ContextDeleter {
  void operator()(xmlParserCtxt* context) const {
    if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
  }
};

}  // namespace

Result<FeedDocument> XmlFeedReader::read(std::string_view bytes, bool utf8) {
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
  // Decoded already: what the declaration names no longer holds.
  if (utf8) options |= XML_PARSE_IGNORE_ENC;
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

Result<FeedDocument> read_xml_feed(std::string_view bytes, bool utf8, const Url* base,
                                   XmlReading reading, const FeedReadingLimits& limits,
                                   bool* malformed) {
  XmlFeedReader reader(base, reading, limits);
  auto document = reader.read(bytes, utf8);
  if (malformed != nullptr) *malformed = reader.malformed();
  return document;
}

Result<FeedDocument> parse_xml_feed(std::string_view bytes, const Url* base,
                                    std::optional<std::string_view> declared_charset,
                                    const FeedReadingLimits& limits) {
  const PreparedXml prepared = prepare_xml(bytes, declared_charset);
  bool malformed = false;
  auto strict =
      read_xml_feed(prepared.bytes(), prepared.utf8, base, XmlReading::Strict, limits, &malformed);
  if (strict || !malformed) return strict;
  // What readers take from a feed that is not well-formed: the same reading, forgiving.
  auto recovered = read_xml_feed(recoverable_text(prepared.bytes()), prepared.utf8, base,
                                 XmlReading::Recovering, limits);
  if (recovered) return recovered;
  return strict;
}

}  // namespace doroze::feed_detail
