// Clearing what sites stored, on disk and in the open pages.
#pragma once

namespace browser {
struct Browser;

// Deletes the profile's site data files, then has every open page drop its
// local storage area held in memory, so nothing cleared comes back with a
// page's next save.
void clear_site_data(Browser& b);

}  // namespace browser
