// SelectionOptions.h: what a report is asked to be made of, whichever front end asks: the
// selection over the post-collection window's starting values, the baseline mode, the valley
// rule and the rows' times. No toolkit; any thread.
#pragma once

#include "DriftBaseline.h"
#include "ReportSession.h"
#include "RowTimes.h"

// The selection options of report, plot and export (the post-collection window's names); the
// has* flags say which were given, the others taking the file's starting values.
struct SelectionOptions {
    bool hasBaseline = false;
    double baseline = 0.0; // Hz
    bool hasThreshold = false;
    int threshold = 0; // Hz
    bool hasOffset = false;
    double offset = 0.0; // Hz
    int start = 0;       // first row
    bool hasWidth = false;
    int width = 0; // rows
    BaselineMode baselineMode = BaselineMode::Constant;
    // The drift baseline's asymmetry, and its lambda when hasDriftLambda; otherwise its
    // stiffness follows the rows' times: driftPeriodS, or when 0 a period chosen from each run
    // (DriftForRun; counted in rows where there are no times).
    DriftParameters drift;
    bool hasDriftLambda = false;
    bool hasDriftPeriod = false; // given, rather than the settings' drift_period
    double driftPeriodS = 0.0;   // s
    ValleyRule valleys = ValleyRule::All;
    IntegrationRule integration = IntegrationRule::Drop;
    TimeOptions times;
};
