#include "tests/sync/memory_collection.h"

#include <cstdio>
#include <set>

namespace brimday {
namespace test {

void MemoryCollection::Begin(const std::string& method) {
  ++requests_;
  if (before) before(requests_, method);
}

void MemoryCollection::End(const std::string& method) {
  if (after) after(requests_, method);
}

std::string MemoryCollection::Token() const {
  return "e" + std::to_string(epoch_) + "-" + std::to_string(log_.size());
}

void MemoryCollection::Changed(const std::string& href) { log_.push_back(href); }

CollectionInfo MemoryCollection::Probe() {
  Begin("PROPFIND");
  CollectionInfo info;
  info.sync_collection = sync_tokens_;
  End("PROPFIND");
  return info;
}

std::vector<RemoteItem> MemoryCollection::List() {
  Begin("PROPFIND");
  std::vector<RemoteItem> items;
  for (const auto& [href, r] : resources_) {
    items.push_back({href, lists_etags ? r.etag : "", "", ""});
  }
  End("PROPFIND");
  return items;
}

std::optional<CollectionChanges> MemoryCollection::Changes(const std::string& token) {
  Begin("REPORT sync-collection");
  std::optional<CollectionChanges> changes;
  size_t from = 0;
  bool known = token.empty();
  int epoch = 0;
  unsigned long position = 0;
  if (!known && std::sscanf(token.c_str(), "e%d-%lu", &epoch, &position) == 2 && epoch == epoch_ &&
      position <= log_.size()) {
    known = true;
    from = position;
  }
  if (known) {
    changes.emplace();
    changes->token = Token();
    if (token.empty()) {
      for (const auto& [href, r] : resources_) {
        changes->changed.push_back({href, lists_etags ? r.etag : "", "", ""});
      }
    } else {
      std::set<std::string> touched(log_.begin() + static_cast<std::ptrdiff_t>(from), log_.end());
      for (const std::string& href : touched) {
        const auto it = resources_.find(href);
        if (it == resources_.end()) {
          changes->removed.push_back(href);
        } else {
          changes->changed.push_back({href, lists_etags ? it->second.etag : "", "", ""});
        }
      }
    }
  }
  End("REPORT sync-collection");
  return changes;
}

std::vector<RemoteItem> MemoryCollection::Get(const std::vector<std::string>& hrefs) {
  Begin("REPORT calendar-multiget");
  std::vector<RemoteItem> items;
  for (const std::string& href : hrefs) {
    const auto it = resources_.find(href);
    if (it == resources_.end()) continue;
    const auto held = withheld.find(href);
    if (held == withheld.end()) {
      items.push_back({href, it->second.etag, it->second.data, ""});
    } else if (!held->second.empty()) {
      items.push_back({href, "", "", held->second});
    }
  }
  End("REPORT calendar-multiget");
  return items;
}

PutOutcome MemoryCollection::Put(const std::string& href, const std::string& data,
                                 const std::string& if_match) {
  Begin("PUT");
  PutOutcome out;
  const auto it = resources_.find(href);
  const bool there = it != resources_.end();
  if (if_match.empty() ? there : !there || it->second.etag != if_match) {
    out.result = WriteResult::kPreconditionFailed;
  } else {
    const std::string etag = Write(href, data);
    ++writes_;
    if (put_tells_etag) out.etag = etag;
  }
  End("PUT");
  return out;
}

WriteResult MemoryCollection::Remove(const std::string& href, const std::string& if_match) {
  Begin("DELETE");
  WriteResult result = WriteResult::kDone;
  const auto it = resources_.find(href);
  if (it == resources_.end()) {
    result = WriteResult::kGone;
  } else if (it->second.etag != if_match) {
    result = WriteResult::kPreconditionFailed;
  } else {
    Erase(href);
    ++writes_;
  }
  End("DELETE");
  return result;
}

std::string MemoryCollection::Write(const std::string& href, const std::string& data) {
  Resource& r = resources_[href];
  r.etag = "\"" + std::to_string(next_etag_++) + "\"";
  r.data = data;
  Changed(href);
  return r.etag;
}

void MemoryCollection::Erase(std::string href) {
  // By value: href may be the key of the entry it removes.
  if (resources_.erase(href) != 0) Changed(href);
}

}  // namespace test
}  // namespace brimday
