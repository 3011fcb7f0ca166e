// What body readers and form entries hand back: blob types and the files a
// FormData makes of blobs.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;
using js_test::wait_for;

namespace {

// The type of a blob read from a body is lower case, as the Blob
// constructor makes every type; each row is a Content-Type value.
TEST(BodyBlobs, TypesAreLowerCaseLikeEveryBlobType) {
  Page p;
  for (const char* type : {"Text/HTML; Charset=UTF-8", "IMAGE/PNG", "a/b", "", "X-\u00c9/Y"}) {
    const std::string t = type;
    EXPECT_EQ(wait_for(p, "new Response('ab', { headers: { 'content-type': '" + t + "' } }).blob()"
                          ".then(b => out = b.type === new Blob([], { type: '" + t + "' }).type ? 'same' : b.type)"),
              "same")
        << type;
  }
}

// A File given a new name keeps its modification time and type; a plain
// Blob becomes a File of the current time.
TEST(FormDataFiles, ARenamedFileKeepsItsTime) {
  Page p;
  js_test::expect_all(p, {
      {"const f = new FormData(); f.append('f', new File(['ab'], 'orig', { lastModified: 5, type: 'A/b' }), 'new');"
       "[f.get('f').name, f.get('f').lastModified, f.get('f').type, f.get('f').size].join()",
       "new,5,a/b,2"},
      {"const g = new FormData(); g.set('f', new File(['ab'], 'orig', { lastModified: 77 }), 'x'); g.get('f').lastModified",
       "77"},
      {"const h = new FormData(), t0 = Date.now(); h.append('f', new Blob(['ab']), 'b.txt');"
       "[h.get('f').name, Math.abs(h.get('f').lastModified - t0) < 60000].join()",
       "b.txt,true"},
      {"const file = new File([], 'same', { lastModified: 9 }), i = new FormData(); i.append('f', file);"
       "i.get('f') === file",
       "true"},
  });
}

}  // namespace
