// Input routed into child frames: presses with their controls and link
// targets, the sandbox rules for targets, pointer moves, wheel steps, keys.
#include <gtest/gtest.h>

#include "css/selector.h"
#include "input_fixture.h"
#include "page/activation.h"
#include "page/forms.h"
#include "page/frames/input.h"

namespace {

using frames_test::FramedPage;
using frames_test::url;
using page::frames::activate_element;
using page::frames::encode_pointer;
using page::frames::Pointer;
using Request = render::HostRequest;

// An iframe whose content box starts at (55, 45) and is 200 x 200.
constexpr const char* kTop =
    "<style>body{margin:0} iframe{position:absolute;left:50px;top:40px;width:200px;height:200px;"
    "border:5px solid rgb(0,0,255);padding:0}</style><iframe id=f></iframe>";
constexpr float kLeft = 55, kTopEdge = 45;

// A link in the first 20 px row of a 200 x 200 frame.
constexpr const char* kFrameDoc =
    "<style>body{margin:0} a,div,label,button{display:block;height:20px;margin:0} input,select{display:block;"
    "height:20px;margin:0;padding:0;border:0}</style>"
    "<a id=link href=' next.html#x '>link</a>";

uint64_t primary() { return encode_pointer({}); }
uint64_t button(uint8_t b, page::frames::Modifiers m = {}) { return encode_pointer(Pointer{m, b}); }

struct OneFrame : FramedPage {
  page::FrameHandle frame;
  explicit OneFrame(std::string_view frame_doc = kFrameDoc, page::SandboxFlags sandbox = {},
                    const char* address = "https://top.test/dir/frame.html")
      : FramedPage(kTop) {
    frame = add_frame(top, "f", frame_doc, address, sandbox, "", 200, 200);
    paint();
  }
  bool press(float x, float y, uint64_t pointer = primary()) {
    return activate_element(top, kLeft + x, kTopEdge + y, pointer);
  }
  page::Page& inner() { return frame->borrow_mut()->page; }  // only between presses
  dom::NodeId id(const char* name) { return *inner().document->borrow()->get_element_by_id(name); }
  std::vector<Request> frame_requests() { return take(frame->borrow()->requests); }
  std::vector<Request> top_requests() { return take(tree().top_requests); }
};

// The sandbox warnings among a page's console lines (a page also says that it
// runs no scripts).
std::vector<page::ConsoleLine> warnings(const page::Page& p) {
  std::vector<page::ConsoleLine> out;
  for (const auto& line : p.console) {
    if (line.text.find("sandboxed") != std::string::npos) out.push_back(line);
  }
  return out;
}

std::string navigated(const std::vector<Request>& queue) {
  if (queue.size() != 1) return "queued " + std::to_string(queue.size());
  if (auto* nav = std::get_if<Request::Navigate>(&queue[0].value)) return "navigate " + nav->target.serialize();
  if (auto* open = std::get_if<Request::OpenWindow>(&queue[0].value)) return "open " + open->target.serialize();
  return "other";
}

TEST(FrameInput, PressOnALinkNavigatesTheFrameWithItsOwnBase) {
  NEED_FONTS();
  OneFrame t;
  {
    auto frame = t.frame->borrow();
    ASSERT_TRUE(frame->painted_box);
    EXPECT_EQ(*frame->painted_box, (page::FrameBox{kLeft, kTopEdge, 200, 200}));
  }
  EXPECT_TRUE(t.press(10, 10));
  EXPECT_EQ(navigated(t.frame_requests()), "navigate https://top.test/dir/next.html#x");
  EXPECT_TRUE(t.top_requests().empty());
  EXPECT_EQ(t.top.page_state->borrow()->focused_frame, t.frame->borrow()->element);
  EXPECT_TRUE(t.tree().frames_changed);
  // The press counts as a user activation of the frame's page, not the top page's.
  auto now = std::chrono::steady_clock::now();
  EXPECT_TRUE(page::consume_user_activation(*t.inner().host_state->borrow_mut(), now));
  EXPECT_FALSE(page::consume_user_activation(*t.top.host_state->borrow_mut(), now));

  // Outside the frame the press is the page's own, and the frame loses the focus.
  EXPECT_FALSE(activate_element(t.top, 10, 10, primary()));
  EXPECT_FALSE(t.top.page_state->borrow()->focused_frame);
}

TEST(FrameInput, RightAndBottomEdgesAreOutside) {
  NEED_FONTS();
  OneFrame t;
  // Shrink the frame's viewport: the iframe's box is still hit, but not the frame.
  t.frame->borrow_mut()->viewport_width = 100;
  t.frame->borrow_mut()->viewport_height = 50;
  EXPECT_TRUE(page::frames::frame_at_point(t.top, kLeft + 99.5f, kTopEdge + 49.5f));
  EXPECT_FALSE(page::frames::frame_at_point(t.top, kLeft + 100, kTopEdge + 10));
  EXPECT_FALSE(page::frames::frame_at_point(t.top, kLeft + 10, kTopEdge + 50));
  EXPECT_FALSE(page::frames::frame_at_point(t.top, kLeft - 1, kTopEdge + 10));
}

TEST(FrameInput, FrameWithoutAnyBoxIsNeverHit) {
  NEED_FONTS();
  OneFrame t;
  t.frame->borrow_mut()->painted_box.reset();
  EXPECT_FALSE(t.press(10, 10));
  t.frame->borrow_mut()->layout_box = page::FrameBox{kLeft, kTopEdge, 200, 200};
  EXPECT_TRUE(t.press(10, 10));
}

struct TargetCase {
  const char* target;
  page::SandboxFlags sandbox;
  uint64_t pointer;
  const char* frame_queue;  // what lands in the frame's own queue
  const char* top_queue;    // and in the top page's
  bool warned;
};

TEST(FrameInput, LinkTargetsAndTheSandbox) {
  NEED_FONTS();
  page::SandboxFlags sandboxed{.sandboxed = true};
  page::SandboxFlags top_ok{.sandboxed = true, .allow_top_navigation = true};
  page::SandboxFlags popups_ok{.sandboxed = true, .allow_popups = true};
  const char* next = "navigate https://top.test/dir/n.html";
  const char* open = "open https://top.test/dir/n.html";
  const TargetCase cases[] = {
      {"", {}, primary(), next, "queued 0", false},
      {"_SELF", sandboxed, primary(), next, "queued 0", false},
      {"_Top", {}, primary(), "queued 0", next, false},
      {"_top", sandboxed, primary(), "queued 0", "queued 0", true},
      {"_top", top_ok, primary(), "queued 0", next, false},
      // The top-level page is the parent here: the same rule as _top.
      {"_parent", {}, primary(), "queued 0", next, false},
      {"_parent", sandboxed, primary(), "queued 0", "queued 0", true},
      {"_parent", top_ok, primary(), "queued 0", next, false},
      {"_blank", {}, primary(), "queued 0", open, false},
      {"_blank", sandboxed, primary(), "queued 0", "queued 0", true},
      {"_blank", popups_ok, primary(), "queued 0", open, false},
      // A name no frame has opens a window, unless popups are not allowed.
      {"elsewhere", {}, primary(), "queued 0", open, false},
      {"elsewhere", sandboxed, primary(), "queued 0", "queued 0", true},
      {"elsewhere", popups_ok, primary(), "queued 0", open, false},
      // Ctrl, Meta and the middle button open a new window.
      {"", {}, button(0, {.ctrl = true}), "queued 0", open, false},
      {"", {}, button(0, {.meta = true}), "queued 0", open, false},
      {"_top", {}, button(1), "queued 0", open, false},
      {"", sandboxed, button(1), "queued 0", "queued 0", true},
      // The secondary button follows the link with its own target.
      {"", {}, button(2), next, "queued 0", false},
  };
  for (const TargetCase& c : cases) {
    std::string doc = std::string(kFrameDoc) + "<a href=n.html target='" + c.target + "'>n</a>";
    OneFrame t(doc, c.sandbox);
    EXPECT_TRUE(t.press(10, 30, c.pointer));
    std::string where = std::string("target '") + c.target + "' sandboxed " +
                        std::to_string(c.sandbox.sandboxed) + " pointer " + std::to_string(c.pointer);
    EXPECT_EQ(navigated(t.frame_requests()), c.frame_queue) << where;
    EXPECT_EQ(navigated(t.top_requests()), c.top_queue) << where;
    auto warned = warnings(t.top);
    EXPECT_EQ(warned.size(), c.warned ? 1u : 0u) << where;
    for (const auto& line : warned) EXPECT_EQ(line.level, 1) << where;  // a warning
  }
}

TEST(FrameInput, SandboxWarningsNameTheUrl) {
  NEED_FONTS();
  OneFrame t(std::string(kFrameDoc) + "<a href=n.html target=_top>n</a><a href=p.html target=_blank>p</a>",
             {.sandboxed = true});
  t.press(10, 30);
  t.press(10, 50);
  auto console = warnings(t.top);
  ASSERT_EQ(console.size(), 2u);
  EXPECT_EQ(console[0].text,
            "Unsafe attempt to navigate the top window to 'https://top.test/dir/n.html' from a sandboxed frame "
            "without 'allow-top-navigation'.");
  EXPECT_EQ(console[1].text,
            "Blocked opening 'https://top.test/dir/p.html' in a new window: the frame is sandboxed without "
            "'allow-popups'.");
}

TEST(FrameInput, JavascriptLinksDoNothing) {
  NEED_FONTS();
  OneFrame t(std::string(kFrameDoc) + "<a href=' JavaScript:alert(1)' target=_top>j</a>");
  EXPECT_TRUE(t.press(10, 30));
  EXPECT_TRUE(t.frame_requests().empty());
  EXPECT_TRUE(t.top_requests().empty());
}

// Two frames of the top page, and one inside the first.
struct Family : FramedPage {
  static constexpr const char* kTwo =
      "<style>body{margin:0} iframe{position:absolute;width:200px;height:100px;border:0;padding:0}"
      "#a{left:0;top:0} #b{left:0;top:150px}</style><iframe id=a></iframe><iframe id=b></iframe>";
  static constexpr const char* kOuter =
      "<style>body{margin:0} a{display:block;height:20px} iframe{position:absolute;left:0;top:50px;"
      "width:100px;height:40px;border:0;padding:0}</style><iframe id=c></iframe>";
  page::FrameHandle a, b, c;
  Family(const char* a_target, page::SandboxFlags a_sandbox, const char* b_address, const char* c_target = "")
      : FramedPage(kTwo) {
    std::string a_doc = std::string(kOuter) + "<a href=n.html target='" + a_target + "'>n</a>";
    a = add_frame(top, "a", a_doc, "https://top.test/a.html", a_sandbox, "alpha");
    b = add_frame(top, "b", "<p>b", b_address, {}, "beta");
    std::string c_doc = std::string("<style>body{margin:0} a{display:block;height:20px}</style><a href=m.html "
                                    "target='") + c_target + "'>m</a>";
    c = add_frame(a->borrow_mut()->page, "c", c_doc, "https://top.test/c.html", {}, "gamma", 100, 40);
    paint();
  }
  std::vector<Request> queue_of(const page::FrameHandle& f) { return take(f->borrow()->requests); }
};

TEST(FrameNames, AFrameNavigatesNamedFramesItMayNavigate) {
  NEED_FONTS();
  {
    // A same-origin sibling, by name.
    Family f("beta", {}, "https://top.test/b.html");
    EXPECT_TRUE(activate_element(f.top, 10, 10, primary()));
    EXPECT_EQ(navigated(f.queue_of(f.b)), "navigate https://top.test/n.html");
    EXPECT_TRUE(f.take(f.tree().top_requests).empty());
  }
  {
    // A cross-origin sibling is not found: the name opens a window instead.
    Family f("beta", {}, "https://other.test/b.html");
    activate_element(f.top, 10, 10, primary());
    EXPECT_TRUE(f.queue_of(f.b).empty());
    EXPECT_EQ(navigated(f.take(f.tree().top_requests)), "open https://top.test/n.html");
  }
  {
    // A sandboxed frame finds only its own descendants.
    page::SandboxFlags popups{.sandboxed = true, .allow_popups = true};
    Family sibling("beta", popups, "https://top.test/b.html");
    activate_element(sibling.top, 10, 10, primary());
    EXPECT_TRUE(sibling.queue_of(sibling.b).empty());
    Family child("gamma", popups, "https://other.test/b.html");
    activate_element(child.top, 10, 10, primary());
    EXPECT_EQ(navigated(child.queue_of(child.c)), "navigate https://top.test/n.html");
  }
}

TEST(FrameNames, NestedPressReachesTheDeepestFrame) {
  NEED_FONTS();
  Family f("", {}, "https://top.test/b.html", "_parent");
  // (10, 60) is inside c, which sits at (0, 50) inside a.
  EXPECT_TRUE(activate_element(f.top, 10, 60, primary()));
  // c's parent is a frame page: its own queue, not the top's.
  EXPECT_EQ(navigated(f.take(f.a->borrow()->page.requests)), "navigate https://top.test/m.html");
  EXPECT_TRUE(f.take(f.tree().top_requests).empty());
  EXPECT_EQ(f.top.page_state->borrow()->focused_frame, f.a->borrow()->element);
  EXPECT_EQ(f.a->borrow()->page.page_state->borrow()->focused_frame, f.c->borrow()->element);
}

TEST(FrameNames, SandboxedFrameNeverNavigatesAFrameParent) {
  NEED_FONTS();
  Family f("", {}, "https://top.test/b.html", "_parent");
  f.c->borrow_mut()->sandbox = {.sandboxed = true, .allow_top_navigation = true};
  activate_element(f.top, 10, 60, primary());
  EXPECT_TRUE(f.take(f.a->borrow()->page.requests).empty());
  auto console = warnings(f.a->borrow()->page);
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].text,
            "Unsafe attempt to navigate the parent frame to 'https://top.test/m.html' from a sandboxed frame.");
}

TEST(FrameNames, TopLevelLinkToANamedFrame) {
  NEED_FONTS();
  Family f("", {}, "https://other.test/b.html");
  auto target = url("https://x.test/");
  auto state = f.top.page_state->borrow_mut();
  EXPECT_TRUE(page::frames::navigate_named_frame("gamma", target, *state));
  EXPECT_FALSE(page::frames::navigate_named_frame("Gamma", target, *state));
  EXPECT_EQ(navigated(f.queue_of(f.c)), "navigate https://x.test/");
}

}  // namespace

namespace {

// One control per 20 px row of the frame.
constexpr const char* kControls =
    "<style>body{margin:0} input,select,button,span{display:block;height:20px;margin:0;padding:0;border:0}"
    "</style>"
    "<form action=/go method=post>"
    "<input id=box type=checkbox name=b>"            // row 0
    "<select id=sel name=s><option>one<option>  two  words<option>three</select>"  // row 1
    "<input id=r1 type=RADIO name=g value=1>"        // row 2
    "<input id=r2 type=radio name=g value=2>"        // row 3
    "<label for=missing id=lab><span>label</span><input id=in name=t></label>"  // row 4 (span), row 5 (input)
    "<input id=off disabled name=d>"                 // row 6
    "<button id=send name=go value=yes>send</button>"  // row 7
    "</form><button id=lone>alone</button>";        // row 8

float row(int n) { return float(n) * 20 + 5; }

TEST(FrameControls, CheckboxSelectAndRadio) {
  NEED_FONTS();
  OneFrame t(kControls);
  auto value = [&](const char* name) {
    auto& state = *t.inner().form_state;
    auto it = state.find(t.id(name));
    return it == state.end() ? std::string("-") : it->second;
  };
  t.press(10, row(0));
  EXPECT_EQ(value("box"), "on");
  t.press(10, row(0));
  EXPECT_EQ(value("box"), "off");
  t.press(10, row(1));
  EXPECT_EQ(value("sel"), "two words");
  t.press(10, row(1));
  t.press(10, row(1));
  EXPECT_EQ(value("sel"), "one");
  t.press(10, row(3));
  EXPECT_EQ(value("r2"), "on");
  // A radio written with capitals is activated, but as a group member it is
  // not switched off: only type "radio" as written counts there.
  t.press(10, row(2));
  EXPECT_EQ(value("r1"), "on");
  EXPECT_EQ(value("r2"), "off");
  t.press(10, row(3));
  EXPECT_EQ(value("r1"), "on");
  EXPECT_TRUE(t.frame_requests().empty());
}

// A radio button's press unchecks the buttons of its group: those of its
// name with the same form owner, not those of other forms.
TEST(FrameControls, RadioGroupsKeepToTheirForms) {
  NEED_FONTS();
  OneFrame t("<style>body,form{margin:0} input{display:block;height:20px;margin:0;padding:0;border:0}</style>"
             "<form><input id=a1 type=radio name=g><input id=a2 type=radio name=g></form>"
             "<form><input id=b1 type=radio name=g></form><input id=c1 type=radio name=g>");
  auto value = [&](const char* name) {
    auto& state = *t.inner().form_state;
    auto it = state.find(t.id(name));
    return it == state.end() ? std::string("-") : it->second;
  };
  t.press(10, row(0));
  t.press(10, row(2));
  t.press(10, row(3));
  EXPECT_EQ(value("a1") + value("a2") + value("b1") + value("c1"), "onoffonon");
  t.press(10, row(1));
  EXPECT_EQ(value("a1") + value("a2") + value("b1") + value("c1"), "offononon");
}

// A box the user ticks matches :checked by its new state, and the page
// restyles what that state reaches (not the whole page) to show it; a
// radio's press unchecks the rest of its group.
TEST(FrameControls, PressedBoxesMatchChecked) {
  NEED_FONTS();
  OneFrame t(kControls);
  auto checked = [&] {
    auto list = css::parse_selector_text(":checked");
    auto doc = t.inner().document->borrow();
    auto ctx = css::MatchContext::lazy(*doc);
    std::string out;
    for (const char* name : {"box", "r1", "r2"}) out += css::list_matches(*list, t.id(name), ctx) ? "1" : "0";
    return out;
  };
  EXPECT_EQ(checked(), "000");
  t.inner().render->borrow_mut()->style_dirty = false;
  t.inner().render->borrow_mut()->restyle_pending = false;
  t.press(10, row(0));
  EXPECT_FALSE(t.inner().render->borrow()->style_dirty);
  EXPECT_TRUE(t.inner().render->borrow()->restyle_pending);
  EXPECT_EQ(checked(), "100");
  t.press(10, row(3));
  t.press(10, row(0));
  EXPECT_EQ(checked(), "001");
}

// A press on a multiple select moves it to its next option as on a single
// one, and that option alone is then selected: each option keeps its
// selectedness as its own state.
TEST(FrameControls, MultipleSelectChoosesTheNextOptionAlone) {
  NEED_FONTS();
  OneFrame t("<style>body{margin:0} select{display:block;height:20px;margin:0}</style>"
             "<select id=m multiple><option id=a selected>a<option id=b>b<option id=c selected>c</select>");
  auto value = [&](const char* name) {
    auto& state = *t.inner().form_state;
    auto it = state.find(t.id(name));
    return it == state.end() ? std::string("-") : it->second;
  };
  t.press(10, row(0));
  EXPECT_EQ(value("m") + value("a") + value("b") + value("c"), "boffonoff");
  t.press(10, row(0));
  EXPECT_EQ(value("m") + value("a") + value("b") + value("c"), "coffoffon");
}

TEST(FrameControls, LabelsFocusDisabledAndSecondaryButton) {
  NEED_FONTS();
  OneFrame t(kControls);
  t.press(10, row(4));  // the label's text: its "for" names nothing, so its input
  EXPECT_EQ(t.inner().focus, t.id("in"));
  t.press(10, row(6));  // disabled: nothing changes
  EXPECT_EQ(t.inner().focus, t.id("in"));
  t.press(10, row(0), button(2));  // the secondary button activates no control
  EXPECT_FALSE(t.inner().form_state->contains(t.id("box")));
  EXPECT_FALSE(t.inner().focus);
}

TEST(FrameControls, SubmitButtonsQueueOnTheFrame) {
  NEED_FONTS();
  OneFrame t(kControls);
  (*t.inner().form_state)[t.id("in")] = "typed text";
  t.press(10, row(8));  // a button outside every form
  EXPECT_TRUE(t.frame_requests().empty());
  t.press(10, row(7));
  auto queued = t.frame_requests();
  ASSERT_EQ(queued.size(), 1u);
  auto& submit = std::get<Request::Submit>(queued[0].value);
  EXPECT_EQ(submit.action.serialize(), "https://top.test/go");
  EXPECT_TRUE(submit.is_post);
  EXPECT_EQ(submit.enctype, "application/x-www-form-urlencoded");
  ASSERT_TRUE(submit.body);
  EXPECT_EQ(std::string(submit.body->begin(), submit.body->end()), "s=one&t=typed+text&go=yes");
  EXPECT_TRUE(t.top_requests().empty());
}

TEST(FrameControls, SetControlValueWithoutScriptsKeepsTheDocument) {
  NEED_FONTS();
  OneFrame t(kControls);
  page::frames::set_control_value(t.inner(), t.id("in"), "abc");
  EXPECT_EQ((*t.inner().form_state)[t.id("in")], "abc");
  EXPECT_FALSE(t.inner().document->borrow()->element(t.id("in"))->get_attribute("value"));
}

// A reset button pressed in a page without scripts: the controls of its
// form, inside it or naming it, lose what the user gave them; others keep it.
TEST(FrameControls, ResetButtonsPutTheirFormBack) {
  NEED_FONTS();
  OneFrame t(
      "<style>body{margin:0} input,button{display:block;height:20px;margin:0;padding:0;border:0}</style>"
      "<form id=f><input id=in name=t><input id=box type=checkbox>"        // rows 0, 1
      "<input id=r type=reset><button id=rb type=reset>again</button>"    // rows 2, 3
      "<button id=plain type=button>plain</button></form>"                 // row 4
      "<input id=named form=f><input id=outside><form><input id=other></form>");  // rows 5, 6, 7
  const char* fields[] = {"in", "box", "named", "outside", "other"};
  auto give = [&] {
    for (const char* f : fields) (*t.inner().form_state)[t.id(f)] = "on";
  };
  auto kept = [&] {
    std::string out;
    for (const char* f : fields) {
      if (t.inner().form_state->contains(t.id(f))) out += std::string(out.empty() ? "" : " ") + f;
    }
    return out;
  };
  give();
  t.press(10, row(4));
  EXPECT_EQ(kept(), "in box named outside other");
  t.press(10, row(2));
  EXPECT_EQ(kept(), "outside other");
  give();
  t.press(10, row(3));
  EXPECT_EQ(kept(), "outside other");
  EXPECT_TRUE(t.frame_requests().empty());
}

// ---- keys and typed text ----

TEST(FrameKeys, TypingEditingAndSubmittingAFocusedField) {
  NEED_FONTS();
  OneFrame t(kControls);
  page::frames::Modifiers none;
  // Nothing holds the focus yet: the top page gets the input.
  EXPECT_FALSE(page::frames::type_into_focused(t.top, "x"));
  t.press(10, row(5));
  EXPECT_TRUE(page::frames::type_into_focused(t.top, "caf\xC3\xA9"));
  EXPECT_EQ((*t.inner().form_state)[t.id("in")], "caf\xC3\xA9");
  EXPECT_TRUE(page::frames::key_to_focused(t.top, "Backspace", "Backspace", none));
  EXPECT_EQ((*t.inner().form_state)[t.id("in")], "caf");
  EXPECT_TRUE(page::frames::key_to_focused(t.top, "Enter", "Enter", none));
  auto queued = t.frame_requests();
  ASSERT_EQ(queued.size(), 1u);
  auto& submit = std::get<Request::Submit>(queued[0].value);
  EXPECT_EQ(std::string(submit.body->begin(), submit.body->end()), "s=one&t=caf");
  EXPECT_TRUE(page::frames::key_to_focused(t.top, "Escape", "Escape", none));
  EXPECT_FALSE(t.inner().focus);
  // The frame keeps the keyboard, without a focused field the text is dropped.
  EXPECT_TRUE(page::frames::type_into_focused(t.top, "lost"));
  EXPECT_EQ((*t.inner().form_state)[t.id("in")], "caf");
}

TEST(FrameKeys, EnterInATextareaAddsALine) {
  NEED_FONTS();
  OneFrame t("<style>body{margin:0} textarea{display:block;height:50px}</style>"
             "<form><textarea id=ta name=t>first</textarea></form>");
  t.press(10, 10);
  EXPECT_TRUE(page::frames::key_to_focused(t.top, "Enter", "Enter", {}));
  EXPECT_EQ(page::control_value(t.inner(), t.id("ta")), "first\n");
  EXPECT_TRUE(t.frame_requests().empty());
}

TEST(FrameKeys, KeysScrollAFrameWithoutFocus) {
  NEED_FONTS();
  OneFrame t("<style>body{margin:0}</style><div style='height:1000px'></div>");
  t.press(10, 10);
  auto key = [&](const char* k, bool shift = false) {
    EXPECT_TRUE(page::frames::key_to_focused(t.top, k, k, {.shift = shift}));
    return t.inner().scroll_y;
  };
  EXPECT_FLOAT_EQ(key("ArrowDown"), 48);
  EXPECT_FLOAT_EQ(key(" "), 48 + 176);
  EXPECT_FLOAT_EQ(key(" ", true), 48);
  EXPECT_FLOAT_EQ(key("End"), 800);
  EXPECT_FLOAT_EQ(key("PageDown"), 800);
  EXPECT_FLOAT_EQ(key("Home"), 0);
  EXPECT_FLOAT_EQ(key("ArrowUp"), 0);
  EXPECT_FLOAT_EQ(t.inner().scroll_x, 0);
}

// ---- wheel ----

TEST(FrameWheel, InnermostContainerThenOuterThenFrameThenParent) {
  NEED_FONTS();
  OneFrame t("<style>body{margin:0} div{overflow:auto}</style>"
             "<div id=outer style='height:80px'><div id=inner style='height:40px'>"
             "<div style='height:100px'></div></div><div style='height:100px'></div></div>"
             "<div style='height:400px;overflow:visible'></div>");
  auto offsets = [&](const char* name) { return t.inner().element_scroll[t.id(name)].second; };
  auto wheel = [&](float dy) { return page::frames::wheel_scroll(t.top, kLeft + 10, kTopEdge + 10, 0, dy); };
  EXPECT_TRUE(wheel(50));
  EXPECT_FLOAT_EQ(offsets("inner"), 50);
  EXPECT_TRUE(wheel(50));
  EXPECT_FLOAT_EQ(offsets("inner"), 60);  // its end
  EXPECT_TRUE(wheel(50));                 // the inner box can move no further: the outer one scrolls
  EXPECT_FLOAT_EQ(offsets("outer"), 50);
  EXPECT_FLOAT_EQ(offsets("inner"), 60);
  t.tree().frames_changed = false;
  EXPECT_TRUE(wheel(1000));  // the outer one reaches its end (140 - 80 = 60)
  EXPECT_FLOAT_EQ(offsets("outer"), 60);
  EXPECT_TRUE(t.tree().frames_changed);
  EXPECT_TRUE(wheel(1000));  // then the frame's own viewport: 480 - 200
  EXPECT_FLOAT_EQ(t.inner().scroll_y, 280);
  EXPECT_FALSE(wheel(1000));  // nothing inside the frame moves: the parent scrolls
  EXPECT_FALSE(page::frames::wheel_scroll(t.top, 5, 5, 0, 10));  // not over the frame
}

// ---- pointer moves ----

TEST(FrameHover, LinkUnderThePointerThenText) {
  NEED_FONTS();
  OneFrame t(std::string(kFrameDoc) + "<div>plain text</div>");
  auto over_link = page::frames::mouse_move(t.top, kLeft + 10, kTopEdge + 10);
  EXPECT_FALSE(over_link.not_in_frame);
  EXPECT_EQ(over_link.cursor, 2);
  ASSERT_TRUE(over_link.link);
  EXPECT_EQ(over_link.link->serialize(), "https://top.test/dir/next.html#x");
  EXPECT_EQ(t.frame->borrow()->hovered_link, t.id("link"));
  t.tree().frames_changed = false;
  auto over_text = page::frames::mouse_move(t.top, kLeft + 5, kTopEdge + 25);
  EXPECT_FALSE(over_text.not_in_frame);
  EXPECT_NE(over_text.cursor, 2);
  EXPECT_FALSE(over_text.link);
  EXPECT_FALSE(t.frame->borrow()->hovered_link);
  EXPECT_TRUE(t.tree().frames_changed);
  page::frames::mouse_move(t.top, kLeft + 10, kTopEdge + 10);
  EXPECT_TRUE(page::frames::mouse_move(t.top, 5, 5).not_in_frame);
  EXPECT_FALSE(t.frame->borrow()->hovered_link);
}

}  // namespace
