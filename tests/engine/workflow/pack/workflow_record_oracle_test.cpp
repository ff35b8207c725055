// python3 as the oracle of the record's layout: 500 random records, each also given to a script as its bare
// fields in random insertion order; the script builds the document itself and prints it with
// json.dumps(indent=2, ensure_ascii=False). The same records must survive reading and writing unchanged.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using JSONIndent::encodeString;

// Source of the random parts of a record. The draws all come from the one engine below, so the
// order of calls decides what a record holds, and one more draw anywhere changes everything
// generated after it.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // Uniform over 0 to n - 1, both included. n must be at least 1, because the distribution needs
  // an upper bound that is not below its lower one.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Texts over controls, quotes, backslashes, slashes, DEL, Latin, Korean and astral scalars; never
  // U+2028 or U+2029, which Python's writer leaves unescaped.
  std::string text(int maxLength = 12) {
    // Each entry is one whole UTF-8 sequence, so any concatenation is valid UTF-8 as well. U+2027
    // and U+202A are the direct neighbours of the excluded pair and catch an escape range that is
    // one too wide.
    static const std::vector<std::string> pieces = {
        "a", "Z", "0", " ", "/", "\"", "\\", "\t", "\n", "\r", "\b", "\f", "\x01", "\x1b", "\x1f", "\x7f",
        "é", "ß", "한", "글", "€", "\u2027", "\u202a", "😀", "\U0010FFFD", "-", ".", "_"};
    std::string out;
    const int n = below(maxLength + 1);
    for (int i = 0; i < n; ++i) out += pieces[below(static_cast<int>(pieces.size()))];
    return out;
  }
  // The leading letter keeps the text from being empty or all blanks, which the reader refuses,
  // for example, in a rebootstrap's reason.
  std::string nonBlank() { return "r" + text(); }
  // The length lies in min to max, both included: for 1 and 6, below(6) gives 0 to 5, hence 1 to 6
  // characters. The alphabet is indexed by byte, so it must be non-empty ASCII.
  std::string from(std::string_view alphabet, int min, int max) {
    std::string out;
    const int n = min + below(max - min + 1);
    for (int i = 0; i < n; ++i) out += alphabet[below(static_cast<int>(alphabet.size()))];
    return out;
  }
  std::string digest() { return "sha256:" + from("0123456789abcdef", 64, 64); }
  std::string name() { return from("ABCXYZabcxyz019_.-", 1, 6); }
  std::string project() {
    std::string out = name();
    for (int i = 0, n = 1 + below(3); i < n; ++i) out += "/" + name();
    // Two dots can only meet inside one name, as in "a..b", since names are joined by a slash. The
    // reader refuses such a path, so a fixed valid one takes its place.
    return out.find("..") == std::string::npos ? out : "team/app";
  }
  // A relative path inside the repository: no "..", no backslash, no leading slash.
  std::string path() {
    std::string out;
    for (int i = 0, n = 1 + below(3); i < n; ++i) {
      std::string segment = text(5);
      // Replacing single bytes cannot damage a longer character, since no byte of a multi-byte
      // UTF-8 sequence has an ASCII value.
      for (char& c : segment)
        if (c == '\\' || c == '/') c = 'x';
      // An empty first segment would give a leading slash, and ".." would be refused by the
      // reader. A lone "." may stay.
      if (segment.empty() || segment == "..") segment = "s";
      out += (i ? "/" : "") + segment;
    }
    return out;
  }
  // The depth ends the recursion: from depth 3 on only cases 0 to 4, the scalars, can be drawn, so
  // no array or object opens another level.
  JV value(int depth) {
    switch (below(depth > 2 ? 5 : 7)) {
      case 0: return JV::number(std::to_string(std::uniform_int_distribution<long long>(-1000000000000LL, 1000000000000LL)(rng_)));
      case 1: return JV(text());
      case 2: return JV(below(2) == 1);
      case 3: return JV();
      // Up to 31 digits, beyond any 64-bit integer, so the digits must pass through as text. The
      // first is never 0, because JSON allows no leading zeros.
      case 4: return JV::number(from("123456789", 1, 1) + from("0123456789", 0, 30));
      case 5: {
        JArray a;
        for (int i = 0, n = below(4); i < n; ++i) a.push_back(value(depth + 1));
        return a;
      }
      default: return object(depth + 1);
    }
  }
  JObject object(int depth) {
    JObject o;
    // The compiler chooses which of the two arguments draws first, so one seed may give different
    // objects under different compilers. The comparison does not depend on it, as both sides of a
    // sample come from the same object.
    for (int i = 0, n = below(5); i < n; ++i) o.set(text(6), value(depth));
    return o;
  }

 private:
  std::mt19937_64 rng_;
};

// Two forms of the same data: the record goes through the C++ writer, the line through the script.
struct Sample {
  WorkflowRecord record;
  std::string fields;  // one line of JSON for the script
};

// Fills both forms side by side. The line lists files and agents in the order drawn, while the
// record keeps them in sorted maps, so the script has to arrive at the byte order by itself.
Sample makeSample(Generator& g) {
  Sample s;
  WorkflowRecord& r = s.record;
  r.pack = {g.nonBlank(), g.nonBlank(), g.digest(), g.digest(), g.digest(), g.text()};
  r.gitlabProject = g.project();
  std::string files, agents, reboots;
  for (int i = 0, n = g.below(8); i < n; ++i) {
    const std::string p = g.path();
    // A repeated path is left out of both forms; otherwise the line would hold two entries where
    // the map holds one. So n is an upper limit, not the exact count.
    if (r.files.contains(p)) continue;
    const WorkflowRecord::File f{g.digest(), g.below(2) == 1, g.below(2) == 1};
    r.files[p] = f;
    // The arrays carry no names, only positions: path, digest, region, skipped. The script has to
    // read them in this very order.
    files += (files.empty() ? "" : ",") + ("[" + encodeString(p) + "," + encodeString(f.digest) + "," +
                                            (f.region ? "true" : "false") + "," + (f.skipped ? "true" : "false") + "]");
  }
  for (int i = 0, n = g.below(5); i < n; ++i) {
    const std::string id = g.from("ABCDEFXYZ0123456789", 4, 4);
    if (r.agents.contains(id)) continue;
    const WorkflowRecord::Agent a{g.name(), g.nonBlank()};
    r.agents[id] = a;
    agents += (agents.empty() ? "" : ",") +
              ("[" + encodeString(id) + "," + encodeString(a.gitlabUser) + "," + encodeString(a.added) + "]");
  }
  for (int i = 0, n = g.below(3); i < n; ++i) {
    // An empty lockBefore, drawn about half the time, covers the case in which the writer leaves
    // that member out.
    WorkflowRecord::Rebootstrap e{g.nonBlank(), g.nonBlank(), g.nonBlank(), g.below(2) ? g.digest() : "", g.digest()};
    reboots += (reboots.empty() ? "" : ",") + ("[" + encodeString(e.at) + "," + encodeString(e.reason) + "," +
                                                encodeString(e.projectID) + "," + encodeString(e.lockBefore) + "," +
                                                encodeString(e.lockAfter) + "]");
    // The entry is moved from here, so its text has to be encoded before this line.
    r.rebootstraps.push_back(std::move(e));
  }
  std::string initialization = "null";
  // The drawn object may have no members. That is still a present initialization, distinct from
  // the null used when there is none.
  if (g.below(2)) {
    r.initialization = g.object(0);
    initialization = JSONIndent::pretty(*r.initialization);
    // Each sample must fit on one line. Only line breaks of the layout are hit, as those inside
    // strings are already written as an escape.
    for (char& c : initialization)
      if (c == '\n') c = ' ';
  }
  std::string pack;
  for (const std::string* t : {&r.pack.name, &r.pack.version, &r.pack.packDigest, &r.pack.correctionsDigest,
                               &r.pack.distributionDigest, &r.pack.sourceRevision})
    pack += (pack.empty() ? "" : ",") + encodeString(*t);
  s.fields = "{\"pack\":[" + pack + "],\"project\":" + encodeString(r.gitlabProject) + ",\"files\":[" + files +
             "],\"agents\":[" + agents + "],\"rebootstraps\":[" + reboots + "],\"initialization\":" + initialization +
             "}";
  return s;
}

TEST(WorkflowRecordOracle, PythonWritesTheSameBytesAndRecordsRoundTrip) {
  // With a fixed seed, a failing record comes back on the next run of the same build.
  Generator g(155);
  std::vector<Sample> samples;
  for (int i = 0; i < 500; ++i) samples.push_back(makeSample(g));

  // mkdtemp replaces the six X in place, so the string must be writable, and afterwards it holds
  // the real folder name.
  std::string folder = (fs::temp_directory_path() / "quv-record-oracle-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string input = folder + "/input", output = folder + "/output";
  {
    // The enclosing block closes the stream, and so flushes it, before the script opens the file.
    std::ofstream file(input, std::ios::binary);
    for (const Sample& s : samples) file << s.fields << "\n";
  }
  const std::string script = std::string(QUV_SOURCE_DIR) + "/tests/engine/workflow/pack/workflow_record_oracle.py";
  const std::string command = "python3 '" + script + "' '" + input + "' '" + output + "'";
  // Zero means that python3 was found and the script ended normally. On failure the test stops
  // before the folder is removed, so the input is still there to look at.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream answers(output, std::ios::binary);
  std::stringstream all;
  all << answers.rdbuf();
  fs::remove_all(folder);
  // The output is one JSON array with a string per record, in input order; each string is a whole
  // document. The size check below guards the indexing in the loop.
  const auto expected = JSONV::decode(all.str());
  ASSERT_TRUE(expected && expected->array());
  ASSERT_EQ(expected->array()->size(), samples.size());

  for (std::size_t i = 0; i < samples.size(); ++i) {
    const WorkflowRecord& r = samples[i].record;
    const std::string bytes = r.marshal();
    ASSERT_EQ(bytes, *(*expected->array())[i].string()) << samples[i].fields;
    const auto back = WorkflowRecord::parse(bytes);
    ASSERT_TRUE(back) << back.error().description() << "\n" << bytes;
    EXPECT_EQ(*back, r) << bytes;
    // Writing again shows that parsing kept what decides the bytes, such as the order of members
    // and the spelling of numbers within initialization.
    EXPECT_EQ(back->marshal(), bytes);
  }
}

}  // namespace
}  // namespace quv::workflow
