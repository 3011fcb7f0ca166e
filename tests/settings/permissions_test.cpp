/*
 * Checks the permission table's text form, one line each of site, permission and decision split by
 * tabs. Text is first read directly, then a table goes through load, save and a second load in a
 * temporary folder.
 */
#include "settings/permissions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/file.h"

namespace {

using permissions::Decision;
using permissions::PermissionKind;

TEST(Permissions, ReadsOnlyWellFormedLines) {
  permissions::PermissionTable t;
  t.read_text(
      "https://b.example\tpush\tallow\r\n"
      "https://b.example\tnotifications\tblock\textra\n"
      "https://a.example\tcamera\tallow\n"
      "\tcamera\tallow\n"
      "https://c.example\tCamera\tallow\n"
      "https://c.example\tmicrophone\tAllow\n"
      "https://c.example\tgeolocation\n");
  // Two lines survive: a fourth field is ignored, but an empty site, wrong letter case, a missing
  // decision or the kind "push" drops the line.
  ASSERT_EQ(t.decisions.size(), 2u);
  EXPECT_EQ((t.decisions[{"https://b.example", PermissionKind::Notifications}]), Decision::Block);
  EXPECT_EQ(t.to_text(), "https://a.example\tcamera\tallow\nhttps://b.example\tnotifications\tblock\n");
}

TEST(Permissions, SaveRoundTrip) {
  char tmpl[] = "/tmp/larkspan-perm-XXXXXX";
  std::filesystem::path dir = ::mkdtemp(tmpl);
  std::string path = (dir / "permissions.tsv").string();
  // A file not there yet gives an empty table, which save can still write to that path.
  auto t = permissions::PermissionTable::load(path);
  EXPECT_TRUE(t.decisions.empty());
  t.decisions[{"file://", PermissionKind::ClipboardRead}] = Decision::Allow;
  t.decisions[{"https://x", PermissionKind::Geolocation}] = Decision::Block;
  t.save();
  EXPECT_EQ(*base::read_file(path), "file://\tclipboard-read\tallow\nhttps://x\tgeolocation\tblock\n");
  EXPECT_EQ(permissions::PermissionTable::load(path).to_text(), t.to_text());
  std::filesystem::remove_all(dir);
}

}  // namespace
