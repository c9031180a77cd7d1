#!/usr/bin/env bash
# Makes a gallery of pictures whose names could break a page or a link, opens
# its page in headless Chromium and checks that every thumbnail shows, every
# link leads to its own picture, and clicking any link runs no script. Then a
# gallery of five pictures with accents, two per page, under a title holding
# "é", "<" and "&": every page must show the title exactly, and the links
# between the pages must open the right ones. Prints OK or what failed for each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"

bash "$root/scripts/deps.sh" chromium imagemagick
cmake -G Ninja -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target make_gallery >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
names=("a b&c.jpg" "é.jpg" "a#1.jpg" "100%.jpg" 'q"x.jpg' 'javascript:parent.pwned=1;({}).jpg' "http:evil.jpg"
       "a&amp;b.jpg" 'x&quot;y.jpg' 'a\b.jpg' " lead.jpg")
colours=(red green blue orange purple yellow cyan magenta brown gray pink)
for i in "${!names[@]}"; do
  # Written under a plain name first: ImageMagick reads "http:" as a format.
  convert -size 320x240 "xc:${colours[$i]}" "$work/picture.jpg"
  mv "$work/picture.jpg" "$work/${names[$i]}"
done
"$build/bin/make_gallery" "$work/" >/dev/null

# The checker loads the page in a frame: each picture must show, and each
# link must load the picture of the same name.
expected=$(printf '%s\n' "${names[@]}" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read().split("\n")[:-1]))')
cat > "$work/check.html" <<HTML
<html><body><pre id="out">running</pre>
<iframe id="f" src="Index0.htm" width="800" height="600"></iframe>
<script>
const expected = $expected;
document.getElementById('f').onload = async () => {
  const doc = document.getElementById('f').contentDocument;
  const problems = [];
  const imgs = [...doc.images];
  if (imgs.length !== expected.length) problems.push('thumbnails: ' + imgs.length);
  for (const img of imgs) {
    if (!img.complete || img.naturalWidth === 0) problems.push('not shown: ' + img.getAttribute('src'));
  }
  const links = [...doc.querySelectorAll('a')];
  for (const a of links) {
    const name = decodeURIComponent(a.pathname.split('/').pop());
    const alt = a.querySelector('img').alt;
    if (name !== alt || !expected.includes(name)) problems.push('link ' + a.getAttribute('href') + ' -> ' + name);
    const ok = await new Promise(r => { const i = new Image(); i.onload = () => r(true); i.onerror = () => r(false); i.src = a.href; });
    if (!ok) problems.push('link does not load: ' + a.getAttribute('href'));
    if (a.protocol !== 'file:') problems.push('link is not a file: ' + a.getAttribute('href'));
  }
  // Each link clicked in a page of its own: a link read as javascript: would set window.pwned.
  for (let i = 0; i < links.length; ++i) {
    const frame = document.createElement('iframe');
    await new Promise(r => { frame.onload = r; frame.src = 'Index0.htm'; document.body.appendChild(frame); });
    frame.contentDocument.querySelectorAll('a')[i].click();
    await new Promise(r => setTimeout(r, 200));
    if (window.pwned) problems.push('a click ran script: ' + links[i].getAttribute('href'));
    frame.remove();
  }
  document.getElementById('out').textContent = problems.length ? 'FAILED ' + problems.join('; ') : 'RESULT OK ' + links.length + ' links';
};
</script></body></html>
HTML
chrome=(chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/profile")
# The text of <pre id="out"> once the checker page has run.
run_check() {
  "${chrome[@]}" --allow-file-access-from-files --virtual-time-budget=10000 --dump-dom "file://$1" 2>/dev/null |
    sed -n 's/.*<pre id="out">\([^<]*\)<.*/\1/p' || true
}
result=$(run_check "$work/check.html")
"${chrome[@]}" --screenshot="${2:-$work/page.png}" --window-size=800,400 "file://$work/Index0.htm" >/dev/null 2>&1 || true
echo "names: ${result:-FAILED no result}"

# Five pictures, two per page: Index0, Index1, Index2 link to each other.
pages="$work/mes photos d'été"
mkdir -p "$pages"
title='Été <à la mer> & amis'
for i in 0 1 2 3 4; do
  convert -size 320x240 "xc:${colours[$i]}" "$pages/été $i.jpg"
done
"$build/bin/make_gallery" "$pages/" 2 "$title" >/dev/null
title_json=$(printf '%s' "$title" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))')
cat > "$pages/check.html" <<HTML
<html><head><meta charset="utf-8"></head><body><pre id="out">running</pre>
<script>
const title = $title_json;
// The pages the previous and next links of each page must open.
const neighbours = {'Index0.htm': ['Index1.htm'], 'Index1.htm': ['Index0.htm', 'Index2.htm'],
                    'Index2.htm': ['Index1.htm']};
const load = src => new Promise(r => {
  const f = document.createElement('iframe');
  f.width = 600; f.height = 300;
  f.onload = () => r(f);
  f.src = src;
  document.body.appendChild(f);
});
const fileOf = w => decodeURIComponent(w.location.pathname.split('/').pop());
(async () => {
  const problems = [];
  let opened = 0;
  for (const [page, expected] of Object.entries(neighbours)) {
    const doc = (await load(page)).contentDocument;
    if (doc.title !== title) problems.push(page + ' title: ' + doc.title);
    const nav = [...doc.querySelectorAll('a')].filter(a => a.getAttribute('href').endsWith('.htm'));
    const words = nav.filter(a => !/^[0-9]+$/.test(a.textContent));
    const numbers = nav.filter(a => /^[0-9]+$/.test(a.textContent));
    const targets = words.map(a => a.getAttribute('href'));
    if (JSON.stringify(targets) !== JSON.stringify(expected)) problems.push(page + ' links to ' + targets.join(','));
    if (numbers.length !== 2) problems.push(page + ' page numbers linked: ' + numbers.length);
    for (const a of nav) {
      const w = (await load(a.href)).contentWindow;
      opened++;
      if (fileOf(w) !== a.getAttribute('href') || w.document.title !== title || w.document.images.length === 0) {
        problems.push(page + ' link ' + a.getAttribute('href') + ' opened ' + fileOf(w));
      }
    }
  }
  document.getElementById('out').textContent =
      problems.length ? 'FAILED ' + problems.join('; ') : 'RESULT OK 3 pages, ' + opened + ' links opened';
})();
</script></body></html>
HTML
navigation=$(run_check "$pages/check.html")
[ -z "${3:-}" ] || "${chrome[@]}" --screenshot="$3" --window-size=800,400 "file://$pages/Index1.htm" >/dev/null 2>&1 || true
echo "pages: ${navigation:-FAILED no result}"
[[ "$result" == RESULT\ OK* && "$navigation" == RESULT\ OK* ]]
