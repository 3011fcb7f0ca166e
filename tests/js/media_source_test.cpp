// MediaSource, SourceBuffer and SourceBufferList in a page: type support,
// attaching to media elements, appends and removals with their events, the
// end of stream, durations and the errors the members throw. Appends go
// through a small text parser made for these tests, so the behaviour does
// not depend on the MP4 and WebM parsers.
#include <gtest/gtest.h>

#include <charconv>
#include <dirent.h>

#include "fake_host.h"
#include "js/natives_media.h"
#include "media/backend.h"
#include "media/types.h"

namespace js_test {
namespace {

// Commands separated by ';' ("init d=10 v a", "seg", "f TRACK PTS_MS DUR_MS KEY",
// "end", "bad"); a command without its ';' waits for the next append.
class TextParser : public media::mse::Parser {
 public:
  // Returns nullopt once every complete command has run, or the first error's message; events
  // pushed before the error stay in `out`. Given "init d=10 v;seg;f 1 0", it runs two commands and
  // keeps "f 1 0" until a later append brings the rest and its ';'.
  std::optional<std::string> parse(std::span<const uint8_t> bytes, std::vector<media::mse::DemuxEvent>& out) override {
    pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t semi;
    while ((semi = pending_.find(';')) != std::string::npos) {
      std::string command = pending_.substr(0, semi);
      // Erased before it runs, so a command that fails is gone and the next parse begins with
      // whatever followed it.
      pending_.erase(0, semi + 1);
      if (auto error = run(command, out)) return error;
    }
    return std::nullopt;
  }
  // Forgets the half-read command as well as the open segment: a leftover "f 1 0" would otherwise
  // be glued to the front of the next append's first command.
  void reset() override {
    pending_.clear();
    in_segment_ = false;
  }
  // True from "seg" until "end" or a reset, also between two parse calls. The setters test leaves
  // a segment open this way and expects the page to see the append state PARSING_MEDIA_SEGMENT.
  bool in_media_segment() const override { return in_segment_; }

 private:
  // Splits at spaces and skips empty pieces, so " f  1" gives "f" and "1", and a text of nothing
  // but spaces gives an empty list.
  static std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
      size_t j = s.find(' ', i);
      if (j == std::string::npos) j = s.size();
      if (j > i) out.push_back(s.substr(i, j - i));
      // After the last word this is one past the end of the text, which ends the loop just as
      // well.
      i = j + 1;
    }
    return out;
  }
  // The result of from_chars is not looked at: a text that does not start with a number gives 0,
  // and reading stops at the first character that is no digit, so "d=0.5" in an init command would
  // mean a duration of 0.
  static int64_t number(const std::string& s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  }
  // Carries out one command without its ';'. "init" and "f" push an event, while "seg" and "end"
  // change nothing but the segment state. An empty command, as between two semicolons, is accepted
  // and does nothing.
  std::optional<std::string> run(const std::string& command, std::vector<media::mse::DemuxEvent>& out) {
    auto w = words(command);
    if (w.empty()) return std::nullopt;
    if (w[0] == "init") {
      media::mse::InitSegmentEvent init;
      // The order of the words matters only for the tracks, which are pushed as they come. Without
      // a "d=" word the event keeps the duration it was constructed with.
      for (size_t i = 1; i < w.size(); ++i) {
        if (w[i].starts_with("d=")) {
          init.duration = static_cast<double>(number(w[i].substr(2)));
          continue;
        }
        media::TrackConfig c;
        // Anything but "v" describes an audio track; the "a" of the command syntax is not checked.
        c.is_video = w[i] == "v";
        c.codec = c.is_video ? media::Codec::H264 : media::Codec::Aac;
        // The ids are fixed by kind, which is why the frames in these tests are written "f 1 ...":
        // track 1 is the video track of the init command before them.
        c.track_id = c.is_video ? 1 : 2;
        if (c.is_video) {
          // The size the page reads back as videoWidth and videoHeight once the metadata is
          // loaded.
          c.width = 640;
          c.height = 360;
        } else {
          c.sample_rate = 48000;
          c.channels = 2;
        }
        init.tracks.push_back(c);
      }
      out.emplace_back(std::move(init));
    } else if (w[0] == "seg") {
      in_segment_ = true;
    } else if (w[0] == "end") {
      in_segment_ = false;
    } else if (w[0] == "f" && w.size() == 5) {
      // All four values have to be there: "f 1 0 1000", lacking the key flag, falls through to the
      // error below. A frame outside "seg" and "end" is not refused.
      media::mse::FrameEvent f;
      f.track_id = static_cast<uint64_t>(number(w[1]));
      // Milliseconds become microseconds, and decode order equals presentation order. "f 1 400 400
      // 0" starts at 400000 and lasts 400000, so it ends 0.8 s into the media.
      f.pts = f.dts = number(w[2]) * 1000;
      f.duration = number(w[3]) * 1000;
      f.key = w[4] == "1";
      // Filler of a fixed size; what the tests check is the frames' times, not their contents.
      f.data.assign(100, 0);
      out.emplace_back(std::move(f));
    } else {
      // The text reaches the page: the tests find it unchanged in the video's error message,
      // behind a CHUNK_DEMUXER_ERROR_APPEND_FAILED prefix, and in the answer of N.msErr().
      return "Test: cannot parse '" + command + "'";
    }
    return std::nullopt;
  }
  // What came after the last ';', kept from one parse call to the next.
  std::string pending_;
  bool in_segment_ = false;
};

// A page with a video element, whose MediaSources parse with TextParser.
struct MsePage : Page {
  // ArmParsers() is called within the argument of the base constructor because the parser factory
  // has to be in place before Page builds its realm: whether MediaSource exists at all depends on
  // it. `body` must hold an element with the id "v", or the script below fails at its first
  // watch().
  explicit MsePage(std::string_view body = "<video id=v></video>")
      : Page(ArmParsers() + std::string("<!doctype html><body>") + std::string(body)) {
    // `seen` is the one log that every watched target writes to, so its order is the order of
    // events across the element, the MediaSource and its buffers. Each entry reads "name:type".
    run(R"(
      window.seen = [];
      window.watch = (target, name, types) => {
        for (const t of types.split(' ')) target.addEventListener(t, () => seen.push(name + ':' + t));
      };
      window.v = document.getElementById('v');
      window.bytes = text => new TextEncoder().encode(text);
      watch(v, 'v', 'loadstart durationchange resize loadedmetadata error emptied abort');
    )");
  }
  // The factory is one setting for the whole process, so it is put back for the tests that follow.
  // Two MsePages alive together would not work: the first to go would take the factory from the
  // other.
  ~MsePage() { js::set_mse_parser_factory(nullptr); }
  // Static, since it runs before the Page base exists, and returning an empty string so that it
  // can stand in the expression that builds the HTML. Each parser asked for is a new TextParser
  // whatever the container, so no half-read command is shared between buffers.
  static std::string ArmParsers() {
    js::set_mse_parser_factory([](media::Container) { return std::make_unique<TextParser>(); });
    return "";
  }
  // Makes the realm's natives object reachable from scripts as `N`, for tests that call below the
  // MediaSource classes.
  void expose_natives() {
    JSContext* ctx = engine->realm().context;
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    // JS_SetPropertyStr takes over the reference it is given, so the realm's own one is duplicated
    // first. The global object's reference is released by its js::Value wrapper.
    JS_SetPropertyStr(ctx, global.get(), "N", JS_DupValue(ctx, engine->realm().natives));
  }
  // Several passes, because work done in one can queue events for the next. Where a chain is
  // longer a test pumps again, as the one on malformed bytes does for "sourceclose".
  void pump(int times = 3) {
    for (int i = 0; i < times; ++i) engine->pump(false);
  }
  // Empties the log as it reads it, so each expectation covers just the events since the last
  // call. A call whose answer is dropped discards what the setup caused.
  std::string seen() { return eval("seen.splice(0).join(' ')"); }
  // Attaches a new MediaSource `ms` to the video and waits for "sourceopen";
  // the URL, revoked at once, still names it for the load begun.
  void attach() {
    // The listeners are added before `src` is set, so "sourceopen" cannot be missed. This comes
    // before add(), since addSourceBuffer throws InvalidStateError until the MediaSource is open.
    run("window.ms = new MediaSource(); watch(ms, 'ms', 'sourceopen sourceended sourceclose');"
        "v.src = URL.createObjectURL(ms); URL.revokeObjectURL(v.src);");
    pump();
  }
  // Adds SourceBuffer `sb` and watches its events.
  void add(const char* type = "video/mp4; codecs=\"avc1.42E01E\"") {
    // The type is placed between single quotes in the script: it may contain double quotes, as the
    // default does, but no single ones.
    run(std::string("window.sb = ms.addSourceBuffer('") + type + "');"
        "watch(sb, 'sb', 'updatestart update updateend error abort');");
  }
};

// The condition for running these tests at all, including those that never look at a decoded
// picture; without it they are skipped, not failed.
bool has_decoders() { return media::backend_status() && media::decoder_available(media::Codec::H264); }

// Linux lists one numbered directory per thread of the process here; the entries "." and ".." are
// left out. The answer is 0 if the directory cannot be opened.
size_t thread_count() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A type needs a known container and a codecs list in which every entry is supported and fits the
// container: no list, an empty one, one bogus entry beside a good one, or a video codec under
// audio/ each make it false.
TEST(MediaSource, TypeSupportFollowsContainersCodecsAndDecoders) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  MsePage p;
  expect_all(p, {
      {"MediaSource.isTypeSupported('video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\"')", "true"},
      {"MediaSource.isTypeSupported('video/webm; codecs=\"vp9, opus\"')", "true"},
      {"MediaSource.isTypeSupported('audio/webm; codecs=\"opus\"')", "true"},
      {"MediaSource.isTypeSupported('video/mp4')", "false"},
      {"MediaSource.isTypeSupported('video/mp4; codecs=\"\"')", "false"},
      {"MediaSource.isTypeSupported('audio/webm; codecs=\"vp9\"')", "false"},
      {"MediaSource.isTypeSupported('video/ogg; codecs=\"theora\"')", "false"},
      {"MediaSource.isTypeSupported('video/x-matroska; codecs=\"vp9\"')", "false"},
      {"MediaSource.isTypeSupported('video/mp4; codecs=\"avc1.42E01E, bogus\"')", "false"},
      {"MediaSource.isTypeSupported('')", "false"},
      {"[MediaSource.isTypeSupported({toString: () => 'video/webm; codecs=vp8'}), "
       "MediaSource.canConstructInDedicatedWorker].join()",
       "true,false"},
  });
  // Thousands of distinct texts start no thread and fill no cache.
  size_t threads = thread_count(), cached = media::type_cache_size();
  // The 5000 texts run from avc1.0 to avc1.4999, and each is expected to be supported, so the sum
  // of the trues is 5000.
  EXPECT_EQ(p.eval("let n = 0; for (let i = 0; i < 5000; i++) "
                   "n += MediaSource.isTypeSupported('video/mp4; codecs=\"avc1.' + i + '\"'); n"),
            "5000");
  // Both counts were taken after the table above, so threads or cache entries its checks needed
  // are already included and only the loop's own effect is measured.
  EXPECT_EQ(thread_count(), threads);
  EXPECT_EQ(media::type_cache_size(), cached);
}

TEST(MediaSource, IsExposedOnlyWhenAppendsCanBeParsed) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  // A factory that yields no parser hides the three interfaces. It is set before the page is
  // built, and the page is a plain Page because an MsePage would install its own factory.
  js::set_mse_parser_factory([](media::Container) { return nullptr; });
  Page bare;
  EXPECT_EQ(bare.eval("[typeof MediaSource, typeof SourceBuffer, typeof SourceBufferList].join()"),
            "undefined,undefined,undefined");
  js::set_mse_parser_factory(nullptr);
  MsePage p;
  // The rows share one page, and `m` declared by one is used by those after it, so their order
  // matters. `m` is closed throughout, yet a negative or NaN duration is answered with a
  // TypeError: the value is checked before the state.
  expect_all(p, {
      {"[typeof MediaSource, typeof SourceBuffer, typeof SourceBufferList].join()", "function,function,function"},
      {"try { new SourceBuffer() } catch (e) { e.name + ': ' + e.message }", "TypeError: Illegal constructor"},
      {"try { new SourceBufferList() } catch (e) { e.message }", "Illegal constructor"},
      {"const m = new MediaSource(); [m.readyState, m.duration, m.sourceBuffers.length, "
       "m.activeSourceBuffers.length, String(m), m instanceof EventTarget].join()",
       "closed,NaN,0,0,[object MediaSource],true"},
      {"try { m.addSourceBuffer('video/webm; codecs=vp9') } catch (e) { e.name + ': ' + e.message }",
       "InvalidStateError: Failed to execute 'addSourceBuffer' on 'MediaSource': The MediaSource's readyState is "
       "not 'open'."},
      {"try { m.endOfStream() } catch (e) { e.name }", "InvalidStateError"},
      {"try { m.duration = -1 } catch (e) { e.name + ': ' + e.message }",
       "TypeError: Failed to set the 'duration' property on 'MediaSource': The value provided (-1) is negative."},
      {"try { m.duration = NaN } catch (e) { e.message }",
       "Failed to set the 'duration' property on 'MediaSource': The value provided (NaN) is NaN."},
      {"URL.createObjectURL(m).startsWith('blob:https://example.test/')", "true"},
      {"try { URL.createObjectURL({}) } catch (e) { e.message }",
       "Failed to execute 'createObjectURL' on 'URL': Overload resolution failed."},
  });
}

TEST(MediaSource, AttachingOpensItAndAppendsReportTheirProgress) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  MsePage p;
  p.attach();
  EXPECT_EQ(p.seen(), "v:loadstart ms:sourceopen");
  p.add();
  // Network state 2 is NETWORK_LOADING and ready state 0 HAVE_NOTHING. From the row that calls
  // appendBuffer on, the append is still pending, which is what the next row's refusal needs. The
  // string in the last row is refused for its type even so, ahead of the check for a pending
  // operation.
  expect_all(p, {
      {"[ms.readyState, v.networkState, v.readyState, ms.sourceBuffers.length, ms.sourceBuffers[0] === sb, "
       "ms.activeSourceBuffers.length, sb.mode, sb.updating, sb.timestampOffset, sb.appendWindowStart, "
       "sb.appendWindowEnd].join()",
       "open,2,0,1,true,0,segments,false,0,0,Infinity"},
      {"try { ms.addSourceBuffer('') } catch (e) { e.name + ': ' + e.message }",
       "TypeError: Failed to execute 'addSourceBuffer' on 'MediaSource': The type provided is empty."},
      {"try { ms.addSourceBuffer('video/ogg; codecs=theora') } catch (e) { e.name + ': ' + e.message }",
       "NotSupportedError: Failed to execute 'addSourceBuffer' on 'MediaSource': The type provided "
       "('video/ogg; codecs=theora') is unsupported."},
      {"sb.appendBuffer(bytes('init d=10 v;')); sb.updating", "true"},
      {"try { sb.appendBuffer(new Uint8Array(1)) } catch (e) { e.name + ': ' + e.message }",
       "InvalidStateError: Failed to execute 'appendBuffer' on 'SourceBuffer': This SourceBuffer is still "
       "processing an 'appendBuffer' or 'remove' operation."},
      {"try { sb.appendBuffer('text') } catch (e) { e.message }",
       "Failed to execute 'appendBuffer' on 'SourceBuffer': The provided value is not of type "
       "'(ArrayBuffer or ArrayBufferView)'."},
  });
  p.pump();
  // The element's events of the initialization segment come before the append's own.
  EXPECT_EQ(p.seen(), "sb:updatestart v:durationchange v:resize v:loadedmetadata sb:update sb:updateend");
  expect_all(p, {
      {"[sb.updating, v.readyState, v.duration, ms.duration, v.videoWidth, v.videoHeight, "
       "ms.activeSourceBuffers[0] === sb].join()",
       "false,1,10,10,640,360,true"},
      // Metadata is known: no further SourceBuffer may join.
      {"try { ms.addSourceBuffer('video/webm; codecs=vp9') } catch (e) { e.name }", "QuotaExceededError"},
      // Bytes are copied when appendBuffer is called.
      {"const later = bytes('seg;f 1 0 1000 1;f 1 1000 1000 0;f 1 2000 1000 1;f 1 3000 1000 0;end;');"
       "sb.appendBuffer(later); later.fill(32); 1",
       "1"},
  });
  p.pump();
  // No event of the element shows here although frames arrived: "loadeddata" and "canplay" are not
  // among those the MsePage constructor watches.
  EXPECT_EQ(p.seen(), "sb:updatestart sb:update sb:updateend");
  // Four frames of one second each join into one range from 0 to 4. A duration of 2 is refused
  // because the last frame starts at 3; the frames have to be removed first, which the last row
  // begins. That removal is still running when abort() is called, hence the refusal.
  expect_all(p, {
      {"[sb.buffered.length, sb.buffered.start(0), sb.buffered.end(0), v.buffered.end(0)].join()", "1,0,4,4"},
      {"sb.buffered === sb.buffered", "true"},
      {"[v.seekable.start(0), v.seekable.end(0)].join()", "0,10"},
      {"try { ms.duration = 2 } catch (e) { e.name + ': ' + e.message }",
       "InvalidStateError: Failed to set the 'duration' property on 'MediaSource': Setting duration below highest "
       "presentation timestamp of any buffered coded frames is disallowed. Instead, first do asynchronous "
       "remove(newDuration, oldDuration) on all sourceBuffers, where newDuration < oldDuration."},
      {"try { sb.remove(-1, 2) } catch (e) { e.message }",
       "Failed to execute 'remove' on 'SourceBuffer': The start provided (-1) is outside the range (0, 10)."},
      {"try { sb.remove(2, 2) } catch (e) { e.message }",
       "Failed to execute 'remove' on 'SourceBuffer': The end value provided (2) must be greater than the start "
       "value provided (2)."},
      {"sb.remove(2, Infinity); try { sb.abort() } catch (e) { e.message }",
       "Failed to execute 'abort' on 'SourceBuffer': Aborting asynchronous remove() operation is disallowed."},
  });
  p.pump();
  EXPECT_EQ(p.seen(), "sb:updatestart sb:update sb:updateend");
  // The removal from 2 on leaves 0 to 2, so the duration may now change freely. `before` keeps the
  // present ranges object for a comparison after the next append.
  expect_all(p, {
      {"[sb.buffered.length, sb.buffered.end(0)].join()", "1,2"},
      {"window.before = sb.buffered; before === sb.buffered", "true"},
      {"ms.duration = 20; [ms.duration, v.duration].join()", "20,20"},
  });
  p.pump();
  EXPECT_EQ(p.seen(), "v:durationchange");
  // The end of the stream sets the duration to the highest buffered end.
  EXPECT_EQ(p.eval("ms.endOfStream(); [ms.readyState, ms.duration].join()"), "ended,2");
  p.pump();
  EXPECT_EQ(p.seen(), "ms:sourceended v:durationchange");
  // An append reopens an ended MediaSource.
  EXPECT_EQ(p.eval("sb.appendBuffer(bytes('seg;f 1 2000 1000 1;end;')); ms.readyState"), "open");
  p.pump();
  // Frames past the duration lengthen it.
  EXPECT_EQ(p.seen(), "ms:sourceopen sb:updatestart v:durationchange sb:update sb:updateend");
  // The frame from 2 to 3 extends the range, and as endOfStream had cut the duration to 2, the new
  // end raises it to 3. The ranges object stays the same only while the ranges do, so `before` is
  // no longer the current one.
  EXPECT_EQ(p.eval("[sb.buffered.end(0), ms.duration, v.duration, before === sb.buffered].join()"), "3,3,3,false");
}

// The ready state follows what is buffered at the position: data there is
// HAVE_FUTURE_DATA, a second of it or the rest of an ended stream
// HAVE_ENOUGH_DATA, with "loadeddata" once and "canplay" and
// "canplaythrough" as each level is reached.
TEST(MediaSource, ReadyStatesFollowTheDataBufferedAtThePosition) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  // An append's own events, with the element's events that come before its
  // end and after it.
  auto appended = [](std::string during, std::string after = "") {
    // Adds a space only beside a part that is not empty, as seen() joins with single spaces:
    // appended("v:loadeddata", "v:canplay") gives "sb:updatestart v:loadeddata sb:update
    // sb:updateend v:canplay".
    return "sb:updatestart " + (during.empty() ? "" : during + " ") + "sb:update sb:updateend" +
           (after.empty() ? "" : " " + after);
  };
  // The script runs, the page is pumped, then the log and v.readyState are compared; `ready` is
  // text because eval answers with text.
  struct Step {
    const char* script;
    std::string events;
    const char* ready;
  };
  // In the first run the data reaches 0.4, 0.8 and then 1.2 s, and only the last passes the one
  // second needed for state 4. In the second 0.3 s are enough once the stream has ended. In the
  // third 0.5 s are enough because the duration is 0.5; its "durationchange" comes before
  // "updatestart" since the duration is set before the append.
  const std::vector<std::vector<Step>> runs = {
      {
          {"sb.appendBuffer(bytes('init d=10 v;'))", appended("v:durationchange v:resize v:loadedmetadata"), "1"},
          {"sb.appendBuffer(bytes('seg;f 1 0 400 1;'))", appended("v:loadeddata", "v:canplay"), "3"},
          {"sb.appendBuffer(bytes('f 1 400 400 0;'))", appended(""), "3"},
          {"sb.appendBuffer(bytes('f 1 800 400 0;'))", appended("", "v:canplaythrough"), "4"},
      },
      {
          {"sb.appendBuffer(bytes('init d=10 v;seg;f 1 0 300 1;'))",
           appended("v:durationchange v:resize v:loadedmetadata v:loadeddata", "v:canplay"), "3"},
          {"ms.endOfStream()", "ms:sourceended v:durationchange v:canplaythrough", "4"},
      },
      {
          // Frames up to the duration are the rest of the media.
          {"sb.appendBuffer(bytes('init d=0 v;'))", appended("v:durationchange v:resize v:loadedmetadata"), "1"},
          {"ms.duration = 0.5; sb.appendBuffer(bytes('seg;f 1 0 500 1;'))",
           "v:durationchange " + appended("v:loadeddata", "v:canplay v:canplaythrough"), "4"},
      },
  };
  for (const auto& run : runs) {
    // A new page for each run: "loadeddata" comes once per load, and each run counts on starting
    // with nothing buffered.
    MsePage p;
    p.run("watch(v, 'v', 'loadeddata canplay canplaythrough');");
    p.attach();
    p.add();
    p.seen();
    for (const Step& s : run) {
      p.run(s.script);
      p.pump();
      EXPECT_EQ(p.seen(), s.events) << s.script;
      EXPECT_EQ(p.eval("String(v.readyState)"), s.ready) << s.script;
    }
  }
}

// A duration set below the position moves the position there, with a seek.
TEST(MediaSource, ADurationBelowThePositionSeeksToIt) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  MsePage p;
  p.run("watch(v, 'v', 'seeking');");
  p.attach();
  p.add();
  p.run("sb.appendBuffer(bytes('init d=10 v;seg;f 1 0 1000 1;f 1 1000 1000 0;f 1 2000 1000 1;f 1 3000 1000 0;'))");
  p.pump();
  // The data from 2 on has to go before the duration can be set to 2: with the frame at 3 still
  // buffered the setter would throw. The position stays at 3.5, now beyond what is left.
  p.run("v.currentTime = 3.5; sb.remove(2, Infinity)");
  p.pump();
  // Drops the "seeking" of the page's own seek, so that the one found below belongs to the change
  // of duration.
  p.seen();
  // Position, seeking flag and duration have all changed by the time the setter returns; the
  // events follow with the pump.
  EXPECT_EQ(p.eval("ms.duration = 2; [v.currentTime, v.seeking, v.duration].join()"), "2,true,2");
  p.pump();
  EXPECT_EQ(p.seen(), "v:durationchange v:seeking");
  // A duration above the position moves nothing.
  EXPECT_EQ(p.eval("ms.duration = 5; v.currentTime"), "2");
}

// A detached buffer, or a view of one, appends no bytes but is no error.
TEST(MediaSource, DetachedBuffersAppendNothing) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  MsePage p;
  p.attach();
  p.add();
  p.seen();
  for (const char* data : {"d", "view"}) {
    // The view is made before the transfer, since a view cannot be constructed on a buffer already
    // detached. The init command in the bytes would load metadata if any of them were appended.
    std::string script = std::string("const d = bytes('init d=10 v;').buffer, view = new Uint8Array(d, 2);"
                                     "structuredClone(d, { transfer: [d] }); sb.appendBuffer(") +
                         data + "); [d.byteLength, sb.updating].join()";
    // The braces give the script's constants a block of their own, so the second turn can declare
    // `d` and `view` again in the same page.
    EXPECT_EQ(p.eval("{" + script + "}"), "0,true") << data;
    p.pump();
    EXPECT_EQ(p.seen(), "sb:updatestart sb:update sb:updateend") << data;
    EXPECT_EQ(p.eval("[ms.readyState, v.readyState, sb.buffered.length].join()"), "open,0,0") << data;
  }
}

TEST(MediaSource, AbortCancelsAnAppendAndMalformedBytesEndTheStream) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  MsePage p;
  p.attach();
  p.add();
  p.seen();
  // Append and abort happen in one script, before the page is pumped, so the append is cancelled
  // while it waits. `updating` is false at once, though the events are delivered later.
  expect_all(p, {
      {"sb.appendBuffer(bytes('init v;')); sb.abort(); [sb.updating, ms.activeSourceBuffers.length].join()",
       "false,0"},
  });
  p.pump();
  // The cancelled append never ran: no metadata, no active SourceBuffer.
  EXPECT_EQ(p.seen(), "sb:updatestart sb:abort sb:updateend");
  EXPECT_EQ(p.eval("[v.readyState, ms.activeSourceBuffers.length].join()"), "0,0");
  // The stream has ended when the error and updateend handlers run.
  EXPECT_EQ(p.eval("for (const t of ['error', 'updateend']) sb.addEventListener(t, () => seen.push(ms.readyState));"
                   "sb.appendBuffer(bytes('init v;junk;')); 1"),
            "1");
  p.pump();
  // Each "ended" is written by the listener added last, after the one from watch() has logged the
  // event itself. The "init v;" parsed before "junk" yields no "loadedmetadata".
  EXPECT_EQ(p.seen(), "sb:updatestart sb:error ended sb:updateend ended ms:sourceended v:error");
  p.pump();
  EXPECT_EQ(p.seen(), "ms:sourceclose");
  // Error code 4 is MEDIA_ERR_SRC_NOT_SUPPORTED and network state 3 NETWORK_NO_SOURCE. On a
  // removed SourceBuffer `buffered` throws, while `timestampOffset` can still be read.
  expect_all(p, {
      {"[v.error.code, v.error.message].join()",
       "4,CHUNK_DEMUXER_ERROR_APPEND_FAILED: Test: cannot parse 'junk'"},
      // Failing before metadata detached the MediaSource.
      {"[ms.readyState, ms.sourceBuffers.length, v.networkState].join()", "closed,0,3"},
      {"try { sb.appendBuffer(new Uint8Array(1)) } catch (e) { e.message }",
       "Failed to execute 'appendBuffer' on 'SourceBuffer': This SourceBuffer has been removed from the parent "
       "media source."},
      {"try { sb.buffered } catch (e) { e.name + ': ' + e.message }",
       "InvalidStateError: Failed to read the 'buffered' property on 'SourceBuffer': This SourceBuffer has been "
       "removed from the parent media source."},
      {"sb.timestampOffset", "0"},
  });
}

TEST(MediaSource, SourceBufferSettersCheckTheirValues) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  MsePage p;
  p.attach();
  p.add();
  // No "end;" follows, so the buffer stays inside a media segment until the abort() in the table
  // below.
  p.run("sb.appendBuffer(bytes('init v;seg;'));");
  p.pump();
  p.seen();
  // Each row starts from what the rows before it left. An unknown mode is ignored without an
  // error, and an infinite offset is refused for its value even while the segment is open. The
  // window 2 to 4 that survives changeType was set by the rows just before it: end 4, then start
  // 2, with the refused values changing nothing.
  expect_all(p, {
      {"sb.mode = 'invalid'; sb.mode", "segments"},
      {"try { sb.mode = 'sequence' } catch (e) { e.name + ': ' + e.message }",
       "InvalidStateError: Failed to set the 'mode' property on 'SourceBuffer': The mode may not be set while the "
       "SourceBuffer's append state is 'PARSING_MEDIA_SEGMENT'."},
      {"try { sb.timestampOffset = 5 } catch (e) { e.message }",
       "Failed to set the 'timestampOffset' property on 'SourceBuffer': The timestamp offset may not be set while "
       "the SourceBuffer's append state is 'PARSING_MEDIA_SEGMENT'."},
      {"try { sb.timestampOffset = Infinity } catch (e) { e.name + ': ' + e.message }",
       "TypeError: Failed to set the 'timestampOffset' property on 'SourceBuffer': The provided double value is "
       "non-finite."},
      // abort() leaves the media segment and resets the append window.
      {"sb.appendWindowEnd = 8; sb.appendWindowStart = 1; sb.abort(); "
       "sb.mode = 'sequence'; sb.timestampOffset = 5; "
       "[sb.mode, sb.timestampOffset, sb.appendWindowStart, sb.appendWindowEnd].join()",
       "sequence,5,0,Infinity"},
      {"try { sb.appendWindowStart = -1 } catch (e) { e.message }",
       "Failed to set the 'appendWindowStart' property on 'SourceBuffer': The value provided (-1) is less than the "
       "minimum value (0)."},
      {"sb.appendWindowEnd = 4; try { sb.appendWindowStart = 4 } catch (e) { e.message }",
       "Failed to set the 'appendWindowStart' property on 'SourceBuffer': The value provided (4) is greater than or "
       "equal to the appendWindowEnd value."},
      {"try { sb.appendWindowStart = NaN } catch (e) { e.message }",
       "Failed to set the 'appendWindowStart' property on 'SourceBuffer': The provided double value is non-finite."},
      {"try { sb.appendWindowEnd = NaN } catch (e) { e.message }",
       "Failed to set the 'appendWindowEnd' property on 'SourceBuffer': The value provided is NaN."},
      {"sb.appendWindowStart = 2; try { sb.appendWindowEnd = 1 } catch (e) { e.message }",
       "Failed to set the 'appendWindowEnd' property on 'SourceBuffer': The value provided (1) is less than or "
       "equal to the appendWindowStart value."},
      {"try { sb.changeType('') } catch (e) { e.message }",
       "Failed to execute 'changeType' on 'SourceBuffer': The type provided is empty."},
      {"try { sb.changeType('video/mp4') } catch (e) { e.name + ': ' + e.message }",
       "NotSupportedError: Failed to execute 'changeType' on 'SourceBuffer': Changing to the type provided "
       "('video/mp4') is not supported."},
      // The append window survives a change of type.
      {"sb.changeType('video/webm; codecs=vp9'); [sb.appendWindowStart, sb.appendWindowEnd].join()", "2,4"},
      {"try { ms.setLiveSeekableRange(3, 1) } catch (e) { e.name + ': ' + e.message }",
       "TypeError: Failed to execute 'setLiveSeekableRange' on 'MediaSource': The start provided (3) is outside the "
       "range (0, 1)."},
      {"try { ms.endOfStream('bogus') } catch (e) { e.message }",
       "Failed to execute 'endOfStream' on 'MediaSource': The provided value 'bogus' is not a valid enum value of "
       "type EndOfStreamError."},
  });
}

TEST(MediaSource, SeekableRangesOfALiveStream) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  // preload=none does not hold a MediaSource back: the page feeds it.
  MsePage p("<video id=v preload=none></video>");
  p.attach();
  EXPECT_EQ(p.eval("ms.readyState"), "open");
  p.add();
  // Two frames of four seconds, from 2 to 6 and from 6 to 10, so that 2 to 10 is buffered and the
  // start differs from 0.
  p.run("sb.appendBuffer(bytes('init v;seg;f 1 2000 4000 1;f 1 6000 4000 1;end;'));");
  p.pump();
  // With an infinite duration and no live range, seeking reaches from 0 to the highest buffered
  // end, 10. A live range is joined with the buffered one: 0 to 30 covers it, while 4 to 6 lies
  // inside it and leaves 2 to 10. Clearing it brings back 0 to 10.
  expect_all(p, {
      {"ms.duration = Infinity; const r = () => [v.seekable.length, v.seekable.start(0), v.seekable.end(0)].join();"
       "r()",
       "1,0,10"},
      {"ms.setLiveSeekableRange(0, 30); r()", "1,0,30"},
      {"ms.setLiveSeekableRange(4, 6); r()", "1,2,10"},
      {"ms.clearLiveSeekableRange(); r()", "1,0,10"},
      {"[v.buffered.start(0), v.buffered.end(0)].join()", "2,10"},
  });
}

TEST(MediaSource, ListsAndDetachingFollowTheElement) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  MsePage p("<video id=v></video><video id=w></video>");
  p.attach();
  p.run("watch(ms.sourceBuffers, 'list', 'addsourcebuffer removesourcebuffer');"
        "window.a = ms.addSourceBuffer('video/webm; codecs=vp9'); window.b = ms.addSourceBuffer('audio/webm; codecs=opus');");
  p.pump();
  EXPECT_EQ(p.seen(), "v:loadstart ms:sourceopen list:addsourcebuffer list:addsourcebuffer");
  // Removing `a` moves `b` down to index 0 and leaves no index 1. The last row tries the second
  // element while the MediaSource is still attached to the first, which keeps it.
  expect_all(p, {
      {"[ms.sourceBuffers.length, Object.keys(ms.sourceBuffers).join(':'), [...ms.sourceBuffers][1] === b].join()",
       "2,0:1,true"},
      {"try { ms.removeSourceBuffer({}) } catch (e) { e.name + ': ' + e.message }",
       "TypeError: Failed to execute 'removeSourceBuffer' on 'MediaSource': parameter 1 is not of type "
       "'SourceBuffer'."},
      {"ms.removeSourceBuffer(a); [ms.sourceBuffers.length, ms.sourceBuffers[0] === b, 1 in ms.sourceBuffers].join()",
       "1,true,false"},
      {"try { ms.removeSourceBuffer(a) } catch (e) { e.name }", "NotFoundError"},
      // A MediaSource that is open cannot be attached to a second element.
      {"const w = document.getElementById('w'); watch(w, 'w', 'error'); w.src = URL.createObjectURL(ms); 1", "1"},
  });
  p.pump();
  EXPECT_EQ(p.seen(), "list:removesourcebuffer w:error");
  EXPECT_EQ(p.eval("[w.error.code, w.error.message].join()"), "4,MEDIA_ELEMENT_ERROR: Unable to attach MediaSource");
  // Loading something else detaches the MediaSource; srcObject attaches it again.
  EXPECT_EQ(p.eval("v.removeAttribute('src'); v.load(); [ms.readyState, ms.sourceBuffers.length, ms.duration].join()"),
            "closed,0,NaN");
  p.pump();
  // load() had closed the MediaSource and emptied its list before it returned; these events report
  // it afterwards. Attaching through srcObject is the other way round: still closed when the
  // assignment returns, open after the pump.
  EXPECT_EQ(p.seen(), "v:abort list:removesourcebuffer ms:sourceclose v:emptied");
  EXPECT_EQ(p.eval("v.srcObject = ms; [v.srcObject === ms, ms.readyState].join()"), "true,closed");
  p.pump();
  EXPECT_EQ(p.seen(), "v:loadstart ms:sourceopen");
  // An element fed through srcObject has no URL, hence the empty currentSrc. The list was emptied
  // on detaching, so sixteen new buffers fit and the seventeenth is refused.
  expect_all(p, {
      {"[ms.readyState, v.currentSrc, ms.sourceBuffers.length].join()", "open,,0"},
      {"try { v.srcObject = {} } catch (e) { e.name }", "TypeError"},
      {"for (let i = 0; i < 16; i++) ms.addSourceBuffer('video/webm; codecs=vp9'); "
       "try { ms.addSourceBuffer('video/webm; codecs=vp9') } catch (e) { e.name + ': ' + e.message }",
       "QuotaExceededError: Failed to execute 'addSourceBuffer' on 'MediaSource': This MediaSource has reached the "
       "limit of SourceBuffer objects it can handle. No additional SourceBuffer objects may be added."},
  });
}

// The natives answer neutral values for handles they do not know.
TEST(MediaSource, NativesAnswerNeutralValuesForUnknownHandles) {
  if (!has_decoders()) GTEST_SKIP() << "no media backend";
  MsePage p;
  p.expose_natives();
  // Handles count from 1, so 9 is unknown in the first row. A refused msAdd answers -1 and uses up
  // no id: the next buffer gets 1. msErr keeps the last message, so "nope" is still reported after
  // the good append that follows it.
  expect_all(p, {
      {"[N.msAdd(9, 'video/webm; codecs=vp9'), N.msChangeType(9, 1, 'video/webm; codecs=vp9'), "
       "N.msPrepare(9, 1, 10, 0), N.msAppend(9, 1, new Uint8Array(2)).join(':'), N.msTso(9, 1), "
       "N.msInMedia(9, 1), N.msBuffered(9, 1).length, N.msElBuffered(9).length, N.msDuration(9), "
       "N.msHighest(9).join(':'), N.msVideoSize(9).length, N.msErr()].join()",
       "-1,false,false,1:0:NaN,0,false,0,0,NaN,0:0,0,"},
      {"const h = N.msNew(); [h, N.msNew(), N.msAdd(h, 'video/mp4'), N.msAdd(h, 'video/webm; codecs=vp9'), "
       "N.msAppend(h, 7, new Uint8Array(1)).join(':')].join()",
       "1,2,-1,1,1:0:NaN"},
      {"N.msAppend(h, 1, bytes('nope;'))[0] + ' ' + N.msErr()", "1 Test: cannot parse 'nope'"},
      {"N.msAppend(h, 1, bytes('init v;'))[1] + ' ' + N.msErr()", "1 Test: cannot parse 'nope'"},
      {"N.msClose(h); N.msDuration(h)", "NaN"},
      {"const e = N.msOpen(0, h); N.mdState(e).length", "9"},
  });
  // Missing arguments, unlike unknown handles, do throw.
  EXPECT_EQ(p.eval("try { N.msAdd(1) } catch (e) { e.name }"), "TypeError");
}

}  // namespace
}  // namespace js_test
