// FrequencyEstimator.cpp: being written.
