"""What LumoDrave's editor (500 x 270) shows, read from a grab of its view.

The numbers are the editor's layout at that size:
  - the envelope graph's plot area: x 237.92 .. 470 (232.08 wide), y 88 .. 210;
    while the transport rolls a marker crosses it once a beat: a white line of
    1.2 px at alpha 0.35 over the whole height, with a dot on the curve; at
    rest there is no marker;
  - the gain-reduction bar's track: x 52 .. 472, y 242 .. 250; its fill grows
    from the left in green to blue;
  - the Mix knob: bounds (56, 74, 110, 110), a face of 102 px round (111, 129)
    with an accent-coloured pointer from 0.3 of the radius to 12 px short of
    the rim, turning clockwise from 216 degrees (0 %) to 504 degrees (100 %),
    0 degrees pointing up.
Coordinates are the editor's own: pixel column x covers x .. x+1, so its centre
is at x + 0.5."""

import math

WIDTH, HEIGHT = 500, 270

PLOT_LEFT, PLOT_WIDTH = 237.92, 232.08
PLOT_TOP, PLOT_BOTTOM = 88, 210

BAR_LEFT, BAR_WIDTH, BAR_TOP, BAR_HEIGHT = 52, 420, 242, 8

KNOB_CENTRE = (111.0, 129.0)
KNOB_START_DEGREES, KNOB_SWEEP_DEGREES = 216.0, 288.0
ACCENT = (0x00, 0xC8, 0xFF)

# Colours of places that hold still whatever the editor shows: the window's
# backdrop left of the panel, the panel under the title, the graph's frame.
STILL_PLACES = {
    "backdrop": ((5, 135), (0x14, 0x19, 0x20)),
    "panel": ((200, 40), (0x1C, 0x23, 0x30)),
    "divider": ((200, 64), (0x25, 0x30, 0x45)),
}


def looks_like_the_editor(image):
    """(True, "") if the grab is the editor at its size, else (False, what differs)."""
    if (image.width, image.height) != (WIDTH, HEIGHT):
        return False, f"{image.width} x {image.height}, not {WIDTH} x {HEIGHT}"
    wrong = []
    for name, ((x, y), colour) in STILL_PLACES.items():
        seen = image.pixel(x, y)
        if max(abs(a - b) for a, b in zip(seen, colour)) > 6:
            wrong.append(f"{name} at ({x},{y}) is {seen}, not {colour}")
    return not wrong, "; ".join(wrong)


def marker_x(image):
    """The marker's x in the editor's coordinates, or None when there is none.

    The marker is the one thing in the plot that lifts the red of whole columns:
    the curve and its fill are accent blue (no red), the backdrop dark. A column
    is the marker's when at least half the plot's rows are clearly redder there
    than 4 px to both sides; the line's x is the columns' centroid, weighted by
    how much redder they are (a 1.2 px line shares itself between two columns)."""
    red = image.rgb[0::3]
    rows = [red[y * image.width: (y + 1) * image.width] for y in range(PLOT_TOP, PLOT_BOTTOM + 1)]
    weight_sum = 0.0
    moment = 0.0
    for x in range(int(PLOT_LEFT) - 2, int(PLOT_LEFT + PLOT_WIDTH) + 3):
        lifts = [row[x] - max(row[x - 4], row[x + 4]) for row in rows]
        lifted = [lift for lift in lifts if lift >= 20]
        if len(lifted) >= len(rows) // 2:
            weight_sum += sum(lifted)
            moment += sum(lifted) * (x + 0.5)
    return moment / weight_sum if weight_sum else None


def marker_phase(image):
    """Where in the beat the marker stands (0 .. 1), or None without a marker."""
    x = marker_x(image)
    return None if x is None else (x - PLOT_LEFT) / PLOT_WIDTH


def bar_fill(image):
    """How much of the gain-reduction bar is filled, 0 .. 1, read along its middle row.

    The empty track is dark blue-grey; the fill is green (0x2adf80) turning to
    blue (0x00aaff): bright in green or blue."""
    y = BAR_TOP + BAR_HEIGHT // 2
    filled = 0
    for x in range(BAR_LEFT, BAR_LEFT + BAR_WIDTH):
        r, g, b = image.pixel(x, y)
        if g >= 110 and g - r >= 50:
            filled += 1
    return filled / BAR_WIDTH


def knob_percent(image):
    """The Mix the knob's pointer shows, 0 .. 100, or None when no pointer is seen.

    Takes the accent-coloured pixels between 18 and 36 px from the knob's
    centre (the pointer's opaque core runs from 15 to 39 px) and their mean
    direction; 1 % of Mix turns the pointer 2.88 degrees."""
    cx, cy = KNOB_CENTRE
    sx = sy = 0.0
    count = 0
    for y in range(int(cy) - 37, int(cy) + 38):
        for x in range(int(cx) - 37, int(cx) + 38):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            distance = math.hypot(dx, dy)
            if not 18 <= distance <= 36:
                continue
            r, g, b = image.pixel(x, y)
            if r <= 60 and g >= 150 and b >= 200:
                sx += dx / distance
                sy += dy / distance
                count += 1
    if count < 20:
        return None
    # Clockwise from straight up (y grows downwards).
    degrees = math.degrees(math.atan2(sx, -sy)) % 360.0
    turned = (degrees - KNOB_START_DEGREES) % 360.0
    if turned > KNOB_SWEEP_DEGREES + 36.0:  # just below 0 %: the gap at the bottom, nearer its start
        turned -= 360.0
    return 100.0 * turned / KNOB_SWEEP_DEGREES
