#include "engine/base/korean_particles.h"

#include <array>
#include <vector>

#include "engine/base/text.h"

namespace quv::korean {

namespace {

// How a name ends when read aloud: the last syllable without a final consonant, with ㄹ, with another one.
enum class Ending { vowel, rieul, consonant, unreadable };

bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isLatin(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Ending syllableEnding(char32_t c) {
  const auto final = (c - 0xAC00) % 28;
  if (final == 0) return Ending::vowel;
  return final == 8 ? Ending::rieul : Ending::consonant;
}

// Korean letter names: 에이 비 씨 디 이 에프 지 에이치 아이 제이 케이 엘 엠 엔 오 피 큐 알 에스 티 유 브이
// 더블유 엑스 와이 제트; only 엘, 엠, 엔 and 알 end in a consonant.
Ending letterEnding(char32_t c) {
  switch (c | 0x20) {
    case 'l':
    case 'r': return Ending::rieul;
    case 'm':
    case 'n': return Ending::consonant;
    default: return Ending::vowel;
  }
}

// 영 일 이 삼 사 오 육 칠 팔 구.
Ending digitEnding(char32_t c) {
  static constexpr std::array<Ending, 10> endings{Ending::consonant, Ending::rieul,     Ending::vowel,
                                                  Ending::consonant, Ending::vowel,     Ending::vowel,
                                                  Ending::consonant, Ending::rieul,     Ending::rieul,
                                                  Ending::vowel};
  return endings[c - '0'];
}

// A number read as a whole ends in the unit of its trailing zeros (십 백 천 만 억 조 경); one that starts
// with 0 ("007") or has a single digit is read digit by digit.
Ending numberEnding(const std::u32string& digits) {
  std::size_t zeros = 0;
  while (zeros < digits.size() && digits[digits.size() - 1 - zeros] == '0') ++zeros;
  if (digits.size() == 1 || digits.front() == '0' || zeros == 0) return digitEnding(digits.back());
  // 십 백 천 만 억 end in a consonant, 조 (twelve to fifteen zeros) in a vowel, 경 in a consonant.
  return zeros >= 12 && zeros <= 15 ? Ending::vowel : Ending::consonant;
}

std::vector<char32_t> scalars(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto read = text::scalarAt(utf8, at);
    out.push_back(read.scalar);
    at += read.length;
  }
  return out;
}

bool isLetterOrNumber(char32_t c) {
  std::string one;
  text::appendScalar(one, c);
  return text::isLetterOrNumber(one);
}

Ending endingOf(std::string_view name) {
  const auto cs = scalars(name);
  for (std::size_t i = cs.size(); i-- > 0;) {
    const char32_t c = cs[i];
    if (isHangulSyllable(c)) return syllableEnding(c);
    if (isLatin(c)) return letterEnding(c);
    if (isDigit(c)) {
      // The whole number, with its thousands commas ("1,000") taken out.
      std::u32string digits;
      std::size_t j = i + 1;
      while (j > 0) {
        if (isDigit(cs[j - 1])) {
          digits.insert(digits.begin(), cs[j - 1]);
          --j;
        } else if (cs[j - 1] == ',' && j >= 2 && isDigit(cs[j - 2]) && digits.size() % 3 == 0 && !digits.empty()) {
          --j;
        } else {
          break;
        }
      }
      return numberEnding(digits);
    }
    if (isLetterOrNumber(c)) return Ending::unreadable;
  }
  return Ending::unreadable;
}

struct Forms {
  std::string_view afterConsonant;
  std::string_view afterVowel;
  std::string_view paired;
};

Forms formsOf(Particle particle) {
  switch (particle) {
    case Particle::object: return {"을", "를", "을(를)"};
    case Particle::topic: return {"은", "는", "은(는)"};
    case Particle::subject: return {"이", "가", "이(가)"};
    case Particle::with: return {"과", "와", "와(과)"};
    case Particle::direction: return {"으로", "로", "(으)로"};
  }
  return {};
}

}  // namespace

std::string_view particleFor(std::string_view name, Particle particle) {
  const Forms forms = formsOf(particle);
  switch (endingOf(name)) {
    case Ending::vowel: return forms.afterVowel;
    case Ending::rieul: return particle == Particle::direction ? forms.afterVowel : forms.afterConsonant;
    case Ending::consonant: return forms.afterConsonant;
    case Ending::unreadable: return forms.paired;
  }
  return forms.paired;
}

std::string withParticle(std::string_view name, Particle particle) {
  std::string out(name);
  out += particleFor(name, particle);
  return out;
}

std::optional<WrittenParticle> particleAt(std::string_view text) {
  struct Written {
    std::string_view form;
    Particle particle;
    bool paired;
  };
  // Longest forms first, so "으로" is not read as a lone "으" and "을(를)" not as "을".
  static constexpr std::array<Written, 19> forms{{
      {"을(를)", Particle::object, true},    {"를(을)", Particle::object, true},
      {"은(는)", Particle::topic, true},     {"는(은)", Particle::topic, true},
      {"이(가)", Particle::subject, true},   {"가(이)", Particle::subject, true},
      {"와(과)", Particle::with, true},      {"과(와)", Particle::with, true},
      {"(으)로", Particle::direction, true}, {"으로", Particle::direction, false},
      {"을", Particle::object, false},       {"를", Particle::object, false},
      {"은", Particle::topic, false},        {"는", Particle::topic, false},
      {"이", Particle::subject, false},      {"가", Particle::subject, false},
      {"와", Particle::with, false},         {"과", Particle::with, false},
      {"로", Particle::direction, false},
  }};
  for (const auto& written : forms) {
    if (!text.starts_with(written.form)) continue;
    const std::string_view rest = text.substr(written.form.size());
    if (!written.paired && !rest.empty() && isHangulSyllable(text::scalarAt(rest, 0).scalar)) {
      if (!(written.particle == Particle::direction && rest.starts_with("는"))) continue;
    }
    return WrittenParticle{written.particle, written.form.size()};
  }
  return std::nullopt;
}

}  // namespace quv::korean
