"""Builds kern-table.ttf: dejavu-subset.ttf without GPOS, with a legacy
format-0 kern table holding a few pairs (and a cross-stream subtable first,
which readers must pass over). Run with python3 (python3-fonttools)."""
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

f = TTFont("dejavu-subset.ttf")
del f["GPOS"]
kern = newTable("kern")
kern.version = 0
cross = KernTable_format_0()
cross.version, cross.coverage, cross.format = 0, 1 | 4, 0
cross.kernTable = {("A", "V"): 500}
horiz = KernTable_format_0()
horiz.version, horiz.coverage, horiz.format = 0, 1, 0
horiz.kernTable = {("A", "V"): -150, ("T", "o"): -120, ("V", "A"): -140, ("W", "a"): -60, ("o", "T"): 33}
kern.kernTables = [cross, horiz]
f["kern"] = kern
f.save("kern-table.ttf")
