#include "browser/site_data.h"

#include "browser/browser.h"
#include "js/engine.h"
#include "page/page.h"
#include "settings/site_data.h"

namespace browser {

void clear_site_data(Browser& b) {
  profile::clear_site_data();
  for (Tab& tab : b.tabs) {
    if (tab.page && tab.page->engine && !tab.is_private) tab.page->engine->reopen_local_storage();
  }
}

}  // namespace browser
