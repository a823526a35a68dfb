"""Tells whether a screenshot of one of the tool's message boxes shows its body painted: the icon
and, beside it, the text. A box caught before it was painted shows its caption over an empty body.

    box_painted.py <screenshot>

Exits 0 when painted; otherwise prints what is missing and exits 1. The body is what lies under
the caption, in the colour most of the box has (it must be light: a window not drawn at all can
be black). The icon is the body's leftmost coloured pixels (the tool's icons are blue or red; the
text and the frame are grey); the text is what is drawn to the right of the icon and level with
it, where nothing else is (the buttons are lower down).
"""
import subprocess
import sys
from collections import Counter

ICON = 32  # pixels, wide and high
MIN_ICON_PIXELS = 300  # of the icon's 32 x 32 (over 550 in the tool's; a button's corner has 63)
MIN_TEXT_PIXELS = 100  # a few characters' strokes (over 550 in the tool's boxes)
CAPTION_ROWS = 12  # fewer than a caption's, more than the frame's


def read_image(path: str):
    """(width, height, rows of (r, g, b)) through ImageMagick's PPM output."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    fields = ppm.split(maxsplit=4)  # P6, width, height, maximum, pixels
    width, height = int(fields[1]), int(fields[2])
    data = fields[4]
    pixels = [tuple(data[i:i + 3]) for i in range(0, 3 * width * height, 3)]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def coloured(pixel) -> bool:
    return max(pixel) - min(pixel) > 60


def ink(pixel, background) -> bool:
    return max(abs(a - b) for a, b in zip(pixel, background)) > 64


def what_is_missing(path: str) -> str:
    width, height, rows = read_image(path)
    background = Counter(p for row in rows for p in row).most_common(1)[0][0]
    if sum(background) < 3 * 128:
        return f"the box's main colour {background} is dark: not drawn yet"
    # The body's first row is the first mostly of the background's colour under the caption (the
    # first rows mostly of other colours that are as many as a caption is high: the frame's top has
    # only a few), and its first and last pixels of that colour are the body's sides, inside the
    # frame.
    plain = [row.count(background) > 0.8 * width for row in rows]
    caption = next((y for y in range(height) if not any(plain[y:y + CAPTION_ROWS])), height)
    body = next((y for y in range(caption, height) if plain[y]), height)
    if body == height:
        return "no body under a caption"
    left = rows[body].index(background)
    right = width - 1 - rows[body][::-1].index(background)
    icon = [(x, y) for y in range(body, height) for x in range(left, right + 1)
            if coloured(rows[y][x])]
    if not icon:
        return "no icon: nothing coloured in the body"
    # The icon is the body's leftmost coloured thing, its 32 x 32 pixels mostly coloured (a
    # button's coloured frame, below the icon and to its right, is only lines).
    icon_left = min(x for x, _ in icon)
    icon_top = min(y for x, y in icon if x < icon_left + ICON)
    inside = sum(icon_left <= x < icon_left + ICON and icon_top <= y < icon_top + ICON
                 for x, y in icon)
    if inside < MIN_ICON_PIXELS:
        return f"no icon: {inside} coloured pixels where it would be"
    text = sum(ink(p, background) for row in rows[icon_top:icon_top + ICON]
               for p in row[icon_left + ICON:right + 1])
    if text < MIN_TEXT_PIXELS:
        return f"no text beside the icon: {text} pixels drawn"
    return ""


def main() -> int:
    missing = what_is_missing(sys.argv[1])
    if missing:
        print(f"{sys.argv[1]}: {missing}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
