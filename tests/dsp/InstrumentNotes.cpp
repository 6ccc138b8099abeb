// InstrumentNotes.cpp: both estimators on notes of real instruments. Reads a rendered
// recording and its note list (onset in seconds, MIDI note, instrument per line), measures one
// block of each sustained note with each estimator and prints, per instrument and in all:
// - gross errors: readings more than 3 % from the note's pitch (a harmonic, a subharmonic or a
//   vibrato sideband read instead of the fundamental), an invalid reading counting as one;
// - the median error against the note's fundamental as the block holds it. A soundfont's
//   samples are tuned to a few cents only (one organ sample of the General MIDI font plays
//   11 cents sharp over its whole key range) and many play with vibrato, so this truth is
//   measured on the same block, independently of both estimators: the maximum of its
//   Hann-windowed DFT, scanned by brute force down to 0.002 Hz steps within 3 % of the note's
//   pitch;
// - the median error against the note's nominal pitch, for comparison.
// Exit status 1 when the spectral estimator's median error exceeds 0.03 % or it makes more gross
// errors than the autocorrelation estimator; 2 on unusable input.
//
//   instrument_notes RECORDING NOTES [--block-ms MS] [--offset-ms MS] [--notes]
#include "FrequencyEstimator.h"
#include "SpectralEstimator.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

struct Note {
    double onset; // s
    int key;      // MIDI note number
    std::string instrument;
};

// |relative error| of each reading (1.0 when invalid), against the measured fundamental and
// against the nominal pitch.
struct Tally {
    std::vector<double> autocorrelation, spectral, autocorrelationNominal, spectralNominal;
};

const double twoPi = 6.283185307179586;
const double grossError = 0.03;
const double medianTarget = 0.0003;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Gross(const std::vector<double>& v)
{
    return static_cast<int>(
        std::count_if(v.begin(), v.end(), [](double e) { return e > grossError; }));
}

// |sum of w x e^(-2 pi i f n / rate)|^2 with Hann weights w, by a rotating phasor.
double Periodogram(const float* x, int count, double rate, double f)
{
    const double step = twoPi * f / rate;
    const double cr = std::cos(step), ci = std::sin(step);
    double er = 1.0, ei = 0.0, re = 0.0, im = 0.0;
    for (int n = 0; n < count; ++n) {
        if (n % 1024 == 0) {
            er = std::cos(step * n);
            ei = -std::sin(step * n);
        }
        const double w = 0.5 - 0.5 * std::cos(twoPi * n / count);
        re += w * x[n] * er;
        im += w * x[n] * ei;
        const double t = er * cr + ei * ci; // times e^(-i step)
        ei = ei * cr - er * ci;
        er = t;
    }
    return re * re + im * im;
}

// The fundamental of a note near nominal: the periodogram's maximum within 3 %, in steps of
// 1 Hz (a quarter of the main lobe of a 250 ms block), then 0.05 Hz and 0.002 Hz around the
// best so far.
double MeasuredFundamental(const float* x, int count, double rate, double nominal)
{
    double best = nominal, bestPower = -1.0;
    auto scan = [&](double from, double to, double step) {
        for (double f = from; f <= to; f += step) {
            const double p = Periodogram(x, count, rate, f);
            if (p > bestPower) {
                bestPower = p;
                best = f;
            }
        }
    };
    scan(nominal * 0.97, nominal * 1.03, 1.0);
    scan(best - 1.0, best + 1.0, 0.05);
    scan(best - 0.05, best + 0.05, 0.002);
    return best;
}

void PrintRow(const char* name, const Tally& t)
{
    std::printf("%-10s %5zu %8d %8d %10.4f %10.4f %10.4f %10.4f\n", name, t.spectral.size(),
                Gross(t.autocorrelationNominal), Gross(t.spectralNominal),
                100 * Median(t.autocorrelation), 100 * Median(t.spectral),
                100 * Median(t.autocorrelationNominal), 100 * Median(t.spectralNominal));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: instrument_notes RECORDING NOTES [--block-ms MS] "
                             "[--offset-ms MS] [--notes]\n");
        return 2;
    }
    double blockMs = 250, offsetMs = 300;
    bool listNotes = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--block-ms") == 0 && i + 1 < argc)
            blockMs = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--offset-ms") == 0 && i + 1 < argc)
            offsetMs = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--notes") == 0)
            listNotes = true;
    }

    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
        return 2;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (read != info.frames || info.samplerate < 1) {
        std::fprintf(stderr, "%s: could not be read\n", argv[1]);
        return 2;
    }
    // The channels' mean: the synthesiser pans each instrument a little.
    std::vector<float> mono(static_cast<size_t>(info.frames));
    for (sf_count_t i = 0; i < info.frames; ++i) {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[i * info.channels + c];
        mono[i] = static_cast<float>(sum / info.channels);
    }

    std::vector<Note> notes;
    std::ifstream list(argv[2]);
    Note note;
    while (list >> note.onset >> note.key >> note.instrument)
        notes.push_back(note);
    if (notes.empty()) {
        std::fprintf(stderr, "%s: no notes\n", argv[2]);
        return 2;
    }

    const double rate = info.samplerate;
    const int count = static_cast<int>(blockMs * rate / 1000);
    SpectralEstimator spectral;
    std::map<std::string, Tally> byInstrument;
    Tally all;
    for (const Note& n : notes) {
        const long first = static_cast<long>((n.onset + offsetMs / 1000) * rate);
        if (first < 0 || first + count > static_cast<long>(mono.size())) {
            std::fprintf(stderr, "note at %.3f s lies outside the recording\n", n.onset);
            return 2;
        }
        const double nominal = 440.0 * std::pow(2.0, (n.key - 69) / 12.0);
        const double truth = MeasuredFundamental(&mono[first], count, rate, nominal);
        float a = 0.0f;
        const bool aValid = EstimateFrequency(&mono[first], count, rate, &a);
        double s = 0.0;
        const bool sValid = spectral.Estimate(&mono[first], count, rate, &s);
        for (Tally* t : {&byInstrument[n.instrument], &all}) {
            t->autocorrelation.push_back(aValid ? std::fabs(a / truth - 1) : 1.0);
            t->spectral.push_back(sValid ? std::fabs(s / truth - 1) : 1.0);
            t->autocorrelationNominal.push_back(aValid ? std::fabs(a / nominal - 1) : 1.0);
            t->spectralNominal.push_back(sValid ? std::fabs(s / nominal - 1) : 1.0);
        }
        if (listNotes)
            std::printf("%-10s %3d %9.3f Hz, measured %9.3f Hz:  autocorrelation %9.3f%s  "
                        "spectral %10.4f%s\n",
                        n.instrument.c_str(), n.key, nominal, truth, a, aValid ? "" : " (invalid)",
                        s, sValid ? "" : " (invalid)");
    }

    std::printf("%d notes, blocks of %.0f ms from %.0f ms after each onset\n",
                static_cast<int>(notes.size()), blockMs, offsetMs);
    std::printf("%-10s %5s %8s %8s %10s %10s %10s %10s\n", "", "", ">3 %", ">3 %", "median %",
                "median %", "median %", "median %");
    std::printf("%-10s %5s %8s %8s %10s %10s %10s %10s\n", "", "", "", "", "fundam.", "fundam.",
                "nominal", "nominal");
    std::printf("%-10s %5s %8s %8s %10s %10s %10s %10s\n", "instrument", "notes", "autocorr",
                "spectral", "autocorr", "spectral", "autocorr", "spectral");
    for (const auto& [name, t] : byInstrument)
        PrintRow(name.c_str(), t);
    PrintRow("all", all);

    bool pass = true;
    if (Median(all.spectral) > medianTarget) {
        std::printf("FAIL: median error of the spectral estimator %.4f %% > %.2f %%\n",
                    100 * Median(all.spectral), 100 * medianTarget);
        pass = false;
    }
    if (Gross(all.spectralNominal) > Gross(all.autocorrelationNominal)) {
        std::printf("FAIL: the spectral estimator makes %d gross errors, autocorrelation %d\n",
                    Gross(all.spectralNominal), Gross(all.autocorrelationNominal));
        pass = false;
    }
    return pass ? 0 : 1;
}
