// The models page's sections of the wrapped CLIs: the Claude CLI, and each CLI agent over a local Ollama
// server. A section keeps nothing of its own: it is built from the app model's published wrapper state and
// the user's settings file (read afresh each time, an unreadable file showing the switch off), and every
// control calls the app model.
#pragma once

#include <QtWidgets/QWidget>

#include "app/settings/settings_form.h"
#include "engine/agentcli/ollama_wrapper.h"

namespace quv::app {

class AppModel;
class AccountModels;
struct ViewEnv;

// The Claude CLI's section: its switch, a busy line while the CLI is looked at, its problem (with the
// terminal sign-in when it is not signed in and a session is selected), and when on its path, its rows in
// the model menu and a reload of its model list.
FormSection* claudeWrapperSection(AppModel& model, AccountModels& account, const ViewEnv& view);
// An Ollama-backed wrapper's section: the same for the CLI and its server, the unreachable server shown
// as the text that says it is checked again by itself.
FormSection* ollamaWrapperSection(AppModel& model, AccountModels& account, const OllamaWrapper& wrapper,
                                  const ViewEnv& view);

}  // namespace quv::app
