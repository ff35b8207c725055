// The pack renderings over the small pack: listings, documents with their headers and footers, searches, and the
// pieces they are made of.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "engine/workflow/tools/workflow_render.h"
#include "small_pack.h"

namespace quv::workflow::WorkflowRender {
namespace {

using test::smallPack;
using Kinds = std::vector<std::string>;

// Takes the pack line from the code under test, so the exact texts below don't hard-code the
// digest; the form of the line itself is pinned once, in TextPieces.
std::string P() { return packLine(smallPack()); }

// Flattens a result into one string so that a single comparison covers both outcomes. The "error:
// " prefix keeps a failure from matching an expected success text.
std::string textOf(const std::expected<std::string, WorkflowError>& result) {
  return result ? *result : "error: " + result.error().description();
}

// Takes the name before the kinds, the reverse of show. With the defaults it asks for the whole
// corrected document; toc, section, lines and original each change one thing from there.
std::string shown(std::string_view name, const Kinds& kinds, bool toc = false,
                  std::optional<std::string> section = std::nullopt, std::optional<std::string> lines = std::nullopt,
                  bool original = false) {
  return textOf(show(smallPack(), kinds, name, toc, section, lines, original));
}

// The word is trimmed and lower-cased before it is matched, and the error quotes that form: " Skil
// " comes back as "skil". Singular and plural both work for standards and registries, but "seeds"
// is refused. "all" leaves seed out, so seed files have to be asked for by name or flag.
TEST(WorkflowRender, ParsesKinds) {
  const struct {
    std::string text;
    std::string result;  // the kinds joined by ",", or the error
  } cases[] = {
      {"Standards", "standard"},
      {"  standard \n", "standard"},
      {"STANDARDS", "standard"},
      {"registries", "registry"},
      {"registry", "registry"},
      {"label-policies", "label-policy"},
      {"seed", "seed"},
      {"Skills", "skill"},
      {"all", "standard,skill,profile,registry,schema,rule,template,label-policy"},
      {"seeds", "모르는 종류 \"seeds\" (쓸 수 있는 것: standards|skills|profiles|registry|schemas|rules|templates|"
                "label-policy|seed|all)"},
      {" Skil ", "모르는 종류 \"skil\" (쓸 수 있는 것: standards|skills|profiles|registry|schemas|rules|templates|"
                 "label-policy|seed|all)"},
  };
  for (const auto& c : cases) {
    // The joined text keeps the order parseKind returns, so a reordering of "all" fails here as
    // well.
    const auto kinds = parseKind(c.text);
    std::string joined;
    if (kinds) {
      for (const auto& kind : *kinds) joined += (joined.empty() ? "" : ",") + kind;
    }
    EXPECT_EQ(kinds ? joined : kinds.error().description(), c.result) << c.text;
  }
}

TEST(WorkflowRender, TextPieces) {
  EXPECT_EQ(formatSize(1536), "1.5KB");
  EXPECT_EQ(formatSize(1024), "1.0KB");
  EXPECT_EQ(formatSize(1023), "1023B");
  EXPECT_EQ(formatSize(0), "0B");
  // One decimal and no unit above KB: 52 bytes over 10240KB is 0.05KB more, which rounds up to
  // 10240.1KB.
  EXPECT_EQ(formatSize(10 * 1024 * 1024 + 52), "10240.1KB");
  EXPECT_EQ(displayWidth("abc"), 3u);
  EXPECT_EQ(displayWidth("이슈 작성"), 9u) << "two columns a syllable, one for the space";
  EXPECT_EQ(displayWidth("ｆ€"), 3u) << "a fullwidth letter is wide, the euro sign is not";
  // The edge of the wide Hangul Jamo: U+1100 and U+115F take two columns each and U+1160 takes
  // one, 2 + 2 + 1 = 5.
  EXPECT_EQ(displayWidth("\u1100\u115F\u1160"), 5u);
  // Cells are padded to the widest cell of their column, by display width and not bytes, plus two
  // spaces. "abcd" makes the first column 4 wide, so "절" (2 columns) gets 4 spaces. Rows may
  // differ in length, and the last cell of a row gets no padding.
  EXPECT_EQ(table({{"절", "x"}, {"1.1", "y", "z"}, {"abcd"}}), "절    x\n1.1   y  z\nabcd\n");
  EXPECT_EQ(table({{"이름", "값"}, {"a", "b"}}), "이름  값\na     b\n");
  EXPECT_TRUE(P().starts_with("t3 4.0.0 · 보정본 digest sha256:")) << P();
  // Both sizes count UTF-8 bytes, so the difference is exactly the 64 hex digits of a SHA-256.
  EXPECT_EQ(P().size(), std::string("t3 4.0.0 · 보정본 digest sha256:").size() + 64);
}

// A star after a version means that it was corrected, and each starred row gets a footnote below
// the count. The listed size is not the length of the text: std.plain lists 1023B here, while its
// document header shows 8B.
TEST(WorkflowRender, ListsOneKindWithoutTheKindColumn) {
  EXPECT_EQ(textOf(list(smallPack(), {"standard"}, false)),
            "ID             버전    절  크기   보정  제목\n"
            "std.authoring  1.2.0   2   1.5KB  본문  이슈 작성 표준\n"
            "std.plain      -*      0   1023B  -     -\n"
            "std.fixed      2.0.0*  1   1.0KB  -     -\n"
            "3개 · " + P() + "\n"
            "* 버전 보정: std.plain (원본 registry에 없음) → \n"
            "* 버전 보정: std.fixed 1.9.0 → 2.0.0\n");
}

// Kinds without entries in the small pack, such as profile, add no row. Widths follow the rows
// shown: "quv 작성" takes 8 columns and widens the 보정 column, which is 4 wide when standards are
// listed alone.
TEST(WorkflowRender, ListsAllKindsWithTheKindColumnAndTheIssueTemplates) {
  EXPECT_EQ(textOf(list(smallPack(), *parseKind("all"), false)),
            "종류      ID             버전    절  크기   보정      제목\n"
            "standard  std.authoring  1.2.0   2   1.5KB  본문      이슈 작성 표준\n"
            "standard  std.plain      -*      0   1023B  -         -\n"
            "standard  std.fixed      2.0.0*  1   1.0KB  -         -\n"
            "skill     skill.review   0.1     1   10B    quv 작성  Review\n"
            "schema    issue.schema   -       -   20B    -         -\n"
            "rule      rule.long      -       -   800B   -         -\n"
            "template  a              -       1   12B    -         -\n"
            "7개 · " + P() + "\n"
            "* 버전 보정: std.plain (원본 registry에 없음) → \n"
            "* 버전 보정: std.fixed 1.9.0 → 2.0.0\n");
}

// Once seed files are in scope, through the flag or through the kind, they appear under their seed
// ids and the row "template a" gives way to them. Without seed, the template kind yields just that
// one row.
TEST(WorkflowRender, OnlyAnIssueTemplateFileDirectlyUnderTheFolderIsATemplate) {
  // Keeps the order of the entries, so the comparisons below check the order too.
  const auto ids = [](const std::vector<WorkflowEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.kind + " " + entry.id);
    return out;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(ids(scope(smallPack(), {"template"}, false)), Ids{"template a"});
  EXPECT_EQ(ids(scope(smallPack(), {"template"}, true)), (Ids{"seed seed.a", "seed seed.bare", "seed seed.nested"}))
      << "seed files asked for are shown as what they are";
  EXPECT_EQ(ids(scope(smallPack(), {"template", "seed"}, false)),
            (Ids{"seed seed.a", "seed seed.bare", "seed seed.nested"}));
  EXPECT_EQ(ids(scope(smallPack(), {"schema"}, false)), Ids{"schema issue.schema"});
  // An entry without a version leaves it out of the first header line, with no dash in its place,
  // unlike in the listing.
  EXPECT_TRUE(shown("a", {"template"}).starts_with("a · template · t3 ")) << shown("a", {"template"});
}

TEST(WorkflowRender, ShowsADocumentWholeWithItsHeaderAndFooter) {
  // Shared by the three corrected views, since choosing a part of the document doesn't change the
  // header. "절 2(하위 1)" counts Scope and Rules as sections and Who as a subsection. The line on
  // the version in the text is there because 1.1.0 and the registry's 1.2.0 differ.
  const std::string head = "std.authoring 1.2.0 · standard · " + P() +
                           "\n경로: standards/authoring.md · 보정본 · 9줄 · " + formatSize(test::kAuthoring.size()) +
                           " · 절 2(하위 1)\n제목: 이슈 작성 표준\n별칭: issue-authoring\n"
                           "문서 머리 버전: 1.1.0 (registry는 1.2.0)\n보정: 본문이 보정됨 (--original로 보정 전)\n";
  EXPECT_EQ(shown("issue-authoring", {"standard"}),
            head +
                "1  # Authoring\n2  Version: 1.1.0\n3\n4  ## Scope\n5  Scope text.\n6  ### Who\n7  Everyone.\n"
                "8  ## Rules\n9  Rule one.\n"
                "이 문서의 보정 1건:\n  C1 [rewrite] out of date\n"
                "알려진 문제 3건 (원문은 그대로 둠):\n  L5  배포에 없음  #/scope\n  L9  낡은 버전 참조  v0.9 (old)\n"
                "  -  odd_kind  x\n");
  // A section runs up to the next heading of its own level or higher, so Scope (L4-7) includes Who
  // (L6-7). The table of contents shows no text lines, so known issues shrink to a count.
  EXPECT_EQ(shown("std.authoring", {"standard"}, true),
            head +
                "절   줄    제목\n1    L4-7  Scope\n1.1  L6-7    Who\n2    L8-9  Rules\n"
                "이 문서의 보정 1건:\n  C1 [rewrite] out of date\n"
                "알려진 문제 3건 (본문·절·줄 범위를 보면 그 범위의 것을 붙인다)\n");
  // A known issue is kept when its line falls inside the shown range. Rules covers L8-9, so L9
  // stays and L5 goes; the issue without a line belongs to no range and stays too, giving 2 of 3.
  EXPECT_EQ(shown("std.authoring", {"standard"}, false, "Rules"),
            head +
                "§2 Rules (L8-9)\n8  ## Rules\n9  Rule one.\n"
                "이 문서의 보정 1건:\n  C1 [rewrite] out of date\n"
                "알려진 문제 2건 (원문은 그대로 둠, 이 문서 전체 3건):\n  L9  낡은 버전 참조  v0.9 (old)\n"
                "  -  odd_kind  x\n");
  EXPECT_EQ(shown("std.authoring", {"standard"}, false, std::nullopt, std::nullopt, true),
            "std.authoring 1.2.0 · standard · " + P() + "\n경로: standards/authoring.md · 원본(--original, 보정 전) · " +
                "5줄 · " + formatSize(test::kAuthoringOriginal.size()) +
                " · 절 1(하위 0)\n제목: 이슈 작성 표준\n별칭: issue-authoring\n"
                "문서 머리 버전: 1.0.0 (registry는 1.2.0)\n"
                "1  # Authoring\n2  Version: 1.0.0\n3\n4  ## Scope\n5  Old.\n"
                "이 문서의 보정(위 원본에는 적용 안 됨) 1건:\n  C1 [rewrite] out of date\n"
                "알려진 문제 2건 (원문은 그대로 둠, 이 문서 전체 3건):\n  L5  배포에 없음  #/scope\n  -  odd_kind  x\n");
}

TEST(WorkflowRender, ShowsALineRangePaddedToItsLastNumber) {
  // The number column is as wide as the last number shown: 102 has three digits, so 98 and 99 get
  // a leading space. A range without known issues still says how many the whole document has.
  EXPECT_EQ(shown("rule.long", {"rule"}, false, std::nullopt, "98-102"),
            "rule.long · rule · " + P() + "\n경로: rules/long.txt · 보정본 · 110줄 · " +
                formatSize(static_cast<std::int64_t>(test::longRule().size())) +
                "\nL98-102\n 98  line 98\n 99  line 99\n100  line 100\n101  line 101\n102  line 102\n"
                "알려진 문제: 이 범위에는 없음 (이 문서 전체 1건)\n");
  // Here the last number is 6, so one column is enough even though the document has 110 lines.
  const std::string early = shown("rule.long", {"rule"}, false, std::nullopt, "4-6");
  EXPECT_EQ(early.substr(early.find("L4-6")),
            "L4-6\n4  line 4\n5  line 5\n6  line 6\n알려진 문제 1건 (원문은 그대로 둠):\n  L5  버전 다름  2.0\n");
}

TEST(WorkflowRender, VersionsAndAddedFilesInTheHeader) {
  // An entry missing from the original registry has no version to show on either side: "-*" in the
  // header and nothing after the arrow. With no known issues, the footer is left out altogether.
  EXPECT_EQ(shown("std.plain", {"standard"}),
            "std.plain -* · standard · " + P() + "\n경로: standards/plain.md · 보정본 · 1줄 · 8B · 절 0(하위 0)\n"
            "* 버전 보정: registry (원본 registry에 없음) → \n1  # Plain\n");
  // The first header line runs past 120 bytes, as its digest alone takes 64. The note about an
  // added file must therefore not be in that line; the next check finds it right after the title.
  EXPECT_EQ(shown("skill.review", {"skill"}).substr(0, 120).find("보정: quv가 쓴 파일 (원본에 없음)"),
            std::string::npos);
  EXPECT_NE(shown("skill.review", {"skill"}).find("\n제목: Review\n보정: quv가 쓴 파일 (원본에 없음)\n1  # Review\n"),
            std::string::npos);
  EXPECT_EQ(shown("skill.review", {"skill"}, false, std::nullopt, std::nullopt, true),
            "error: skill.review는 quv가 쓴 파일이라 보정 전 원본이 없다");
}

TEST(WorkflowRender, LookupErrorsInTheUsersWords) {
  EXPECT_EQ(shown("authoring", {"skill"}),
            "error: \"authoring\"에 맞는 문서가 없다 (종류 skill). 목록은 quv workflow list skills");
  // A name that is part of some ids lists those as candidates with their kinds. With nothing
  // similar, as above, the message points to the list command instead, using the plural form of
  // the kind.
  EXPECT_EQ(shown("std", {"standard", "rule"}),
            "error: \"std\"에 맞는 문서가 없다 (종류 standard,rule). 비슷한 것:\n  standard std.authoring\n"
            "  standard std.plain\n  standard std.fixed");
  EXPECT_EQ(shown("std.authoring", {"standard"}, false, "Nowhere"),
            "error: \"Nowhere\"에 맞는 절이 없다. 목차는 --toc");
  EXPECT_EQ(shown("rule.long", {"rule"}, false, "1"), "error: Markdown 문서만 절이 있다. 통째로 보거나 --lines를 쓴다");
  EXPECT_TRUE(shown("seed.a", {"standard", "seed"}).starts_with("seed.a · seed · t3 ")) << "two kinds find seed files";
  EXPECT_TRUE(shown("seed.a", {"seed"}).starts_with("seed.a · seed · t3 "));
  EXPECT_TRUE(shown("seed.a", {"standard"}).starts_with("error: \"seed.a\"에 맞는 문서가 없다 (종류 standard)"));
  // The ambiguous errors are built by hand, and findError picks the noun from the first argument:
  // section gives 절, document gives 문서. An error that is already a plain message passes through
  // unchanged, as the last check shows.
  EXPECT_EQ(findError(WorkflowError::ambiguous("section", "A", {"1 A", "2 A"}), {"standard"}, {}).description(),
            "\"A\"에 맞는 절 후보가 2개다. 하나를 골라 다시 적는다:\n  1 A\n  2 A");
  EXPECT_EQ(findError(WorkflowError::ambiguous("document", "m", {"x", "y", "z"}), {"standard"}, {}).description(),
            "\"m\"에 맞는 문서 후보가 3개다. 하나를 골라 다시 적는다:\n  x\n  y\n  z");
  EXPECT_EQ(findError(WorkflowError::message("line range 9-1"), {}, {}), WorkflowError::message("line range 9-1"));
}

TEST(WorkflowRender, SearchesWithEachSummary) {
  const std::string x200(200, 'x');
  // A matching line is cut to 200 characters, with "…" to mark the cut.
  EXPECT_EQ(textOf(search(smallPack(), "xxxx", *parseKind("all"), 50, false)),
            "skill.review:3 §1 A | " + x200 + "…\n1줄 · " + P() + "\n");
  EXPECT_EQ(textOf(search(smallPack(), "line 10", {"rule"}, 2, false)),
            "rule.long:10 | line 10\nrule.long:100 | line 100\n11줄 중 2줄 보임 (--limit으로 더 보기) · " + P() + "\n");
  EXPECT_EQ(textOf(search(smallPack(), "line 1", {"rule"}, 1, false)),
            "rule.long:1 | line 1\n22줄 중 1줄 보임 (--limit으로 더 보기) · " + P() + "\n");
  // Letter case is ignored, and a limit of 0 means no limit.
  EXPECT_EQ(textOf(search(smallPack(), "LINE 109", {"rule"}, 0, false)), "rule.long:109 | line 109\n1줄 · " + P() + "\n");
  EXPECT_EQ(textOf(search(smallPack(), "nothing-here", {"rule"}, 0, false)),
            "찾은 줄 없음: \"nothing-here\" · " + P() + "\n");
  EXPECT_EQ(textOf(search(smallPack(), "## Title", {"standard"}, 0, false)), "찾은 줄 없음: \"## Title\" · " + P() + "\n");
  // The flag adds seed files to the kinds given, so a search in standards finds seed.a.
  EXPECT_EQ(textOf(search(smallPack(), "## Title", {"standard"}, 0, true)),
            "seed.a:1 §1 Title | ## Title\n1줄 · " + P() + "\n");
}

TEST(WorkflowRender, KnownIssueNamesAreBuiltOnceForEveryThread) {
  // Sized before any thread starts, so each thread writes its own element and the vector doesn't
  // reallocate under them. The elements are read after the joins.
  std::vector<const void*> seen(8);
  std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, &start, i] {
      // Holds each thread until all eight have arrived, so that the first calls to knownIssueNames
      // overlap. Without the latch an early thread could finish building the map before the others
      // ask.
      start.arrive_and_wait();
      seen[i] = &knownIssueNames();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const void* names : seen) EXPECT_EQ(names, seen.front());
  EXPECT_EQ(knownIssueNames().at("schema_id_mismatch"), "$id 이름 다름");
}

}  // namespace
}  // namespace quv::workflow::WorkflowRender
