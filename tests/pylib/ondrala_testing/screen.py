"""The screen as the X server shows it: screenshots (ImageMagick's import),
pixels, comparisons, a settled screen, and words read by OCR (tesseract)."""

import os
import re
import subprocess
import tempfile
import time

from .tools import COMPARE, CONVERT, IMPORT, TESSERACT, run
from .waiting import Failure, check


def screenshot(path):
    """Writes the screen to `path` (its suffix gives the format; .ppm is
    fastest to read back) and returns the path."""
    check(run([IMPORT, "-window", "root", path]) is not None, "no screenshot")
    return path


class Capture:
    """The screen in memory, RGB."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def masked(self, masks):
        """The pixels with each box (x0, y0, x1, y1) painted black."""
        rgb = bytearray(self.rgb)
        for x0, y0, x1, y1 in masks:
            x0, x1 = max(0, x0), min(self.width, x1)
            for y in range(max(0, y0), min(self.height, y1)):
                start = (y * self.width + x0) * 3
                rgb[start:start + (x1 - x0) * 3] = bytes((x1 - x0) * 3)
        return bytes(rgb)


def _from_ppm(ppm):
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    return Capture(int(header.group(1)), int(header.group(2)), ppm[header.end():])


def capture():
    return _from_ppm(subprocess.run([IMPORT, "-window", "root", "-depth", "8", "ppm:-"],
                                    capture_output=True, check=True).stdout)


def read_image(path):
    """An image file's pixels, as a Capture."""
    return _from_ppm(subprocess.run([CONVERT, path, "-depth", "8", "ppm:-"],
                                    capture_output=True, check=True).stdout)


def settled(masks=(), interval=0.3, timeout=20):
    """Waits until nothing is drawn any more outside `masks`: two captures
    `interval` apart show the same pixels. Returns the last capture."""
    deadline = time.monotonic() + timeout
    previous = capture()
    while True:
        time.sleep(interval)
        current = capture()
        if current.masked(masks) == previous.masked(masks):
            return current
        if time.monotonic() > deadline:
            raise Failure("the screen kept changing for %.0f s" % timeout)
        previous = current


def region_colors(path, box):
    """The colours (#RRGGBB) found in a box (x0, y0, x1, y1) of a screenshot."""
    x0, y0, x1, y1 = box
    text = run([CONVERT, path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage",
                "-depth", "8", "-unique-colors", "txt:-"]) or ""
    return set(re.findall(r"#[0-9A-F]{6}", text))


def pixel(path, point):
    return next(iter(region_colors(path, (point[0], point[1], point[0] + 1, point[1] + 1))), "")


def differing_pixels(a, b, masks=()):
    """How many pixels differ between two screenshot files outside the masks."""
    with tempfile.TemporaryDirectory() as tmp:
        draw = ["-fill", "black"]
        for x0, y0, x1, y1 in masks:
            draw += ["-draw", "rectangle %d,%d %d,%d" % (x0, y0, x1, y1)]
        paths = []
        for n, source in enumerate((a, b)):
            paths.append(os.path.join(tmp, "%d.ppm" % n))
            run([CONVERT, source] + draw + [paths[-1]], check=True)
        result = subprocess.run([COMPARE, "-metric", "AE"] + paths + ["null:"],
                                capture_output=True, text=True, timeout=60)
    return int(float(result.stderr.split()[0]))


def changed_box(before, after, below_y=0):
    """The box (x, y, width, height) around the pixels that differ between two
    captures from row `below_y` down, or None."""
    stride = before.width * 3
    left, top, right, bottom = before.width, None, -1, None
    for y in range(below_y, before.height):
        ra, rb = before.rgb[y * stride:(y + 1) * stride], after.rgb[y * stride:(y + 1) * stride]
        if ra == rb:
            continue
        first = next(i for i in range(0, stride, 3) if ra[i:i + 3] != rb[i:i + 3]) // 3
        last = next(i for i in range(stride - 3, -1, -3) if ra[i:i + 3] != rb[i:i + 3]) // 3
        left, right = min(left, first), max(right, last)
        top = y if top is None else top
        bottom = y
    if top is None:
        return None
    return left, top, right - left + 1, bottom - top + 1


def ocr_words(shot, box, psm=4):
    """Words drawn in the box (x, y, width, height) of a capture, each as
    (text, centre x, centre y) in screen coordinates."""
    x0, y0, w, h = box
    scale = 3
    with tempfile.TemporaryDirectory() as tmp:
        crop = os.path.join(tmp, "crop.ppm")
        with open(crop, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (w, h))
            for y in range(y0, y0 + h):
                f.write(shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x0 + w) * 3])
        png = os.path.join(tmp, "crop.png")
        run([CONVERT, crop, "-resize", "%d%%" % (scale * 100), "-colorspace", "Gray", png],
            check=True)
        tsv = run([TESSERACT, png, "stdout", "--psm", str(psm), "tsv"], check=True)
    words = []
    for line in tsv.splitlines()[1:]:
        f = line.split("\t")
        if len(f) == 12 and f[11].strip():
            left, top, width, height = map(int, f[6:10])
            words.append((f[11].strip(), x0 + (left + width / 2) / scale,
                          y0 + (top + height / 2) / scale))
    return words


def text_of(words):
    return " ".join(w[0] for w in words)
