// Korean particles after a name: 을/를, 은/는, 이/가, 와/과 and (으)로 chosen by how the name ends when read
// aloud. A Hangul syllable is read as written, a Latin letter by its Korean letter name ("t" is 티, "l" is
// 엘), a digit by its Korean reading (1 is 일, 10 is 십); closing brackets, quotes and other marks after the
// last such character are skipped. A name whose end cannot be read gets the paired form ("을(를)").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quv::korean {

enum class Particle {
  object,     // 을 / 를
  topic,      // 은 / 는
  subject,    // 이 / 가
  with,       // 과 / 와
  direction,  // 으로 / 로 (로 also after ㄹ)
};

// The particle that follows `name`.
std::string_view particleFor(std::string_view name, Particle particle);
// `name` followed by its particle.
std::string withParticle(std::string_view name, Particle particle);

// A particle written at the start of `text` (either form of a pair, or the paired form such as "을(를)" or
// "(으)로"), as a text that puts a fixed particle after a placeholder has it. A one-syllable form counts only
// where no Hangul syllable follows it (so "이다" or "가게" are not particles); 으로 and 로 may be followed
// by 는. The result names the particle and how many bytes of `text` it takes.
struct WrittenParticle {
  Particle particle;
  std::size_t length;
};
std::optional<WrittenParticle> particleAt(std::string_view text);

}  // namespace quv::korean
