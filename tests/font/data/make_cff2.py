"""Builds variable-cff2.otf, a CFF2 variable font (axis wght 100..400..900)
from CFF masters drawn here; the font tests compare its varied outlines with
FreeType's. Run with python3 (python3-fonttools) in this folder."""
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.designspaceLib import DesignSpaceDocument, AxisDescriptor, SourceDescriptor
from fontTools.varLib import build
import os, tempfile

def master(path, stem):
    fb = FontBuilder(1000, isTTF=False)
    names = [".notdef", "A", "o"]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x6F: "o"})
    cs = {}
    for name in names:
        pen = T2CharStringPen(500, None)
        if name == "A":
            pen.moveTo((0, 0)); pen.lineTo((stem, 0)); pen.lineTo((300, 700)); pen.lineTo((300 - stem, 700)); pen.closePath()
            pen.moveTo((100, 300)); pen.curveTo((150, 400 + stem), (250, 400), (300, 300)); pen.lineTo((100, 250)); pen.closePath()
        elif name == "o":
            pen.moveTo((60, 0)); pen.curveTo((60 + stem, 250), (300, 500), (60, 700)); pen.closePath()
        cs[name] = pen.getCharString()
    fb.setupCFF("LarkspanTest", {"FullName": "Larkspan Test"}, cs, {})
    fb.setupHorizontalMetrics({n: (500 + stem, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Larkspan CFF2", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)

tmp = tempfile.mkdtemp()
doc = DesignSpaceDocument()
a = AxisDescriptor(); a.tag, a.name, a.minimum, a.default, a.maximum = "wght", "Weight", 100, 400, 900
doc.addAxis(a)
for wght, stem in ((100, 40), (400, 90), (900, 200)):
    path = os.path.join(tmp, "m%d.otf" % wght)
    master(path, stem)
    s = SourceDescriptor(); s.path = path; s.location = {"Weight": wght}
    doc.addSource(s)
vf, _, _ = build(doc)
vf.save("variable-cff2.otf")
