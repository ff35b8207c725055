// The exchange of two entries of one folder in one step (renameat2 with RENAME_EXCHANGE), which scripts/install
// runs as `quv-update-helper exchange <folder> <name> <name>` to trade a new version tree for an old one:
// neither name is ever missing, so a program running from the old tree keeps all its files under the other
// name and a reader of the folder by path always finds one whole tree. Both names must be single entries of
// the folder (no "/", no "." or "..", not the same) that are there; nothing else is done.
#pragma once

#include <filesystem>
#include <string_view>

namespace quv::folder_exchange {

inline constexpr std::string_view commandName = "exchange";

// Trades `first` and `second` in `folder`; the exit status (0 when traded, 1 when refused or failed, with the
// reason as one line on `errors`).
int exchange(const std::filesystem::path& folder, std::string_view first, std::string_view second, int errors);

}  // namespace quv::folder_exchange
