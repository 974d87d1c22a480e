// toddle-labels: the label renders the software backends need, from the forms' layouts.
//
//   toddle-labels                  prints their file names, one a line
//   toddle-labels --built-in A,B,C  fails, naming each, when a label's render is not among
//                                  the files the build carries (the test labels_built_in: a
//                                  label without its render fails make test, not a blank line
//                                  at run time)
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "labels.h"

int main(int argc, char** argv) {
  const std::vector<art::Label> labels = art::SoftwareLabels();
  if (argc == 1) {
    for (const art::Label& label : labels) {
      for (const std::string& file : art::LabelFiles(label)) std::printf("%s\n", file.c_str());
    }
    return 0;
  }
  if (argc != 3 || std::string(argv[1]) != "--built-in") {
    std::fprintf(stderr, "usage: toddle-labels [--built-in FILE,FILE,...]\n");
    return 2;
  }
  std::vector<std::string> builtIn;
  std::stringstream list(argv[2]);
  for (std::string name; std::getline(list, name, ',');) builtIn.push_back(name);
  int missing = 0;
  for (const art::Label& label : labels) {
    for (const std::string& file : art::LabelFiles(label)) {
      bool found = false;
      for (const std::string& name : builtIn) found = found || name == file;
      if (found) continue;
      std::fprintf(stderr, "toddle-labels: %s's %s shows text and its render %s is not built in (make pictures, then list it in TODDLE_LABEL_FILES)\n",
                   label.form.name.c_str(), label.Spec().name.c_str(), file.c_str());
      ++missing;
    }
  }
  return missing == 0 ? 0 : 1;
}
