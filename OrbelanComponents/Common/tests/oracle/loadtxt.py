"""Prints a TAB-separated matrix text file as numpy.loadtxt reads it: rows, columns, values."""
import sys

import numpy

table = numpy.loadtxt(sys.argv[1], delimiter="\t", ndmin=2)
print(table.shape[0], table.shape[1])
for row in table:
    print(" ".join(repr(float(x)) for x in row))
