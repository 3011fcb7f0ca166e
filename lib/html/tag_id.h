// Ids of the tag names the tree builder knows; every other name has id 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace html {

using TagId = uint8_t;

// The known names in id order (ASCII order), id 1 first.
#define LARKSPAN_HTML_TAGS(X) \
  X(a, "a") \
  X(address, "address") \
  X(annotation_xml, "annotation-xml") \
  X(applet, "applet") \
  X(area, "area") \
  X(article, "article") \
  X(aside, "aside") \
  X(b, "b") \
  X(base, "base") \
  X(basefont, "basefont") \
  X(bgsound, "bgsound") \
  X(big, "big") \
  X(blockquote, "blockquote") \
  X(body, "body") \
  X(br, "br") \
  X(button, "button") \
  X(caption, "caption") \
  X(center, "center") \
  X(code, "code") \
  X(col, "col") \
  X(colgroup, "colgroup") \
  X(dd, "dd") \
  X(desc, "desc") \
  X(details, "details") \
  X(dialog, "dialog") \
  X(dir, "dir") \
  X(div, "div") \
  X(dl, "dl") \
  X(dt, "dt") \
  X(em, "em") \
  X(embed, "embed") \
  X(fieldset, "fieldset") \
  X(figcaption, "figcaption") \
  X(figure, "figure") \
  X(font, "font") \
  X(footer, "footer") \
  X(foreignobject, "foreignobject") \
  X(form, "form") \
  X(frame, "frame") \
  X(frameset, "frameset") \
  X(h1, "h1") \
  X(h2, "h2") \
  X(h3, "h3") \
  X(h4, "h4") \
  X(h5, "h5") \
  X(h6, "h6") \
  X(head, "head") \
  X(header, "header") \
  X(hgroup, "hgroup") \
  X(hr, "hr") \
  X(html, "html") \
  X(i, "i") \
  X(iframe, "iframe") \
  X(image, "image") \
  X(img, "img") \
  X(input, "input") \
  X(keygen, "keygen") \
  X(li, "li") \
  X(link, "link") \
  X(listing, "listing") \
  X(main, "main") \
  X(malignmark, "malignmark") \
  X(marquee, "marquee") \
  X(math, "math") \
  X(menu, "menu") \
  X(meta, "meta") \
  X(mglyph, "mglyph") \
  X(mi, "mi") \
  X(mn, "mn") \
  X(mo, "mo") \
  X(ms, "ms") \
  X(mtext, "mtext") \
  X(nav, "nav") \
  X(nobr, "nobr") \
  X(noembed, "noembed") \
  X(noframes, "noframes") \
  X(noscript, "noscript") \
  X(object, "object") \
  X(ol, "ol") \
  X(optgroup, "optgroup") \
  X(option, "option") \
  X(p, "p") \
  X(param, "param") \
  X(plaintext, "plaintext") \
  X(pre, "pre") \
  X(rb, "rb") \
  X(rp, "rp") \
  X(rt, "rt") \
  X(rtc, "rtc") \
  X(ruby, "ruby") \
  X(s, "s") \
  X(script, "script") \
  X(search, "search") \
  X(section, "section") \
  X(select, "select") \
  X(small, "small") \
  X(source, "source") \
  X(span, "span") \
  X(strike, "strike") \
  X(strong, "strong") \
  X(style, "style") \
  X(sub, "sub") \
  X(summary, "summary") \
  X(sup, "sup") \
  X(svg, "svg") \
  X(table, "table") \
  X(tbody, "tbody") \
  X(td, "td") \
  X(template_, "template") \
  X(textarea, "textarea") \
  X(tfoot, "tfoot") \
  X(th, "th") \
  X(thead, "thead") \
  X(title, "title") \
  X(tr, "tr") \
  X(track, "track") \
  X(tt, "tt") \
  X(u, "u") \
  X(ul, "ul") \
  X(var, "var") \
  X(wbr, "wbr") \
  X(xmp, "xmp")

namespace tag {
// The ids as constants. Each name takes the value after the one before it, so a is 1, address is 2
// and annotation_xml is 3. The name array in tag_id.cpp expands the same list in the same order,
// which is what makes an id the index of its own name. The namespace keeps short names such as b,
// i and p out of the enclosing scope.
enum : TagId {
  // Must stay 0: the lookup table marks its empty slots with 0, and a probe that reaches one ends
  // with this id.
  unknown = 0,
// Takes the identifier and drops the string. The two differ where the name is no valid identifier:
// template_ for "template", annotation_xml for "annotation-xml".
#define LARKSPAN_TAG_ENUM(id, name) id,
  // A name added to the list shifts the ids after it, and one out of ASCII order stops the build
  // at the static_assert in tag_id.cpp. A name longer than 14 characters would also need a larger
  // kMaxNameLength there.
  LARKSPAN_HTML_TAGS(LARKSPAN_TAG_ENUM)
#undef LARKSPAN_TAG_ENUM
  after_last
};
}  // namespace tag

// One past the last id, so an array of this size can be indexed by any id, 0 included. It has to
// fit the byte of TagId too, which leaves room for 254 names.
inline constexpr int kTagCount = tag::after_last;  // 123: ids 0 to 122

// The id of an already lower-cased name (exact comparison), or 0.
TagId tag_id(std::string_view name);

}  // namespace html
