// TextWarmup: the toolkit's font work that the first frame's text waits for, done on a thread of its own once
// the QApplication exists, while the main thread sets up the platform, the model and the window. It fills the
// font database (the listing of the installed faces) and sorts the fallback lists of the faces the views draw
// in, with their Korean fallback: both are kept for the whole process, so the main thread finds them ready. The
// font engines the thread loads on the way are its own (the toolkit keeps them per thread); the main thread
// still loads its own, from the same faces, so the text looks the same.
#pragma once

#include <thread>

namespace quv::app {

class TextWarmup {
 public:
  // Starts the thread. The QApplication must exist and outlive this object.
  TextWarmup();
  // Waits for the thread.
  ~TextWarmup();
  TextWarmup(const TextWarmup&) = delete;
  TextWarmup& operator=(const TextWarmup&) = delete;

 private:
  std::thread thread_;
};

}  // namespace quv::app
