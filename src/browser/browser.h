// The browser's whole UI-thread state: window surface, tabs, shared services, profile stores and chrome state.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.h"
#include "downloads/downloads.h"
#include "browser/feature_state.h"
#include "browser/elements.h"
#include "browser/password_offers.h"
#include "browser/passwords.h"
#include "browser/print_dialog.h"
#include "browser/textfield.h"
#include "history/bookmarks.h"
#include "history/history.h"
#include "js/storage/storage.h"
#include "page/forms.h"
#include "page/outcome.h"
#include "page/windows.h"
#include "platform/input.h"
#include "raster/image_cache.h"
#include "reader/reader.h"
#include "raster/surface.h"
#include "settings/settings.h"
#include "settings/zoom.h"

namespace page {
class Page;  // a committed document with its layout and scripts
struct PageServices;
struct FrameCell;
using FrameHandle = std::shared_ptr<FrameCell>;
}
namespace shields {
struct ShieldsState;
}
namespace text {
class TextContext;
}
namespace platform {
class Window;
}
namespace chrome {
struct PageLayer;    // a viewport's page pixels kept from the last frame
struct ChromeShown;  // what the chrome pixels of the last full frame show
}

namespace browser {

using Clock = std::chrono::steady_clock;

// How the commit of a navigation places its page in the tab's history.
enum class NavMode : uint8_t { NewEntry = 0, History = 1, Reload = 2 };

struct HistoryEntry {
  net::Url url;
  // The committed response as the entry was shown, kept only near the current entry.
  std::optional<page::Preloaded> body;
  float scroll_y = 0.0f;
  // What the user had put in the page's controls when it was left.
  std::vector<page::SavedControl> form;
};

struct Tab {
  std::optional<uint64_t> group;
  NavMode nav_mode = NavMode::NewEntry;
  uint64_t nav_target = 0;
  std::vector<HistoryEntry> history;
  std::vector<pool::NetLogEntry> net_log;
  std::vector<page::ConsoleLine> console;
  std::shared_ptr<page::Page> page;
  std::optional<net::Url> pending_url;
  std::optional<std::string> discarded_title;
  Clock::time_point nav_started_at;
  Clock::time_point last_active;
  std::shared_ptr<net::NetClient> client;
  uint64_t id = 0;
  uint64_t history_index = 0;
  uint64_t nav_generation = 0;
  std::shared_ptr<const image::Image> favicon;
  float zoom = 1.0f;
  bool busy = false;
  bool pinned = false;
  bool is_private = false;
  bool form_edited = false;
  uint8_t reader_state = 2;  // 2: not known yet
  // The tab a script opened this one from: its id (0: none), the document
  // whose scripts hold this tab's window, and the handle they know it by.
  std::shared_ptr<page::TabOpener> opener = std::make_shared<page::TabOpener>();
  // The sessionStorage of the tab's pages, kept across its navigations.
  std::shared_ptr<js::SessionAreas> session_storage = std::make_shared<js::SessionAreas>();
  uint64_t opener_tab = 0;
  std::weak_ptr<page::DocumentWindows> opened_by;
  uint32_t opened_handle = 0;
  // The sandbox every document of the tab keeps (a sandboxed page's popup's),
  // as the policy that says so; none for a tab free of one.
  std::shared_ptr<const net::csp::Policies> sandbox;

  // The text the tab list, tab search and the window title show.
  std::string title() const;

  // The URL the tab shows: its page's, else the pending one, else its current entry's.
  std::optional<net::Url> shown_url() const;
  // The URL of the committed page, when there is one.
  std::optional<net::Url> page_url() const;
};

struct TabGroup {
  std::string name;
  uint64_t id = 0;
  uint8_t color = 0;
  bool collapsed = false;
};

// A tab closed in this run, kept for Ctrl+Shift+T and tab search: its
// back/forward list with the entry it showed (and where it was scrolled),
// its place in the tab strip, pinned or not, and its group.
struct ClosedTab {
  std::vector<HistoryEntry> history;
  uint64_t history_index = 0;
  size_t position = 0;
  bool pinned = false;
  std::optional<TabGroup> group;
  // The entry the tab showed.
  const HistoryEntry& shown() const { return history[std::min<size_t>(history_index, history.size() - 1)]; }
};

// The group whose name is being edited in the side panel.
struct GroupRename {
  uint64_t group = 0;
  TextField field;
};

// The tab-search popup while it is open.
struct TabSearchState {
  TextField query;
  size_t selected = 0;
};

// What a context-menu row does, in this order of tags. Rows name tabs by
// id, never by index: the tab list may change while a menu is open.
enum class MenuTag : uint8_t {
  Back, Forward, Reload, OpenInNewTab, OpenInBackgroundTab, CopyText, ViewSource, ShowHistory, ToggleDevPanel,
  ForgetSite, ReloadTab, DuplicateTab, CloseTab, CloseOtherTabs, Cut, Copy, Paste, PasteAndGo, SelectAll,
  ToggleBookmark, SaveMarkdown, Print, SplitWith, CloseSplit, SwapPanes, SaveUrl, TogglePin, GoToEntry,
  NewGroupWithTab, AddToGroup, RemoveFromGroup, RenameGroup, SetGroupColour, ToggleGroupCollapsed, Ungroup,
  CloseGroup, NewPrivateTab, NewTab, FillPassword, OpenPasswords, Inspect
};

struct MenuCommand {
  MenuTag tag = MenuTag::Back;
  std::optional<net::Url> url;  // the URL commands
  std::string text;             // CopyText, ForgetSite
  uint64_t tab = 0;             // tab id
  uint64_t value = 0;           // entry index, group id, node id or saved-login id
  uint64_t extra = 0;           // colour index, or the load serial of FillPassword
};

struct ContextMenuItem {
  std::string label;
  std::string shortcut;  // empty: none
  MenuCommand command;
  bool enabled = true;
  bool danger = false;  // a destructive command
  bool separator_above = false;
};

struct ContextMenu {
  float x = 0, y = 0;  // top-left corner in window pixels
  std::optional<size_t> highlighted;
  std::vector<ContextMenuItem> items;
};

// A page element shown full screen.
struct PageFullscreen {
  uint64_t tab_id = 0;
  uint32_t element = 0;
};

// A tab pressed in the tab list: state 0 pressed, 1 dragging.
struct TabDrag {
  size_t index = 0;
  float x = 0, y = 0;
  uint8_t state = 0;
};

// One find-in-page match, in CSS pixels of the page.
struct FindMatch {
  float x = 0, y = 0, width = 0, height = 0;
  std::optional<dom::NodeId> node;  // the text node, when it is on the page
};

struct SplitView {
  uint64_t left = 0;
  uint64_t right = 0;
  float ratio = 0.5f;
};

// The chrome element under a window point: a code and, for tab, menu,
// suggestion, group and tab-search rows, an index or id.
struct ChromeHit {
  uint32_t code = 0;
  uint64_t index = 0;
  bool operator==(const ChromeHit&) const = default;
};

// One piece of laid-out text as the page selection sees it, in page CSS px.
struct TextRun {
  std::u32string characters;
  // Where the caret before each character stands from the run's left edge,
  // then the one after the last (right to left in right-to-left text).
  std::vector<float> offsets;
  float x = 0, y = 0, height = 0, width = 0;
};

// A place in the text runs: run index, then character index (up to the run's length).
struct TextPosition {
  size_t run = 0;
  size_t index = 0;
  auto operator<=>(const TextPosition&) const = default;
};

struct PageSelection {
  std::vector<TextRun> runs;
  std::optional<std::array<uint64_t, 3>> key;  // tab id, navigation generation, layout generation
  std::optional<TextPosition> anchor, focus;
  bool selecting = false;  // a single press started a drag
};

// What the last find-in-page search was made for.
struct FindKey {
  std::string query;
  uint64_t tab = 0, generation = 0, layout = 0;
};

// A press on a page scrollbar: where it was along the bar (y, or x for the
// one across the bottom) and the page's scroll offset along it then.
struct ScrollbarDrag {
  float press_at = 0, scroll_at_press = 0;
  bool across = false;
};

struct PanelResize {
  float press_y = 0, height_at_press = 0;
};

struct Suggestion {
  std::string title;
  std::string url;
  uint8_t kind = 0;  // 0 address, 1 search, 2 bookmark, 3 history
};

// An event for a page's "hostEvent" hook, addressed to one document of one tab.
struct HostEvent {
  const char* kind = "";  // "permission", "clipboard", "permission-change", "notification", "fullscreen-exit"
  uint64_t tab_id = 0;
  uint64_t generation = 0;  // the tab's navigation generation when the event was made
  int32_t integer = 0;      // request or notification id, or 0
  std::string payload;
};

// What a document's scripts asked of a window in another tab, waiting for
// the browser to carry it out.
struct WindowWork {
  uint64_t from_tab = 0;
  std::weak_ptr<page::DocumentWindows> from;
  page::WindowAction action;
};

struct Browser {
  static constexpr size_t kMaxClosedTabs = 25;
  static constexpr size_t kMaxTabHistory = 200;

  // The desktop window; none in headless runs. Declared first so that it
  // goes last, after the downloads stopped and the cookie jar was saved.
  std::unique_ptr<platform::Window> window;

  // Window and drawing. The surface's pages are made present when it is
  // made, since every frame paints all of it.
  raster::Surface surface{0, 0};
  // One per page viewport, in the order of page_viewports().
  std::vector<std::shared_ptr<chrome::PageLayer>> page_layers;
  std::shared_ptr<chrome::ChromeShown> chrome_shown;
  float device_scale = 1.0f;
  std::shared_ptr<text::TextContext> text;
  uint16_t ui_face = 0;
  uint16_t ui_bold_face = 0;
  raster::ScaledImageCache image_cache;
  bool needs_redraw = true;
  // Only what the pages show changed (a page scrolled): the next frame may
  // keep the chrome's pixels and paint the page viewports alone.
  bool pages_redraw = false;
  // The frame being painted is one nobody sees (a headless run before its
  // screenshot): pages may be left unpainted (page::PaintInputs::unseen).
  bool frame_unseen = false;
  bool caret_on = true;
  float pointer[2] = {0, 0};
  bool pointer_inside = false;  // the pointer is over the window
  // Where the active page stood when the pointer last hovered it: a page
  // that scrolled under a still pointer hovers what is under it now.
  struct HoverSpot {
    const page::Page* page = nullptr;
    float scroll_x = 0, scroll_y = 0;
    std::unordered_map<dom::NodeId, std::pair<float, float>> element_scroll;
    bool operator==(const HoverSpot&) const = default;
  };
  HoverSpot hover_spot;

  // Tabs.
  std::vector<Tab> tabs;
  size_t active_tab = 0;
  uint64_t next_tab_id = 1;
  uint64_t next_group_id = 1;
  std::vector<TabGroup> groups;
  std::vector<ClosedTab> closed_tabs;  // oldest first
  std::optional<SplitView> split;
  std::optional<GroupRename> group_rename;

  // Shared services.
  std::shared_ptr<net::NetClient> net;
  std::shared_ptr<shields::ShieldsState> shields;
  std::shared_ptr<pool::WorkerPool> pool;
  std::shared_ptr<pool::UiWaker> waker;
  std::shared_ptr<page::ResultChannel> results;  // both ends: jobs send, the UI thread drains
  std::unordered_set<std::string> requested;
  // By URL: whether the web font fetched from it arrived and was taken.
  std::unordered_map<std::string, bool> font_outcomes;

  // Profile data.
  settings::Settings settings;
  history::History history;
  bookmarks::Bookmarks bookmarks;
  downloads::Downloads downloads;
  zoom::ZoomStore zoom;
  passwords::PasswordStore passwords;
  // Articles reader view extracted, oldest first, at most 20, one per URL; never saved.
  std::vector<reader::ReaderArticle> reader_articles;
  // The same for private tabs, seen only by private tabs and forgotten with the last one.
  std::vector<reader::ReaderArticle> private_reader_articles;
  // Shields of private tabs once one of them switched a site: a copy that
  // writes no file, dropped with the last private tab.
  std::shared_ptr<shields::ShieldsState> private_shields;
  std::optional<passwords::PendingLogin> pending_login;  // the offer to save a submitted login
  std::optional<passwords::BubbleRect> key_button;  // where the toolbar drew it this frame
  // Whether (tab id, page generation, layout generation) showed a login form.
  std::optional<std::pair<std::array<uint64_t, 3>, bool>> login_form_cache;

  // Permission prompts and notifications.
  std::vector<features::PermissionPrompt> prompts;  // arrival order
  std::vector<features::Notification> notifications;  // oldest first
  uint64_t next_notification_key = 1;
  std::shared_ptr<features::NotifierInbox> notifier = std::make_shared<features::NotifierInbox>();
  std::optional<features::OverlayHit> hovered_overlay;
  std::optional<features::PromptSighting> prompt_seen;  // the prompt the last frame drew

  // Chrome state.
  TextField address_bar;
  bool address_bar_editing = false;
  TextField page_field;
  // The page cancelled the key just pressed: the text it types is dropped.
  bool drop_next_text = false;
  // The keys held down whose "keydown" went to a page, with that page: only
  // they are released to it, never a shortcut the browser took.
  std::vector<std::pair<platform::Key, std::weak_ptr<page::Page>>> page_keys_held;
  std::vector<Suggestion> suggestions;
  std::optional<size_t> suggestion_selected;
  bool side_panel_open = true;
  float tab_list_scroll = 0.0f;
  bool dev_panel_open = false;
  uint8_t dev_panel_tab = 1;
  float dev_panel_height = 280.0f;
  bool find_bar_open = false;
  bool find_field_focused = false;
  TextField find_field;
  bool shields_panel_open = false;
  bool window_fullscreen = false;  // the user's own full screen (F11)
  bool window_shows_fullscreen = false;  // what the desktop window currently is
  std::optional<PageFullscreen> page_fullscreen;
  bool fullscreen_hint = false;  // the "Press … to exit full screen" pill is showing
  std::optional<TabSearchState> tab_search;
  std::optional<ContextMenu> context_menu;
  std::optional<TabDrag> tab_drag;
  bool split_divider_drag = false;
  std::vector<FindMatch> find_matches;
  size_t find_current = 0;
  std::optional<std::string> status_text;
  std::optional<std::string> pending_notice;
  // Shown on the status line whenever nothing else is, for the whole run:
  // a profile that cannot be saved.
  std::optional<std::string> lasting_notice;
  uint8_t hover_code = 0;
  size_t hover_index = 0;
  std::optional<uint32_t> hovered_link_node;
  platform::CursorShape cursor = platform::CursorShape::Arrow;
  std::optional<ScrollbarDrag> scrollbar_drag;
  // A press in a page whose "mousedown" went out: "mouseup", "click" and
  // what the press does follow when the button is released, and the moves
  // between reach the page with the button held.
  struct PagePress {
    std::shared_ptr<page::Page> page;
    float x = 0, y = 0;  // window point of the press
    platform::MouseButton button = platform::MouseButton::Left;
    platform::Modifiers mods;
    uint32_t clicks = 1;
  };
  std::optional<PagePress> page_press;
  // A range input whose thumb the pointer holds: its page, the input and its
  // value at the press, which tells whether the release hears "change".
  struct RangeDrag {
    std::shared_ptr<page::Page> page;
    dom::NodeId control = 0;
    std::string at_press;
  };
  std::optional<RangeDrag> range_drag;
  // A left press in the page's edited text field, while the button is
  // held: the field, the boundary its selection grows from as the pointer
  // moves, and the text selected before the press (the release tells the
  // page "select" when the drag changed it).
  // For a field in a child frame: the frame's page (compared with the
  // edited page before any use) and where the frame's viewport starts in
  // the tab's page view.
  struct FieldDrag {
    std::shared_ptr<page::Page> page;
    dom::NodeId control = 0;
    size_t anchor = 0;
    std::optional<std::string> selected_before;
    page::Page* frame_page = nullptr;
    float frame_x = 0, frame_y = 0;
  };
  std::optional<FieldDrag> field_drag;
  // A primary press on a list box's option, while the button is held: the
  // select, its options as the press left them (a drag changes only the
  // range from `anchor` to the option under the pointer, to `anchor`'s
  // state), the states it had before the press (the release hears
  // "input" and "change" when they moved), and when the rows last scrolled
  // under a pointer held past their edge.
  struct ListBoxDrag {
    static constexpr std::chrono::milliseconds kScrollPace{50};
    std::shared_ptr<page::Page> page;
    dom::NodeId control = 0;
    page::ListOptions pressed;
    size_t anchor = 0;
    std::vector<std::optional<std::string>> before;
    Clock::time_point scrolled;
  };
  std::optional<ListBoxDrag> list_box_drag;
  // The press's "mousedown" was heard by a list box (which chose at once,
  // unless the page cancelled it): its release chooses nothing more.
  bool list_box_pressed = false;
  // What was typed into a focused select to find an option by its label,
  // and when the last key of it came.
  struct TypeAhead {
    dom::NodeId control = 0;
    std::string typed;
    Clock::time_point at;
  };
  TypeAhead type_ahead;
  std::optional<PanelResize> dev_panel_resize;
  ElementsPanel elements_panel;
  std::optional<PrintDialog> print_dialog;
  std::optional<FindKey> find_last;
  PageSelection page_selection;
  Clock::time_point caret_reset_at;
  std::optional<Clock::time_point> fullscreen_hint_until;
  Clock::time_point last_input;
  Clock::time_point downloads_refreshed;
  Clock::time_point memory_saver_swept;  // the memory saver's last check
  std::vector<HostEvent> pending_host_events;  // delivered in order by features::tick
  std::vector<WindowWork> window_work;          // carried out in order by features::tick

  // Builds the browser of one run without a window: text context, profile
  // files, network client with its cookie jar, Shields, the worker pool and a
  // zeroed framebuffer. The only failure is the text context's.
  static base::Result<std::unique_ptr<Browser>> create(uint32_t width, uint32_t height, float device_scale);
  Browser();
  // Stops running downloads and saves the cookie jar.
  ~Browser();
  // For a process about to exit: the glyph caches and the window's pixels,
  // which only hold memory, are left to the exit instead of being freed one
  // by one when the browser goes (they are freed under memory checkers).
  void keep_caches_until_exit();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  Tab* active();
  Tab* tab_by_id(uint64_t id);
  bool any_busy() const;

  // Tabs and their history.
  // A tab that keeps a `sandbox` (a sandboxed page's popup) has every
  // document of its own in it.
  size_t open_tab(std::optional<net::Url> url, bool activate, bool is_private,
                  std::shared_ptr<const net::csp::Policies> sandbox = nullptr);
  void activate_tab(size_t index);
  void close_tab(size_t index);
  // Opens closed tab `c` again as it was: its back/forward list at the entry
  // it showed, at its place in the strip, in its group (made again when it
  // went with its last tab).
  void reopen_closed_tab(size_t c);
  void set_pinned(size_t index, bool pinned);
  size_t open_url_in_new_tab(std::optional<net::Url> url, bool activate);
  void open_internal_page(std::string_view text);
  void open_history() { open_internal_page("about:history"); }
  void stop_or_reload();
  void go_back();
  void go_forward();
  void sync_address_bar();
  // Zooms the active tab; normal tabs of the same site follow and the site remembers it.
  void set_zoom(float x);

  // The single entry of every navigation of a tab.
  // A navigation started by a page tells `referrer` (that page's http(s) URL)
  // under `link_policy` (a link's own), else under the tab page's policy; one
  // the user started (typed, from a menu) has none, so the server counts it
  // the user's own.
  void navigate(size_t index, net::Url url, std::optional<page::FormBody> form_body, NavMode mode,
                uint64_t target = 0, net::ReferrerPolicy link_policy = net::ReferrerPolicy::Empty,
                std::optional<net::Url> referrer = std::nullopt);

  // Downloads the URL in the name of the tab at `index` (the active tab by
  // default), its page as referrer when it is http(s); nothing without such
  // a tab. The file takes the `suggested` name unless the response names one.
  void download_url(net::Url url, std::optional<std::string> suggested = std::nullopt,
                    std::optional<size_t> index = std::nullopt);

  // Applies one result of off-thread work; stale results are dropped.
  void apply_outcome(page::BrowserMessage message);
  // Commits the child-frame loads that finished, services every tab's frames
  // and moves their console lines to the tab; redraws when a frame changed.
  void service_frames();
  // Whether a child frame of some tab's page is still loading.
  bool frames_busy() const;
  // Puts an error page in place of every tab's page whose boxes were
  // dropped, and says so on the tab's console; true when one was.
  bool show_failed_pages();

  // Input: keys, typed text, mouse buttons, pointer moves and the wheel, in
  // window pixels, each taken by the first surface that wants it.
  void key_down(platform::Key key, platform::Modifiers mods);
  void text_input(std::string_view text);
  void mouse_down(float x, float y, platform::MouseButton button, platform::Modifiers mods, uint32_t clicks);
  void mouse_up(platform::MouseButton button, float x, float y);
  void mouse_move(float x, float y);
  void wheel(float dx, float dy, platform::Modifiers mods);
  // The pointer left the window: no hovered control, link or status line.
  void mouse_leave();
  // Hovers what lies under a still pointer again when the active page
  // scrolled or lost a hovered element since the pointer last moved
  // (after each paint, when the page is laid out).
  void keep_hover_current();
  // The active page and its frames hover nothing.
  void unhover_page();
  void zoom_step(float direction);
  void open_find_bar();
  bool address_bar_key(platform::Key key, platform::Modifiers mods);
  bool form_field_key(platform::Key key, platform::Modifiers mods);
  // Stores the edited field's text in the page, whose "input" event names
  // the kind of edit and the text it inserted.
  void commit_form_field(std::string_view input_type = "insertText", std::optional<std::string> data = std::nullopt);
  // Takes up the focused field's value and selection again when a script
  // changed them, so that the next edit starts from what the page shows.
  void sync_page_field();
  // The page whose focused field the keys edit: that of the innermost child
  // frame holding the focus, else the active tab's own; `frame` keeps a
  // frame's page alive. Null without a page.
  page::Page* edited_page(page::FrameHandle& frame);
  // Gives the page the edited field's caret and selection, which its
  // scripts read as the control's selection; a move tells the page
  // "selectionchange".
  void store_page_selection();
  // A key released: the page hears "keyup" unless a browser field or surface has the keys.
  void key_up(platform::Key key, platform::Modifiers mods);
  // Tab and Shift+Tab: the focus moves to the next or previous focusable
  // element of the active page, in tab order, wrapping around.
  void focus_step(bool forward);
  // Enter or Space on a focused link or control that takes no text: a click
  // on it, then its activation; false for other keys.
  bool focused_control_key(platform::Key key);
  // The arrow keys (Home and End too for a range) on a focused range or
  // number input step its value; false for other keys and elements.
  bool step_control_key(platform::Key key);
  // A primary press at window x on `node` of the active page: on a range
  // input its thumb goes to the point and follows the pointer until the
  // release. False when the press is on no range.
  bool begin_range_drag(float x, dom::NodeId node);
  // A primary press on a list box of the page (false for anything else):
  // unless the page cancelled its "mousedown", it gives the select the
  // focus and chooses the option under the point as a press does, and
  // the moves until the release choose on from it.
  bool press_list_box(page::Page& p, dom::NodeId control, float x, float y, platform::Modifiers mods,
                      bool cancelled);
  // The pointer at window (x, y) with the list box drag's button held: the
  // options from the pressed one to the row under it (the row at the edge
  // past which it is, the rows scrolling that way) are chosen.
  void list_box_drag_to(float x, float y);
  // Scrolls the rows of a list box under a pointer held past their edge on
  // (each loop of the window); true while the rows keep scrolling.
  bool list_box_drag_step();
  // The release: "input" and "change" when the press and drag moved the choice.
  void end_list_box_drag();
  // The keys of a focused multiple list box: the arrows, Home and End move
  // the choice (Shift: extend it from the anchor; Ctrl: move only the
  // focused option), Space toggles the focused option once Ctrl moved it
  // (Ctrl+Space always). False for other keys and elements.
  bool list_box_key(platform::Key key, platform::Modifiers mods);
  // Text typed into a focused select chooses the next option whose label
  // starts with what was typed within a second (the same letter again: the
  // next one starting with it). False when no select has the focus.
  bool type_into_select(std::string_view text);
  void range_drag_to(float x);
  void end_range_drag();
  // The pointer moved with a field drag's button held: the field's
  // selection runs from the drag's anchor to the boundary under it.
  void field_drag_to(float x, float y);
  void end_frame_field_drag();
  // A press in the page: "mousedown" at once, the rest at page_mouse_up.
  void page_mouse_down(float x, float y, platform::MouseButton button, platform::Modifiers mods, uint32_t clicks);
  // The release of the press page_mouse_down began: "mouseup", "click" and
  // the press's own action (a link followed, a control changed, the focus).
  void page_mouse_up(float x, float y);
  // The press at (x, y) released at (up_x, up_y): with scripts "mouseup"
  // and "click" first, then the press's action.
  void page_press_action(float x, float y, float up_x, float up_y, platform::MouseButton button,
                         platform::Modifiers mods, uint32_t clicks);
  // `moved`: the pointer moved (the page hears "mousemove"); else the page
  // moved under it and only what it hovers follows.
  platform::CursorShape page_hover(float x, float y, bool moved = true);
  // Carries out what the tab's page queued for the browser (features::handle_page_requests).
  void pump_page_requests(size_t tab_index);
  // Appends a host event for the tab's current document and wakes the UI thread.
  void queue_host_event(const Tab& tab, const char* kind, int32_t integer, std::string payload);
  // Submits the form of `node` in `page` (the tab's page or one of its
  // frames), first capturing the login it carries, then offers to save it.
  void submit_form(size_t tab_index, page::Page& page, dom::NodeId node);
  // The chrome element under a window point.
  ChromeHit hit_test(float x, float y) const;
  // Sets the cursor shape, on the window too when there is one.
  void set_cursor(platform::CursorShape shape);
  std::optional<std::string> clipboard_text();
  void set_clipboard_text(std::string_view text);

  // Chrome layout: every rectangle of the frame in window pixels, computed
  // from the current state on each call so painting and hit testing agree.
  struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const { return x <= px && px < x + width && y <= py && py < y + height; }
    bool operator==(const Rect&) const = default;
  };
  struct PageViewport {
    size_t tab = 0;
    Rect rect;
  };
  // The control of a hover code (4-9, 12, 13, 18, 19, 22, 23, 25, 26); the
  // zero rectangle for any other code.
  Rect control_rect(uint32_t code) const;
  float address_bar_button_x() const;
  std::optional<Rect> zoom_badge_rect() const;
  std::vector<PageViewport> page_viewports() const;
  std::optional<size_t> viewport_at(float x, float y) const;
  Rect tab_viewport(size_t index) const;

  // What a page committed for a tab borrows from the browser; `current` is the
  // URL of the page the tab showed before, the referrer when it is http(s).
  page::PageServices page_services(uint64_t tab_id, uint64_t generation, std::optional<net::Url> current);
  std::optional<Rect> split_divider_rect() const;
  Rect dev_panel_rect() const;
  // (viewport height in CSS px, scale times zoom) of the active tab.
  std::pair<float, float> active_page_css_height() const;
  bool active_page_scrollable() const;
  // Whether the active page is wider than its viewport and scrolls across.
  bool active_page_scrolls_across() const;
  // Scrolls the active page across and down by CSS px, within its bounds;
  // its scripts hear "scroll" when it moved.
  void scroll_active_page_by(float dx, float dy);
  // A tab's rectangle in the side-panel list; `index` must be valid.
  Rect tab_rect(size_t index) const;
  std::optional<Rect> group_header_rect(uint64_t group_id) const;
  // The active page's URL text and title when its scheme is http, https or file.
  std::optional<std::pair<std::string, std::string>> bookmarkable_page() const;
  bool can_bookmark() const { return bookmarkable_page().has_value(); }
  // The reader button shows: the reader page itself or an article was found.
  bool reader_button_shown() const;
  // The toolbar shows the downloads button, and makes room for it, while the
  // download list has an entry, one listed in an earlier run included.
  bool downloads_button_shown() const { return !downloads.entries.empty(); }
  // Enters reader view with the active page's article, or leaves it; a page
  // without an article gets the notice "Reader view isn't available for this page".
  void toggle_reader_view();
  // Keeps an article for the reader page, replacing one of the same URL.
  void remember_article(reader::ReaderArticle article, bool is_private = false);
  // The Shields state the loads of `tab` use.
  const std::shared_ptr<shields::ShieldsState>& shields_for(const Tab& tab) const;

 private:
  std::shared_ptr<net::NetClient> client_for_new_tab(bool is_private);
  // A style sheet the tab's page's script inserted has arrived.
  void store_late_sheet(Tab& tab, page::SheetMessage m);
  void commit(Tab& tab, std::unique_ptr<page::LoadOutcome> outcome);
};

// A body shorter than 8 MiB is kept with its history entry, unless `never` is set.
std::optional<page::Preloaded> keep_history_body(std::optional<page::Preloaded> body, bool never);
bool is_http_scheme(std::string_view scheme);
// The laid-out height of a page's document in CSS px; 0 before its first layout.
float document_height(const page::Page& p);
// Its width: the viewport's, or more where content reaches past it.
float document_width(const page::Page& p);
// Whether the user may scroll a page across (x) or down (y): not along an
// axis where the viewport's overflow is hidden or clip.
bool user_scrolls(const page::Page& p, bool across);
std::optional<net::Url> http_url_or_none(std::optional<net::Url> url);

// After a settings change: the process-wide search engine and dark flag
// follow the settings, and pages restyle for the theme.
void settings_changed(Browser& b);

// The system's dark app-theme preference, asked once per process.
bool system_prefers_dark();

// Process-wide values the browser publishes when it starts: whether the dark
// theme is in use, and the search engine row typed searches go to.
extern std::atomic<bool> dark_mode;
extern std::atomic<uint8_t> search_engine;

}  // namespace browser
