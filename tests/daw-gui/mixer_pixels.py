"""Where the plug-in's entry is in Ardour's mixer strip, read from a grab of the
main window showing the mixer.

Ardour's default theme draws a plug-in before the fader as a dark red button
(about rgb(114, 53, 53) at its top, shading to rgb(95, 45, 45)) with the
plug-in's name in white. The session has one track with one plug-in, so the
first block of rows holding a long run of that red is LumoDrave's entry."""

MIN_RUN = 40  # pixels of the red in one row; the strip's entry is about 98 wide


def _pre_fader_red(r, g, b):
    return 80 <= r <= 170 and r - g >= 35 and r - b >= 35 and abs(g - b) <= 12


def plugin_entry(image):
    """(x, y, w, h) of the entry in the grab's coordinates, or None."""
    rows = []
    for y in range(image.height):
        best = run = start = best_start = 0
        for x in range(image.width):
            if _pre_fader_red(*image.pixel(x, y)):
                if run == 0:
                    start = x
                run += 1
                if run > best:
                    best, best_start = run, start
            else:
                run = 0
        if best >= MIN_RUN:
            rows.append((y, best_start, best))
    if not rows:
        return None
    block = [rows[0]]
    for row in rows[1:]:
        if row[0] != block[-1][0] + 1:
            break
        block.append(row)
    left = min(r[1] for r in block)
    right = max(r[1] + r[2] for r in block)
    return left, block[0][0], right - left, len(block)
