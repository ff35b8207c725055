// WebFetchTool: the "WebFetch" tool. It fetches one public http(s) URL and returns the page as text: HTML
// as Markdown, plain text, Markdown, JSON, XML, CSV and YAML as they are; at most 1 MiB is accepted and
// 50,000 characters returned. Same-origin redirects are followed (at most 5); another origin is reported.
// Private, loopback and link-local destinations are refused unless the call's policy allows them, and a
// verified public host is reached over a connection pinned to the addresses that were checked.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/foundation/tool.h"
#include "engine/net/host_resolver.h"
#include "engine/net/http_client.h"
#include "engine/net/http_transport.h"
#include "engine/net/proxy_detector.h"

namespace quv {

class WebFetchTool final : public Tool {
 public:
  static constexpr std::size_t downloadCap = 1'048'576;
  static constexpr std::size_t outputCap = 50'000;
  static constexpr int maxRedirects = 5;

  // The process's session client: 1 MiB + 1 byte of body at most, 45 s, no redirect followed.
  static std::shared_ptr<const HTTPClient> sharedClient();
  // The process's transport: requests with a verified target over the pinned client (30 s, 32 KiB of
  // head, 100 fields, 1 MiB + 1 byte of body), all others over the session client.
  static std::shared_ptr<const HTTPTransport> defaultTransport();
  // A tool over the default transport, the system resolver and the proxy environment.
  static std::shared_ptr<WebFetchTool> standard();

  WebFetchTool(std::shared_ptr<const HTTPTransport> transport, HostResolver resolver, ProxyDetector proxy);
  // Over a client: used as it is when it is also a transport, else carried by an HTTPClientTransport.
  static std::shared_ptr<WebFetchTool> overClient(std::shared_ptr<const HTTPClient> client, HostResolver resolver,
                                                  ProxyDetector proxy);

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  bool parallelSafe() const override { return true; }
  CallTarget target() const override { return CallTarget::fetchedURL; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  // The answer to a 2xx body: Markdown for HTML, the text for the text types, a refusal otherwise.
  static ToolOutput render(const std::optional<std::string>& contentType, std::string_view body);
  // The text, or its first 50,000 characters followed by the cut note.
  static std::string cut(std::string text);

  const std::shared_ptr<const HTTPTransport> transport;
  const HostResolver resolver;
  const ProxyDetector proxy;
};

}  // namespace quv
