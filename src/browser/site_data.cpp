#include "browser/site_data.h"

#include <filesystem>

#include "browser/browser.h"
#include "js/engine.h"
#include "js/idb/registry.h"
#include "page/page.h"
#include "settings/profile.h"
#include "settings/site_data.h"

namespace browser {

void clear_site_data(Browser& b) {
  // Databases loaded from the profile are marked deleted first, and their
  // open connections told, so that nothing writes them back afterwards.
  if (auto dir = settings::data_dir()) {
    js::idb::registry().clear_all(std::filesystem::path(*dir) / "storage" / "indexeddb");
  }
  profile::clear_site_data();
  for (Tab& tab : b.tabs) {
    if (tab.page && tab.page->engine && !tab.is_private) tab.page->engine->reopen_local_storage();
  }
}

}  // namespace browser
