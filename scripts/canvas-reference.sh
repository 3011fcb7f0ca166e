#!/bin/sh
# Regenerates the reference screenshots of the canvas pages with a headless
# Chromium (scripts/packages.txt installs it). For every
# tests/headless/pages/canvas-*.html and webgl-*.html it writes NAME.png: the
# canvas and the 8 px green frame around it, exactly the page's size. WebGL
# pages draw through Chromium's software renderer (SwiftShader). A page that
# sets its title to 'drawn' when done is shot then, not at its load event.
set -eu
cd "$(dirname "$0")/.."
for html in tests/headless/pages/canvas-*.html tests/headless/pages/webgl-*.html; do
  name=${html%.html}
  # The page is the canvas's size (its width and height attributes) plus the frame.
  w=$(sed -n 's/.*<canvas[^>]* width=\([0-9]*\).*/\1/p' "$html")
  h=$(sed -n 's/.*<canvas[^>]* height=\([0-9]*\).*/\1/p' "$html")
  gl=--disable-gpu
  case "$html" in *webgl-*) gl="--use-angle=swiftshader --enable-unsafe-swiftshader" ;; esac
  if grep -q "document.title = 'drawn'" "$html"; then
    # Drawn after its load event (a worker's data, say): shot once its title says so.
    scripts/chromium-shot.py "file://$PWD/$html" "$PWD/$name.png" --width $((w + 16)) --height $((h + 16)) \
      --title drawn
  else
    chromium --headless $gl --no-sandbox --hide-scrollbars --window-size=$((w + 16)),$((h + 16)) \
      --screenshot="$PWD/$name.png" "file://$PWD/$html" 2>/dev/null
  fi
  echo "$name.png: $((w + 16)) x $((h + 16))"
done
