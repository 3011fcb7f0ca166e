#!/usr/bin/env python3
"""Writes seeded style pages that grow with a size N: deep chains of nested
elements (built by script from the leaf up, as the parser keeps trees within
512 levels), wide parents and long runs of rules, for timing with
versus_chromium.py at N, 2N and 4N to see how the style paths grow.

    bench/pages/deep_style_pages.py OUT_DIR N [KIND ...]
    bench/pages/versus_chromium.py --runs 3 --cores A,B OUT_DIR/*.html

Chromium lays out chains of 10000 nested blocks in minutes; 2000 keeps its
runs within seconds.
"""
import os
import random
import sys


def deep(n, cls="''", leaf=""):
    """A chain of n divs below #R, the class of level k given by the script
    expression `cls`, with `leaf` inside the deepest one."""
    return ("<div id=R></div><script>{let c=document.createElement('div');c.innerHTML=%r;c=c.firstChild;"
            "for(let k=%d-1;k>=0;k--){const d=document.createElement('div');d.className=(k=>%s)(k);"
            "d.appendChild(c);c=d}document.getElementById('R').appendChild(c)}</script>" % (leaf, n, cls))


def toggles(css_class, target, times):
    return ("<script>{const r=document.getElementById(%r);for(let i=0;i<%d;i++){r.classList.toggle(%r);"
            "document.body.offsetTop}}</script>" % (target, times, css_class))


def page(kind, n, rng):
    if kind == "has_desc":
        return (".a:has(.b) { color: red } div:has(div .x) { margin-left: 1px } .a:has(> .c .d) { padding: 1px }",
                deep(n, "k%2?'a':'c'", '<span class="d">x</span>'))
    if kind == "has_select":
        return ("", deep(n, "k%3?'a':'b'", '<span class="d">x</span>') +
                "<script>let c=0;for(let i=0;i<3;i++)c+=document.querySelectorAll('.a:has(.b .d)').length+"
                "document.querySelectorAll(':has(> .a .d)').length;document.title=c</script>")
    if kind == "descendant":
        return ("body div { color: red } #R .a .b span { margin-left: 1px } .a div .b { padding: 0 }",
                deep(n, "'ab'[k%2]", "<span class=s>x</span>"))
    if kind == "toggle_root_deep":
        return (".on div { color: red } .on .a:has(.b) { margin: 1px }",
                "<div id=T>" + deep(n, "'a'", "<i class=b>x</i>") + "</div>" + toggles("on", "T", 20))
    if kind == "toggle_root_wide":
        return (".on p { color: red } .on p:has(+ .b) { margin: 1px }",
                "<div id=T>" + "<p class=b>x</p>" * n + "</div>" + toggles("on", "T", 20))
    if kind == "lang_dir":
        return (":lang(fr) { color: red } div:dir(rtl) { margin-left: 1px }", deep(n, "'a'", "<span>x</span>"))
    if kind == "focus_within":
        return ("div:focus-within { color: red }",
                deep(n, "'a'", "<input id=f>") + "<script>document.getElementById('f').focus()</script>")
    if kind == "closest":
        return ("", deep(n, "k%1000?'a':'b'", "<span class=d>x</span>") +
                "<script>const d=document.querySelector('.d');let c=0;for(let i=0;i<20;i++)"
                "{c+=d.closest('.none .a')?1:0;c+=d.closest('html.q *')?1:0}document.title=c</script>")
    if kind == "var_chain":
        chain = "".join(f"--v{k + 1}: var(--v{k}); " for k in range(n))
        return (f":root {{ --v0: 1px; {chain}--c0: var(--c1); --c1: var(--c0) }}"
                f" p {{ width: var(--v{n}); height: var(--c0, 3px) }}", "<p>x</p>" * 100)
    if kind == "is_list":
        return (":is(" + ",".join(f".c{k} .d{k}" for k in range(300)) + ") { color: red }"
                ":not(" + ",".join(f".e{k}" for k in range(300)) + ") { margin: 0 }",
                "".join(f'<p class="c{rng.randrange(600)}"><span class="d{rng.randrange(600)}">x</span></p>'
                        for _ in range(n)))
    if kind == "nth_wide":
        return ("li:nth-child(3n+1) { color: red } li:nth-last-child(2n) { margin: 0 } li:nth-of-type(5n) { padding: 0 }",
                "<ul>" + "<li>x" * n + "</ul>")
    raise SystemExit(f"unknown kind {kind}")


KINDS = ["has_desc", "has_select", "descendant", "toggle_root_deep", "toggle_root_wide", "lang_dir",
         "focus_within", "closest", "var_chain", "is_list", "nth_wide"]


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    out, n = sys.argv[1], int(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    for kind in sys.argv[3:] or KINDS:
        css, body = page(kind, n, random.Random(7))
        with open(os.path.join(out, f"{kind}_{n}.html"), "w") as f:
            f.write(f"<!doctype html><style>{css}</style><body>{body}")


if __name__ == "__main__":
    main()
