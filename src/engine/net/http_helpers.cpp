/*
 * Builds URLs and form bodies on the way out and reads JSON answers on the way back. The two
 * encoders share the hex writer but differ in what they keep: the form encoder decodes whole
 * characters and judges them by Unicode category, while percentEncoded judges single bytes. The
 * readers report unusable input as nullopt.
 */
#include "engine/net/http_helpers.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "engine/base/text.h"

namespace quv::http {

namespace {

bool keptUnencoded(UChar32 c) {
  if (c == '-' || c == '.' || c == '_' || c == '~') return true;
  if (c < 0) return false;
  auto mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

void appendPercent(std::string& out, unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

// Walks character by character: a kept one is copied with its original bytes, any other is escaped
// byte by byte. A space becomes "%20", not "+", and the euro sign, a symbol, becomes "%E2%82%AC".
void appendEncoded(std::string& out, std::string_view text) {
  auto percent = [&](unsigned char byte) { appendPercent(out, byte); };
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    // Moves i past the character; ill-formed bytes give a negative c, so they are escaped as they
    // stand.
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && keptUnencoded(c)) {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      for (int32_t k = start; k < i; ++k) percent(bytes[k]);
    }
  }
}

}  // namespace

std::string url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string out(base);
  out += '/';
  out += path;
  return out;
}

HTTPRequest post(std::string url, const FormPairs& pairs) {
  HTTPRequest request;
  request.url = std::move(url);
  request.timeout = std::chrono::seconds(60);
  request.method = "POST";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = form(pairs);
  return request;
}

// Separators inside names and values are escaped, so the pair {"a b", "1&2"} gives "a%20b=1%262"
// and cannot be read as two pairs.
std::string form(const FormPairs& pairs) {
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '&';
    appendEncoded(out, pairs[i].first);
    out += '=';
    appendEncoded(out, pairs[i].second);
  }
  return out;
}

std::string percentEncoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      appendPercent(out, c);
    }
  }
  return out;
}

std::optional<JSONObject> object(std::string_view body) {
  // Checked before validation and parsing, so an oversized body costs neither; exactly
  // maxObjectBytes still passes.
  if (body.size() > maxObjectBytes) return std::nullopt;
  auto parsed = text::isValidUTF8(body) ? JSONValue::parse(body) : JSONValue::parse(text::repairUTF8(body));
  if (!parsed) return std::nullopt;
  if (auto* members = parsed->asObject()) return std::move(*members);
  return std::nullopt;
}

std::optional<std::string> code(const JSONValue* value) {
  if (!value) return std::nullopt;
  const std::string* text = value->asString();
  if (!text || text->empty() || text->size() > 64) return std::nullopt;
  // "slow_down" passes here, while "2fa" and "Slow" are refused.
  if ((*text)[0] < 'a' || (*text)[0] > 'z') return std::nullopt;
  for (char c : *text) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!allowed) return std::nullopt;
  }
  return *text;
}

std::optional<std::string> code(const std::optional<JSONValue>& value) { return code(value ? &*value : nullptr); }

}  // namespace quv::http
