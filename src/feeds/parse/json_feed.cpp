// JSON Feed 1.0 and 1.1, read with the JSON library's event interface: no document tree is
// built, nesting is bounded, and only the members the model holds are kept.
#include <nlohmann/json.hpp>

#include "feeds/parse/feed_formats.hpp"

namespace doroze::feed_detail {
namespace {

constexpr std::size_t kMaxDepth = 256;

class JsonFeedReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit JsonFeedReader(const Url* base) : base_(base) {}

  Result<FeedDocument> finish(bool parsed) {
    if (!parsed) return fail(error_.empty() ? std::string("malformed JSON") : error_);
    if (!version_ok_) return fail("not a JSON Feed (no \"version\" of jsonfeed.org)");
    for (std::size_t i : entries_without_authors_) doc_.entries[i].authors = feed_authors_;
    return std::move(doc_);
  }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    on_string(value);
    return scalar();
  }
  bool key(string_t& name) override {
    key_ = name;
    return true;
  }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    error_ = "JSON error at byte " + std::to_string(position) + ": " + e.what();
    return false;
  }

 private:
  struct Frame {
    bool array;
    std::string key;  // the member name this container is under; "[]" for array elements
  };

  bool at(std::initializer_list<std::string_view> path) const {
    if (path.size() != stack_.size()) return false;
    std::size_t i = 0;
    for (std::string_view k : path) {
      if (stack_[i++].key != k) return false;
    }
    return true;
  }
  bool in_item() const {
    return stack_.size() >= 3 && stack_[1].key == "items" && stack_[2].key == "[]";
  }

  bool open(bool array) {
    if (stack_.size() >= kMaxDepth) {
      error_ = "JSON nested too deeply";
      return false;
    }
    const bool in_array = !stack_.empty() && stack_.back().array;
    stack_.push_back(Frame{array, stack_.empty() ? "" : in_array ? "[]" : key_});
    if (!array && at({"", "items", "[]"})) entry_ = FeedDocumentEntry{};
    return true;
  }

  bool close() {
    const bool item = at({"", "items", "[]"}) && !stack_.back().array;
    stack_.pop_back();
    if (item) {
      if (entry_.authors.empty()) entries_without_authors_.push_back(doc_.entries.size());
      doc_.entries.push_back(std::move(entry_));
    }
    if (!stack_.empty() && !stack_.back().array) key_.clear();
    return true;
  }

  bool scalar() {
    if (!stack_.empty() && !stack_.back().array) key_.clear();
    return true;
  }

  void on_string(const std::string& value) {
    if (stack_.empty() || stack_.back().array) return;
    if (stack_.size() == 1) {
      if (key_ == "version") {
        version_ok_ = value.starts_with("https://jsonfeed.org/version/") ||
                      value.starts_with("http://jsonfeed.org/version/");
      }
      if (key_ == "title" && !doc_.title) doc_.title = value;
      if (key_ == "description" && !doc_.description) doc_.description = value;
      if (key_ == "home_page_url") doc_.links.push_back({resolve_link(value, base_), "alternate"});
      if (key_ == "feed_url") doc_.links.push_back({resolve_link(value, base_), "self"});
      return;
    }
    if (key_ == "name" && (at({"", "author"}) || at({"", "authors", "[]"}))) {
      if (!value.empty()) feed_authors_.push_back(value);
      return;
    }
    if (!in_item()) return;
    if (stack_.size() == 3) {
      if (key_ == "title" && !entry_.title) entry_.title = value;
      if (key_ == "url")
        entry_.links.insert(entry_.links.begin(), {resolve_link(value, base_), "alternate"});
      if (key_ == "external_url") entry_.links.push_back({resolve_link(value, base_), "related"});
      if (key_ == "date_published" && !entry_.published) entry_.published = parse_feed_date(value);
      if (key_ == "date_modified" && !entry_.updated) entry_.updated = parse_feed_date(value);
    } else if (key_ == "name" && !value.empty() &&
               (at({"", "items", "[]", "author"}) || at({"", "items", "[]", "authors", "[]"}))) {
      entry_.authors.push_back(value);
    }
  }

  const Url* base_;
  FeedDocument doc_{FeedDocument::Format::JsonFeed, {}, {}, {}, {}};
  std::vector<Frame> stack_;
  std::string key_;
  std::string error_;
  bool version_ok_ = false;
  FeedDocumentEntry entry_;
  std::vector<std::string> feed_authors_;
  std::vector<std::size_t> entries_without_authors_;
};

}  // namespace

Result<FeedDocument> parse_json_feed(std::string_view text, const Url* base) {
  JsonFeedReader reader(base);
  const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  return reader.finish(parsed);
}

}  // namespace doroze::feed_detail
