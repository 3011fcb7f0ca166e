#!/usr/bin/env python3
"""getComputedStyle of every property, ours against Chromium's.

One page holds a plain <div> and N seeded elements: divs (some of them
flex or grid containers, some inside one) whose style attribute sets a
few properties to values drawn from the forms each property accepts.
In the load handler both browsers read getComputedStyle of each element
for every property name both list and leave the texts in document.title.
(All sit in a block 800px wide, so that the viewports' widths do not
matter.) The script counts, over the properties both list, those whose text
differs on the plain div, and the (element, property) pairs that differ
over the seeded ones, and shows which properties differ most.

  scripts/computed_style_versus_chromium.py --cores 11,12 [--elements 60] [--seed 1] [--show 40]
"""
import argparse
import collections
import json
import os
import random
import sys
import tempfile

from page_titles import chromium_title, ours_title

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHROMIUM_SIZE = (1096, 800)
OURS_SIZE = (1096, 713)

LENGTHS = ["0px", "3px", "12px", "1.5em", "10%", "2rem", "calc(10% + 4px)"]
COLOURS = ["red", "rgb(10, 20, 30)", "rgba(0, 128, 0, 0.5)", "transparent", "currentcolor", "#abc"]
ALIGN = ["normal", "start", "end", "center", "stretch", "flex-start", "flex-end", "baseline", "self-start"]
DISTRIBUTE = ["normal", "start", "end", "center", "space-between", "space-around", "space-evenly", "stretch",
              "flex-start", "flex-end"]
# The forms each property accepts, as Chromium parses them.
VALUES = {
    "align-content": DISTRIBUTE,
    "align-items": ALIGN,
    "align-self": ["auto"] + ALIGN,
    "justify-content": DISTRIBUTE + ["left", "right"],
    "justify-items": ["normal", "start", "end", "center", "stretch", "left", "right", "legacy"],
    "justify-self": ["auto", "normal", "start", "end", "center", "stretch", "left", "right"],
    "appearance": ["none", "auto", "button", "textfield"],
    "background-attachment": ["scroll", "fixed", "local"],
    "background-origin": ["padding-box", "border-box", "content-box"],
    "background-clip": ["border-box", "padding-box", "content-box"],
    "background-position": ["0% 0%", "center", "left top", "10px 20px", "right 10px bottom", "50% 25%"],
    "background-repeat": ["repeat", "no-repeat", "repeat-x", "repeat-y", "space", "round"],
    "background-size": ["auto", "cover", "contain", "10px", "50% auto", "10px 20px"],
    "border-collapse": ["separate", "collapse"],
    "border-radius": ["0px", "4px", "10%", "4px 8px", "2px 4px 6px 8px"],
    "border-top-left-radius": ["0px", "5px", "5px 10px", "20%"],
    "border-style": ["none", "solid", "dashed", "dotted", "double"],
    "border-width": ["thin", "medium", "thick", "2px"],
    "border-color": COLOURS,
    "box-sizing": ["content-box", "border-box"],
    "break-after": ["auto", "avoid", "page", "column"],
    "break-before": ["auto", "avoid", "page", "left"],
    "break-inside": ["auto", "avoid", "avoid-page"],
    "caption-side": ["top", "bottom"],
    "clear": ["none", "left", "right", "both"],
    "color": COLOURS,
    "column-gap": ["normal", "0px", "10px", "5%"],
    "row-gap": ["normal", "0px", "10px", "5%"],
    "cursor": ["auto", "pointer", "text", "default", "move", "crosshair"],
    "display": ["block", "inline", "inline-block", "flex", "grid", "list-item", "flow-root", "table"],
    "flex-basis": ["auto", "0px", "10%", "content", "30px"],
    "flex-direction": ["row", "column", "row-reverse"],
    "flex-grow": ["0", "1", "2.5"],
    "flex-shrink": ["0", "1", "3"],
    "flex-wrap": ["nowrap", "wrap", "wrap-reverse"],
    "float": ["none", "left", "right"],
    "font-size": ["10px", "1.2em", "small", "larger", "150%"],
    "font-style": ["normal", "italic", "oblique"],
    "font-weight": ["normal", "bold", "300", "bolder"],
    "grid-auto-flow": ["row", "column", "row dense", "dense"],
    "grid-template-columns": ["none", "100px 1fr", "repeat(2, 50px)", "auto auto"],
    "grid-auto-rows": ["auto", "20px", "min-content", "1fr"],
    "height": ["auto", "40px", "10%", "3em"],
    "hyphens": ["manual", "none", "auto"],
    "letter-spacing": ["normal", "1px", "0.1em"],
    "line-height": ["normal", "20px", "1.5", "120%"],
    "list-style-position": ["outside", "inside"],
    "list-style-type": ["disc", "circle", "square", "decimal", "none", "lower-roman", "upper-alpha"],
    "margin": LENGTHS + ["auto"],
    "max-height": ["none", "100px", "50%"],
    "max-width": ["none", "100px", "50%", "max-content"],
    "min-height": ["auto", "0px", "10px", "5%"],
    "min-width": ["auto", "0px", "10px", "5%", "min-content"],
    "mix-blend-mode": ["normal", "multiply", "screen"],
    "object-fit": ["fill", "contain", "cover", "none", "scale-down"],
    "opacity": ["1", "0.5", "0"],
    "order": ["0", "1", "-2"],
    "outline-color": COLOURS,
    "outline-offset": ["0px", "2px", "-1px"],
    "outline-style": ["none", "solid", "dotted", "auto"],
    "outline-width": ["thin", "medium", "thick", "4px"],
    "overflow": ["visible", "hidden", "scroll", "auto", "clip"],
    "overflow-wrap": ["normal", "anywhere", "break-word"],
    "padding": LENGTHS,
    "perspective": ["none", "100px"],
    "perspective-origin": ["50% 50%", "left top", "10px 20px"],
    "pointer-events": ["auto", "none"],
    "position": ["static", "relative", "absolute", "fixed", "sticky"],
    "table-layout": ["auto", "fixed"],
    "text-align": ["start", "left", "right", "center", "justify", "end"],
    "text-decoration-line": ["none", "underline", "line-through", "underline overline"],
    "text-indent": ["0px", "10px", "5%", "2em"],
    "text-overflow": ["clip", "ellipsis"],
    "text-transform": ["none", "uppercase", "lowercase", "capitalize"],
    "top": ["auto", "0px", "10px", "10%"],
    "left": ["auto", "0px", "-5px", "20%"],
    "transform-style": ["flat", "preserve-3d"],
    "backface-visibility": ["visible", "hidden"],
    "vertical-align": ["baseline", "top", "middle", "sub", "10px"],
    "visibility": ["visible", "hidden", "collapse"],
    "white-space": ["normal", "nowrap", "pre", "pre-wrap", "pre-line"],
    "width": ["auto", "100px", "50%", "2em", "fit-content"],
    "word-break": ["normal", "break-all", "keep-all"],
    "word-spacing": ["normal", "2px", "0.5em"],
    "z-index": ["auto", "0", "5"],
    "isolation": ["auto", "isolate"],
    "content-visibility": ["visible", "auto", "hidden"],
}
# With --kept, the properties the engine once parsed and dropped, and the
# forms of the alignment, list and flex properties it read back lossily.
KEPT = {
    "direction": ["ltr", "rtl"],
    "unicode-bidi": ["normal", "embed", "isolate", "bidi-override", "isolate-override", "plaintext"],
    "font": ["small-caps 12px serif", "italic small-caps bold 14px/1.5 monospace", "13px sans-serif"],
    "font-variant": ["normal", "none", "small-caps", "all-small-caps oldstyle-nums", "common-ligatures tabular-nums",
                     "super", "jis90 full-width"],
    "font-variant-caps": ["normal", "small-caps", "all-small-caps", "petite-caps", "unicase", "titling-caps"],
    "font-variant-numeric": ["normal", "lining-nums", "tabular-nums slashed-zero", "ordinal diagonal-fractions"],
    "font-variant-ligatures": ["normal", "none", "no-common-ligatures", "no-contextual discretionary-ligatures"],
    "font-variant-east-asian": ["normal", "jis78", "ruby full-width", "traditional"],
    "font-variant-position": ["normal", "sub", "super"],
    "font-variant-alternates": ["normal", "historical-forms"],
    "font-variant-emoji": ["normal", "text", "emoji", "unicode"],
    "font-feature-settings": ["normal", '"liga" 0', '"smcp"', '"tnum" 1, "kern" off', '"ss01" 3'],
    "font-kerning": ["auto", "normal", "none"],
    "border-image": ["none", "url(a.png) 30 round", "url(a.png) 10% fill / 2 / 1px space stretch"],
    "border-image-source": ["none", "url(b.png)"],
    "border-image-slice": ["100%", "10", "10 20% fill", "fill 1 2 3 4"],
    "border-image-width": ["1", "10px", "auto 2", "25%", "1.5em"],
    "border-image-outset": ["0", "5px", "1 2", "0.5em 1"],
    "border-image-repeat": ["stretch", "round", "repeat space"],
    "flex": ["1", "auto", "none", "2 1", "1 1 0", "0 0 10px", "3 20%"],
    "align-items": ["safe center", "unsafe end", "last baseline", "first baseline", "flex-start", "self-end"],
    "align-self": ["safe flex-end", "last baseline", "self-start", "unsafe center"],
    "align-content": ["safe center", "baseline", "first baseline", "last baseline", "flex-end", "unsafe start"],
    "justify-content": ["safe center", "left", "right", "unsafe flex-end", "flex-start"],
    "justify-items": ["legacy", "legacy center", "right legacy", "safe left", "flex-end"],
    "justify-self": ["unsafe right", "self-end", "flex-start", "safe end"],
    "list-style-type": ["lower-greek", "decimal-leading-zero", "lower-latin", "armenian", "georgian",
                        "upper-latin", "hiragana", "disclosure-open"],
}

PAGE = """<!doctype html><html><head><meta charset=utf-8><title>-</title></head><body>
<div style="width: 800px"><div id=plain></div>
%s
</div><script>
function read(e, names) {
  const cs = getComputedStyle(e), out = {};
  for (const n of names) out[n] = cs.getPropertyValue(n);
  return out;
}
function run() {
  const cs = getComputedStyle(document.getElementById('plain'));
  const names = [];
  for (let i = 0; i < cs.length; i++) names.push(cs.item(i));
  const els = {};
  for (const e of document.querySelectorAll('[id]')) els[e.id] = read(e, names);
  document.title = JSON.stringify({names, els});
}
run();
</script></body></html>
"""


def element(rng, n, values):
    props = rng.sample(sorted(values), rng.randint(2, 6))
    style = "; ".join(f"{p}: {rng.choice(values[p])}" for p in props)
    inner = "x y z"
    if rng.random() < 0.3:
        inner = f'<span id=c{n}>in</span> text'
    wrap = rng.choice(["", "", "display:flex", "display:grid"])
    if wrap:
        return f'<div style="{wrap}"><div id=e{n} style="{style}">{inner}</div></div>'
    return f'<div id=e{n} style="{style}">{inner}</div>'


def parse(title):
    if not title:
        return None
    try:
        return json.loads(title)
    except ValueError:
        return json.loads(json.loads('"' + title + '"'))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cores", default="11,12")
    ap.add_argument("--elements", type=int, default=60)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=40)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "larkspan"))
    ap.add_argument("--plain", action="store_true", help="list every property differing on the plain div")
    ap.add_argument("--kept", action="store_true", help="draw the seeded styles from the KEPT table instead")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    values = KEPT if args.kept else VALUES
    body = "\n".join(element(rng, n, values) for n in range(args.elements))
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as f:
        f.write(PAGE % body)
        path = f.name
    c = parse(chromium_title(path, args.cores, CHROMIUM_SIZE))
    o = parse(ours_title(path, args.cores, args.binary, OURS_SIZE))
    if not c or not o:
        sys.exit(f"no result: chromium {bool(c)} ours {bool(o)} ({path})")
    both = [n for n in c["names"] if n in set(o["names"])]
    plain = [n for n in both if c["els"]["plain"][n] != o["els"]["plain"].get(n)]
    print(f"properties: chromium {len(c['names'])} ours {len(o['names'])} both {len(both)}")
    print(f"plain div: {len(plain)} of {len(both)} differ")
    if args.plain:
        for n in plain:
            print(f"  {n}: chromium {c['els']['plain'][n]!r} ours {o['els']['plain'].get(n)!r}")
    pairs, by_prop, example = 0, collections.Counter(), {}
    seeded = [k for k in c["els"] if k != "plain"]
    for k in seeded:
        for n in both:
            cv, ov = c["els"][k][n], o["els"].get(k, {}).get(n)
            if cv != ov:
                pairs += 1
                by_prop[n] += 1
                example.setdefault(n, (k, cv, ov))
    print(f"seeded: {pairs} of {len(seeded) * len(both)} (element, property) pairs differ "
          f"over {len(seeded)} elements; {len(by_prop)} properties")
    for n, count in by_prop.most_common(args.show):
        k, cv, ov = example[n]
        print(f"  {count:4d} {n}: e.g. {k} chromium {cv!r} ours {ov!r}")
    os.unlink(path)


if __name__ == "__main__":
    main()
