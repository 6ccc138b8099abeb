// CollectionSettings.cpp: a collection's settings from the settings file.
#include "CollectionSettings.h"

#include "Configuration.h"

CollectionSettings CollectionSettings::From(const Configuration& config, int channels)
{
    CollectionSettings settings;
    settings.sampleRate = config.sample_rate;
    settings.periodMs = config.period;
    settings.pointsAvg = config.points_avg;
    settings.channels = channels;
    settings.estimator = config.estimator;
    return settings;
}
