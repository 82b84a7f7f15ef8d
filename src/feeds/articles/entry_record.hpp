#pragma once
// entry.json in a feed entry's article folder: what the feed said of the entry beyond its
// article.md. Its id (guid, Atom id, JSON Feed id) tells the entry from others that share its
// link; its fetch error says that the page could not be had, so the article holds what the feed
// itself carried; its pictures left are those that kept their web address for a cause that may
// pass (the time ran out, the network failed). A later refresh tries such an entry again, the
// page when it was not had, else only the pictures named, at most kMostRetries times; the count
// of tries is kept here too (a record written before the count was kept has none, and counts as
// not tried again yet). A folder written before this file existed has none: its entry is told by
// its link, and its page counts as fetched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/store/feed_store.hpp"
#include "support/codec.hpp"

namespace doroze::feeds {

inline constexpr std::string_view kEntryRecordFile = "entry.json";

// How many times a later refresh tries an entry's page and pictures again after its first write;
// after that what was cut stays as that write left it.
inline constexpr std::uint32_t kMostRetries = 3;

struct EntryRecord {
  std::optional<std::string> id;           // the feed's own id of the entry
  std::optional<std::string> fetch_error;  // why the page could not be had; none once it was
  // The addresses of pictures left for a later refresh; none once every one was had.
  std::optional<std::vector<std::string>> pictures_left;
  // How many times a refresh tried the entry again; none before the first retry.
  std::optional<std::uint32_t> retries;
  bool operator==(const EntryRecord&) const = default;
};

constexpr auto describe(Of<EntryRecord>) {
  using E = EntryRecord;
  return record<E>("EntryRecord", "feeds", "What the feed said of a stored entry.",
                   field("id", &E::id, "The feed's id of the entry (guid, Atom id, JSON Feed id)."),
                   field("fetch_error", &E::fetch_error,
                         "Why the entry's page could not be fetched; the article then holds the "
                         "feed's own text."),
                   field("pictures_left", &E::pictures_left,
                         "Pictures that kept their web address because time ran out or their "
                         "fetch failed; a later refresh fetches them again."),
                   field("retries", &E::retries,
                         "How many times a later refresh tried the entry's page or pictures "
                         "again."));
}

// The record of an article folder (open at `folder_fd`), read without following a link; none
// when the folder has no usable entry.json.
std::optional<EntryRecord> read_entry_record_at(int folder_fd);
std::optional<EntryRecord> read_entry_record(const std::filesystem::path& folder);

// The record made to fit what its reader accepts, whatever the feed and the page gave: the
// fetch error cut to a description's length, and of `left` (the pictures left for later, in the
// article's order) only the first `most` whose names fit, as the record escapes them, in a small
// share of what the reader accepts; an address longer than what is left of that share is never
// named.
void fit_entry_record(EntryRecord& record, std::vector<std::string> left, std::size_t most);

// Whether a later refresh tries the entry again: its page or some pictures were not had, and
// its retries are not spent.
bool wants_retry(const EntryRecord& record);
// How many of the feed's stored entries hold the feed's own text because their page could not
// be fetched. Needs at least the store's read lock.
std::uint32_t count_unfetched(const FeedStore& store, std::string_view feed_id);

}  // namespace doroze::feeds
