"""Builds variable.ttf (axes wght 100..400..900 and wdth 75..100..100) from
masters drawn here, and static instances of it made by fontTools' instancer,
which the font tests compare outlines, advances and metrics against.
Run with python3 (python3-fonttools) in this folder."""
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.designspaceLib import DesignSpaceDocument, AxisDescriptor, SourceDescriptor
from fontTools.varLib import build
from fontTools.varLib.instancer import instantiateVariableFont
from fontTools.ttLib import TTFont
import os, tempfile

def master(path, stem, width, asc):
    fb = FontBuilder(1000, isTTF=True)
    names = [".notdef", "A", "B", "o", "space"]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x6F: "o", 0x20: "space"})
    glyphs = {}
    pen = TTGlyphPen(None); pen.moveTo((50, 0)); pen.lineTo((450, 0)); pen.lineTo((450, 700)); pen.lineTo((50, 700)); pen.closePath()
    glyphs[".notdef"] = pen.glyph()
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((stem, 0)); pen.lineTo((width, 700)); pen.lineTo((width - stem, 700)); pen.closePath()
    pen.moveTo((100, 300)); pen.qCurveTo((200, 380 + stem // 4), (300, 300)); pen.lineTo((300, 250)); pen.lineTo((100, 250)); pen.closePath()
    glyphs["A"] = pen.glyph()
    pen = TTGlyphPen(None)
    pen.moveTo((60, 0)); pen.qCurveTo((60 + stem, 250), (300, 500), (60, 700)); pen.closePath()
    glyphs["o"] = pen.glyph()
    pen = TTGlyphPen(None); glyphs["space"] = pen.glyph()
    pen = TTGlyphPen({"A": glyphs["A"]}); pen.addComponent("A", (1, 0, 0, 1, 40 + stem // 2, 10)); glyphs["B"] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({".notdef": (500, 50), "A": (width + 40, 0), "B": (width + 100, 40), "o": (400 + stem, 60), "space": (250 + stem // 4, 0)})
    fb.setupHorizontalHeader(ascent=asc, descent=-200)
    fb.setupNameTable({"familyName": "Larkspan Test", "styleName": "Regular"})
    fb.setupOS2(version=4, sTypoAscender=asc, sTypoDescender=-200, sTypoLineGap=50, usWinAscent=asc, usWinDescent=200, fsSelection=0x80)
    fb.setupPost()
    fb.save(path)

tmp = tempfile.mkdtemp()
doc = DesignSpaceDocument()
for tag, name, lo, de, hi in (("wght", "Weight", 100, 400, 900), ("wdth", "Width", 75, 100, 100)):
    a = AxisDescriptor(); a.tag, a.name, a.minimum, a.default, a.maximum = tag, name, lo, de, hi
    if tag == "wght":
        a.map = [(100, 100), (400, 400), (700, 800), (900, 900)]
    doc.addAxis(a)
for loc, stem, width, asc in (({"Weight": 100, "Width": 100}, 40, 500, 780),
                              ({"Weight": 400, "Width": 100}, 90, 520, 800),
                              ({"Weight": 900, "Width": 100}, 200, 560, 860),
                              ({"Weight": 400, "Width": 75}, 90, 380, 800)):
    path = os.path.join(tmp, "m%d_%d.ttf" % (loc["Weight"], loc["Width"]))
    master(path, stem, width, asc)
    s = SourceDescriptor(); s.path = path; s.location = loc
    doc.addSource(s)
vf, _, _ = build(doc)
vf.save("variable.ttf")
for wght, wdth in ((250, 100), (700, 100), (900, 85), (550, 80)):
    inst = instantiateVariableFont(TTFont("variable.ttf"), {"wght": wght, "wdth": wdth})
    inst.save("variable-%d-%d.ttf" % (wght, wdth))
# The same font without HVAR: advances then vary through gvar's phantom points.
f = TTFont("variable.ttf")
del f["HVAR"]
f.save("variable-nohvar.ttf")
