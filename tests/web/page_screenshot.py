#!/usr/bin/env python3
"""A picture of an exported web page in headless Chromium, as a viewer sees it: the help page, then
Enter, then the set's page PAGE on view.

    page_screenshot.py SET.html OUT.png [PAGE]

README's picture of the demo's page is made with it:
    build/flipreel-screen export DEMO --drive build/demo -o docs/demo.html
    python3 tests/web/page_screenshot.py docs/demo.html docs/demo-page.png 3"""

import base64
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from devtools import Browser, find_chromium  # noqa: E402

WIDTH, HEIGHT = 900, 820


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    page_file, out = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    wanted = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    chromium = find_chromium()
    if chromium is None:
        print("page_screenshot.py: chromium is not installed")
        return 1
    with Browser(chromium) as browser:
        page = browser.open_page(page_file.as_uri())
        page.command("Emulation.setDeviceMetricsOverride",
                     {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False})
        page.wait_for("window.flipreelPage && flipreelPage.paints.length > 0")
        browser.pump(1.0)
        page.press("Enter", key_code=13, text="\r")
        page.wait_for("(() => { const p = flipreelPage.paints; return p.length > 0 && p[p.length - 1].page === %d; })()"
                      % wanted, timeout=30)
        out.write_bytes(base64.b64decode(page.command("Page.captureScreenshot")["data"]))
    print("wrote %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
