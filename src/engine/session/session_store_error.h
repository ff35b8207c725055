// Failures of the session store: its own three cases, plus the file and decoding failures that pass
// through from the operations underneath.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "engine/base/files.h"

namespace quv {

struct SessionStoreError {
  // The session's file is missing or unreadable, could not be created, or the id is refused.
  struct NotFound {
    std::string id;
    bool operator==(const NotFound&) const = default;
  };
  // The transcript does not begin with a header event that carries a format version.
  struct MissingHeader {
    std::string id;
    bool operator==(const MissingHeader&) const = default;
  };
  // The header's format version is newer than this build reads.
  struct UnsupportedFormat {
    std::int64_t version = 0;
    bool operator==(const UnsupportedFormat&) const = default;
  };
  // A stored record (a meta file, an event to be written) that does not map to or from JSON.
  struct Decoding {
    std::string message;
    bool operator==(const Decoding&) const = default;
  };
  // A file operation that failed, passed through.
  struct File {
    files::FileError error;
    bool operator==(const File& o) const { return error.code == o.error.code && error.path == o.error.path; }
  };

  std::variant<NotFound, MissingHeader, UnsupportedFormat, Decoding, File> value;

  static SessionStoreError notFound(std::string id) { return {NotFound{std::move(id)}}; }
  static SessionStoreError missingHeader(std::string id) { return {MissingHeader{std::move(id)}}; }
  static SessionStoreError unsupportedFormat(std::int64_t v) { return {UnsupportedFormat{v}}; }
  static SessionStoreError decoding(std::string message) { return {Decoding{std::move(message)}}; }
  static SessionStoreError file(files::FileError e) { return {File{std::move(e)}}; }

  std::string describe() const;
  bool operator==(const SessionStoreError&) const = default;
};

}  // namespace quv
