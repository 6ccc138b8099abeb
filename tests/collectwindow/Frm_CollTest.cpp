// Frm_CollTest.cpp: the collection window in real windows: its layout, the timer cycle
// driven tick by tick over a recorder fed with made-up tones, the raw data lines, the status
// texts, the scrolling graph, the three ways back to the menu and the failed starts.
#include "Frm_Coll.h"
#include "AudioSession.h"
#include "CollectionFinishedEvent.h"
#include "FrameSupport.h"
#include "QVGraph.h"
#include "Recorder.h"
#include "RunRecord.h"
#include "ScratchDir.h"
#include "ScreenFit.h"
#include "ToneFeed.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const char* const readyText = "Press the \"Start Collection\" button to begin data acquisition.";

// Stands in for the main menu: ends the child as the menu does and records what it was told.
class TestMenu : public wxFrame
{
public:
    TestMenu() : wxFrame(nullptr, wxID_ANY, "menu")
    {
        Bind(wxEVT_CLOSE_WINDOW, &TestMenu::OnClose, this);
        Bind(wxEVT_COLLECTION_FINISHED, &TestMenu::OnFinished, this);
        Bind(wxEVT_QUORVEX_NOTICE,
             [this](wxCommandEvent& event) { notices.push_back(event.GetString()); });
    }
    std::vector<wxString> notices; // what the menu was told to show on screen
    Frm_Coll* child = nullptr;
    int childCloses = 0;
    int finished = 0;
    wxString finishedName;
    std::string fileAtFinish; // the data file as the menu could read it at that moment

private:
    void OnClose(wxCloseEvent& event)
    {
        if (child && event.GetId() == child->GetId()) {
            child->Destroy();
            child = nullptr;
            childCloses++;
        } else {
            Destroy();
        }
    }
    void OnFinished(CollectionFinishedEvent& event)
    {
        finished++;
        finishedName = event.GetString();
        std::ifstream in(finishedName.ToStdString(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        fileAtFinish = text.str();
        child->Destroy();
        child = nullptr;
    }
};

class CollectionWindow : public ScratchDir
{
protected:
    std::string dataPath;
    TestMenu* menu = nullptr;
    Frm_Coll* window = nullptr; // stays valid until the deferred deletions run

    void SetUp() override
    {
        ScratchDir::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        dataPath = dir + "/out.dat";
        menu = new TestMenu;
    }
    void TearDown() override
    {
        if (menu->child)
            menu->child->Destroy();
        menu->Destroy();
        wxTheApp->ProcessIdle(); // runs the deferred deletions
        ScratchDir::TearDown();
    }
    // Writes default.cfg, then opens the window as the menu does.
    void Open(const std::string& settings, bool dual, const std::string& path = "")
    {
        std::ofstream("default.cfg", std::ios::binary) << settings;
        window = new Frm_Coll(menu, path.empty() ? dataPath : path, dual);
        menu->child = window;
        window->Show(true);
    }
    // Starts the run on a recorder that the test feeds by hand; the window owns it.
    Recorder* StartFed(double rate, int channels)
    {
        Recorder* recorder = new Recorder(channels);
        EXPECT_TRUE(recorder->Prepare(rate));
        window->BeginCollection(new AudioSession(paNoError), recorder, false);
        return recorder;
    }
    std::vector<std::string> Lines() const
    {
        std::ifstream in(dataPath, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    wxString Status(int field) const { return window->GetStatusBar()->GetStatusText(field); }
    // Each status field is at least as wide as its text.
    void ExpectStatusTextsFit() const
    {
        wxStatusBar* bar = window->GetStatusBar();
        for (int field = 0; field < 2; field++) {
            wxRect rect;
            ASSERT_TRUE(bar->GetFieldRect(field, rect));
            EXPECT_GE(rect.width, bar->GetTextExtent(Status(field)).x)
                << "field " << field << ": " << Status(field);
        }
    }
    wxButton* Button(int id) const { return wxDynamicCast(window->FindWindow(id), wxButton); }
    void Click(int id) { ClickButton(window, id); }
};

// The numbers of one data line, or an empty vector when its layout is wrong.
std::vector<double> Fields(const std::string& line, int index, int channels)
{
    std::vector<double> values;
    std::istringstream in(line);
    std::string field;
    std::vector<std::string> fields;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    if (static_cast<int>(fields.size()) != channels + 1 || fields[0] != std::to_string(index))
        return values;
    for (int c = 1; c <= channels; c++)
        values.push_back(std::atof(fields[c].c_str()));
    return values;
}

} // namespace

TEST_F(CollectionWindow, ReadyToStart)
{
    Open("", true);
    EXPECT_EQ(window->GetTitle(), "Quorvex (Trel 3) - Data Collection (" + dataPath + ")");
    EXPECT_EQ(window->GetName(), "frame");
    const struct {
        int id;
        const char* label;
        bool enabled;
    } buttons[] = {
        {Frm_Coll::ID_START, "&Start Collection", true},
        {Frm_Coll::ID_END, "&End Collection, Analyze Data", false},
        {Frm_Coll::ID_RETURN, "&Return to Main Menu", true},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.label);
        wxButton* button = Button(b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetLabel(), b.label);
        EXPECT_EQ(button->IsEnabled(), b.enabled);
        EXPECT_EQ(button->GetName(), "button");
    }
    ASSERT_NE(window->GetStatusBar(), nullptr);
    EXPECT_EQ(window->GetStatusBar()->GetFieldsCount(), 2);
    EXPECT_EQ(window->GetStatusBar()->GetName(), "status_line");
    EXPECT_EQ(Status(0), readyText);
    EXPECT_EQ(Status(1), "");
    // 600 x 500, or wider where the buttons' labels need it.
    EXPECT_GE(window->GetMinSize().x, 600);
    EXPECT_EQ(window->GetMinSize().y, 500);
    EXPECT_EQ(window->GetTimerIntervalMs(), -1);
    EXPECT_EQ(window->GetGraph()->GetPointCount(), 0);
}

// At the default size each status field shows its whole text: the ready text, a settings
// problem, and the point count beside the widest frequencies.
TEST_F(CollectionWindow, StatusFieldsFitTheirTextsAtTheDefaultSize)
{
    const struct {
        const char* what;
        std::string settings;
        bool dual;
        wxString field1;
    } cases[] = {
        {"one channel", "", false, ""},
        {"two channels", "", true, ""},
        {"a settings problem", "period abc\n", true, "default.cfg: 1 problem"},
        {"no settings file", "", false, "no default.cfg: the defaults are in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        if (c.field1.StartsWith("no default.cfg")) {
            std::remove("default.cfg");
            window = new Frm_Coll(menu, dataPath, c.dual);
            menu->child = window;
            window->Show(true);
        } else {
            Open(c.settings, c.dual);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(Status(0), readyText);
        EXPECT_EQ(Status(1), c.field1);
        ExpectStatusTextsFit();
        EXPECT_LE(window->GetSize().x, wxGetDisplaySize().x);
        StartFed(22050.0, c.dual ? 2 : 1);
        window->Tick(); // a point of 0 Hz: the count and the frequencies take both fields
        ExpectStatusTextsFit();
        Click(Frm_Coll::ID_RETURN);
        wxTheApp->ProcessIdle();
    }
}

TEST_F(CollectionWindow, StartingFreezesTheFrameAndSetsUpTheGraph)
{
    Open("scale_w 40\nscale_y0 200\nscale_h 900\nperiod 250\n", false);
    StartFed(22050.0, 1);
    EXPECT_FALSE(Button(Frm_Coll::ID_START)->IsEnabled());
    EXPECT_TRUE(Button(Frm_Coll::ID_END)->IsEnabled());
    EXPECT_EQ(Button(Frm_Coll::ID_RETURN)->GetLabel(), "End Collection, &Return to Menu");
    EXPECT_EQ(window->GetMinSize(), window->GetSize());
    EXPECT_EQ(window->GetMaxSize(), window->GetSize());
    EXPECT_EQ(window->GetGraph()->GetGraphWidth(), 40);
    EXPECT_EQ(window->GetTimerIntervalMs(), 250);
    EXPECT_EQ(Lines().size(), 0u); // the file exists, empty
    EXPECT_TRUE(std::ifstream(dataPath).good());
}

// Each tick gets 2048 fresh frames. The frames since the last measuring or discarding tick
// carry one tone: 2000 Hz where a discard must throw them away, otherwise a tone of its own per
// measurement, so a line shows which frames its measurements covered. The schedule itself
// (every period's waits, discards and measurements, the averaging) is the collection run's, held
// to its table on a simulated clock in the collection tests; here one period that waits,
// discards and measures, on two channels, shows the window's timer, file, graph and status bar
// wired to it on the wall clock.
TEST_F(CollectionWindow, TimerCycle)
{
    const struct {
        int period;
        int pointsAvg;
        bool dual;
        const char* script;     // per tick: M measure, D discard, W wait
        std::vector<int> waits; // the timer's interval after each tick (and before the first)
    } cases[] = {
        {2500, 1, true, "DWMDWMDWM", {1000, 1000, 500, 1000, 1000, 500, 1000, 1000, 500, 1000}},
    };
    for (const auto& c : cases) {
        const std::string script = c.script;
        SCOPED_TRACE("period " + std::to_string(c.period) + ", points_avg " +
                     std::to_string(c.pointsAvg) + (c.dual ? ", two channels" : ", one channel"));
        const int channels = c.dual ? 2 : 1;
        Open("period " + std::to_string(c.period) + "\npoints_avg " + std::to_string(c.pointsAvg) +
                 "\n",
             c.dual);
        auto previousStart = std::chrono::steady_clock::now();
        Recorder* recorder = StartFed(22050.0, channels);
        EXPECT_EQ(window->GetTimerIntervalMs(), c.waits[0]);

        int measurements = 0, held = 0;
        std::vector<double> tones; // left tone of every measurement so far
        long frame = 0;
        for (size_t t = 0; t < script.size(); t++) {
            SCOPED_TRACE("tick " + std::to_string(t) + " " + script[t]);
            // The tone of the frames this tick's segment ends with.
            size_t end = t;
            while (script[end] == 'W')
                end++;
            const double left = script[end] == 'D' ? 2000.0 : 300.0 + 100.0 * (measurements % 5);
            std::vector<double> tone{left};
            if (c.dual)
                tone.push_back(left * 1.5);
            tonefeed::Feed(*recorder, tonefeed::Tone(tone, 22050.0, 2048, frame));
            frame += 2048;
            held += 2048;

            const auto start = std::chrono::steady_clock::now();
            window->Tick();
            const auto done = std::chrono::steady_clock::now();
            // The run takes a tick that comes later than its due time off the next wait. The
            // ticks here come at once, except where the wait was shorter than the time this
            // loop takes (a 1 ms wait for the rest of a period, on a slow or busy machine): there
            // the wait may be shorter by as much as the tick was late.
            const long long elapsedMs =
                std::chrono::ceil<std::chrono::milliseconds>(done - previousStart).count();
            const long long lateMs = elapsedMs > c.waits[t] ? elapsedMs - c.waits[t] + 1 : 0;
            EXPECT_LE(window->GetTimerIntervalMs(), c.waits[t + 1]);
            EXPECT_GE(window->GetTimerIntervalMs(), c.waits[t + 1] - lateMs);
            previousStart = start;
            if (script[t] != 'W')
                held = 0;
            EXPECT_EQ(recorder->GetFramesRecorded(), held);
            if (script[t] == 'M') {
                tones.push_back(left);
                measurements++;
            }
            const int points = measurements / c.pointsAvg;
            const std::vector<std::string> lines = Lines();
            ASSERT_EQ(static_cast<int>(lines.size()), points);
            EXPECT_EQ(window->GetGraph()->GetPointCount(), points);
            if (points == 0) {
                EXPECT_EQ(Status(0), readyText);
                EXPECT_EQ(Status(1), "");
                continue;
            }
            const std::vector<double> values = Fields(lines.back(), points - 1, channels);
            ASSERT_EQ(static_cast<int>(values.size()), channels) << lines.back();
            double expected = 0.0;
            for (int k = (points - 1) * c.pointsAvg; k < points * c.pointsAvg; k++)
                expected += tones[k] / c.pointsAvg;
            // The estimator reads up to about 0.7 % high; a 2000 Hz share would be far off.
            EXPECT_NEAR(values[0], expected, expected * 0.015);
            if (c.dual) {
                EXPECT_NEAR(values[1], expected * 1.5, expected * 1.5 * 0.015);
            }
            EXPECT_EQ(Status(0), wxString::Format("%i points collected", points));
            EXPECT_EQ(
                Status(1),
                c.dual ? wxString::Format("Frequency of last point: LEFT %.2f Hz   RIGHT %.2f Hz",
                                          values[0], values[1])
                       : wxString::Format("Frequency of last point: %.2f Hz", values[0]));
        }
        Click(Frm_Coll::ID_RETURN);
        EXPECT_EQ(menu->child, nullptr);
        wxTheApp->ProcessIdle();
    }
}

TEST_F(CollectionWindow, GraphScrollsOncePointsPassItsWidth)
{
    const struct {
        std::string settings;
        int lastAtStart; // the last point count that still shows x = 0 at the left
    } cases[] = {{"", 101}, {"scale_w 50\n", 51}, {"scale_w 1\n", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Open("period 1000\n" + c.settings, false);
        StartFed(22050.0, 1);
        for (int point = 1; point <= c.lastAtStart + 3; point++) {
            window->Tick(); // no frames: the value stays at its start, 0 Hz
            ASSERT_EQ(window->GetGraph()->GetPointCount(), point);
            ASSERT_EQ(window->GetGraph()->GetStartX(), std::max(0, point - c.lastAtStart))
                << "point " << point;
        }
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(static_cast<int>(lines.size()), c.lastAtStart + 3);
        for (size_t i = 0; i < lines.size(); i++)
            ASSERT_EQ(lines[i], std::to_string(i) + "\t0.000000");
        EXPECT_EQ(Status(0), wxString::Format("%i points collected", c.lastAtStart + 3));
        // The file keeps the 0 Hz a channel starts with; the window says what it means.
        EXPECT_EQ(Status(1), "Frequency of last point: no signal");
        Click(Frm_Coll::ID_RETURN);
        wxTheApp->ProcessIdle();
    }
}

// The live graph numbers its axes as the post-collection graph does: Hz up the left over the
// settings' span, and along the bottom the seconds since the start of the lines in view (line r
// written (r + 1) x period x points_avg after it), following the newest points.
TEST_F(CollectionWindow, LiveGraphNumbersSecondsAndHz)
{
    Open("scale_w 40\nscale_y0 200\nscale_h 900\nperiod 500\n", false);
    StartFed(22050.0, 1);
    QVGraph* graph = window->GetGraph();
    const wxSize size = graph->GetClientSize();
    // "Hz: 200 400 ...; s: 5 10 ..." as numbers.
    const auto labels = [&](int axis, std::string& unit) {
        std::istringstream parts(graph->AxisText(size.GetWidth(), size.GetHeight()).ToStdString());
        std::string part;
        for (int i = 0; i <= axis; i++)
            std::getline(parts, part, ';');
        std::istringstream words(part);
        words >> unit;
        std::vector<double> values;
        std::string word;
        while (words >> word)
            values.push_back(std::stod(word));
        return values;
    };
    for (const int points : {1, 30, 50}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        while (graph->GetPointCount() < points)
            window->Tick();
        const wxRect area = graph->PlotAreaOnScreen();
        EXPECT_GT(area.GetLeft(), 10); // room for the numbers
        EXPECT_GT(area.GetWidth(), size.GetWidth() / 2);
        std::string unit;
        const std::vector<double> hz = labels(0, unit);
        EXPECT_EQ(unit, "Hz:");
        ASSERT_GE(hz.size(), 3u);
        EXPECT_GE(hz.front(), 200.0);
        EXPECT_LE(hz.back(), 1100.0);
        const std::vector<double> seconds = labels(1, unit);
        EXPECT_EQ(unit, "s:");
        ASSERT_GE(seconds.size(), 2u);
        const int first = graph->GetStartX();
        EXPECT_EQ(first, std::max(0, points - 41));
        EXPECT_GE(seconds.front(), (first + 1) * 0.5);
        EXPECT_LE(seconds.back(), (first + 40) * 0.5);
        EXPECT_NEAR(seconds[1] - seconds[0], 1.0, 1.0); // a step of 1 or 2 s over some 20 s
    }
    Click(Frm_Coll::ID_RETURN);
    wxTheApp->ProcessIdle();
}

TEST_F(CollectionWindow, AFailedMeasurementRepeatsTheChannelsLastValue)
{
    Open("period 100\n", true);
    Recorder* recorder = StartFed(22050.0, 2);
    tonefeed::Feed(*recorder, tonefeed::Tone({500.0, 800.0}, 22050.0, 4096));
    window->Tick();
    // Then silence on the left, too few frames for anything on the right.
    tonefeed::Feed(*recorder, tonefeed::Tone({0.0, 800.0}, 22050.0, 4096));
    window->Tick();
    tonefeed::Feed(*recorder, tonefeed::Tone({600.0, 900.0}, 22050.0, 500));
    window->Tick();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<double> first = Fields(lines[0], 0, 2);
    const std::vector<double> second = Fields(lines[1], 1, 2);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NEAR(first[0], 500.0, 500.0 * 0.015);
    EXPECT_EQ(lines[1].substr(0, lines[1].rfind('\t')),
              "1\t" + lines[0].substr(2, lines[0].rfind('\t') - 2));
    EXPECT_NEAR(second[1], 800.0, 800.0 * 0.015);
    EXPECT_EQ(lines[2], "2" + lines[1].substr(1));
    // While a channel's value is only repeated, the window says so instead of showing it.
    EXPECT_EQ(Status(1).substr(0, 40), "Frequency of last point: LEFT no signal ");
    EXPECT_TRUE(window->GetLevelText(0).StartsWith("Channel 1 (LEFT): no signal, "))
        << window->GetLevelText(0);
    EXPECT_TRUE(window->IsLevelWarning(0));
    EXPECT_TRUE(window->IsLevelWarning(1)); // 500 frames: no reading either
}

TEST_F(CollectionWindow, TheReadOutNamesTheEstimatorAndWarnsOfClipping)
{
    Open("period 100\nestimator spectral\n", false);
    EXPECT_EQ(window->GetEstimatorText(), "Estimator: spectral");
    Recorder* recorder = StartFed(22050.0, 1);
    // A tone far past full scale, then a good one, then one far too quiet.
    const struct {
        double amplitude;
        const char* starts;
        bool warning;
    } lines[] = {
        {1.5, "Channel 1 (LEFT): CLIPPING ", true},
        {0.5, "Channel 1 (LEFT): -9.0 dBFS, SD ", false},
        {0.001, "Channel 1 (LEFT): TOO LOW -63.0 dBFS, SD ", true},
    };
    long fed = 0;
    for (const auto& line : lines) {
        SCOPED_TRACE(line.starts);
        std::vector<float> tone = tonefeed::Tone({440.0}, 22050.0, 2205, fed);
        for (float& x : tone)
            x = static_cast<float>(x * 2.0 * line.amplitude);
        fed += 2205;
        tonefeed::Feed(*recorder, tone);
        window->Tick();
        EXPECT_TRUE(window->GetLevelText(0).StartsWith(line.starts)) << window->GetLevelText(0);
        EXPECT_EQ(window->IsLevelWarning(0), line.warning);
    }
    // Two readings of the same tone: a spread of almost nothing.
    EXPECT_TRUE(window->GetLevelText(0).EndsWith(" Hz")) << window->GetLevelText(0);
}

TEST_F(CollectionWindow, KeepAudioWritesEveryFrameBesideTheDataFile)
{
    Open("period 100\nkeep_audio yes\n", true);
    Recorder* recorder = StartFed(22050.0, 2);
    for (int tick = 0; tick < 4; tick++) {
        tonefeed::Feed(*recorder, tonefeed::Tone({500.0, 700.0}, 22050.0, 2205, tick * 2205L));
        window->Tick();
    }
    ASSERT_EQ(Lines().size(), 4u);
    Click(Frm_Coll::ID_RETURN);
    wxTheApp->ProcessIdle(); // the window goes, and its audio is finished
    SF_INFO info{};
    SNDFILE* audio = sf_open((dataPath + ".flac").c_str(), SFM_READ, &info);
    ASSERT_NE(audio, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 4 * 2205);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 22050);
    sf_close(audio);
    std::ifstream blocks(dataPath + ".flac.blocks");
    std::string text((std::istreambuf_iterator<char>(blocks)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "event,first_frame,frames\nmeasure,0,2205\nmeasure,2205,2205\n"
                    "measure,4410,2205\nmeasure,6615,2205\n");
    std::ifstream record(dataPath + ".json");
    std::string json((std::istreambuf_iterator<char>(record)), std::istreambuf_iterator<char>());
    EXPECT_NE(json.find("\"audio_file\": \"" + dataPath + ".flac\""), std::string::npos) << json;
}

TEST_F(CollectionWindow, ARunThatEndsByItselfFinishesItsAudioThere)
{
    // The input ends after three points while the window stays open; a stream that still
    // called back afterwards (as one does under a data file that refuses lines) adds nothing.
    Open("period 100\nkeep_audio yes\n", false);
    Recorder* recorder = StartFed(22050.0, 1);
    for (int tick = 0; tick < 3; tick++) {
        tonefeed::Feed(*recorder, tonefeed::Tone({500.0}, 22050.0, 2205, tick * 2205L));
        window->Tick();
    }
    recorder->EndInput();
    testing::internal::CaptureStderr();
    window->Tick();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Error: Recording stopped after 3 points: the sound input was lost.\n");
    EXPECT_EQ(window->GetTimerIntervalMs(), -1);
    tonefeed::Feed(*recorder, tonefeed::Tone({500.0}, 22050.0, 4096, 3 * 2205L));
    const auto frames = [&] {
        SF_INFO info{};
        SNDFILE* audio = sf_open((dataPath + ".flac").c_str(), SFM_READ, &info);
        EXPECT_NE(audio, nullptr) << sf_strerror(nullptr);
        if (audio)
            sf_close(audio);
        return info.frames;
    };
    // Finished while the window is still open: as long as the lines, no longer.
    EXPECT_EQ(frames(), 3 * 2205);
    std::ifstream blocks(dataPath + ".flac.blocks");
    std::string text((std::istreambuf_iterator<char>(blocks)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "event,first_frame,frames\nmeasure,0,2205\nmeasure,2205,2205\n"
                    "measure,4410,2205\n");
    Click(Frm_Coll::ID_RETURN);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frames(), 3 * 2205);
    EXPECT_EQ(Lines().size(), 3u);
}

TEST_F(CollectionWindow, WaysBackToTheMenu)
{
    const struct {
        const char* what;
        int button; // 0: the close box
        bool analyse;
    } cases[] = {
        {"End Collection, Analyze Data", Frm_Coll::ID_END, true},
        {"End Collection, Return to Menu", Frm_Coll::ID_RETURN, false},
        {"close box", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu->finished = menu->childCloses = 0;
        Open("period 100\n", false);
        Recorder* recorder = StartFed(22050.0, 1);
        for (int point = 0; point < 4; point++) {
            tonefeed::Feed(*recorder, tonefeed::Tone({440.0}, 22050.0, 2205));
            window->Tick();
        }
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 4u);
        if (c.button)
            Click(c.button);
        else
            EXPECT_FALSE(window->Close(false)); // vetoed: the menu destroys it instead
        EXPECT_EQ(menu->child, nullptr);
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(window));
        EXPECT_EQ(menu->finished, c.analyse ? 1 : 0);
        EXPECT_EQ(menu->childCloses, c.analyse ? 0 : 1);
        if (c.analyse) {
            EXPECT_EQ(menu->finishedName, dataPath);
            std::string expected;
            for (const std::string& line : lines)
                expected += line + "\n";
            EXPECT_EQ(menu->fileAtFinish, expected); // flushed while still open
        }
        window->Tick(); // a tick that was already queued changes nothing
        wxTheApp->ProcessIdle();
        EXPECT_EQ(Lines(), lines);
    }
}

TEST_F(CollectionWindow, FailedStartsCloseTheWindow)
{
    const struct {
        const char* what;
        int initResult;
        std::string settings;
        std::string path;
        std::string message;
    } cases[] = {
        {"PortAudio did not start", paNotInitialized, "", "",
         "Error opening recording stream: PortAudio not initialized\n"},
        {"unwritable file", paNoError, "", "/nonexistent-dir/out.dat",
         "Error: Chosen output file /nonexistent-dir/out.dat could not be opened.\n"},
        // Every 1 ms tick would see 22 new frames: lines of repeated values, no reading.
        {"a period too short for the rate", paNoError, "period 1\n", "",
         "Error: default.cfg: at 22050 Hz a period of 1 ms gives measurements of 22 frames, "
         "fewer than the 1024 the estimator needs; the shortest period that works at this rate "
         "is 47 ms\n"},
    };
    // The same text reaches the main menu's notice, one notice per failed start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu->childCloses = 0;
        Open(c.settings, false, c.path);
        Recorder* recorder = new Recorder(1);
        if (c.initResult == paNoError) {
            ASSERT_TRUE(recorder->Prepare(22050.0));
        }
        testing::internal::CaptureStderr();
        window->BeginCollection(new AudioSession(c.initResult), recorder,
                                c.initResult != paNoError);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(menu->childCloses, 1);
        EXPECT_EQ(window->GetTimerIntervalMs(), -1);
        menu->notices.clear();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        ASSERT_EQ(menu->notices.size(), 1u);
        EXPECT_EQ(menu->notices[0] + "\n", c.message);
        EXPECT_FALSE(std::ifstream(dataPath).good());
    }
}

// A disk that fills up: the run stops at the line that did not fit, says so once on stderr and
// in the status bar, and the file keeps exactly the complete lines before it. /dev/full refuses
// the first line; a file-size limit (the disk "fills" 4 bytes into line 10) cuts one in half.
TEST_F(CollectionWindow, AFullDiskStopsTheRunAndKeepsTheCompleteLines)
{
    const struct {
        const char* what;
        std::string path;
        int linesBefore; // lines written before the disk is full
    } cases[] = {
        {"/dev/full", "/dev/full", 0},
        {"full in the middle of a line", "", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.path.empty() ? dataPath : c.path;
        struct stat recordBefore {
        };
        const bool recordExisted = stat(RunRecordPath(path).c_str(), &recordBefore) == 0;
        Open("period 100\n", false, path);
        StartFed(22050.0, 1);
        for (int point = 0; point < c.linesBefore; point++)
            window->Tick(); // no frames: lines of 0 Hz, 11 bytes each
        struct rlimit saved {
        };
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        if (c.path.empty()) {
            struct rlimit limit = saved;
            limit.rlim_cur = 11 * c.linesBefore + 4;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        testing::internal::CaptureStderr();
        window->Tick();
        const std::string printed = testing::internal::GetCapturedStderr();
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(printed, "Error: Chosen output file " + path + " could not be written.\n");
        const wxString stoppedText = wxString::Format(
            "Writing stopped after %i points: the data file could not be written.", c.linesBefore);
        EXPECT_EQ(Status(0), stoppedText);
        EXPECT_EQ(window->GetGraph()->GetPointCount(), c.linesBefore); // not the lost point
        EXPECT_EQ(window->GetTimerIntervalMs(), -1);
        testing::internal::CaptureStderr();
        for (int tick = 0; tick < 3; tick++)
            window->Tick(); // a tick already queued writes and reports nothing more
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(Status(0), stoppedText);
        if (c.path.empty()) {
            std::string expected;
            for (int i = 0; i < c.linesBefore; i++)
                expected += std::to_string(i) + "\t0.000000\n";
            std::ifstream in(dataPath, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), expected);
        }
        Click(Frm_Coll::ID_RETURN); // the way back works as usual
        EXPECT_EQ(menu->child, nullptr);
        wxTheApp->ProcessIdle();
        // A device's lines went nowhere a record could describe: none is written beside it
        // (in /dev), nor one left there by something else touched.
        if (!c.path.empty()) {
            struct stat recordAfter {
            };
            const bool recordExists = stat(RunRecordPath(path).c_str(), &recordAfter) == 0;
            EXPECT_EQ(recordExists, recordExisted);
            if (recordExisted && recordExists) {
                EXPECT_EQ(recordAfter.st_ino, recordBefore.st_ino);
                EXPECT_EQ(recordAfter.st_mtim.tv_sec, recordBefore.st_mtim.tv_sec);
                EXPECT_EQ(recordAfter.st_mtim.tv_nsec, recordBefore.st_mtim.tv_nsec);
            }
        }
    }
}

// The input stream stops by itself when ten seconds pile up unmeasured (the GUI thread was
// blocked). The full buffer is still measured into a point; after that no tick has frames, and
// instead of repeating the last values as new points the run stops and says why.
TEST_F(CollectionWindow, AStoppedInputEndsTheRunInsteadOfRepeatingValues)
{
    const struct {
        const char* what;
        std::string settings;
        bool dual;
    } cases[] = {
        {"one channel, every measurement a point", "period 100\n", false},
        {"two channels, points of two measurements", "period 100\npoints_avg 2\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int channels = c.dual ? 2 : 1;
        Open(c.settings, c.dual);
        Recorder* recorder = StartFed(11025.0, channels);
        std::vector<double> tone{440.0};
        if (c.dual)
            tone.push_back(660.0);
        // Two lines on one channel; one line and half a point on two.
        for (int tick = 0; tick < (c.dual ? 3 : 2); tick++) {
            tonefeed::Feed(*recorder, tonefeed::Tone(tone, 11025.0, 1102));
            window->Tick();
        }
        ASSERT_EQ(Lines().size(), c.dual ? 1u : 2u);
        // The GUI thread misses ten seconds and more: the callback stops the stream.
        EXPECT_EQ(tonefeed::Feed(*recorder, tonefeed::Tone(tone, 11025.0, 11025 * 10 + 2048)),
                  paComplete);
        window->Tick(); // measures the full buffer: real audio, a real point
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), c.dual ? 2u : 3u);
        const std::vector<double> last =
            Fields(lines.back(), static_cast<int>(lines.size()) - 1, channels);
        ASSERT_EQ(static_cast<int>(last.size()), channels) << lines.back();
        EXPECT_NEAR(last[0], 440.0, 440.0 * 0.015);
        EXPECT_EQ(Status(0),
                  wxString::Format("%i points collected", static_cast<int>(lines.size())));
        const wxString frequencyText = Status(1);

        testing::internal::CaptureStderr();
        for (int tick = 0; tick < 5; tick++)
            window->Tick();
        const std::string reason = "the program fell more than ten seconds behind the sound input";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Recording stopped after " +
                                                              std::to_string(lines.size()) +
                                                              " points: " + reason + ".\n");
        EXPECT_EQ(Lines(), lines);
        EXPECT_EQ(window->GetGraph()->GetPointCount(), static_cast<int>(lines.size()));
        EXPECT_EQ(Status(0), wxString::Format("Recording stopped after %i points: %s.",
                                              static_cast<int>(lines.size()), reason));
        EXPECT_EQ(Status(1), frequencyText);
        ExpectStatusTextsFit();
        EXPECT_EQ(window->GetTimerIntervalMs(), -1);
        EXPECT_TRUE(Button(Frm_Coll::ID_END)->IsEnabled()); // the file can still be analysed
        Click(Frm_Coll::ID_END);
        EXPECT_EQ(menu->child, nullptr);
        EXPECT_EQ(menu->fileAtFinish.size(), [&] {
            size_t size = 0;
            for (const std::string& line : lines)
                size += line.size() + 1;
            return size;
        }());
        wxTheApp->ProcessIdle();
    }
}

// The Start button on a machine whose only sound input is a PulseAudio server that is not
// running: PortAudio finds no input device.
TEST_F(CollectionWindow, AnUnknownInputDeviceIsRefusedBeforeRecording)
{
    setenv("JACK_NO_START_SERVER", "1", 1);
    Open("input_device No Such Card\n", false);
    testing::internal::CaptureStderr();
    Click(Frm_Coll::ID_START);
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string message = "Error: input_device No Such Card: no input device is named like "
                                "\"No Such Card\"; quorvex-cli devices lists the input devices";
    EXPECT_NE(printed.find(message + "\n"), std::string::npos) << printed;
    EXPECT_EQ(menu->childCloses, 1);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    ASSERT_EQ(menu->notices.size(), 1u);
    EXPECT_EQ(menu->notices[0], message);
    EXPECT_NE(access(dataPath.c_str(), F_OK), 0); // nothing was recorded, nothing written
}

TEST_F(CollectionWindow, StartWithoutAnAudioServer)
{
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string saved = previous ? previous : "";
    setenv("PULSE_SERVER", ("unix:" + dir + "/no-server").c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    Open("", true);
    testing::internal::CaptureStderr();
    Click(Frm_Coll::ID_START);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (previous)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    // ALSA and JACK keep what they tried to themselves: ours is the only line. (ALSA's JACK
    // plugin also warns, straight to stderr, when a program's name is too long for a JACK
    // client name, as this test's is; the program's own name is short.)
    std::string ours;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("snd_pcm_jack_open: WARNING: JACK client name", 0) != 0)
            ours += line + "\n";
    const std::string message =
        "Error opening recording stream: No default input device available\n";
    EXPECT_EQ(ours, message) << printed;
    EXPECT_EQ(menu->childCloses, 1);
    EXPECT_EQ(menu->child, nullptr);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    ASSERT_EQ(menu->notices.size(), 1u);
    EXPECT_EQ(menu->notices[0] + "\n", message);
    EXPECT_FALSE(std::ifstream(dataPath).good());
}

namespace
{
// Tests that type keys through the X server, which run alone.
class CollectionWindowKeys : public CollectionWindow
{
protected:
    void TearDown() override
    {
        SetQuestionAnswererForTesting({});
        CollectionWindow::TearDown();
    }
    // Types a key into the window, focused on its return button, and runs the events it
    // starts.
    void Type(int key, int modifiers)
    {
        ShowFocused(window, Frm_Coll::ID_RETURN);
        YieldFor(40); // the toolkit takes the relabelled buttons' mnemonics in meanwhile
        wxUIActionSimulator keys;
        keys.Char(key, modifiers);
        YieldFor(20);
    }
};
} // namespace

// Each button has a mnemonic of its own; Alt+R returns to the menu, and once a run goes on
// Alt+E hands it over for analysis.
TEST_F(CollectionWindowKeys, MnemonicsPressTheButtons)
{
    Open("period 100\n", false);
    std::vector<wxChar> letters;
    for (int id : {Frm_Coll::ID_START, Frm_Coll::ID_END, Frm_Coll::ID_RETURN}) {
        const wxString label = Button(id)->GetLabel();
        const int at = label.Find('&');
        ASSERT_NE(at, wxNOT_FOUND) << label;
        letters.push_back(wxToupper(label[at + 1]));
    }
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::unique(letters.begin(), letters.end()), letters.end());

    Type('r', wxMOD_ALT);
    YieldUntil([this] { return menu->childCloses == 1; });
    EXPECT_EQ(menu->childCloses, 1);
    EXPECT_EQ(menu->child, nullptr);

    Open("period 100\n", false);
    Recorder* recorder = StartFed(22050.0, 1);
    tonefeed::Feed(*recorder, tonefeed::Tone({440.0}, 22050.0, 2205));
    window->Tick();
    Type('e', wxMOD_ALT);
    YieldUntil([this] { return menu->finished == 1; }); // a mnemonic clicks a moment later
    EXPECT_EQ(menu->finished, 1);
    EXPECT_EQ(menu->child, nullptr);
}

// Escape and Ctrl+W close the window as its return button does; while a run goes on they ask
// first, and a "no" leaves the run going.
TEST_F(CollectionWindowKeys, EscapeAndCtrlWCloseAskingFirstWhileRunning)
{
    std::vector<wxString> asked;
    bool answer = false;
    SetQuestionAnswererForTesting([&](const wxString& question) {
        asked.push_back(question);
        return answer;
    });
    const struct {
        const char* what;
        int key, modifiers;
    } keys[] = {{"Escape", WXK_ESCAPE, wxMOD_NONE}, {"Ctrl+W", 'w', wxMOD_CONTROL}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        menu->childCloses = 0;
        asked.clear();
        Open("period 100\n", false);
        Type(k.key, k.modifiers); // before the run: no question
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(menu->childCloses, 1);

        Open("period 100\n", false);
        Recorder* recorder = StartFed(22050.0, 1);
        tonefeed::Feed(*recorder, tonefeed::Tone({440.0}, 22050.0, 2205));
        window->Tick();
        answer = false;
        Type(k.key, k.modifiers);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].StartsWith("A collection is running.")) << asked[0];
        EXPECT_EQ(menu->child, window);             // still collecting
        EXPECT_GE(window->GetTimerIntervalMs(), 0); // the run goes on
        answer = true;
        Type(k.key, k.modifiers);
        EXPECT_EQ(asked.size(), 2u);
        EXPECT_EQ(menu->child, nullptr);
        EXPECT_EQ(menu->childCloses, 2);
        wxTheApp->ProcessIdle();
    }
}

namespace
{
// Runs on small screens with a window manager (see quorvex_window_tests' SCREEN_TESTS).
class CollectionWindowScreen : public CollectionWindow
{
};
} // namespace

// The window opens inside the screen; its read-out's warnings, however long, wrap inside the
// panel beside the graph rather than running off its edge, and the status bar shows both the
// point count and the frequencies; it shrinks to fit the smallest screen before a run.
TEST_F(CollectionWindowScreen, FitsTheScreenAndItsReadOutWraps)
{
    Open("period 100\npoints_avg 1\nfoo\n", true);
    ShowOnScreen(window);
    ExpectInsideTheScreen(window);
    EXPECT_GE(ExpectNothingClipped(window), 4);
    ExpectStatusReadable(window->GetStatusBar());
    window->SetSize(window->GetMinSize());
    YieldFor(40);
    EXPECT_LE(window->GetSize().x, SmallestScreen.x);
    EXPECT_LE(window->GetSize().y, SmallestScreen.y);
    EXPECT_GE(ExpectNothingClipped(window), 4);

    // Clipping on the left, no signal at all on the right (a channel whose value repeats).
    Recorder* recorder = StartFed(22050.0, 2);
    std::vector<float> frames = tonefeed::Tone({440.0, 440.0}, 22050.0, 2205);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = i % 2 ? 0.0f : 3.0f * frames[i];
    tonefeed::Feed(*recorder, frames);
    window->Tick(); // the read-out is laid out at once: no events run before it is looked at
    EXPECT_TRUE(window->GetLevelText(0).StartsWith("Channel 1 (LEFT): CLIPPING "))
        << window->GetLevelText(0);
    EXPECT_TRUE(window->GetLevelText(1).StartsWith("Channel 2 (RIGHT): "))
        << window->GetLevelText(1);
    EXPECT_GE(ExpectNothingClipped(window), 4);
    ExpectStatusReadable(window->GetStatusBar());
    // Where the read-out wraps, it wraps after a comma or a colon: a value stays beside its unit.
    int wrapped = 0;
    for (wxWindow* child : window->GetChildren())
        for (wxWindow* grandchild : child->GetChildren()) {
            auto* text = dynamic_cast<wxStaticText*>(grandchild);
            if (!text || !text->GetLabel().StartsWith("Channel "))
                continue;
            const wxString shown = text->GetLabel();
            SCOPED_TRACE(shown.ToStdString());
            for (size_t at = shown.find('\n'); at != wxString::npos;
                 at = shown.find('\n', at + 1)) {
                ++wrapped;
                ASSERT_GT(at, 0u);
                EXPECT_TRUE(shown[at - 1] == ',' || shown[at - 1] == ':');
            }
        }
    EXPECT_GT(wrapped, 0); // the warnings are longer than the panel is wide
}
