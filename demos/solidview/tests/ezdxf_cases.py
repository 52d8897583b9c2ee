#!/usr/bin/env python3
"""Writes DXF drawings of several kinds with ezdxf into OUTDIR and, for each, what the
model viewer's DXF reader must make of it, computed from what ezdxf reads back.

Usage: ezdxf_cases.py OUTDIR. Exit status 77 when ezdxf is not installed.

expected.txt holds one block per file:
    file NAME
    totals ENTITIES PRIMITIVES POINTS
    bounds MINX MINY MINZ MAXX MAXY MAXZ
    layer PRIMITIVES POINTS        (one line per scene entity, in scene order)
    end
"""
import os
import random
import sys

try:
    import ezdxf
    from ezdxf.render import forms
except ImportError:
    sys.exit(77)


def coord(rng):
    # Multiples of 1/8 are exact in single precision, so both sides compare corners alike.
    return rng.randint(-800, 800) / 8.0


def point(rng):
    return (coord(rng), coord(rng), coord(rng))


def lines_r12(doc, rng):
    msp = doc.modelspace()
    for name, colour in (("Walls", 1), ("Pipes", 5), ("Marks", 3)):
        doc.layers.add(name, color=colour)
    for i in range(300):
        layer = ("Walls", "Pipes", "Marks", "Nowhere")[i % 4]
        if i % 3 == 2:
            msp.add_point(point(rng), dxfattribs={"layer": layer})
        else:
            msp.add_line(point(rng), point(rng), dxfattribs={"layer": layer, "color": i % 300})


def faces(doc, rng):
    msp = doc.modelspace()
    doc.layers.add("Mesh", color=30)
    for i in range(400):
        a, b, c, d = point(rng), point(rng), point(rng), point(rng)
        corners = [a, b, c, c] if i % 2 else [a, b, c, d]
        msp.add_3dface(corners, dxfattribs={"layer": "Mesh" if i % 5 else "0"})


def polyfaces(doc, rng):
    msp = doc.modelspace()
    for k, mesh in enumerate((forms.cube(), forms.sphere(count=12, stacks=6), forms.cylinder(count=9))):
        layer = "Solid%d" % k
        doc.layers.add(layer, color=k + 1)
        mesh.translate(k * 10, 0, 0)
        mesh.render_polyface(msp, dxfattribs={"layer": layer})
    pf = msp.add_polyface(dxfattribs={"layer": "Solid0"})
    pf.append_face([point(rng), point(rng), point(rng)])
    pf.append_face([point(rng), point(rng), point(rng), point(rng)])


def layers_and_blocks(doc, rng):
    msp = doc.modelspace()
    for k in range(60):
        layer = doc.layers.add("Layer %02d" % k, color=(k * 7) % 255 + 1)
        if k % 9 == 0:
            layer.off()  # stored as a negative colour
    block = doc.blocks.new(name="Bolt")
    block.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    block.add_line((0, 0, 0), (0, 0, 5))
    for k in range(200):
        layer = "Layer %02d" % (k % 70)  # the last ten name no table entry
        kind = k % 8
        attribs = {"layer": layer}
        if kind == 0:
            msp.add_3dface([point(rng), point(rng), point(rng), point(rng)], dxfattribs=attribs)
        elif kind == 1:
            msp.add_solid([point(rng), point(rng), point(rng)], dxfattribs=attribs)
        elif kind == 2:
            msp.add_trace([point(rng), point(rng), point(rng), point(rng)], dxfattribs=attribs)
        elif kind == 3:
            msp.add_blockref("Bolt", point(rng), dxfattribs=attribs)
        elif kind == 4:
            msp.add_polyline3d([point(rng) for _ in range(5)], dxfattribs=attribs)
        elif kind == 5:
            msp.add_circle(point(rng), 3, dxfattribs=attribs)
            msp.add_text("ENDSEC", dxfattribs=attribs)  # a text is no section marker
        elif kind == 6:
            msp.add_line(point(rng), point(rng), dxfattribs=attribs)
        else:
            pf = msp.add_polyface(dxfattribs=attribs)
            pf.append_face([point(rng), point(rng), point(rng), point(rng)])


CASES = [
    ("lines_r12", "R12", lines_r12),
    ("faces_r12", "R12", faces),
    ("faces_r2000", "R2000", faces),
    ("polyfaces_r12", "R12", polyfaces),
    ("polyfaces_r2010", "R2010", polyfaces),
    ("layers_blocks_r12", "R12", layers_and_blocks),
    ("layers_blocks_r2018", "R2018", layers_and_blocks),
]


def expected(path):
    """Counts and bounds the viewer's reader must report, from ezdxf's reading of the file."""
    doc = ezdxf.readfile(path)
    order = [layer.dxf.name for layer in doc.layers] + [None]  # None: the default layer
    first = {}
    for i, name in enumerate(order[:-1]):
        first.setdefault(name, i)
    per_layer = [[0, 0] for _ in order]
    lo = [1e12] * 3
    hi = [-1e12] * 3

    def add(layer_index, corners):
        per_layer[layer_index][0] += 1
        per_layer[layer_index][1] += len(corners)
        for c in corners:
            for k in range(3):
                lo[k] = min(lo[k], c[k])
                hi[k] = max(hi[k], c[k])

    for e in doc.modelspace():
        kind = e.dxftype()
        layer = first.get(e.dxf.layer, len(order) - 1)
        if kind == "LINE":
            add(layer, [e.dxf.start, e.dxf.end])
        elif kind == "POINT":
            add(layer, [e.dxf.location])
        elif kind in ("3DFACE", "SOLID", "TRACE"):
            c = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.get("vtx3", e.dxf.vtx2)]
            add(layer, c[:3] if tuple(c[2]) == tuple(c[3]) else c)
        elif kind == "POLYLINE":
            if not e.dxf.flags & 64:
                per_layer[layer][0] += 1  # an empty placeholder
                continue
            vertices = [v for v in e.vertices if v.dxf.flags != 128]
            for face in (v for v in e.vertices if v.dxf.flags == 128):
                idx = [abs(face.dxf.get(n, 0)) for n in ("vtx0", "vtx1", "vtx2", "vtx3")]
                names = idx if idx[3] else idx[:3]
                if all(1 <= i <= len(vertices) for i in names):
                    add(layer, [vertices[i - 1].dxf.location for i in names])
    used = [p for p in per_layer if p[0] > 0]
    lines = ["totals %d %d %d" % (len(used), sum(p[0] for p in used), sum(p[1] for p in used)),
             "bounds " + " ".join(repr(float(v)) for v in lo + hi)]
    lines += ["layer %d %d" % (p[0], p[1]) for p in used]
    return lines


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(18)
    report = []
    for name, version, build in CASES:
        doc = ezdxf.new(version)
        build(doc, rng)
        path = os.path.join(out, name + ".dxf")
        doc.saveas(path)
        report += ["file " + name] + expected(path) + ["end"]
    with open(os.path.join(out, "expected.txt"), "w") as f:
        f.write("\n".join(report) + "\n")


if __name__ == "__main__":
    main()
