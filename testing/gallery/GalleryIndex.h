#pragma once
// The gallery's index page: every screen a row, its states side by side, each with its picture, its name and
// the texts a user reads on it.
#include <map>
#include <string>
#include <vector>

#include "testing/gallery/GalleryList.h"
#include "testing/support/html/HtmlEscaped.h"

namespace kivotest {

struct GalleryResult {
  bool reached = false;
  std::string why;                  // what stopped the steps, when not reached
  std::vector<std::string> texts;   // the screen's texts as drawn
  bool hasPicture = false;
};

// Pictures the screen tests wrote of the states they reach (a folder per test, beside the gallery's).
struct TestPictures {
  std::string folder;               // "Suite.Test", relative to the page
  std::vector<std::string> files;   // "name.png"
};

// The page; pictures are named "<picturesFolder>/<state id>.png". States without a result are left out
// (a run of a few). The screen tests' pictures follow the gallery's.
std::string galleryIndexHtml(const GalleryList& list, const std::map<std::string, GalleryResult>& results,
                             const std::string& picturesFolder, const std::vector<TestPictures>& tests = {});

}  // namespace kivotest
