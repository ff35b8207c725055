// UserAgent: the application's version, set once at start-up, and the User-Agent text of the web tools,
// "quv/<version> (+<component>)".
#pragma once

#include <string>
#include <string_view>

namespace quv::user_agent {

// Stores the version; an empty text is ignored.
void setVersion(std::string_view version);
// Forgets the stored version (for tests: the box is process-wide).
void reset();
// The stored version, or "dev" when none was stored.
std::string version();
// "quv/" + version + " (+" + component + ")", with "dev" for an empty version. Reads no shared state.
std::string make(std::string_view component, std::string_view version);
std::string value(std::string_view component);

}  // namespace quv::user_agent
