// WindowSource: where a model's context-window figure came from, with the label the context report shows.
#pragma once

#include <string_view>

namespace quv {

enum class WindowSource {
  settings,         // the "context_window" of the user's model row
  signIn,           // the sign-in server's model information
  endpoint,         // the provider's model list
  ollamaLoaded,     // the size the Ollama server's loaded model runs with
  ollamaModelfile,  // the num_ctx parameter of the model's Modelfile
  ollamaCloud,      // the maximum size of an Ollama cloud model
  claudeCLI,        // the Claude CLI's default size
};

// The Korean label of the source.
std::string_view windowSourceText(WindowSource source);

}  // namespace quv
