// PeakTableTest.cpp: a peak's apex, height, width at half height, area and share, and the
// peak table's lines with and without the rows' times.
#include "PeakTable.h"
#include "MadeTable.h"
#include "PeakReport.h"
#include "ReportSession.h"
#include "TimeAxis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PeakTable, WorkedExampleGivesApexHeightHalfWidthAreaAndShare)
{
    auto table = OneChannel({100, 120, 150, 130, 140, 100, 100});
    auto rows = Rows(table);
    PeakReport report(rows.data(), 1, 0, 7, 100.0f, 10, 0.0f);
    report.BuildPeakReport();
    const std::vector<PeakRow> peaks = PeakRows(report);
    ASSERT_EQ(peaks.size(), 2u);
    // Peak 1, rows 0..3, apex 150 at row 2: half height 125 is crossed at 1 + 5/30 on the way
    // up and not at all before row 3 on the way down (the valley is 130).
    EXPECT_EQ(peaks[0].apex, 2);
    EXPECT_DOUBLE_EQ(peaks[0].height, 50.0);
    EXPECT_NEAR(peaks[0].halfWidth, 3.0 - (1.0 + 5.0 / 30.0), 1e-9);
    EXPECT_FLOAT_EQ(peaks[0].area, 85.0f);
    // Peak 2, rows 3..5, apex 140 at row 4: half height 120, above it from row 3, crossed at
    // 4.5 on the way down.
    EXPECT_EQ(peaks[1].apex, 4);
    EXPECT_DOUBLE_EQ(peaks[1].height, 40.0);
    EXPECT_NEAR(peaks[1].halfWidth, 1.5, 1e-9);

    const ReportSelection selection{100.0f, 10, 0.0f, 0, 7};
    EXPECT_EQ(PeakCsvHeader() +
                  PeakCsvLines("a,\"b\".dat", peaks, selection, TimeAxis(), BaselineMode::Constant),
              "file,channel,peak,start_row,end_row,apex_row,height,half_height_width,area,"
              "area_percent,baseline,threshold,offset,selection_start,selection_width,start_s,"
              "apex_s,end_s,width_s,baseline_mode,area_hz_s,fit_rmse,plates,tailing,asymmetry,"
              "resolution,signal_to_noise,closed\n"
              "\"a,\"\"b\"\".dat\",0,1,0,3,2,50.000000,1.833333,85.000000,60.714287,"
              "100.000000,10,0.000000,0,7,,,,,constant,,,,,,,,yes\n"
              "\"a,\"\"b\"\".dat\",0,2,3,5,4,40.000000,1.500000,55.000000,39.285713,"
              "100.000000,10,0.000000,0,7,,,,,constant,,,,,,,,yes\n");
    // Times at 0.5 s per row from row 0 (the report's rows start at the selection's first):
    // row r at (r + 1) x 0.5 s, the width at the peak's own spacing; drift mode leaves the
    // constant baseline out.
    EXPECT_EQ(PeakCsvLines("f", {peaks[0]}, selection, TimeAxis::Nominal(0.5), BaselineMode::Drift),
              "f,0,1,0,3,2,50.000000,1.833333,85.000000,60.714287,,10,0.000000,0,7,0.500000,"
              "1.500000,2.000000,0.916667,drift,42.500000,,,,,,,yes\n");
}
