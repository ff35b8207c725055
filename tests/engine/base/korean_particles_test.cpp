#include "engine/base/korean_particles.h"

#include <gtest/gtest.h>

namespace quv::korean {
namespace {

TEST(KoreanParticles, FollowTheNameAsReadAloud) {
  struct Case {
    const char* name;
    const char* object;     // 을/를
    const char* topic;      // 은/는
    const char* subject;    // 이/가
    const char* with;       // 과/와
    const char* direction;  // 으로/로
  };
  const Case cases[] = {
      // Hangul: no final, a final ㄹ (로 as after a vowel), another final.
      {"세션", "을", "은", "이", "과", "으로"},
      {"버그", "를", "는", "가", "와", "로"},
      {"파일", "을", "은", "이", "과", "로"},
      // Latin letters by their names: 티, 엘, 엠, 엔, 알, 에스.
      {"fake-gpt", "를", "는", "가", "와", "로"},
      {"Model", "을", "은", "이", "과", "로"},
      {"llama3:8b-m", "을", "은", "이", "과", "으로"},
      {"qwen", "을", "은", "이", "과", "으로"},
      {"GPT-4R", "을", "은", "이", "과", "로"},
      {"claude-sonnet-4-5s", "를", "는", "가", "와", "로"},
      // Digits by their readings: 영 일 이 삼 사 오 육 칠 팔 구; a number by its last unit.
      {"0.2.0", "을", "은", "이", "과", "으로"},
      {"0.2.1", "을", "은", "이", "과", "로"},
      {"404", "를", "는", "가", "와", "로"},
      {"v3", "을", "은", "이", "과", "으로"},
      {"gpt-5", "를", "는", "가", "와", "로"},
      {"6", "을", "은", "이", "과", "으로"},
      {"9", "를", "는", "가", "와", "로"},
      {"10", "을", "은", "이", "과", "으로"},     // 십
      {"1,000", "을", "은", "이", "과", "으로"},  // 천
      {"007", "을", "은", "이", "과", "로"},      // 영영칠
      // Marks after the name are not read; a name that cannot be read gets both forms.
      {"\"fake-gpt\"", "를", "는", "가", "와", "로"},
      {"모델(기본)", "을", "은", "이", "과", "으로"},
      {"漢字", "을(를)", "은(는)", "이(가)", "와(과)", "(으)로"},
      {"", "을(를)", "은(는)", "이(가)", "와(과)", "(으)로"},
      {"…", "을(를)", "은(는)", "이(가)", "와(과)", "(으)로"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(particleFor(c.name, Particle::object), c.object);
    EXPECT_EQ(particleFor(c.name, Particle::topic), c.topic);
    EXPECT_EQ(particleFor(c.name, Particle::subject), c.subject);
    EXPECT_EQ(particleFor(c.name, Particle::with), c.with);
    EXPECT_EQ(particleFor(c.name, Particle::direction), c.direction);
  }
  EXPECT_EQ(withParticle("fake-gpt", Particle::object), "fake-gpt를");
}

TEST(KoreanParticles, WrittenParticlesAfterAPlaceholder) {
  struct Case {
    const char* text;
    std::optional<Particle> particle;
    std::size_t length;
  };
  const Case cases[] = {
      {"을(를) 신고했습니다", Particle::object, std::string_view("을(를)").size()},
      {"으로 다시 시작합니다", Particle::direction, std::string_view("으로").size()},
      {"으로는 확인", Particle::direction, std::string_view("으로").size()},
      {"(으)로 옮기기", Particle::direction, std::string_view("(으)로").size()},
      {"이 아직 없습니다", Particle::subject, std::string_view("이").size()},
      {"와 다릅니다", Particle::with, std::string_view("와").size()},
      {"는", Particle::topic, std::string_view("는").size()},
      {"를)", Particle::object, std::string_view("를").size()},
      // A syllable that starts a word is no particle.
      {"이다", std::nullopt, 0},
      {"가게", std::nullopt, 0},
      {"로그인", std::nullopt, 0},
      {" 을", std::nullopt, 0},
      {"", std::nullopt, 0},
      {"에 있습니다", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto written = particleAt(c.text);
    ASSERT_EQ(written.has_value(), c.particle.has_value());
    if (!written) continue;
    EXPECT_EQ(written->particle, *c.particle);
    EXPECT_EQ(written->length, c.length);
  }
}

}  // namespace
}  // namespace quv::korean
