// CollectionRecord.h: the run record a collection leaves beside its data file, for the tests
// that need a file whose rows' times are known: 50 ms periods averaged by 5 at 44.1 kHz, so a
// quarter of a second a line.
#pragma once

#include "RunRecord.h"

#include <gtest/gtest.h>

#include <string>

inline RunRecord CollectionRecord(int channels)
{
    RunRecord record;
    record.programVersion = ProgramVersionText();
    record.startUtc = "2026-01-02T03:04:05.678Z";
    record.sampleRate = 44100;
    record.channels = channels;
    record.periodMs = 50;
    record.pointsAvg = 5;
    record.estimator = "autocorrelation";
    record.secondsPerLine = 0.25;
    return record;
}

// Writes that record beside dataFile.
inline void WriteCollectionRecord(const std::string& dataFile, int channels)
{
    std::string error;
    ASSERT_TRUE(WriteRunRecord(dataFile, CollectionRecord(channels), &error)) << error;
}
