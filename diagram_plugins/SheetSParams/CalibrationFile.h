#pragma once
// Calibration data files of the K6T family (".k6tc"): an XML document whose "calibData"
// element holds "calibration" sets of "column" elements. The first column of a set holds the
// frequencies in MHz, every further two columns one complex quantity (real part, imaginary
// part) named by the second column's "type" and "port". No Qt: the fuzz target links it alone.

#include <string>
#include <vector>

#include "OrbelanCommon/Matrix.h"

namespace SheetSParams {

// Reads the file into one matrix: column 0 the frequencies in Hz, then the real and the
// imaginary part of each pair kept; one name ("type" + "port") per pair is appended to `names`.
// A pair that is zero throughout is dropped. The rows are those of the shortest column kept.
// Only one frequency column is kept: a later calibration with the same frequencies adds its
// pairs, one with other frequencies is left out (and logged).
// 0 read; -1 the file is missing, not well-formed, has no "calibData" element or no column
// list; 2 no XML document could be made (after the box "Невозможно создать экземпляр класса
// DOMDocument."). The matrix is sized and filled only on 0.
int ReadCalibrationFile(const char* fileName, PLCore::ICustomMatrix<double>* matrix,
                        std::vector<std::string>* names);

// The numbers of a "vector" text: decimal numbers with "." separated by white space, up to the
// end or the first item that is not a number.
std::vector<double> ReadNumberList(const std::string& text);

} // namespace SheetSParams
