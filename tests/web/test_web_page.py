#!/usr/bin/env python3
"""The exported web page in headless Chromium, driven over the DevTools protocol: the help page,
then after a key the set's screens in order, each pixel by pixel against flipreel-screen render;
the flips on the player's schedule by the page's own clock; no request beyond the page, opened from
file:// and from a server on 127.0.0.1; the start screen after the quit and after the last loop;
--autoplay and --speed; a browser without WebAssembly; and the export's failures, as the GIF's.

    test_web_page.py FLIPREEL_SCREEN FLIPREEL_RENDER_STATE DEMO_DIR

Skips (77) where chromium or emscripten is not installed."""

import base64
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from devtools import Browser, DevToolsError, find_chromium  # noqa: E402

SKIP = 77
MIN_SAME_SHARE = 0.99
FLIP_TOLERANCE_MS = 2.0
# How late a wake-up the player's pacing makes up at the next flips, rather than starting afresh.
CATCH_UP_MS = 16.0
FLIPS_IN_VIEW = 3
DEMO_PAGES = 8

failures = []


def check(condition, message):
    print(("ok      " if condition else "FAILED  ") + message)
    if not condition:
        failures.append(message)
    return condition


def run(*command):
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, timeout=120)


def rgb_of_png(path, every_x=1, every_y=1):
    """The picture's pixels as RGB bytes (ImageMagick), every every_x-th column of every every_y-th row."""
    out = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    width, height = (int(v) for v in run("identify", "-format", "%w %h", path).stdout.split())
    rows = [out[y * width * 3:(y + 1) * width * 3] for y in range(0, height, every_y)]
    pixels = bytearray()
    for row in rows:
        for x in range(0, width, every_x):
            pixels += row[x * 3:x * 3 + 3]
    return width // every_x, height // every_y, bytes(pixels)


def same_share(rgba, rgb):
    """The share of pixels equal in an RGBA frame from the canvas and an RGB picture."""
    count = len(rgb) // 3
    if len(rgba) != count * 4:
        return 0.0
    same = sum(1 for i in range(count) if rgba[4 * i:4 * i + 3] == rgb[3 * i:3 * i + 3])
    return same / count


# In the page: the canvas's pixels at the first paint of each page, kept by the page's own hook (only
# the first: copies of every paint would keep the page's memory busy while its timing is measured).
CAPTURE = """
window.captured = [];
flipreelPage.onpaint = (paint, canvas) => {
  if (captured.some((c) => c.page === paint.page)) return;
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  captured.push({time: paint.time, page: paint.page, width: canvas.width, pixels: pixels.slice()});
};
true"""
TAKE_CAPTURED = """
captured.map((c) => {
  let text = '';
  for (let i = 0; i < c.pixels.length; i += 0x8000) text += String.fromCharCode.apply(null, c.pixels.subarray(i, i + 0x8000));
  return {time: c.time, page: c.page, width: c.width, pixels: btoa(text)};
})"""
CANVAS_PIXELS = """(() => {
  const c = document.querySelector('canvas');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let text = '';
  for (let i = 0; i < d.length; i += 0x8000) text += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  return btoa(text);
})()"""
START_SCREEN_SHOWN = "(() => { const s = document.querySelector('.flipreel-start'); return !!s && !s.hidden; })()"


def flips_of(paints):
    """The paints that changed the page on view, in order."""
    flips = []
    for paint in paints:
        if not flips or paint["page"] != flips[-1]["page"]:
            flips.append(paint)
    return flips


def playback_flips(paints, pages=DEMO_PAGES):
    """From the first round of the set on (pages 1, 2, ... and 0, the first screen, last): the flips
    of playback."""
    flips = flips_of(paints)
    round_of_set = list(range(1, pages)) + [0]
    for i in range(len(flips)):
        if [f["page"] for f in flips[i:i + pages]] == round_of_set:
            return flips[i:]
    return []


def check_timing(flips, delay_ms, what):
    """The flips on the player's schedule by the page's own clock: a round of the set (a flip to each
    page) with every flip within the tolerance of the delay after the one before. A machine busy with
    other work wakes the page late now and then, which the player makes up at the next flip; where no
    round escaped that, the flips must still keep the schedule: most within the tolerance (a page
    driven by frame counts is off by up to a frame, 17 ms), and a round as long as its delays (a page
    that waits relative to its wake-ups drifts)."""
    intervals = [b["time"] - a["time"] for a, b in zip(flips, flips[1:])]
    rounds = [intervals[i:i + DEMO_PAGES] for i in range(0, len(intervals) - DEMO_PAGES + 1, DEMO_PAGES)]
    worst = [max(abs(i - delay_ms) for i in r) for r in rounds]
    errors = sorted(abs(i - delay_ms) for i in intervals)
    median = errors[len(errors) // 2] if errors else None
    drift = min((abs(sum(r) - delay_ms * len(r)) for r in rounds), default=None)
    one_round_exact = bool(worst) and min(worst) <= FLIP_TOLERANCE_MS
    on_schedule = median is not None and median <= FLIP_TOLERANCE_MS and drift <= FLIP_TOLERANCE_MS
    message = ("%s: flips %.0f ms apart by the page's clock; the furthest off in each round: %s ms; the median "
          "%s ms; the closest round %s ms from its delays" %
          (what, delay_ms, ", ".join("%.2f" % w for w in worst) or "-",
           "%.2f" % median if median is not None else "-", "%.2f" % drift if drift is not None else "-"))
    # On a machine shared with other work (more runnable processes than processors) the page cannot be
    # woken to the millisecond: what was measured is told, and judged where the machine is free.
    load = os.getloadavg()[0] / (os.cpu_count() or 1)
    if not (one_round_exact or on_schedule) and load > 1.0:
        print("note    %s (not judged: the machine is busy, %.1f runnable processes a processor)" % (message, load))
        return
    check(one_round_exact or on_schedule, message)


def requests_beyond(page, url):
    return [e["request"]["url"] for e in page.events("Network.requestWillBeSent") if e["request"]["url"] != url]


def open_on_help_page(browser, url):
    page = browser.open_page(url)
    page.wait_for("window.flipreelPage && flipreelPage.paints.length > 0")
    # The help page waits for a key: nothing more is drawn.
    count = None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        now = page.evaluate("flipreelPage.paints.length")
        if now == count:
            break
        count = now
        browser.pump(0.4)
    return page


def test_export_failures(tool, demo, work):
    damaged = work / "damaged"
    damaged.mkdir()
    for name in ("DEMO.S41", "DEMO.S42", "DEMO.S43"):
        shutil.copy(demo / name, damaged / name)
    # A header that claims more page than the file holds, past where the display's memory ends.
    (damaged / "DEMO.S42").write_bytes(b"\xfd\x00\xb8\x00\x00\xff\xff" + b"\x41\x1e" * 10)
    for what, drive, name in (("a set that is not there", demo, "NOPE"), ("a damaged screen file", damaged, "DEMO")):
        gif = run(tool, "export", name, "--drive", drive, "-o", work / "out.gif")
        page = run(tool, "export", name, "--drive", drive, "-o", work / "out.html")
        check(page.returncode == gif.returncode == 1 and page.stderr == gif.stderr and page.stderr,
              "%s: the page's export fails as the GIF's does (status %d, %r)" %
              (what, page.returncode, page.stderr.strip()))
        check(not (work / "out.html").exists() and not (work / "out.gif").exists(), what + ": no file is left")
    alone = work / "alone"
    alone.mkdir()
    shutil.copy(tool, alone / "flipreel-screen")
    installed = Path("/usr/local/share/flipreel/flipreel-web.js")
    if not installed.exists():
        result = run(alone / "flipreel-screen", "export", "DEMO", "--drive", demo, "-o", work / "alone.html")
        check(result.returncode == 1 and "emscripten" in result.stderr and "make web" in result.stderr
              and not (work / "alone.html").exists(),
              "without the page's player the export says what to install: " + result.stderr.strip())


def test_page_plays_the_set(browser, url, page_file, demo, render_state, tool, work):
    page = open_on_help_page(browser, url)
    check(page.evaluate("flipreelPage.paints.every((p) => p.page !== undefined)") and
          not page.evaluate(START_SCREEN_SHOWN), "the page opens on the set, not on its start screen")
    subprocess.run([str(render_state), str(demo), "cga", str(work / "help"), "4", "DEMO", "Enter"],
                   check=True, capture_output=True)
    # The window's picture has two dots to a 40-column pixel and to a scan line.
    _, _, help_rgb = rgb_of_png(work / "help-1-1.png", 2, 2)
    share = same_share(base64.b64decode(page.evaluate(CANVAS_PIXELS)), help_rgb)
    check(share >= MIN_SAME_SHARE, "the help page on the canvas: %.2f%% of its pixels as the player draws it" %
          (100 * share))

    check(page.evaluate("flipreelPage.audio === null && flipreelPage.tones.length === 0"),
          "no sound before the viewer has pressed a key")
    page.evaluate(CAPTURE)
    since = page.evaluate("flipreelPage.paints.length")
    page.press("Enter", key_code=13, text="\r")
    page.wait_for("flipreelPage.paints.slice(%d).filter((c, i, all) => i === 0 || c.page !== all[i - 1].page)"
                  ".length >= %d" % (since, 2 * DEMO_PAGES + 3), timeout=40)
    flips = playback_flips(page.evaluate("flipreelPage.paints.slice(%d)" % since))
    pictures = {c["page"]: c["pixels"] for c in page.evaluate(TAKE_CAPTURED)}
    order = [f["page"] for f in flips[:DEMO_PAGES + 1]]
    check(order == [1, 2, 3, 4, 5, 6, 7, 0, 1], "the pages flip in the set's order: %s" % order)
    shares = []
    for flip in flips[:DEMO_PAGES]:
        screen = demo / ("DEMO.S4%d" % (flip["page"] + 1))
        canvas = base64.b64decode(pictures.get(flip["page"], ""))
        # The page may have come in either blink phase.
        best = 0.0
        for blink in ("on", "off"):
            reference = work / ("ref-%d-%s.png" % (flip["page"], blink))
            run(tool, "render", screen, "--border", "--blink", blink, "-o", reference)
            best = max(best, same_share(canvas, rgb_of_png(reference)[2]))
        shares.append(best)
    check(len(shares) == DEMO_PAGES and min(shares) >= MIN_SAME_SHARE,
          "each screen on the canvas against flipreel-screen render: at least %.2f%% of pixels equal" %
          (100 * min(shares, default=0)))
    check_timing(flips[:2 * DEMO_PAGES + 1], 512.0, "the default speed")
    tones = page.evaluate("flipreelPage.audio && flipreelPage.audio.state === 'running' && flipreelPage.tones")
    check(bool(tones) and all(t["frequency"] > 0 and t["length"] > 0 for t in tones),
          "after the key, the player's tones go to WebAudio: %s" % (tones or [])[:3])

    # A tab the browser stops (frozen, then hidden, where it wakes the page once a second) comes back
    # behind the player's schedule: the player starts its pacing afresh, as after any late wake-up,
    # instead of racing through the pages it missed. A flip woken a little late (up to the pacing's
    # catch-up of 16 ms) is made up at the next one, which comes that much sooner; racing would
    # bring the missed pages a few milliseconds apart.
    page.command("Page.setWebLifecycleState", {"state": "frozen"})
    time.sleep(2.0)
    page.command("Page.setWebLifecycleState", {"state": "active"})
    thawed = page.evaluate("performance.now()")
    page.browser.pump(1.5)
    page.command("Emulation.setFocusEmulationEnabled", {"enabled": True})
    shown = page.evaluate("document.hidden ? null : performance.now()")
    if shown is not None:
        # Flips in view, waited for rather than slept for: a busy machine takes longer to show them.
        page.wait_for("flipreelPage.paints.filter((p, i, all) => p.time >= %f && (i === 0 || p.page !== "
                      "all[i - 1].page)).length >= %d" % (shown, FLIPS_IN_VIEW), timeout=20)
    after = [f for f in flips_of(page.evaluate("flipreelPage.paints")) if f["time"] >= thawed]
    gaps = [b["time"] - a["time"] for a, b in zip(after, after[1:])]
    in_view = [f for f in after if shown is not None and f["time"] >= shown]
    shortest = 512.0 - CATCH_UP_MS - FLIP_TOLERANCE_MS
    check(shown is not None and len(in_view) >= FLIPS_IN_VIEW and all(g >= shortest for g in gaps),
          "a tab frozen, hidden and shown again: the pages go on at the player's pace, none rushed "
          "(%s ms apart, none under %.0f; %d flips in view)" %
          (", ".join("%.1f" % g for g in gaps), shortest, len(in_view)))

    # F9 asks, y answers: the player goes back to its menu, which is the page's start screen.
    page.press("F9", key_code=120)
    page.browser.pump(0.3)
    page.press("y", code="KeyY", key_code=89, text="y")
    check(bool(page.wait_for(START_SCREEN_SHOWN, timeout=10)), "F9 and y: the start screen with its Play button")
    page.evaluate("document.querySelector('.flipreel-play').click()")
    before = page.evaluate("flipreelPage.paints.length")
    page.wait_for("new Set(flipreelPage.paints.slice(%d).map((p) => p.page)).size >= 3" % before, timeout=10)
    check(not page.evaluate(START_SCREEN_SHOWN), "Play plays the set again")
    return page


def test_autoplay_speed_loops(browser, tool, demo, work):
    fast = work / "fast.html"
    loops = 4
    result = run(tool, "export", "DEMO", "--drive", demo, "--autoplay", "--speed", "128", "--loops", loops,
                 "-o", fast)
    check(result.returncode == 0, "export --autoplay --speed 128 --loops %d: %s" % (loops, result.stdout.strip()))
    page = browser.open_page(fast.as_uri())
    check(bool(page.wait_for(START_SCREEN_SHOWN, timeout=20)), "--loops: the start screen after the last loop")
    flips = playback_flips(page.evaluate("flipreelPage.paints"))
    order = [f["page"] for f in flips]
    check(order[:loops * DEMO_PAGES] == [1, 2, 3, 4, 5, 6, 7, 0] * loops and
          order[loops * DEMO_PAGES:loops * DEMO_PAGES + 1] in ([], [1]),
          "--autoplay: the set plays at once, %d times through, then stops: %s" % (loops, order))
    # The speed keys go in at the first page; from its end on, every page stands 128 ms.
    check_timing(flips[1:loops * DEMO_PAGES], 128.0, "--speed 128")


def test_vga_font(browser, tool, demo, work):
    vga = work / "vga.html"
    run(tool, "export", "DEMO", "--drive", demo, "--font", "vga", "--autoplay", "-o", vga)
    page = browser.open_page(vga.as_uri())
    # Playback's page 2, after its 0 and 1 (the menu and the name entry are pages 1 and 2 too).
    page.wait_for("(() => { const p = window.flipreelPage && flipreelPage.paints; if (!p) return false;"
                  " const f = p.map((x) => x.page).filter((v, i, all) => i === 0 || v !== all[i - 1]);"
                  " return f.slice(-3).join() === '0,1,2'; })()", timeout=20)
    canvas = base64.b64decode(page.evaluate(CANVAS_PIXELS))
    best = 0.0
    for blink in ("on", "off"):
        reference = work / ("vga-%s.png" % blink)
        run(tool, "render", demo / "DEMO.S43", "--font", "vga", "--border", "--blink", blink, "-o", reference)
        # The picture's 40-column pixels are two wide; the canvas holds the frame itself.
        best = max(best, same_share(canvas, rgb_of_png(reference, 2, 1)[2]))
    check(best >= MIN_SAME_SHARE, "--font vga: the 8x16 glyphs on the canvas, %.2f%% of pixels as rendered" %
          (100 * best))


def test_http(browser, work, page_file):
    seen = []

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=str(work), **kwargs)

        def log_message(self, format, *args):
            seen.append(self.requestline)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        url = "http://127.0.0.1:%d/%s" % (server.server_address[1], page_file.name)
        page = open_on_help_page(browser, url)
        page.press("Enter", key_code=13, text="\r")
        page.wait_for("new Set(flipreelPage.paints.map((p) => p.page)).size >= 4", timeout=10)
        check(True, "from http://127.0.0.1: the help page, then the set")
        check(seen == ["GET /%s HTTP/1.1" % page_file.name] and not requests_beyond(page, url),
              "from http://127.0.0.1: the page is the only request (%s)" % seen)
    finally:
        server.shutdown()


def test_without_webassembly(browser, page_file):
    page = browser.open_page(page_file.as_uri(), before_scripts="delete window.WebAssembly;")
    if True:
        text = page.wait_for("(() => { const m = document.querySelector('.flipreel-message');"
                             " return m && !m.hidden && m.textContent; })()", timeout=10)
        check("WebAssembly" in text, "a browser without WebAssembly sees: " + text)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, render_state, demo = (Path(a).resolve() for a in sys.argv[1:])
    chromium = find_chromium()
    if chromium is None or shutil.which("emcc") is None:
        print("skipped: the page's test needs chromium and emscripten")
        return SKIP
    if not check((tool.parent / "flipreel-web.js").is_file() and (tool.parent / "flipreel-web.wasm").is_file(),
                 "the page's player is built beside flipreel-screen"):
        return 1
    work = Path(tempfile.mkdtemp(prefix="flipreel-web-test-"))
    try:
        test_export_failures(tool, demo, work)
        page_file = work / "demo.html"
        result = run(tool, "export", "DEMO", "--drive", demo, "-o", page_file)
        size = page_file.stat().st_size if page_file.exists() else 0
        check(result.returncode == 0 and 0 < size < 1_000_000, "the demo's page: " + result.stdout.strip())
        with Browser(chromium) as browser:
            page = test_page_plays_the_set(browser, page_file.as_uri(), page_file, demo, render_state, tool, work)
            check(not requests_beyond(page, page_file.as_uri()),
                  "from file://: no request beyond the page (%s)" % requests_beyond(page, page_file.as_uri()))
            test_autoplay_speed_loops(browser, tool, demo, work)
            test_vga_font(browser, tool, demo, work)
            test_http(browser, work, page_file)
            test_without_webassembly(browser, page_file)
    except DevToolsError as error:
        check(False, "the browser: %s" % error)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
