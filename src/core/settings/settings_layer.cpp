/*
 * Maps each settings layer to its stored name, its shown label and the reason it locks a row.
 */
#include "core/settings/settings_layer.h"

namespace quv::settings_layer {

std::string_view rawValue(SettingsLayer layer) {
  switch (layer) {
    case SettingsLayer::user: return "user";
    case SettingsLayer::project: return "project";
    case SettingsLayer::local: return "local";
    case SettingsLayer::managed: return "managed";
  }
  // Reached only by a value outside the enumerators; the cases above return for each named layer.
  return "user";
}

std::optional<SettingsLayer> fromRaw(std::string_view text) {
  // Searches through rawValue, so both directions share one spelling. The match is exact: "User"
  // gives nothing.
  for (SettingsLayer layer : allCases) {
    if (rawValue(layer) == text) return layer;
  }
  return std::nullopt;
}

std::string_view label(SettingsLayer layer) {
  switch (layer) {
    case SettingsLayer::user: return "사용자";
    case SettingsLayer::project: return "프로젝트";
    case SettingsLayer::local: return "프로젝트 로컬";
    case SettingsLayer::managed: return "관리자";
  }
  return "사용자";
}

// The user layer has no reason because edits are written there. SettingRow::derive shows any other
// reason as the row's lock line.
std::optional<std::string_view> lockReason(SettingsLayer layer) {
  switch (layer) {
    case SettingsLayer::user: return std::nullopt;
    case SettingsLayer::project:
      return "프로젝트 설정(.quv/config.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다";
    case SettingsLayer::local:
      return "프로젝트 로컬 설정(.quv/config.local.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다";
    case SettingsLayer::managed: return "관리자 설정(managed)이 정한 값이라 바꿀 수 없습니다";
  }
  return std::nullopt;
}

}  // namespace quv::settings_layer
