#!/usr/bin/env python3
"""kavo-report's HTML page as a real browser shows it: Debian's headless
Chromium renders a fixed month (report_history.sh) and the check reads what
it made. The rendered DOM must hold the totals of the JSON report, the
screenshot must show the chart, and the PDF of the month with its entries
must be at most two pages with every table row whole on one line of one
page (pdftotext from poppler-utils).

Usage: browser_check.py BUILD_DIR [--keep-screenshot FILE]
"""
import csv
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RANGE = "20250101-20250201"  # January 2025: 31 days
BILLING = ["--rate", "95", "--rate", "review=60", "--currency", "EUR", "--bill-step", "15m"]
PALETTE = {(0xE6, 0x9F, 0x00), (0x56, 0xB4, 0xE9), (0x00, 0x9E, 0x73), (0xF0, 0xE4, 0x42),
           (0x00, 0x72, 0xB2), (0xD5, 0x5E, 0x00), (0xCC, 0x79, 0xA7)}


def fail(message):
    print("browser check: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(args, env=None, timeout=90):
    r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        fail(" ".join(args) + " exited with " + str(r.returncode) + ": " + r.stderr[-2000:])
    return r.stdout


def chromium(browser, work, extra, url):
    """One run of the browser with a fresh profile, nothing fetched."""
    profile = tempfile.mkdtemp(dir=work)
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return run([browser] + flags + extra + [url])


def png_pixels(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                fail("unexpected PNG kind %d/%d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    build = os.path.abspath(sys.argv[1])
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep-screenshot" else None
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        fail("no chromium on PATH")
    work = tempfile.mkdtemp(prefix="kavo-browser-")
    try:
        home = os.path.join(work, "home")
        os.mkdir(home)
        run(["bash", os.path.join(HERE, "report_history.sh"), os.path.join(build, "kavo"), home])
        env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home, TZ="Europe/Berlin", LC_ALL="C.UTF-8")
        report = os.path.join(build, "kavo-report")
        page = os.path.join(work, "page.html")
        run([report, RANGE, "--format", "html", "--entries", "--week-start", "monday", "--output",
             page] + BILLING, env)
        by_day = json.loads(run([report, RANGE, "--format", "json", "--by", "day"] + BILLING, env))
        by_tag = json.loads(run([report, RANGE, "--format", "json"] + BILLING, env))
        entries = list(csv.DictReader(io.StringIO(
            run([os.path.join(build, "kavo-export"), "--format", "csv", RANGE], env))))
        url = "file://" + page

        # The DOM as rendered holds every total and every row of the reports.
        dom = chromium(browser, work, ["--dump-dom"], url)
        total = by_day["total"]
        for needle in ['<data value="%d">%.2f</data>' % (total["seconds"], total["hours"]),
                       total["hmm"], total["amount"] + " EUR", '<td class="n">' + total["amount"]]:
            if needle not in dom:
                fail("the rendered page lacks " + needle)
        for rows, by in ((by_day["rows"], "day"), (by_tag["rows"], "tag")):
            for row in rows:
                key = row[by] or ""
                if '<tr data-key="%s" data-seconds="%d">' % (key, row["seconds"]) not in dom:
                    fail("the rendered page lacks the %s row %s" % (by, key))

        # The screenshot shows a page with its chart in the palette's colours.
        shot = os.path.join(work, "page.png")
        chromium(browser, work, ["--hide-scrollbars", "--window-size=1000,1250",
                                 "--screenshot=" + shot], url)
        width, height, rows = png_pixels(shot)
        background = rows[0][0]
        painted = sum(1 for row in rows for p in row if p != background)
        colours = {p for row in rows for p in row}
        if painted < width * height // 50:
            fail("the screenshot is blank (%d painted pixels)" % painted)
        if len(PALETTE & colours) < 4:
            fail("the screenshot shows no chart in the tags' colours")
        if keep:
            shutil.copyfile(shot, keep)

        # Printed, the month with its entries fits two pages and cuts no row.
        pdf = os.path.join(work, "page.pdf")
        chromium(browser, work, ["--no-pdf-header-footer", "--print-to-pdf=" + pdf], url)
        info = run(["pdfinfo", pdf])
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        if pages > 2:
            fail("the printed month takes %d pages" % pages)
        lines = run(["pdftotext", "-layout", pdf, "-"]).splitlines()

        def whole(cells, what):
            if not any(all(c in line for c in cells) for line in lines):
                fail("the printed %s row %s is not whole on one line" % (what, " ".join(cells)))

        for row in by_day["rows"]:
            whole([row["day"].replace("-", "/"), "%.2f" % row["hours"], row["hmm"], row["amount"]],
                  "day")
        for e in entries:
            start, end, seconds = e["start"], e["end"], int(e["seconds"])
            duration = "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)
            whole([start[:10].replace("-", "/") + " " + start[11:16], end[11:16], duration], "entry")
        print("browser check: the page renders with its totals, a painted screenshot "
              "(%d of %d pixels) and %d printed page(s) without cut rows"
              % (painted, width * height, pages))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
