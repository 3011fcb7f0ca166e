// Printing to the system's printer from the print dialog: what the window
// says once the print command has taken the job or refused it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "../pdf/fixtures.h"
#include "browser/print_dialog.h"
#include "page/pdfview.h"
#include "profile_fixture.h"

namespace {

// Runs print jobs end to end against a fake `lp` script placed first on PATH, so the script
// decides whether the job is taken or refused. Each test commits a document into tab 0, opens the
// preview, switches the dialog to the printer and runs the job. The outcome arrives later through
// the browser's results, so the tests pump these until the status text no longer starts with
// "Sending". The folder and environment guards are made before the browser and outlive it.
TEST(PrintJob, TheWindowSaysWhatLpDidWithTheJob) {
  fixture::Folders env;
  fixture::ScopedEnv path;
  std::filesystem::path bin = env.root() / "bin", seen = env.root() / "seen";
  std::filesystem::create_directories(bin);
  path.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  auto b = fixture::make_browser(800, 600);
  ASSERT_TRUE(b);
  b->open_tab(fixture::url("about:blank"), true, false);
  ASSERT_EQ(b->tabs.size(), 1u);
  // The forced break before the second paragraph gives two sheets, which is where the 2 in "Sent 2
  // pages" comes from.
  b->apply_outcome(fixture::loaded(b->tabs[0], "https://print.test/doc", "<p>one</p><p style='break-before:page'>two"));
  struct {
    const char* script;
    const char* status;
  } cases[] = {
      {"exit 0", "Sent 2 pages to the printer"},
      {"echo 'lp: Error - No default destination.' >&2; exit 1",
       "Printing failed: lp: Error - No default destination."},
  };
  for (const auto& c : cases) {
    // The fake lp notes the file it was given, then does what the case says.
    std::ofstream(bin / "lp") << "#!/bin/sh\nfor last; do :; done\necho \"$last\" > " << seen.string() << "\n"
                              << c.script << "\n";
    // The stream above is a temporary, closed at the end of its statement, so the script is
    // complete before it runs. A file made by a stream has no execute bit, and without one `lp`
    // could not be started from PATH.
    chmod((bin / "lp").c_str(), 0755);
    // Without this, a second case whose `lp` never ran would read the path noted by the first and
    // pass the check for a non-empty note.
    std::filesystem::remove(seen);
    print::open_preview(*b, 0);
    ASSERT_TRUE(b->print_dialog && b->print_dialog->paginated);
    b->print_dialog->printer = true;
    print::run_job(*b);
    EXPECT_FALSE(b->print_dialog);
    ASSERT_TRUE(fixture::pump_until(*b, [&] { return b->status_text && b->status_text->find("Sending") != 0; }))
        << c.script << ": " << b->status_text.value_or("no status");
    EXPECT_EQ(b->status_text, c.status) << c.script;
    // The file stayed until lp had ended, and went then.
    std::string file = base::read_file(seen.string()).value_or("");
    EXPECT_FALSE(file.empty()) << c.script;
    // `echo` ends the noted path with a newline, which has to be cut off before the path is looked
    // up.
    EXPECT_FALSE(!file.empty() && std::filesystem::exists(file.substr(0, file.find('\n')))) << file;
  }
}

// The dialog of a PDF viewer page previews and prints the document's own
// pages, not the viewer's.
TEST(PrintJob, APdfViewerPrintsTheDocumentsPages) {
  fixture::Folders env;
  fixture::ScopedEnv path;
  std::filesystem::path bin = env.root() / "bin";
  std::filesystem::create_directories(bin);
  path.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  std::ofstream(bin / "lp") << "#!/bin/sh\nexit 0\n";
  chmod((bin / "lp").c_str(), 0755);
  auto b = fixture::make_browser(800, 600);
  ASSERT_TRUE(b);
  b->open_tab(fixture::url("about:blank"), true, false);
  // References count from 1 in list order: object 2 is the page tree, objects 3 to 5 its pages.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                                   "<< /Type /Page /MediaBox [0 0 400 300] >>", "<< /Type /Page /MediaBox [0 0 200 100] >>",
                                   "<< /Type /Page /MediaBox [0 0 200 100] >>"};
  std::string pdf = pdftest::build(objs);
  auto address = fixture::url("https://print.test/three.pdf");
  std::string viewer = pdfview::viewer_page(std::make_shared<const std::vector<uint8_t>>(pdf.begin(), pdf.end()), address);
  b->apply_outcome(fixture::loaded(b->tabs[0], address.serialize(), viewer));
  print::open_preview(*b, 0);
  ASSERT_TRUE(b->print_dialog && b->print_dialog->paginated);
  EXPECT_EQ(b->print_dialog->paginated->sheets, 3u);
  // The expected size is the first page's MediaBox, 400 by 300; the other two pages are 200 by
  // 100.
  EXPECT_EQ(b->print_dialog->paginated->width, 400.0f);
  EXPECT_EQ(b->print_dialog->paginated->height, 300.0f);
  b->print_dialog->printer = true;
  print::run_job(*b);
  ASSERT_TRUE(fixture::pump_until(*b, [&] { return b->status_text && b->status_text->find("Sending") != 0; }))
      << b->status_text.value_or("no status");
  EXPECT_EQ(b->status_text, "Sent 3 pages to the printer");
}

}  // namespace
