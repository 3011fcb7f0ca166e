#!/bin/sh
# Regenerates the reference rectangles of the layout fixtures with a headless
# Chromium (installed by hand: apt-get install chromium; it is not a build
# dependency). For every tests/layout/reference/NAME.html it writes NAME.rects:
# the viewport, then "ID X Y W H TOL" for each element with an id (its border
# box; TOL from the element's data-tol attribute, else 1), and "image ID W H"
# with the natural size of each img with an id. LAYOUT_FIXTURES names fixtures
# to redo (default: all of them).
set -eu
cd "$(dirname "$0")/.."
dir=tests/layout/reference
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
probe='<script>
addEventListener("load", function () {
  var out = ["viewport " + innerWidth + " " + innerHeight];
  document.querySelectorAll("[id]").forEach(function (e) {
    var r = e.getBoundingClientRect();
    out.push([e.id, r.x, r.y, r.width, r.height, e.dataset.tol || 1].join(" "));
    if (e.tagName == "IMG") out.push(["image", e.id, e.naturalWidth, e.naturalHeight].join(" "));
  });
  var pre = document.createElement("pre");
  pre.id = "__rects";
  var nl = String.fromCharCode(10);
  pre.textContent = nl + out.join(nl) + nl;
  document.body.appendChild(pre);
});
</script>'
for html in ${LAYOUT_FIXTURES:-"$dir"/*.html}; do
  name=$(basename "$html" .html)
  # The probe measures once the page (its images too) has loaded.
  sed "s#</body>#$(printf '%s' "$probe" | tr '\n' ' ' | sed 's/[#&]/\\&/g')</body>#" "$html" >"$tmp/$name.html"
  chromium --headless --disable-gpu --no-sandbox --hide-scrollbars --window-size=800,600 \
    --dump-dom "file://$tmp/$name.html" 2>/dev/null >"$tmp/$name.dom"
  {
    echo "# Border boxes from a reference renderer; regenerate with scripts/layout-reference.sh."
    sed -n '/<pre id="__rects">/,/<\/pre>/p' "$tmp/$name.dom" | sed '1d;$d'
  } >"$dir/$name.rects"
  echo "$dir/$name.rects: $(grep -vc '^#' "$dir/$name.rects") lines"
done
