// Remembers folders from several threads at once, as a second app process would:
// remember_folders <data folder> <home> <tag>: 4 threads, each remembering 50 folders <home>/<tag>-<thread>-<i>.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/folder_trust.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const quv::FolderTrust trust(argv[1], argv[2]);
  const std::string tag = argv[3];
  int failures = 0;
  {
    std::vector<std::jthread> threads;
    std::vector<int> failed(4, 0);
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) {
          if (!trust.remember(std::string(argv[2]) + "/" + tag + "-" + std::to_string(t) + "-" + std::to_string(i)))
            ++failed[t];
        }
      });
    }
    threads.clear();
    for (int f : failed) failures += f;
  }
  if (failures > 0) std::fprintf(stderr, "%d writes failed\n", failures);
  return failures == 0 ? 0 : 1;
}
