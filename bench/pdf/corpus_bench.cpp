// Renders the pages of PDF files with the reader and with pdftoppm at the
// same resolution and compares them pixel by pixel; extracts their words
// and compares them with pdftotext's. Times are given against pdftoppm run
// once per page and once per file.
//
//   pdf_corpus_bench [--dpi 72] [--pages N] [--keep DIR] FILE...
//
// A page matches when at most 1% of its pixels differ by more than 64 in
// some channel (anti-aliasing and font hinting differ everywhere a little).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/render.h"

namespace {

using Clock = std::chrono::steady_clock;

// An unreadable path gives an empty string, since the stream's state is not checked; read_ppm then
// rejects it by size, and main hands the empty bytes to the loader.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Wraps a path as one shell word. Nothing is special between single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Samples lie row by row, three bytes a pixel with no padding, so pixel i starts at rgb[3 * i];
// the comparison in main indexes it that way.
struct Ppm {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

// Answers nullopt for a missing file, another magic or fewer samples than the header announces.
// The maximum is parsed only to get past it; samples are taken as one byte each.
std::optional<Ppm> read_ppm(const std::string& path) {
  std::string d = read_file(path);
  if (d.size() < 2 || d[0] != 'P' || d[1] != '6') return std::nullopt;
  std::istringstream in(d);
  std::string magic;
  uint32_t w, h, max;
  in >> magic >> w >> h >> max;
  // One whitespace byte ends the header. Taking exactly one matters: skipping more would swallow
  // leading samples whose values happen to be whitespace codes.
  in.get();
  Ppm p{w, h, {}};
  size_t at = size_t(in.tellg());
  // Widening w first keeps the product out of 32-bit arithmetic. A 612 x 792 page needs 1,454,112
  // bytes after the header.
  if (d.size() < at + size_t(w) * h * 3) return std::nullopt;
  p.rgb.assign(d.begin() + ptrdiff_t(at), d.begin() + ptrdiff_t(at + size_t(w) * h * 3));
  return p;
}

void write_ppm(const std::string& path, const pdf::RenderedPage& page) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << page.width << " " << page.height << "\n255\n";
  for (uint32_t p : page.pixels) {
    // Composite over white.
    uint32_t a = p >> 24;
    // Adding 255 - a is compositing over white for channels already multiplied by alpha:
    // half-covered red, a = 128 and r = 128, gives 255, 127, 127. A channel above its alpha would
    // wrap in the byte.
    for (int s : {16, 8, 0}) out.put(char(((p >> s) & 0xFF) + (255 - a)));
  }
}

// The bytes are read as unsigned so that UTF-8 bytes from 0x80 up stay inside words; as negative
// chars they would pass the test for separators. Control characters such as form feeds separate
// words too.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (unsigned char c : text) {
    if (c <= ' ') {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has unspecified contents, so it is emptied before the next word.
      cur.clear();
    } else {
      cur += char(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The runs joined as the viewer's text layer joins them.
std::string our_text(const std::vector<pdf::TextRun>& runs) {
  std::string out;
  const pdf::TextRun* prev = nullptr;
  for (const auto& r : runs) {
    std::string t;
    pdf::text::expand_ligature(t, r.text);
    if (prev) {
      // The floor of 1 keeps the tolerances below from shrinking to nothing for tiny or zero font
      // sizes.
      float fs = std::max(r.font_size, 1.0f);
      float gap = r.origin_x - prev->x1;
      // At font size 10, runs join without a space when their baselines are less than 3 apart and
      // the gap lies between -4 and 1.5. A larger step backwards counts as a new word.
      bool same_line = std::fabs(r.baseline - prev->baseline) < 0.3f * fs;
      if (!same_line || gap > 0.15f * fs || gap < -0.4f * fs) out += ' ';
    }
    out += t;
    prev = &r;
  }
  return out;
}

// Wall time, so it includes the child processes that std::system waits for.
double seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  int dpi = 72;
  size_t max_pages = 3;
  std::string keep;
  bool show_words = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dpi" && i + 1 < argc) dpi = std::atoi(argv[++i]);
    else if (a == "--pages" && i + 1 < argc) max_pages = size_t(std::atoi(argv[++i]));
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (a == "--words") show_words = true;
    else files.push_back(a);
  }
  std::string tmp = "/tmp/pdf-corpus-" + std::to_string(getpid());
  std::system(("mkdir -p " + tmp).c_str());
  std::map<std::string, int> classes;
  size_t pages = 0, matched = 0, word_pages = 0, word_match = 0, word_close = 0;
  double ours = 0, theirs = 0, theirs_batch = 0;
  for (const std::string& file : files) {
    std::string bytes = read_file(file);
    auto t0 = Clock::now();
    auto doc = pdf::Document::load(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // A file that fails to load is counted under its message but adds no pages and no time, so it
    // leaves the match percentage and the averages alone.
    if (!doc) {
      ++classes["load failed: " + doc.error()];
      std::printf("%s: %s\n", file.c_str(), doc.error().c_str());
      continue;
    }
    auto state = std::make_shared<pdf::PdfViewState>();
    // The pages are fetched before the document is moved out of `doc`.
    state->pages = doc->pages();
    state->document = std::move(*doc);
    ours += seconds(t0);
    size_t n = std::min(max_pages, state->pages.size());
    {
      // The same pages in one pdftoppm run, without its start per page.
      auto t = Clock::now();
      std::string cmd = "pdftoppm -q -r " + std::to_string(dpi) + " -f 1 -l " + std::to_string(n) + " " + quote(file) +
                        " " + tmp + "/batch";
      // Only a successful run adds its time, unlike the per-page runs below, whose time counts
      // even on failure.
      if (std::system(cmd.c_str()) == 0) theirs_batch += seconds(t);
      std::system(("rm -f " + tmp + "/batch*").c_str());
    }
    for (size_t p = 0; p < n; ++p) {
      ++pages;
      auto t1 = Clock::now();
      auto page = pdf::render_page(*state, p, float(dpi) / 72.0f, false);
      ours += seconds(t1);
      std::string ref = tmp + "/ref";
      auto t2 = Clock::now();
      // pdftoppm counts pages from 1, hence p + 1; -singlefile leaves the page number out of the
      // output name, so the result is ref.ppm each time.
      std::string cmd = "pdftoppm -q -r " + std::to_string(dpi) + " -f " + std::to_string(p + 1) + " -l " +
                        std::to_string(p + 1) + " -singlefile " + quote(file) + " " + ref;
      int rc = std::system(cmd.c_str());
      theirs += seconds(t2);
      // The exit status is tested first because ref.ppm from the previous page may still be there
      // and would be compared with the wrong page.
      auto want = rc == 0 ? read_ppm(ref + ".ppm") : std::nullopt;
      std::string cls;
      double bad_share = 1;
      if (!page) {
        cls = "render failed: " + page.error();
      } else if (!want) {
        cls = "oracle failed";
      } else if (want->w != page->width || want->h != page->height) {
        // Equal dimensions are a precondition of the pixel loop, which uses one index for both
        // images.
        cls = "size differs";
      } else {
        size_t bad = 0;
        for (size_t i = 0; i < page->pixels.size(); ++i) {
          uint32_t px = page->pixels[i];
          uint32_t a = px >> 24;
          int diff = 0;
          for (int k = 0; k < 3; ++k) {
            int ch = int((px >> (16 - 8 * k)) & 0xFF) + int(255 - a);
            // The worst channel decides: 200, 10, 10 against 130, 10, 10 differs by 70 and counts
            // as bad.
            diff = std::max(diff, std::abs(ch - int(want->rgb[3 * i + size_t(k)])));
          }
          if (diff > 64) ++bad;
        }
        // On a 612 x 792 page (484,704 pixels), up to 4,847 bad pixels still match.
        bad_share = double(bad) / double(page->pixels.size());
        cls = bad_share <= 0.01 ? "match" : bad_share <= 0.05 ? "differs 1-5%" : "differs >5%";
      }
      ++classes[cls];
      if (cls == "match") ++matched;
      if (!keep.empty() && page && cls != "match") {
        // `pages` runs on across files, so kept names do not collide within a run.
        std::string base = keep + "/" + std::to_string(pages);
        write_ppm(base + "-ours.ppm", *page);
        std::system(("cp " + ref + ".ppm " + base + "-ref.ppm").c_str());
        std::printf("kept %s: %s page %zu (%s, %.1f%%)\n", base.c_str(), file.c_str(), p + 1, cls.c_str(),
                    bad_share * 100);
      }
      // Words.
      auto text_page = pdf::render_page(*state, p, 1.0f, true);
      std::string txt = tmp + "/ref.txt";
      cmd = "pdftotext -q -f " + std::to_string(p + 1) + " -l " + std::to_string(p + 1) + " " + quote(file) + " " + txt;
      // The words come from a second render at scale 1, left out of `ours`. Pages where either
      // side fails are left out of the word figures.
      if (text_page && std::system(cmd.c_str()) == 0) {
        auto mine = words_of(our_text(text_page->runs));
        auto ref_words = words_of(read_file(txt));
        // pdftotext joins hyphenated line ends and drops some; compare as
        // multisets and count the shared words.
        std::sort(mine.begin(), mine.end());
        // Both lists must be sorted for the set algorithms below, and sorting makes the equality
        // test ignore reading order.
        std::sort(ref_words.begin(), ref_words.end());
        std::vector<std::string> common;
        std::set_intersection(mine.begin(), mine.end(), ref_words.begin(), ref_words.end(), std::back_inserter(common));
        size_t most = std::max(mine.size(), ref_words.size());
        ++word_pages;
        if (mine == ref_words) ++word_match;
        // Dividing by the longer list penalises surplus words on either side: 95 shared passes at
        // 100 words and fails at 101. Two empty lists count as close, which also avoids 0 / 0.
        if (most == 0 || double(common.size()) / double(most) >= 0.95) {
          ++word_close;
        } else if (show_words) {
          std::vector<std::string> only_ours, only_theirs;
          std::set_difference(mine.begin(), mine.end(), ref_words.begin(), ref_words.end(), std::back_inserter(only_ours));
          std::set_difference(ref_words.begin(), ref_words.end(), mine.begin(), mine.end(), std::back_inserter(only_theirs));
          std::printf("words %s page %zu: %zu of %zu shared\n  ours:", file.c_str(), p + 1, common.size(), most);
          for (size_t k = 0; k < only_ours.size() && k < 12; ++k) std::printf(" [%s]", only_ours[k].c_str());
          std::printf("\n  pdftotext:");
          for (size_t k = 0; k < only_theirs.size() && k < 12; ++k) std::printf(" [%s]", only_theirs[k].c_str());
          std::printf("\n");
        }
      }
    }
  }
  std::system(("rm -rf " + tmp).c_str());
  std::printf("files %zu, pages %zu, matching %zu (%.1f%%)\n", files.size(), pages, matched,
              pages ? 100.0 * double(matched) / double(pages) : 0.0);
  for (auto& [k, v] : classes) std::printf("  %-40s %d\n", k.c_str(), v);
  std::printf("words: %zu pages, identical %zu (%.1f%%), 95%% shared %zu (%.1f%%)\n", word_pages, word_match,
              word_pages ? 100.0 * double(word_match) / double(word_pages) : 0.0, word_close,
              word_pages ? 100.0 * double(word_close) / double(word_pages) : 0.0);
  std::printf("time per page: ours %.1f ms (with loading), pdftoppm %.1f ms (a process per page), "
              "%.1f ms (a process per file, writing its images)\n",
              pages ? 1000 * ours / double(pages) : 0.0, pages ? 1000 * theirs / double(pages) : 0.0,
              pages ? 1000 * theirs_batch / double(pages) : 0.0);
  return 0;
}
