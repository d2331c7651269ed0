#ifndef BRIMDAY_TESTS_SYNC_MEMORY_COLLECTION_H_
#define BRIMDAY_TESTS_SYNC_MEMORY_COLLECTION_H_

// A calendar collection held in memory, as a CalDAV server keeps one:
// resources with ETags that change on every write, sync tokens (RFC 6578)
// that it may forget, and conditional writes that fail with a 412. Besides
// the sync's calls it lets a test act as a second client behind the sync's
// back, and run code before and after each call: another client's write
// between the sync's read and its write, or a "kill" (an exception the sync
// does not catch) before a request reaches the server or after the server
// has done it but before the answer arrives.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sync/collection.h"

namespace brimday {
namespace test {

class MemoryCollection : public Collection {
 public:
  struct Resource {
    std::string etag;
    std::string data;
  };

  // sync_tokens: whether the collection offers sync-collection.
  explicit MemoryCollection(bool sync_tokens = true) : sync_tokens_(sync_tokens) {}

  CollectionInfo Probe() override;
  std::vector<RemoteItem> List() override;
  std::optional<CollectionChanges> Changes(const std::string& token) override;
  std::vector<RemoteItem> Get(const std::vector<std::string>& hrefs) override;
  PutOutcome Put(const std::string& href, const std::string& data,
                 const std::string& if_match) override;
  WriteResult Remove(const std::string& href, const std::string& if_match) override;
  std::string HrefFor(const std::string& name) const override { return "/cal/" + name; }
  int requests() const override { return requests_; }

  // A second client's writes, unconditional and not counted as requests.
  // Write returns the new ETag.
  std::string Write(const std::string& href, const std::string& data);
  void Erase(std::string href);
  // Forgets every token given so far, as a server whose tokens expire.
  void ForgetTokens() { ++epoch_; }
  // Removes href as a server that never tells the removal in its changes
  // since a token (a full listing no longer has it).
  void EraseUnreported(const std::string& href) { resources_.erase(href); }

  const std::map<std::string, Resource>& resources() const { return resources_; }
  // How many writes (Put, Remove) the sync has made that changed something.
  int writes() const { return writes_; }

  // Run before each request reaches the collection, and after it has done
  // its work but before the answer goes back, with the request's number
  // (counting from 1 over the collection's life) and its method. Either may
  // change the collection or throw.
  std::function<void(int call, const std::string& method)> before;
  std::function<void(int call, const std::string& method)> after;
  // Whether Put tells the new ETag (a server need not).
  bool put_tells_etag = true;
  // Whether listings and changes tell each resource's ETag.
  bool lists_etags = true;
  // Hrefs Get withholds although they are there: given with that problem,
  // or left out when it is empty.
  std::map<std::string, std::string> withheld;

 private:
  void Begin(const std::string& method);
  void End(const std::string& method);
  std::string Token() const;
  void Changed(const std::string& href);

  bool sync_tokens_;
  std::map<std::string, Resource> resources_;
  // Which href each change touched, in order: a token is an index into it.
  std::vector<std::string> log_;
  int epoch_ = 1;
  int next_etag_ = 1;
  int requests_ = 0;
  int writes_ = 0;
};

}  // namespace test
}  // namespace brimday

#endif  // BRIMDAY_TESTS_SYNC_MEMORY_COLLECTION_H_
