// BugTools: the client of the bug board, an MCP server with the tools "bug_report" and "bug_mine". It finds the
// board among the manager's servers, checks a report before it is sent (kind, product, title, body, up to three
// images), lists the user's reports and files new ones, and offers the tables of the report form: kinds,
// products and hints when a report's text seems to hold a secret. Counts of characters are grapheme clusters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dispatch/dispatch_error.h"
#include "engine/json/decode_error.h"
#include "engine/json/json_value.h"
#include "engine/mcp/mcp_connection.h"
#include "engine/mcp/mcp_manager.h"

namespace quv {

// Why a report cannot be made or the board not reached; its description is shown to the user as it is.
struct BugError {
  enum class Kind {
    titleTooLong,   // number: the title's length
    bodyTooLong,    // number: the body's length
    tooManyImages,  // number: the number of images
    imageTooLarge,  // number: the image's position, from 1
    badProduct,     // text: the product code
    badKind,        // text: the kind
    noServer,
    noBuildServer,  // signed in personally, and the build has no dispatch server to connect
    connecting,
    unreachable,
    emptyTitle,
    emptyBody,
    notAnImage,
  };
  Kind kind = Kind::noServer;
  std::int64_t number = 0;
  std::string text;

  std::string describe() const;
  friend bool operator==(const BugError&, const BugError&) = default;
};

// One report on the board.
struct BugItem {
  std::string id;
  std::string kind = "bug";  // "bug" or "improvement"
  std::string product;
  std::string title;
  std::string status;
  std::string note;
  std::int64_t imageCount = 0;
  std::string createdAt;
  std::string updatedAt;

  BugItem() = default;
  // An unknown kind becomes "bug".
  BugItem(std::string id, std::string kind, std::string product, std::string title, std::string status,
          std::string note, std::int64_t imageCount, std::string createdAt, std::string updatedAt);

  // The last change, else the creation.
  const std::string& when() const { return updatedAt.empty() ? createdAt : updatedAt; }

  // Every member optional (absent and null take defaults); a member of the wrong kind fails.
  static std::expected<BugItem, DecodeError> read(const JSONValue& value);
  JSONValue json() const;
  friend bool operator==(const BugItem&, const BugItem&) = default;
};

struct BugImage {
  std::string mimeType;  // as declared
  std::string data;      // the image's bytes

  // "image/png", "image/jpeg" or "image/webp" by the first bytes; nothing for anything else.
  static std::optional<std::string_view> mimeTypeOf(std::string_view bytes);
  friend bool operator==(const BugImage&, const BugImage&) = default;
};

// A checked report, ready to send.
struct BugDraft {
  std::string kind = "bug";
  std::string product;
  std::string title;
  std::string body;
  std::vector<BugImage> images;
  friend bool operator==(const BugDraft&, const BugDraft&) = default;
};

class BugTools {
 public:
  static constexpr std::string_view reportTool = "bug_report";
  static constexpr std::string_view mineTool = "bug_mine";
  static constexpr std::string_view defaultKind = "bug";
  static constexpr std::size_t titleMax = 200;
  static constexpr std::size_t bodyMax = 16384;
  static constexpr std::size_t imagesMax = 3;
  static constexpr std::size_t imageMaxBytes = 1048576;
  static constexpr std::int64_t mineMax = 50;
  static constexpr std::size_t versionMax = 100;  // characters of the version and the system sent

  struct Choice {
    std::string value;
    std::string label;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

  explicit BugTools(std::shared_ptr<MCPConnection> connection) : connection_(std::move(connection)) {}
  const std::shared_ptr<MCPConnection>& connection() const { return connection_; }

  static const std::vector<std::string>& tools();
  static const std::vector<Choice>& kinds();
  static const std::vector<Choice>& products();

  // The board's connection; `connecting` while any server connects, `unreachable` when the board failed for
  // another reason than a refused sign-in, else `noServer`.
  static std::expected<BugTools, BugError> find(const MCPManager& manager);

  // The user's reports, in the board's order.
  DispatchResult<std::vector<BugItem>> mine(const MCPCallScope& scope = {}) const;
  // Files a report; the version and the system are cut to 100 characters and left out when empty.
  DispatchResult<BugItem> report(const BugDraft& draft, const std::optional<std::string>& version,
                                 const std::optional<std::string>& os, const MCPCallScope& scope = {}) const;

  // Checks a report in a fixed order and gives the first failure.
  static std::expected<BugDraft, BugError> draft(std::string_view product, std::string_view kind,
                                                 std::string_view title, std::string_view body,
                                                 std::vector<BugImage> images);
  // The hints of every secret pattern found in the text, in table order; the text is not changed.
  static std::vector<std::string> secretHints(std::string_view text);
  static std::string kindLabel(std::string_view kind);
  static bool isKind(std::string_view kind);

 private:
  std::shared_ptr<MCPConnection> connection_;
};

}  // namespace quv
