#include "sync/webdav.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <netinet/in.h>
#include <strings.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "eventfile/error.h"

namespace brimday {

namespace {

constexpr char kDav[] = "DAV:";
constexpr char kCalDav[] = "urn:ietf:params:xml:ns:caldav";

struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextFree {
  void operator()(char* p) const { curl_free(p); }
};

// One part of a parsed URL; empty when the URL has none.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::unique_ptr<char, CurlTextFree> owned(text);
  return text;
}

bool HasPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  const bool has = curl_url_get(url, part, &text, 0) == CURLUE_OK && text != nullptr;
  curl_free(text);
  return has;
}

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendEncoded(std::string& out, unsigned char c, bool keep_slash) {
  static const char kHex[] = "0123456789ABCDEF";
  if (Unreserved(c) || (keep_slash && c == '/')) {
    out += static_cast<char>(c);
  } else {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

std::string Normalise(std::string_view text, bool keep_slash) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      c = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
      // An escaped slash is part of a name, not a separator.
      AppendEncoded(out, c, /*keep_slash=*/false);
    } else {
      AppendEncoded(out, c, keep_slash);
    }
  }
  return out;
}

void InitXml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

struct XmlDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct XmlCtxtFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// What one parse of an answer learnt besides its tree.
struct ParseNotes {
  bool doctype = false;
  // An error other than a namespace's (those leave a tree that reads, its
  // elements in no namespace): the text was not read whole.
  bool broken = false;
  std::string first_error;
};

// libxml2 reports every error here instead of printing it: an answer's
// faults are the server's, and the Error's message names them.
void OnXmlError(void* user, const xmlError* error) {
  auto* context = static_cast<xmlParserCtxt*>(user);
  auto* notes = context != nullptr ? static_cast<ParseNotes*>(context->_private) : nullptr;
  if (notes == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
  if (error->domain != XML_FROM_NAMESPACE) notes->broken = true;
  if (notes->first_error.empty() && error->message != nullptr) {
    notes->first_error = error->message;
  }
}

// Called as a document type declaration begins, before any of its
// declarations is read: the parse ends there, so that no entity is ever
// declared, let alone expanded.
void OnDoctype(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* context = static_cast<xmlParserCtxt*>(user);
  static_cast<ParseNotes*>(context->_private)->doctype = true;
  xmlStopParser(context);
}

// Parses xml without touching the network or any file, and without a DTD.
XmlDocPtr ParseXml(std::string_view xml) {
  InitXml();
  if (xml.size() > static_cast<size_t>(INT32_MAX)) {
    throw Error("the answer is too large to read", Error::Kind::kInvalidInput);
  }
  std::unique_ptr<xmlParserCtxt, XmlCtxtFree> context(xmlNewParserCtxt());
  if (!context || context->sax == nullptr) {
    throw Error("out of memory reading the answer", Error::Kind::kInvalidInput);
  }
  ParseNotes notes;
  context->_private = &notes;
  // A generic lambda, for libxml2 versions that differ in the error's const.
  context->sax->serror = [](void* user, auto* error) { OnXmlError(user, error); };
  context->sax->internalSubset = OnDoctype;
  // Validity errors have a channel of their own that would print.
  context->vctxt.error = nullptr;
  context->vctxt.warning = nullptr;
  // No XML_PARSE_NOENT (entities stay unexpanded), no DTDLOAD or DTDVALID
  // (nothing loaded), NONET (nothing fetched even so). HUGE lifts libxml2's
  // own 10 MB limit on one text node, which a large event with attachments
  // passes: the answer itself is already limited by the client.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
  XmlDocPtr doc(xmlCtxtReadMemory(context.get(), xml.data(), static_cast<int>(xml.size()), nullptr,
                                  nullptr, options));
  context->_private = nullptr;
  if (notes.doctype || (doc && (doc->intSubset != nullptr || doc->extSubset != nullptr))) {
    throw Error("it has a document type declaration", Error::Kind::kInvalidInput);
  }
  // An error reported with a tree still made (libxml2 does so when it gives
  // up on a text node) is an answer not read whole.
  if (!doc || notes.broken) {
    std::string reason = notes.first_error.empty() ? "not XML" : notes.first_error;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    throw Error("it is not well-formed XML (" + Excerpt(reason) + ")", Error::Kind::kInvalidInput);
  }
  return doc;
}

bool Is(const xmlNode* node, const char* ns, const char* name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         node->ns->href != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* Child(const xmlNode* node, const char* ns, const char* name) {
  for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (Is(c, ns, name)) return c;
  }
  return nullptr;
}

// The text of node and everything in it.
std::string Text(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

std::string Trimmed(std::string text) {
  const char* const kSpace = " \t\r\n";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  text.erase(text.find_last_not_of(kSpace) + 1);
  return text.substr(first);
}

// The hrefs directly in node, trimmed.
std::vector<std::string> Hrefs(const xmlNode* node) {
  std::vector<std::string> hrefs;
  for (const xmlNode* h = node->children; h != nullptr; h = h->next) {
    if (!Is(h, kDav, "href")) continue;
    std::string href = Trimmed(Text(h));
    if (!href.empty()) hrefs.push_back(std::move(href));
  }
  return hrefs;
}

// The properties only discovery asks for.
void ReadDiscoveryProp(const xmlNode* p, DavResponse& response) {
  if (Is(p, kDav, "displayname")) {
    response.displayname = Trimmed(Text(p));
  } else if (Is(p, kDav, "current-user-principal")) {
    // <unauthenticated/> in place of an href: no principal.
    const std::vector<std::string> hrefs = Hrefs(p);
    if (!hrefs.empty()) response.principal = hrefs.front();
  } else if (Is(p, kCalDav, "calendar-home-set")) {
    response.calendar_homes = Hrefs(p);
  } else if (Is(p, kCalDav, "supported-calendar-component-set")) {
    response.has_components = true;
    for (const xmlNode* c = p->children; c != nullptr; c = c->next) {
      if (!Is(c, kCalDav, "comp")) continue;
      xmlChar* name = xmlGetProp(c, reinterpret_cast<const xmlChar*>("name"));
      if (name == nullptr) continue;
      if (strcasecmp(reinterpret_cast<const char*>(name), "VEVENT") == 0) {
        response.holds_events = true;
      }
      xmlFree(name);
    }
  }
}

void ReadProp(const xmlNode* prop, DavResponse& response) {
  for (const xmlNode* p = prop->children; p != nullptr; p = p->next) {
    if (Is(p, kDav, "getetag")) {
      response.has_etag = true;
      response.etag = Trimmed(Text(p));
    } else if (Is(p, kDav, "resourcetype")) {
      response.collection = Child(p, kDav, "collection") != nullptr;
      response.calendar = Child(p, kCalDav, "calendar") != nullptr;
    } else if (Is(p, kDav, "supported-report-set")) {
      for (const xmlNode* s = p->children; s != nullptr; s = s->next) {
        if (!Is(s, kDav, "supported-report")) continue;
        // RFC 3253 wraps the report's name in <report>; Xandikos names it
        // bare, and a client that read only the one would list the whole
        // calendar at every sync there.
        const xmlNode* report = Child(s, kDav, "report");
        if ((report != nullptr && Child(report, kDav, "sync-collection") != nullptr) ||
            Child(s, kDav, "sync-collection") != nullptr) {
          response.sync_collection = true;
        }
      }
    } else if (Is(p, kCalDav, "calendar-data")) {
      response.has_calendar_data = true;
      response.calendar_data = Text(p);
    } else {
      ReadDiscoveryProp(p, response);
    }
  }
}

}  // namespace

std::string RequestLinePath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    const bool escape =
        c == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0;
    if (c <= 0x20 || c >= 0x7f || c == '?' || c == '#' || (c == '%' && !escape)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
  std::unique_ptr<CURLU, CurlUrlFree> url(curl_url());
  if (!url || reference.find_first_of(" \t\r\n") != std::string::npos ||
      curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  return Part(url.get(), CURLUPART_URL);
}

bool IsLoopbackHost(std::string_view host) {
  if (host.size() == 9 && strncasecmp(host.data(), "localhost", 9) == 0) return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string address(host.substr(1, host.size() - 2));
    in6_addr a6;
    return inet_pton(AF_INET6, address.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  const std::string address(host);
  in_addr a4;
  return inet_pton(AF_INET, address.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

CollectionUrl ParseCollectionUrl(const std::string& url) {
  // Quoted only when it cannot hold a password.
  const std::string named =
      url.find('@') == std::string::npos ? Excerpt(url) : std::string("the calendar's URL");
  const std::string expected =
      " is not the URL of a calendar: it must start with https:// (or http:// for this "
      "machine's own address)";
  std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
  if (!parsed) throw Error("out of memory", Error::Kind::kInvalidInput);
  if (url.find_first_of(" \t\r\n") != std::string::npos ||
      curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    throw Error(named + expected, Error::Kind::kInvalidInput);
  }
  const std::string scheme = Part(parsed.get(), CURLUPART_SCHEME);
  if (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0) {
    throw Error(named + expected, Error::Kind::kInvalidInput);
  }
  if (HasPart(parsed.get(), CURLUPART_USER) || HasPart(parsed.get(), CURLUPART_PASSWORD) ||
      HasPart(parsed.get(), CURLUPART_OPTIONS)) {
    throw Error(
        "the calendar's URL must not hold a user name or password; give the user name "
        "on its own",
        Error::Kind::kInvalidInput);
  }
  if (HasPart(parsed.get(), CURLUPART_QUERY) || HasPart(parsed.get(), CURLUPART_FRAGMENT)) {
    throw Error(named + " is not the URL of a calendar: it has a query or a fragment (?, #)",
                Error::Kind::kInvalidInput);
  }
  CollectionUrl result;
  result.host = Part(parsed.get(), CURLUPART_HOST);
  if (result.host.empty()) throw Error(named + expected, Error::Kind::kInvalidInput);
  result.loopback = IsLoopbackHost(result.host);
  const bool secure = strcasecmp(scheme.c_str(), "https") == 0;
  result.authority = result.host;
  // A port only when it is not the scheme's own, so that one server has
  // one origin however its URLs spell it.
  const std::string port = Part(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  if (!port.empty()) result.authority += ":" + port;
  result.origin = (secure ? "https://" : "http://") + result.authority;
  const std::string written = Part(parsed.get(), CURLUPART_PATH);
  result.request_path = RequestLinePath(written);
  if (result.request_path.empty() || result.request_path.front() != '/') {
    result.request_path.insert(0, "/");
  }
  result.path = NormalPath(written);
  if (result.path.empty() || result.path.front() != '/') result.path.insert(0, "/");
  if (result.path.back() != '/') result.path += '/';
  result.url = result.origin + result.path;
  if (!secure && !result.loopback) {
    throw Error(result.url +
                    " is not safe: plain http:// sends the password and the events "
                    "unencrypted; use https://",
                Error::Kind::kInvalidInput);
  }
  return result;
}

std::string NormalPath(std::string_view path) { return Normalise(path, /*keep_slash=*/true); }

std::string PathSegment(std::string_view name) {
  std::string out;
  for (const char c : name) AppendEncoded(out, static_cast<unsigned char>(c), false);
  return out;
}

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr char kNamespaces[] = "xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"";

}  // namespace

std::string ProbeRequestBody() {
  return std::string(kXmlDeclaration) + "<D:propfind " + kNamespaces +
         "><D:prop><D:resourcetype/><D:supported-report-set/></D:prop></D:propfind>";
}

std::string ListRequestBody() {
  return std::string(kXmlDeclaration) + "<D:propfind " + kNamespaces +
         "><D:prop><D:resourcetype/><D:getetag/></D:prop></D:propfind>";
}

std::string DiscoveryRequestBody() {
  return std::string(kXmlDeclaration) + "<D:propfind " + kNamespaces +
         "><D:prop><D:resourcetype/><D:displayname/><D:current-user-principal/>"
         "<C:calendar-home-set/><C:supported-calendar-component-set/></D:prop></D:propfind>";
}

std::string HomeListRequestBody() {
  return std::string(kXmlDeclaration) + "<D:propfind " + kNamespaces +
         "><D:prop><D:resourcetype/><D:displayname/><C:supported-calendar-component-set/>"
         "</D:prop></D:propfind>";
}

std::string MakeCalendarRequestBody(std::string_view display_name) {
  return std::string(kXmlDeclaration) + "<C:mkcalendar " + kNamespaces +
         "><D:set><D:prop><D:displayname>" + XmlText(display_name) +
         "</D:displayname><C:supported-calendar-component-set><C:comp name=\"VEVENT\"/>"
         "</C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>";
}

std::string SyncCollectionRequestBody(std::string_view token) {
  return std::string(kXmlDeclaration) + "<D:sync-collection " + kNamespaces + "><D:sync-token>" +
         XmlText(token) +
         "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop>"
         "</D:sync-collection>";
}

std::string MultigetRequestBody(const std::vector<std::string>& paths) {
  std::string body = std::string(kXmlDeclaration) + "<C:calendar-multiget " + kNamespaces +
                     "><D:prop><D:getetag/><C:calendar-data/></D:prop>";
  for (const std::string& path : paths) body += "<D:href>" + XmlText(path) + "</D:href>";
  return body + "</C:calendar-multiget>";
}

int StatusCodeOf(std::string_view line) {
  const size_t space = line.find(' ');
  if (line.substr(0, 5) != "HTTP/" || space == std::string_view::npos || line.size() < space + 4) {
    return 0;
  }
  int code = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > space + 4 && line[space + 4] != ' ') return 0;
  return code;
}

Multistatus ReadMultistatus(std::string_view xml) {
  const XmlDocPtr doc = ParseXml(xml);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!Is(root, kDav, "multistatus")) {
    throw Error("it is not a WebDAV multistatus", Error::Kind::kInvalidInput);
  }
  Multistatus result;
  for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
    if (Is(node, kDav, "sync-token")) {
      result.sync_token = Trimmed(Text(node));
      continue;
    }
    if (!Is(node, kDav, "response")) continue;
    DavResponse response;
    bool has_href = false;
    for (const xmlNode* part = node->children; part != nullptr; part = part->next) {
      if (Is(part, kDav, "href") && !has_href) {
        // A response may name several hrefs (one status for all); the
        // answers this program asks for name one.
        response.href = Trimmed(Text(part));
        has_href = true;
      } else if (Is(part, kDav, "status")) {
        response.status = StatusCodeOf(Trimmed(Text(part)));
        if (response.status == 0) response.status = -1;
      } else if (Is(part, kDav, "propstat")) {
        const xmlNode* status = Child(part, kDav, "status");
        const int code = status != nullptr ? StatusCodeOf(Trimmed(Text(status))) : 0;
        const xmlNode* prop = Child(part, kDav, "prop");
        if (code >= 200 && code < 300 && prop != nullptr) ReadProp(prop, response);
      }
    }
    if (!has_href) throw Error("a response names no href", Error::Kind::kInvalidInput);
    result.responses.push_back(std::move(response));
  }
  return result;
}

bool IsInvalidSyncTokenError(std::string_view xml) {
  try {
    const XmlDocPtr doc = ParseXml(xml);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    return Is(root, kDav, "error") && Child(root, kDav, "valid-sync-token") != nullptr;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace brimday
