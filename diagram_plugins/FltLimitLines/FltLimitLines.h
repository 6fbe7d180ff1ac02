#pragma once
// The limit-line filter (plug-in "LIMIT_LINES", type "FILTER_STATIC"): judges every point of
// its trace against an upper and a lower line of straight segments while its test is on,
// keeps a pass flag per point and a verdict ("УД." / "НЕУД.") for the trace, draws the
// segments as dashed lines in the trace's colour by its display mode and the verdict in a
// green or red box at the top right of the chart. It changes no data.
//
// A segment table has 4 columns (X1, X2, Y1, Y2) and one row per segment; X values are in the
// channel's display unit of the stimulus and are multiplied by its stimulus multiplier before
// they meet point stimuli. A line's length, not its table's row count, says how many segments
// it has.
//
// The class and its methods are exported by name: the limit-line page links this library.
// No automation object. UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/FilterBase.h"
#include "OrbelanCommon/Matrix.h"

#define FLTLIMITLINES_API __attribute__((visibility("default")))

namespace DiagramKit {

class IChartCanvas;

// When the limit lines are drawn.
enum EMode : std::uint8_t {
    lmTestActive = 0, // while the test is on and the trace is the active trace
    lmNever = 1,
    lmAlways = 2,
    lmActive = 3,     // while the trace is the active trace
};

class FLTLIMITLINES_API CFltLimitLines : public CFilter {
public:
    CFltLimitLines();
    ~CFltLimitLines() override;

    // Tests the piece [offset, offset + count) of a sweep of `size` points while the test is on.
    void Process(bool restart, int size, int offset, int count) override;
    // A Smith chart with the test on and a mode other than 0: mode 0, test off.
    void TraceChanged() override;
    void DiagramChanged() override;
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    // The lines by the display mode, then the verdict box while the test is on.
    void DrawFilter() override;
    void Assign(CFilter* source) override;
    // Tests the trace's whole data again, then repaints it.
    void UpdateFilter() override;
    void ChangedEnabled(bool enabled) override;
    // "Огр" while the test is on, else empty.
    void UpdateStatus() override;

    EMode GetMode() const { return m_Mode; }
    // A mode of 4 or more is reported, then stored; nothing is redrawn.
    void SetMode(EMode mode);
    bool GetSwitch() const { return m_Switch; }
    void SetSwitch(bool on) { m_Switch = on; }
    int GetUpLineLength() const { return m_UpLineLength; }
    int GetDownLineLength() const { return m_DownLineLength; }
    // Value (coord 0..3: X1, X2, Y1, Y2) of a segment of "ltUp" or "ltDown"; 0 beyond the
    // line's length or for another type (reported).
    double GetLineElement(const std::string& type, int coord, int row);
    // Copies `count` segments from the caller's table (4 columns), then UpdateFilter. 0 and
    // null empty the line.
    void SetUpLine(int count, PLCore::CSimpleMatrix* table);
    void SetDownLine(int count, PLCore::CSimpleMatrix* table);

    // The tests of the piece against both lines (the flags resized to `size` first).
    void BetweenLimitLines(int size, int offset, int count);
    void DrawLimitLines();
    void DrawOutputText();
    // Four "column" children of `line` with the X1, X2, Y1, Y2 values of `length` segments.
    void MatrixSerialize(PLCore::CXmlNode line, PLCore::CSimpleMatrix* table, int length);
    // Reads a "down_line" or "up_line" element into the line of that type ("ltDown", "ltUp").
    void MatrixDeserialize(PLCore::CXmlNode line, const char* type);
    // The blank-separated numbers of `text` into column c of the scratch table; count = the
    // words of the text.
    void GetVectorFromStream(int c, int& count, const std::string& text);

    // The relation of the step A -> B to the segment: 0 it does not concern the step, 1 the
    // step crosses or touches it, 2 it lies above the step, 3 below.
    static int GetSegmentRelation(double X1, double X2, double Y1, double Y2, double ax,
                                  double ay, double bx, double by);
    // The value at x of the straight line through (x0, y0) and (x1, y1); x0 = x1 is reported.
    static double GetCrossPoint(double x0, double x1, double y0, double y1, double x);

    const std::vector<bool>& GetPassFlags() const { return m_Pass; }
    const std::string& GetVerdict() const { return m_Verdict; }

private:
    void SetLine(PLCore::CSimpleMatrix& line, int& length, int count,
                 PLCore::CSimpleMatrix* table);
    // Whether the step A -> B passes the line (upper: fails on 1 or 3; lower: on 1 or 2).
    bool StepPasses(const PLCore::CSimpleMatrix& line, int length, bool upper, double ax,
                    double ay, double bx, double by, double multiplier) const;
    double StimulusMultiplier();
    void DrawSegment(IChartCanvas& canvas, const TRect& r, const PLCore::CSimpleMatrix& line,
                     int row, bool upper, bool zeroSpan, double multiplier);

    IChartCanvas* m_Canvas = nullptr;
    EMode m_Mode = lmTestActive;
    bool m_Switch = false;
    std::string m_Verdict;
    std::unique_ptr<PLCore::CSimpleMatrix> m_UpLine;
    std::unique_ptr<PLCore::CSimpleMatrix> m_DownLine;
    std::unique_ptr<PLCore::CSimpleMatrix> m_ReadLine;
    int m_UpLineLength = 0;
    int m_DownLineLength = 0;
    std::vector<bool> m_Pass;
    double m_PrevX = 0.0;
    double m_PrevY = 0.0;
    int m_ReadCount = 0; // segments the scratch table holds for every column read so far
};

} // namespace DiagramKit
