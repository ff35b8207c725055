// The texts that both the new-project run and the new-project options give.
#pragma once

#include <string_view>

#include "engine/workflow/init/init_connect.h"

namespace quv::workflow::workflow_new_texts {

inline constexpr std::string_view glabMissing = WorkflowInit::glabMissing;
inline constexpr std::string_view noLogin =
    "glab이 로그인한 GitLab이 없다 — 다음: glab auth login --hostname <GitLab 호스트>";

}  // namespace quv::workflow::workflow_new_texts
