#!/usr/bin/env python3
"""Writes a sample DXF drawing to standard output: a torus (a polyface mesh, layer TORUS) tilted
toward the viewer above a square plate (a 3DFACE, layer PLATE). Two layers, so two objects."""
import math
import sys

TILT = math.radians(-60)  # about x, so the ring is seen from above and in front


def place(x, y, z):
    c, s = math.cos(TILT), math.sin(TILT)
    return x, y * c - z * s, y * s + z * c


def group(code, value):
    return f"{code}\n{value}\n"


def main(segments=48, sides=24, ring=2.0, tube=0.7):
    out = [group(0, "SECTION"), group(2, "TABLES"), group(0, "TABLE"), group(2, "LAYER")]
    for name, colour in (("TORUS", 30), ("PLATE", 8)):
        out += [group(0, "LAYER"), group(2, name), group(70, 0), group(62, colour)]
    out += [group(0, "ENDTAB"), group(0, "ENDSEC"), group(0, "SECTION"), group(2, "ENTITIES")]
    out += [group(0, "POLYLINE"), group(8, "TORUS"), group(66, 1), group(70, 64),
            group(71, segments * sides), group(72, segments * sides)]
    for i in range(segments):
        u = 2 * math.pi * i / segments
        for j in range(sides):
            v = 2 * math.pi * j / sides
            x, y, z = place((ring + tube * math.cos(v)) * math.cos(u),
                            (ring + tube * math.cos(v)) * math.sin(u), tube * math.sin(v))
            out += [group(0, "VERTEX"), group(8, "TORUS"), group(10, f"{x:.6f}"),
                    group(20, f"{y:.6f}"), group(30, f"{z:.6f}"), group(70, 192)]
    index = lambda i, j: (i % segments) * sides + (j % sides) + 1
    for i in range(segments):
        for j in range(sides):
            out += [group(0, "VERTEX"), group(8, "TORUS"), group(70, 128),
                    group(71, index(i, j)), group(72, index(i + 1, j)),
                    group(73, index(i + 1, j + 1)), group(74, index(i, j + 1))]
    out += [group(0, "SEQEND"), group(8, "TORUS")]
    # The plate's corners run clockwise seen from above: a 3DFACE is drawn with them reversed.
    a = ring + tube + 0.8
    out += [group(0, "3DFACE"), group(8, "PLATE")]
    for k, (x, y) in enumerate(((-a, -a), (-a, a), (a, a), (a, -a))):
        px, py, pz = place(x, y, -tube - 0.3)
        out += [group(10 + k, f"{px:.6f}"), group(20 + k, f"{py:.6f}"), group(30 + k, f"{pz:.6f}")]
    out += [group(0, "ENDSEC"), group(0, "EOF")]
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
