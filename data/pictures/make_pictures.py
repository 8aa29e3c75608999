#!/usr/bin/env python3
"""Writes the status pictures as SVG files named by their picture numbers (NNN.svg).

The numbers are those the status analysis hands out: state pictures, message icons, and one
picture per ink and level step. Every state differs in shape as well as in colour, and every
ink carries its letter, so that no picture relies on colour alone. Run it again after a change
and commit the SVG files; the build renders them (see data/CMakeLists.txt).
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GREEN, RED, AMBER, BLUE, GREY = "#1b7f3a", "#c62828", "#f2a900", "#1f5fbf", "#6b6b6b"
INKS = [  # ink index: letter, colour, picture numbers of level steps 0..10
    ("K", "#222222", [230, 231, 243, 232] + list(range(233, 240))),
    ("C", "#00a0d8", [200, 201, 240, 202] + list(range(203, 210))),
    ("M", "#d0208a", [210, 211, 241, 212] + list(range(213, 220))),
    ("Y", "#f5d000", [220, 221, 242, 222] + list(range(223, 230))),
]
BOX = [109, 110, 159, 160] + list(range(161, 168))  # maintenance box, fill steps 0..10
FONT = 'font-family="DejaVu Sans, Nimbus Sans, sans-serif" font-weight="bold"'


def svg(w, h, body, title):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n<title>{title}</title>\n{body}</svg>\n')


def octagon(cx, cy, r, fill):
    k = r * 0.414
    pts = [(cx - k, cy - r), (cx + k, cy - r), (cx + r, cy - k), (cx + r, cy + k),
           (cx + k, cy + r), (cx - k, cy + r), (cx - r, cy + k), (cx - r, cy - k)]
    p = " ".join(f"{x:.1f},{y:.1f}" for x, y in pts)
    return f'<polygon points="{p}" fill="{fill}" stroke="#ffffff" stroke-width="{r/10:.1f}"/>\n'


def cross(cx, cy, r, width):
    return (f'<path d="M{cx-r:.1f},{cy-r:.1f} L{cx+r:.1f},{cy+r:.1f} M{cx+r:.1f},{cy-r:.1f} '
            f'L{cx-r:.1f},{cy+r:.1f}" stroke="#ffffff" stroke-width="{width:.1f}" '
            f'stroke-linecap="round"/>\n')


def triangle(cx, cy, r, fill):
    p = f"{cx:.1f},{cy-r:.1f} {cx+r*1.1:.1f},{cy+r*0.85:.1f} {cx-r*1.1:.1f},{cy+r*0.85:.1f}"
    return (f'<polygon points="{p}" fill="{fill}" stroke="#4a3500" stroke-width="{r/12:.1f}" '
            f'stroke-linejoin="round"/>\n'
            f'<rect x="{cx-r*0.09:.1f}" y="{cy-r*0.45:.1f}" width="{r*0.18:.1f}" '
            f'height="{r*0.7:.1f}" rx="{r*0.05:.1f}" fill="#222222"/>\n'
            f'<circle cx="{cx:.1f}" cy="{cy+r*0.52:.1f}" r="{r*0.11:.1f}" fill="#222222"/>\n')


def error_mark(cx, cy, r):
    return octagon(cx, cy, r, RED) + cross(cx, cy, r * 0.42, r * 0.26)


def state_pictures():
    out = {}
    out[113] = svg(64, 64, f'<circle cx="32" cy="32" r="28" fill="{GREEN}"/>\n'
                   '<path d="M18,33 L28,43 L46,22" fill="none" stroke="#ffffff" '
                   'stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>\n',
                   "Ready: a green circle with a tick")
    out[114] = svg(64, 64, error_mark(32, 32, 29), "Error: a red octagon with a cross")
    out[116] = svg(64, 64, triangle(32, 34, 27, AMBER),
                   "Warning: an amber triangle with an exclamation mark")
    out[156] = svg(64, 64, f'<rect x="4" y="4" width="56" height="56" rx="10" fill="{BLUE}"/>\n'
                   '<rect x="18" y="12" width="28" height="40" fill="#ffffff"/>\n'
                   f'<path d="M23,22 H41 M23,30 H41 M23,38 H35" stroke="{BLUE}" '
                   'stroke-width="3"/>\n'
                   '<path d="M14,46 H50" stroke="#ffffff" stroke-width="4"/>\n',
                   "Printing: a blue square with a label being printed")
    out[117] = svg(64, 64, f'<rect x="11" y="11" width="42" height="42" rx="5" fill="{GREY}" '
                   'transform="rotate(45 32 32)"/>\n'
                   '<path d="M12,32 H24 M40,32 H52" stroke="#ffffff" stroke-width="5" '
                   'stroke-linecap="round"/>\n'
                   '<rect x="22" y="25" width="7" height="14" rx="2" fill="#ffffff"/>\n'
                   '<rect x="35" y="25" width="7" height="14" rx="2" fill="#ffffff"/>\n'
                   '<path d="M30,18 L34,46" stroke="#ffffff" stroke-width="3" '
                   'stroke-dasharray="3 3"/>\n',
                   "No communication: a grey diamond with a plug pulled apart")
    out[118] = svg(16, 16, error_mark(8, 8, 7.5), "Error icon: a red octagon with a cross")
    out[119] = svg(16, 16, triangle(8, 8.6, 6.8, AMBER), "Warning icon: an amber triangle")
    return out


def cartridge(letter, colour, level, badge, title):
    # A tall cartridge; the ink fills it from the bottom to its level, with tick marks so that
    # the level reads without colour.
    top, height = 10, 48
    fill_h = height * level / 100
    body = (f'<rect x="4" y="{top}" width="24" height="{height}" rx="3" fill="#ffffff" '
            'stroke="#333333" stroke-width="2"/>\n'
            '<rect x="11" y="5" width="10" height="5" fill="#333333"/>\n')
    if fill_h > 0:
        body += (f'<rect x="5" y="{top+height-fill_h:.1f}" width="22" height="{fill_h:.1f}" '
                 f'fill="{colour}"/>\n')
    for q in (0.25, 0.5, 0.75):
        y = top + height * q
        body += f'<path d="M4,{y:.1f} H9" stroke="#333333" stroke-width="1.5"/>\n'
    # A dark letter with a light rim reads on the ink and on the empty part alike.
    body += (f'<text x="16" y="{top+height-5}" text-anchor="middle" font-size="12" {FONT} '
             f'fill="#111111" stroke="#ffffff" stroke-width="2.5" paint-order="stroke">'
             f'{letter}</text>\n')
    body += badge
    return svg(32, 64, body, title)


def box(level, badge, title, missing=False):
    # The maintenance box, filled with waste ink from the bottom to its level.
    top, height = 22, 36
    dash = ' stroke-dasharray="4 3"' if missing else ""
    body = (f'<rect x="2" y="{top}" width="28" height="{height}" rx="2" fill="#ffffff" '
            f'stroke="#333333" stroke-width="2"{dash}/>\n')
    fill_h = height * level / 100
    if fill_h > 0:
        body += (f'<rect x="3" y="{top+height-fill_h:.1f}" width="26" height="{fill_h:.1f}" '
                 'fill="#5a4a3a"/>\n')
    for q in (0.25, 0.5, 0.75):
        y = top + height * q
        body += f'<path d="M2,{y:.1f} H7" stroke="#333333" stroke-width="1.5"/>\n'
    body += badge
    return svg(32, 64, body, title)


def ink_pictures():
    out = {}
    names = {"K": "black", "C": "cyan", "M": "magenta", "Y": "yellow"}
    for letter, colour, numbers in INKS:
        for step, number in enumerate(numbers):
            level = step * 10
            badge = ""
            if step == 0:
                badge = error_mark(16, 34, 9)
            elif step == 1:
                badge = triangle(16, 32, 8, AMBER)
            title = f"{names[letter]} ink at {level} %"
            out[number] = cartridge(letter, colour, level, badge, title)
    for step, number in enumerate(BOX):
        level = step * 10
        badge = ""
        if step == 10:
            badge = error_mark(16, 11, 9)
        elif step == 9:
            badge = triangle(16, 10, 8, AMBER)
        out[number] = box(level, badge, f"maintenance box {level} % full")
    out[155] = box(0, error_mark(16, 40, 9), "maintenance box missing", missing=True)
    out[111] = svg(32, 64, '<rect x="4" y="10" width="24" height="48" rx="3" fill="#e0e0e0" '
                   'stroke="#6b6b6b" stroke-width="2" stroke-dasharray="4 3"/>\n'
                   f'<text x="16" y="41" text-anchor="middle" font-size="20" {FONT} '
                   'fill="#6b6b6b">?</text>\n', "level unknown")
    return out


def main():
    pictures = {**state_pictures(), **ink_pictures()}
    for name in os.listdir(HERE):
        if name.endswith(".svg"):
            os.remove(os.path.join(HERE, name))
    for number, text in sorted(pictures.items()):
        with open(os.path.join(HERE, f"{number}.svg"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
