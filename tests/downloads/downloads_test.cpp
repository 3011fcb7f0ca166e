/*
 * Exercises the download code from choosing a file name to recording the result. The name tests
 * feed text from links, headers and titles through the naming functions and compare exact strings.
 * A download then has two stages: run_download writes the body to the target name plus ".part" and
 * reports through messages, and Downloads::finish renames that file, sets the entry's status and
 * saves the list. The thread tests call run_download with a Messages collector in place of the
 * list, so they look for the ".part" file and not for the final name. Tests that touch the disk
 * work in a TempDir of their own.
 */
#include "downloads/downloads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "net/client.h"
#include "support/servers.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using downloads::DownloadStatus;

TEST(DownloadNames, SanitizedNamesStayInsideTheFolder) {
  struct Case {
    std::string in, want;
  };
  // The expected names show the order of the steps. In "../../etc/passwd" the slashes become "_"
  // first, giving ".._.._etc_passwd", and then the leading dots go. The limit is 200 characters:
  // 196 "a" plus ".pdf" is exactly that. Trimming comes after the cut too: "x." with 198 spaces
  // fills the 200, the "yyyyy" is lost, and stripping trailing spaces and dots leaves "x". The NUL
  // case passes its length, 7, because a plain literal would end at the NUL, and one literal is
  // split in two so that the "b" is not read as part of the hex escape.
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..\\..\\boot.ini", "_.._boot.ini"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {std::string("a\0b.txt", 7), "a_b.txt"},
      {"a<b>c:d\"e|f?g*h\x01.txt", "a_b_c_d_e_f_g_h_.txt"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Lpt9.tar.gz", "_Lpt9.tar.gz"},
      {"com10.txt", "com10.txt"},
      {"console.txt", "console.txt"},
      {"  notes . ", "notes"},
      // Leading dots go (no hidden files), trailing ones too.
      {".profile", "profile"},
      {".bashrc", "bashrc"},
      {"..hidden..", "hidden"},
      {"... . x", " . x"},
      // C1 controls (U+0080 to U+009F) become "_", one per character; U+00A0 stays.
      {"a\xc2\x80" "b\xc2\x9f\xc2\xa0.txt", "a_b_\xc2\xa0.txt"},
      {"\xc2\x85.txt", "_.txt"},
      {"caf\xff.txt", "caf\xef\xbf\xbd.txt"},
      // Bidirectional controls and other invisible format characters, which
      // could make "x\u202Egpj.exe" show as "xexe.jpg", become "_".
      {"x\u202Egpj.exe", "x_gpj.exe"},
      {"a\u200Bb\u2066c\u2069\u200Fd\u061C\uFEFF\u2028.txt", "a_b_c__d___.txt"},
      {"\u00E9\u4E2D\U0001F600.txt", "\u00E9\u4E2D\U0001F600.txt"},
      {std::string(300, 'a') + ".pdf", std::string(196, 'a') + ".pdf"},
      // A long extension is not kept whole: the name is cut, and never to a lone dot.
      {"." + std::string(300, 'b'), std::string(200, 'b')},
      {"x." + std::string(198, ' ') + "yyyyy", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(downloads::sanitize_file_name(c.in), c.want) << c.in;
}

// A title is cut to 80 characters, cleaned like any file name and given ".md". If nothing usable
// remains, as with "..." or blanks, the stem becomes "page".
TEST(DownloadNames, FileNameFromTitle) {
  struct Case {
    std::string title, want;
  };
  // This character takes two bytes in UTF-8, so the 80 that must survive are 160 bytes long; a
  // limit counted in bytes would keep just 40 of them.
  std::string e_acute = "\xc3\xa9";
  std::string eighty_e, ninety_e;
  for (int i = 0; i < 80; ++i) eighty_e += e_acute;
  for (int i = 0; i < 90; ++i) ninety_e += e_acute;
  const Case cases[] = {
      {"Hello", "Hello.md"},
      {"  Hello world \n", "Hello world.md"},
      {"", "page.md"},
      {" \t ", "page.md"},
      {"...", "page.md"},
      {"a/b: c?", "a_b_ c_.md"},
      {"../../secret", "_.._secret.md"},
      {"nul", "_nul.md"},
      {std::string(100, 'x'), std::string(80, 'x') + ".md"},
      {std::string(79, 'x') + "  tail", std::string(79, 'x') + ".md"},  // cut first, then trimmed
      {ninety_e, eighty_e + ".md"},  // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(downloads::file_name_from_title(c.title), c.want) << c.title;
}

// Names are decoded before they are reduced to the last path component, so
// "..%2F..%2Fetc%2Fpasswd" yields "passwd" and an encoded slash cannot slip through. In the
// header, filename* wins over filename, and its charset matters: byte E9 is a valid letter in
// iso-8859-1 but becomes U+FFFD when UTF-8 is declared. A header name of ".." falls back to the
// host, even though the URL ends in "file.bin".
TEST(DownloadNames, ResponseFileNames) {
  struct Case {
    std::optional<std::string> disposition;
    std::string url, want;
  };
  const Case cases[] = {
      {std::nullopt, "https://x.example/dir/report.pdf?q=1", "report.pdf"},
      {std::nullopt, "https://x.example/dir/a%20b.pdf", "a b.pdf"},
      {std::nullopt, "https://x.example/", "x.example"},
      {std::nullopt, "https://x.example/..%2F..%2Fetc%2Fpasswd", "passwd"},
      {"attachment; filename=x.html", "https://x.example/get", "x.html"},
      {"attachment; filename=\"../../.bashrc\"", "https://x.example/get", "bashrc"},
      {"attachment; filename=\"a\\\"b.txt\"", "https://x.example/get", "a_b.txt"},
      {"attachment; filename=\"..\"", "https://x.example/get/file.bin", "x.example"},
      {"attachment; filename=plain.txt; filename*=UTF-8''na%C3%AFve%20file.txt", "https://x.example/", "na\xc3\xafve file.txt"},
      {"attachment; filename*=UTF-8''%2E%2E%2Fx%00y", "https://x.example/", "x_y"},
      {"attachment; filename*=iso-8859-1'fr'caf%E9.txt", "https://x.example/", "caf\xc3\xa9.txt"},
      {"attachment; filename*=UTF-8''caf%E9.txt", "https://x.example/", "caf\xef\xbf\xbd.txt"},
      {"attachment; filename*=UTF-8''%E2%80%AEfdp.exe", "https://x.example/", "_fdp.exe"},
      {"inline", "https://x.example/doc.pdf", "doc.pdf"},
  };
  for (const Case& c : cases) {
    auto name = downloads::response_file_name(c.disposition, *net::Url::parse(c.url));
    EXPECT_EQ(name, c.want) << c.disposition.value_or("") << " " << c.url;
  }
  // The name a link suggests comes after the response's own, before the URL's,
  // and is made safe as any other.
  struct Suggested {
    std::optional<std::string> disposition, suggested;
    std::string mime, want;
  };
  // A suggestion without an extension gets one from the MIME type, so "report" with
  // application/pdf becomes "report.pdf". A blank suggestion counts as none, which lets the URL's
  // "file.bin" through.
  const Suggested suggested[] = {
      {std::nullopt, "report.txt", "", "report.txt"},
      {std::nullopt, "report", "application/pdf", "report.pdf"},
      {std::nullopt, "../../.bashrc", "", "bashrc"},
      {std::nullopt, "  ", "", "file.bin"},
      {"attachment; filename=server.zip", "report.txt", "", "server.zip"},
  };
  for (const Suggested& c : suggested) {
    auto name = downloads::response_file_name(c.disposition, *net::Url::parse("https://x.example/file.bin"), c.mime,
                                              c.suggested);
    EXPECT_EQ(name, c.want) << c.suggested.value_or("");
  }
}

TEST(DownloadNames, FreeTargets) {
  nettest::TempDir dir;
  using P = std::pair<std::string, std::string>;
  // The double extension ".tar.gz" is kept together so that a number lands before it, as in
  // "backup (1).tar.gz". This needs a stem in front: for ".tar.gz" itself only ".gz" is split off,
  // and a name whose sole dot comes first has no extension.
  EXPECT_EQ(downloads::split_name("backup.tar.gz"), P("backup", ".tar.gz"));
  EXPECT_EQ(downloads::split_name("notes.tar"), P("notes", ".tar"));
  EXPECT_EQ(downloads::split_name(".profile"), P(".profile", ""));
  EXPECT_EQ(downloads::split_name(".tar.gz"), P(".tar", ".gz"));
  EXPECT_EQ(downloads::split_name("README"), P("README", ""));

  // "report (1).pdf" is not created itself, but its ".part" file is. That alone must make number 1
  // count as taken, which is why "report.pdf" moves on to "report (2).pdf" below.
  for (const char* name : {"report.pdf", "report (1).pdf.part", "backup.tar.gz", "notes.tar", ".profile", "README"}) {
    nettest::write_text(dir / name, "x");
  }
  // The running list holds targets already promised to other downloads. They need not exist on
  // disk yet, so a check of the folder alone would hand out "new.txt" twice.
  auto target = [&](std::string_view name, std::vector<fs::path> running = {}) {
    return downloads::free_target(dir.path(), running, name).filename().string();
  };
  EXPECT_EQ(target("report.pdf"), "report (2).pdf");
  EXPECT_EQ(target("backup.tar.gz"), "backup (1).tar.gz");
  EXPECT_EQ(target("notes.tar"), "notes (1).tar");
  EXPECT_EQ(target(".profile"), ".profile (1)");
  EXPECT_EQ(target("README"), "README (1)");
  EXPECT_EQ(target("new.txt"), "new.txt");
  EXPECT_EQ(target("new.txt", {dir / "new.txt"}), "new (1).txt");
  fs::create_directory(dir / "folder");
  EXPECT_EQ(target("folder"), "folder (1)");
}

TEST(DownloadList, ByteSizes) {
  // KB values have no decimals, MB one and GB two. The unit is picked before rounding: 1048575 is
  // one byte short of a megabyte, so it stays in KB, and 1023.999 rounds up to "1024 KB".
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},       {1024, "1 KB"},          {1048575, "1024 KB"},
      {1048576, "1.0 MB"}, {1572864, "1.5 MB"},    {1073741824, "1.00 GB"}, {5368709120, "5.00 GB"},
  };
  for (auto [bytes, want] : cases) EXPECT_EQ(downloads::format_byte_size(bytes), want) << bytes;
}

// The status is left at its default, so a test that needs a finished entry must set it or call
// finish. The start time of 100 is what appears as the first field of a saved line.
downloads::Download entry(uint64_t id, std::string path) {
  downloads::Download d;
  d.id = id;
  d.path = std::move(path);
  d.url = "https://x.example/f";
  d.started = 100;
  return d;
}

TEST(DownloadList, FinishRenamesRecordsAndSaves) {
  nettest::TempDir dir;
  downloads::Downloads list;
  list.path = (dir / "downloads.tsv").string();
  for (uint64_t id : {1, 2, 3, 4}) list.entries.push_back(entry(id, (dir / ("f" + std::to_string(id))).string()));
  // Entries 2 and 4 get no ".part" file on purpose: 2 tests the failing rename, and 4 ends with an
  // error, where no file is needed.
  nettest::write_text(dir / "f1.part", "hello");
  nettest::write_text(dir / "f3.part", "partial");

  list.finish(1, 5u);
  EXPECT_EQ(list.entries[0].status.kind, DownloadStatus::Kind::Done);
  EXPECT_EQ(list.entries[0].total, 5u);
  EXPECT_EQ(nettest::read_text(dir / "f1"), "hello");
  EXPECT_FALSE(fs::exists(dir / "f1.part"));

  list.finish(2, 7u);  // its ".part" file is gone: the rename fails, and it is not reported as done
  EXPECT_EQ(list.entries[1].status.kind, DownloadStatus::Kind::Failed);
  EXPECT_TRUE(list.entries[1].status.error.starts_with("Couldn't save file: ")) << list.entries[1].status.error;

  // A file that took the target's name meanwhile is never replaced: the download takes the next free name.
  list.entries.push_back(entry(5, (dir / "r.txt").string()));
  nettest::write_text(dir / "r.txt", "mine");
  nettest::write_text(dir / "r.txt.part", "downloaded");
  list.finish(5, 10u);
  EXPECT_EQ(list.entries[4].status.kind, DownloadStatus::Kind::Done);
  EXPECT_EQ(list.entries[4].path, (dir / "r (1).txt").string());
  EXPECT_EQ(nettest::read_text(dir / "r.txt"), "mine");
  EXPECT_EQ(nettest::read_text(dir / "r (1).txt"), "downloaded");
  // Removing the extra entry brings the list back to four. The finish calls that follow save
  // again, so the file read at the end has four lines and not five.
  list.entries.pop_back();

  // The text "Cancelled" is what tells a cancelled download from a failed one. It is the same
  // error that run_download reports, so the two must stay in step.
  list.finish(3, base::fail("Cancelled"));
  EXPECT_EQ(list.entries[2].status.kind, DownloadStatus::Kind::Cancelled);
  list.finish(4, base::fail("Disk error:\tfull\r\ndisk"));
  EXPECT_EQ(list.entries[3].status.kind, DownloadStatus::Kind::Failed);
  list.finish(99, 1u);  // unknown: nothing changes

  std::string saved = nettest::read_text(dir / "downloads.tsv");
  // The fields are start time, status, total, path and URL, separated by tabs, with one entry per
  // line. Tabs and line breaks inside an error would therefore break the format: each such
  // character is written as a space, which is why "\r\n" leaves two spaces in the line checked
  // next.
  EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), "100\tdone\t5\t" + (dir / "f1").string() + "\thttps://x.example/f\n");
  EXPECT_NE(saved.find("\tfailed:Disk error: full  disk\t0\t"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\tcancelled\t"), std::string::npos);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 4);
}

TEST(DownloadList, FileKeepsTheNewest500) {
  downloads::Downloads list;
  for (uint64_t id = 1; id <= 600; ++id) {
    list.entries.push_back(entry(id, "/p"));
    list.entries.back().status.kind = DownloadStatus::Kind::Done;
  }
  // This entry still has its default status, unlike the 600 marked Done. It must not show up in
  // the text, even though it stands at the front of the list.
  list.entries.insert(list.entries.begin(), entry(601, "/running"));
  std::string text = list.to_text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 500);
  EXPECT_EQ(text.find("/running"), std::string::npos);
}

TEST(DownloadList, ABadLineInTheFileSkipsOnlyThatLine) {
  nettest::TempDir dir;
  fs::path file = dir / "downloads.tsv";
  // Two lines are bad: one is not UTF-8 and one has "x" for its start time. The others test what
  // is tolerated: a "\r\n" ending, an empty total, which reads as 0, and a last line without a
  // line break. Saving writes them back in the regular form.
  nettest::write_text(file,
                      "30\tdone\t5\t/d/new.txt\thttps://a.example/new\n"
                      "20\tdone\t6\t/d/caf\xe9.txt\thttps://a.example/latin1\n"  // not UTF-8
                      "10\tfailed:gone\t0\t/d/old.txt\thttps://a.example/old\r\n"
                      "x\tdone\t1\t/d/bad.txt\thttps://a.example/bad\n"
                      "5\tcancelled\t\t/d/last.txt\thttps://a.example/last");
  auto list = downloads::Downloads::load(file.string());
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0].path, "/d/new.txt");
  EXPECT_EQ(list.entries[1].path, "/d/old.txt");
  EXPECT_EQ(list.entries[1].status.error, "gone");
  EXPECT_EQ(list.entries[2].path, "/d/last.txt");
  // Ids are not stored in the file but numbered from 1 while loading. Skipped lines use up no
  // number: this is the fifth line but the third good one.
  EXPECT_EQ(list.entries[2].id, 3u);
  // Saving after the next download keeps every good line.
  list.save();
  EXPECT_EQ(nettest::read_text(file),
            "30\tdone\t5\t/d/new.txt\thttps://a.example/new\n"
            "10\tfailed:gone\t0\t/d/old.txt\thttps://a.example/old\n"
            "5\tcancelled\t0\t/d/last.txt\thttps://a.example/last\n");
}

// Runs one download thread body to its end and collects its messages.
struct Messages {
  std::vector<downloads::DownloadMessage> messages;
  // Guards the vector while send runs on a worker thread. The readers below take no lock, so they
  // may be called only once run_download has returned or its thread has been joined.
  std::mutex mutex;

  // The send callback captures this object by pointer, so the Messages object must outlive the
  // task and any thread running it.
  downloads::DownloadTask task(fs::path target, downloads::Reader body) {
    downloads::DownloadTask t;
    t.send = [this](downloads::DownloadMessage m) {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(m));
    };
    t.target = std::move(target);
    t.body = std::move(body);
    t.cancel = std::make_shared<std::atomic<bool>>(false);
    t.id = 7;
    return t;
  }
  // Also checks the message order: std::get throws if the last message is anything but
  // DownloadFinished. The reference points into the vector and is valid until another message
  // arrives.
  const downloads::DownloadFinished& finished() const {
    EXPECT_FALSE(messages.empty());
    return std::get<downloads::DownloadFinished>(messages.back());
  }
  std::vector<uint64_t> progress() const {
    std::vector<uint64_t> out;
    for (const auto& m : messages) {
      if (auto* p = std::get_if<downloads::DownloadProgress>(&m)) out.push_back(p->received);
    }
    return out;
  }
};

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The first term alone repeats every 256 bytes, so a misplaced block could go unnoticed. Adding
  // i / 4096 shifts each 4 KiB block: byte 0 is 0, while byte 4096 is 1.
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + i / 4096);
  return bytes;
}

TEST(DownloadThread, MemoryBodiesAndEmptyBodies) {
  nettest::TempDir dir;
  Messages run;
  // The odd size means that a body copied in chunks of an even size ends with a partly filled one,
  // which must be written and counted too.
  auto bytes = pattern(1'000'003);
  downloads::run_download(run.task(dir / "big.bin", downloads::Reader::of_bytes(bytes)));
  ASSERT_TRUE(run.finished().outcome);
  EXPECT_EQ(*run.finished().outcome, bytes.size());
  EXPECT_EQ(run.progress().back(), bytes.size());
  auto saved = base::read_file((dir / "big.bin.part").string());
  ASSERT_TRUE(saved);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(saved->data()),
                         reinterpret_cast<const uint8_t*>(saved->data() + saved->size())));

  Messages empty;
  // A default Reader delivers no bytes. The ".part" file must still be created, since finish needs
  // something to rename, and a single progress message of 0 is sent.
  downloads::run_download(empty.task(dir / "empty.txt", downloads::Reader()));
  EXPECT_EQ(empty.progress(), std::vector<uint64_t>{0});
  EXPECT_EQ(empty.finished().outcome, 0u);
  EXPECT_TRUE(fs::exists(dir / "empty.txt.part"));
}

TEST(DownloadThread, FailuresRemoveThePartFile) {
  nettest::TempDir dir;
  auto bytes = pattern(300'000);

  // A disk that takes no more: the process may write files of 64 KiB at most.
  {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with EFBIG instead, and that gives the "File too large"
    // text.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, because an unprivileged process can raise it again up to the
    // hard limit.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Messages full;
    downloads::run_download(full.task(dir / "full.bin", downloads::Reader::of_bytes(bytes)));
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Limit and handler apply to the whole process, so they are put back before the result is
    // checked: a failing ASSERT leaves the test at once, and later tests would inherit them.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(full.finished().outcome);
    EXPECT_EQ(full.finished().outcome.error(), "Disk error: File too large");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "full.bin.part")));
  }

  Messages missing;
  // The folder "no" does not exist, and run_download is expected to report that and not create it.
  downloads::run_download(missing.task(dir / "no" / "such.bin", downloads::Reader::of_bytes(bytes)));
  EXPECT_EQ(missing.finished().outcome.error(), "Can't create file: No such file or directory");

  Messages cancelled;
  auto task = cancelled.task(dir / "c.bin", downloads::Reader::of_bytes(bytes));
  // With the flag set before the start, the outcome must be "Cancelled" even though the whole body
  // is in memory and no read ever waits.
  task.cancel->store(true);
  downloads::run_download(std::move(task));
  EXPECT_EQ(cancelled.finished().outcome.error(), "Cancelled");
  EXPECT_FALSE(fs::exists(dir / "c.bin.part"));
}

// A ".part" name that exists when the download starts (a race with another
// program, or a link planted to have the body written elsewhere) is neither
// written through, truncated nor removed: the download fails.
TEST(DownloadThread, AnExistingPartNameIsLeftAlone) {
  nettest::TempDir dir;
  auto bytes = pattern(1000);
  nettest::write_text(dir / "victim.txt", "precious");
  fs::create_symlink(dir / "victim.txt", dir / "link.bin.part");
  fs::create_symlink(dir / "nowhere.txt", dir / "dangling.bin.part");
  nettest::write_text(dir / "taken.bin.part", "someone else's");
  for (const char* name : {"link.bin", "dangling.bin", "taken.bin"}) {
    Messages run;
    downloads::run_download(run.task(dir / name, downloads::Reader::of_bytes(bytes)));
    ASSERT_FALSE(run.finished().outcome) << name;
    EXPECT_EQ(run.finished().outcome.error(), "Can't create file: File exists") << name;
    // symlink_status looks at the link itself. A plain exists follows it and would report the
    // dangling link as missing although it is still there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / (std::string(name) + ".part")))) << name;
  }
  EXPECT_EQ(nettest::read_text(dir / "victim.txt"), "precious");
  // Had the body been written through the dangling link, this file would now exist.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere.txt")));
  EXPECT_EQ(nettest::read_text(dir / "taken.bin.part"), "someone else's");
}

// A server answering every request with `length` announced and `sent` bytes
// delivered, the second part after `pause`.
nettest::ScriptServer body_server(size_t length, size_t first, size_t rest, std::chrono::milliseconds pause) {
  // The values are captured by copy because the handler runs after this function has returned. The
  // announced length is independent of what is sent, so a caller can make the body fall short.
  return nettest::ScriptServer([=](int fd, int) {
    nettest::ScriptServer::read_request(fd);
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
                                            "\r\nConnection: close\r\n\r\n" + std::string(first, 'a'));
    std::this_thread::sleep_for(pause);
    nettest::ScriptServer::send_all(fd, std::string(rest, 'b'));
  });
}

downloads::Reader stream_from(uint16_t port) {
  // Static, so that the client outlives the Readers returned here, whose bodies are still being
  // read after this function ends.
  static net::NetClient client;
  net::Request request;
  request.url = *net::Url::parse("http://127.0.0.1:" + std::to_string(port) + "/f");
  auto fetched = net::fetch_stream(client, std::move(request));
  EXPECT_TRUE(fetched) << fetched.error();
  return downloads::Reader(std::move(fetched->body));
}

TEST(DownloadThread, StreamsFromTheNetwork) {
  nettest::TempDir dir;
  // The 350 ms pause makes the transfer last through several progress intervals. If it takes 380
  // ms, the division below truncates to 3, so at most 4 messages are allowed.
  auto server = body_server(600'000, 100'000, 500'000, 350ms);
  Messages run;
  auto started = std::chrono::steady_clock::now();
  downloads::run_download(run.task(dir / "n.bin", stream_from(server.port())));
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(run.finished().outcome) << run.finished().outcome.error();
  EXPECT_EQ(*run.finished().outcome, 600'000u);
  EXPECT_EQ(fs::file_size(dir / "n.bin.part"), 600'000u);
  auto progress = run.progress();
  EXPECT_EQ(progress.back(), 600'000u);
  // At most one message per 100 ms, plus the final one.
  EXPECT_LE(progress.size(), size_t(elapsed / 100ms) + 1);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(DownloadThread, TruncatedBodyIsANetworkError) {
  nettest::TempDir dir;
  // The header promises 100,000 bytes but 10 follow. The short body must count as an error and not
  // as a finished download of 10 bytes.
  auto server = body_server(100'000, 10, 0, 0ms);
  Messages run;
  downloads::run_download(run.task(dir / "t.bin", stream_from(server.port())));
  ASSERT_FALSE(run.finished().outcome);
  EXPECT_TRUE(run.finished().outcome.error().starts_with("Network error: ")) << run.finished().outcome.error();
  EXPECT_FALSE(fs::exists(dir / "t.bin.part"));
}

TEST(DownloadThread, CancelTakesEffectAfterTheWaitingRead) {
  nettest::TempDir dir;
  // The two parts add up to the announced length, so without the cancel this download would
  // succeed. The flag is set at about 150 ms, well inside the 400 ms pause, and is noticed once
  // the waiting read returns.
  auto server = body_server(200'000, 70'000, 130'000, 400ms);
  Messages run;
  auto task = run.task(dir / "w.bin", stream_from(server.port()));
  // The flag is shared, so this copy of the pointer still reaches the download after the task has
  // been moved into the thread.
  auto cancel = task.cancel;
  std::thread worker([&] { downloads::run_download(std::move(task)); });
  std::this_thread::sleep_for(150ms);  // the thread now waits for the second part
  cancel->store(true);
  // Joining first also makes it valid to read the messages without the lock.
  worker.join();
  EXPECT_EQ(run.finished().outcome.error(), "Cancelled");
  EXPECT_FALSE(fs::exists(dir / "w.bin.part"));
}

}  // namespace

namespace {

// The two answers are separate, not opposites: "page.html", "macro.docm" and names without an
// extension are neither risky nor openable. Case is ignored, and only the last path component
// counts, so "dir.pdf/evil.sh" is judged by ".sh". The leading dot of ".bashrc" does not start an
// extension.
TEST(DownloadKinds, RiskyAndOpenableTypes) {
  struct Case {
    const char* name;
    bool risky, openable;
  };
  const Case cases[] = {
      {"setup.EXE", true, false},   {"run.sh", true, false},         {"app.desktop", true, false},
      {"x.AppImage", true, false},  {"notes.txt", false, true},      {"report.PDF", false, true},
      {".bashrc", false, false},    {"..", false, false},            {"/tmp/dl/photo.jpeg", false, true},
      {"archive.tar.gz", false, true}, {"page.html", false, false},  {"README", false, false},
      {"macro.docm", false, false}, {"dir.pdf/evil.sh", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(downloads::is_risky_type(c.name), c.risky) << c.name;
    EXPECT_EQ(downloads::may_open(c.name), c.openable) << c.name;
  }
}

}  // namespace
