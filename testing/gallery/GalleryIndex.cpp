/*
 * Builds the gallery page as one HTML string and hands it back, without opening the pictures it
 * names. The list sets the order of screens and states, and the results, keyed by state id, decide
 * which of them appear. The page is written from top to bottom: the count of reached states, what
 * differs between runs, the screens, then the screen tests' pictures. Text that comes from the
 * arguments goes through htmlEscaped before it enters the markup, and new output has to do the
 * same, since names and texts may hold '<', '&' or quotes.
 */
#include "testing/gallery/GalleryIndex.h"

#include <sstream>

namespace kivotest {

namespace {

// Where the steps move the phone's clock on past the real time (and the service's): how far its status bar
// reads ahead of the time the state was pictured.
std::string clockAhead(const GalleryList& list, const GalleryState& state) {
  // The sum comes from the state's listed steps, not from a measurement, so the text is the same
  // in each run. Both callers take an empty result to mean there is nothing to say and then leave
  // out their markup.
  const double ahead = list.secondsAhead(state);
  if (ahead <= 0) return "";
  std::ostringstream text;
  // The stream's default format drops trailing zeros: 60.5 gives "60.5 s" and 60.0 gives "60 s".
  text << ahead << " s ahead of the time of the run";
  return text.str();
}

}  // namespace

std::string galleryIndexHtml(const GalleryList& list, const std::map<std::string, GalleryResult>& results,
                             const std::string& picturesFolder, const std::vector<TestPictures>& tests) {
  size_t shown = 0, reached = 0;
  for (const auto& [id, result] : results) {
    ++shown;
    // A bool adds 0 or 1, so two results of which one was reached give "1 of 2". The total counts
    // results, not the states of the list, so a run of a few states is measured against itself.
    reached += result.reached;
  }
  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Kivo screens</title>\n<style>\n"
         "body{font-family:sans-serif;margin:16px;background:#f4f4f4}\n"
         "section{margin-bottom:28px}\nh2{font-size:18px;margin:0 0 8px}\n"
         ".states{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}\n"
         "figure{margin:0;background:#fff;padding:8px;border:1px solid #ccc;width:340px}\n"
         "figure.missed{border-color:#c00}\nfigure img{display:block;max-width:320px;border:1px solid #ddd}\n"
         "figcaption{font-weight:bold;margin:6px 0}\n.why{color:#c00;white-space:pre-wrap;font-size:12px}\n"
         "ol{font-size:12px;margin:0;padding-left:20px;max-height:240px;overflow:auto}\n"
         ".differs{color:#836000;font-size:12px;margin:4px 0}\n"
         "</style></head><body>\n<h1>Kivo screens</h1>\n<p>"
      << reached << " of " << shown << " states reached.</p>\n";
  // Two runs draw the same pictures but for what moves by nature: said once for all, then state by state.
  std::ostringstream differing, ahead;
  for (const auto& screen : list.screens())
    for (const auto& state : screen.states) {
      // The entries link to a figure's anchor, and a state without a result gets no figure, so it
      // must be skipped here just as in the loop that writes the figures.
      if (!results.count(state.id)) continue;
      if (const std::string clock = clockAhead(list, state); !clock.empty())
        ahead << "<li><a href=\"#" << htmlEscaped(state.id) << "\">" << htmlEscaped(state.id) << "</a>: "
              << htmlEscaped(clock) << "</li>\n";
      if (state.differs.empty()) continue;
      differing << "<li><a href=\"#" << htmlEscaped(state.id) << "\">" << htmlEscaped(state.id) << "</a>: ";
      // The separator goes before each reason but the first: "a" and "b" become "a; b" in a single
      // entry.
      for (size_t i = 0; i < state.differs.size(); ++i)
        differing << (i ? "; " : "") << htmlEscaped(state.differs[i]);
      differing << "</li>\n";
    }
  out << "<section id=\"differs\">\n<h2>What differs between two runs</h2>\n<p>Each state is pictured once what it "
         "names has come, so two runs give the same pictures, but for the status bar's clock (the time of the "
         "run) on every picture and, in these states, what moves by nature:</p>\n<ul>\n"
      << differing.str() << "</ul>\n";
  // The phone's clock keeps real time but where the steps move it on past the service's (a message to read
  // a minute old).
  if (!ahead.str().empty())
    out << "<p>The status bar reads the time at which each state was pictured, but in these states, whose steps "
           "move the phone's clock on past the service's:</p>\n<ul>\n"
        << ahead.str() << "</ul>\n";
  out << "</section>\n";
  for (const auto& screen : list.screens()) {
    // The figures are collected first, because whether the screen gets a section at all is known
    // only after its states have been looked up.
    std::ostringstream states;
    for (const auto& state : screen.states) {
      auto it = results.find(state.id);
      if (it == results.end()) continue;
      const GalleryResult& r = it->second;
      // The escaped state id is the anchor that the lists at the head link to, so the two must be
      // written the same way.
      states << "<figure id=\"" << htmlEscaped(state.id) << "\"" << (r.reached ? "" : " class=\"missed\"") << ">\n"
             << "<figcaption>" << htmlEscaped(state.name) << " <small>(" << htmlEscaped(state.id)
             << ")</small></figcaption>\n";
      // The picture depends on hasPicture alone and not on reached, so a missed state can still
      // show one beside its reason.
      if (r.hasPicture)
        states << "<img src=\"" << htmlEscaped(picturesFolder + "/" + state.id + ".png") << "\" alt=\""
               << htmlEscaped(screen.title + ": " + state.name) << "\">\n";
      if (!r.reached) states << "<div class=\"why\">not reached: " << htmlEscaped(r.why) << "</div>\n";
      if (const std::string ahead = clockAhead(list, state); !ahead.empty())
        states << "<div class=\"differs\">the phone's clock: " << htmlEscaped(ahead) << "</div>\n";
      for (const auto& why : state.differs)
        states << "<div class=\"differs\">differs between runs: " << htmlEscaped(why) << "</div>\n";
      states << "<ol>";
      for (const auto& text : r.texts) states << "<li>" << htmlEscaped(text) << "</li>";
      states << "</ol>\n</figure>\n";
    }
    // A screen none of whose states has a result leaves no heading behind.
    if (states.str().empty()) continue;
    out << "<section id=\"" << htmlEscaped(screen.id) << "\">\n<h2>" << htmlEscaped(screen.title) << "</h2>\n"
        << "<div class=\"states\">\n" << states.str() << "</div>\n</section>\n";
  }
  if (!tests.empty()) {
    out << "<section id=\"screen-tests\">\n<h2>Pictures of the screen tests</h2>\n";
    for (const auto& test : tests) {
      out << "<h3>" << htmlEscaped(test.folder) << "</h3>\n<div class=\"states\">\n";
      // These paths start at the test's own folder, relative to the page, and don't take
      // picturesFolder in front.
      for (const auto& file : test.files)
        out << "<figure><figcaption>" << htmlEscaped(file) << "</figcaption><img src=\""
            << htmlEscaped(test.folder + "/" + file) << "\" alt=\"" << htmlEscaped(file) << "\"></figure>\n";
      out << "</div>\n";
    }
    out << "</section>\n";
  }
  out << "</body></html>\n";
  return out.str();
}

}  // namespace kivotest
