/*
 * Maps each source of a context-window figure to its fixed Korean label.
 */
#include "engine/providers/window_source.h"

namespace quv {

std::string_view windowSourceText(WindowSource source) {
  // Without a `default` case, compilers can warn when a new enumerator has no label; a value
  // outside the enum gets an empty one.
  switch (source) {
    case WindowSource::settings:
      return "모델 표의 context_window";
    case WindowSource::signIn:
      return "로그인 서버의 모델 정보";
    case WindowSource::endpoint:
      return "provider의 모델 목록";
    case WindowSource::ollamaLoaded:
      return "Ollama 서버, 불러온 모델이 쓰는 크기 (/api/ps)";
    case WindowSource::ollamaModelfile:
      return "Ollama 서버, Modelfile num_ctx (/api/show)";
    case WindowSource::ollamaCloud:
      return "Ollama 클라우드 모델의 최대 크기 (/api/show)";
    case WindowSource::claudeCLI:
      return "claude CLI의 기본 크기";
  }
  return {};
}

}  // namespace quv
