// The long texts the model reads (persona documents, the classifiers' system prompts), kept as files
// under texts/ and built into the program byte for byte.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace quv::prompt_texts {

// The text of texts/<path> ("personas/architect.md"); the empty text when there is no such file.
std::string_view get(std::string_view path);
// The texts of the files directly in texts/<folder>/, by file name without its extension, sorted by name.
std::vector<std::pair<std::string_view, std::string_view>> inFolder(std::string_view folder);

}  // namespace quv::prompt_texts
