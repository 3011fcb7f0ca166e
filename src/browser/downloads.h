// The browser's side of downloads: starting one from a request, applying the
// download threads' messages, and refreshing the about:downloads tabs.
#pragma once

#include "downloads/downloads.h"

namespace browser {
struct Browser;
}

namespace downloads {

// Picks a free target, lists the download at the front and starts its thread.
// Failures end as the status text or as a failed entry.
void start(browser::Browser& b, DownloadRequest request);
// Reloads every idle tab showing about:downloads; without `force` at most
// every 500 ms.
void show_page(browser::Browser& b, bool force);
// A progress message: the entry's byte count.
void apply_progress(browser::Browser& b, const DownloadProgress& m);
// A finished message: the status text, the finish step and a forced refresh.
void apply_finished(browser::Browser& b, const DownloadFinished& m);

}  // namespace downloads
