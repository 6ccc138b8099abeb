// Frm_PostTest.cpp: the post-collection window on real windows: what it shows after loading,
// how its scroll bar, sliders and entries drive the graph, the report hand-over, and files
// too small for a report.
#include "Frm_Post.h"
#include "DataFormat.h"
#include "DriftCurveWork.h"
#include "FileChooser.h"
#include "Frm_Report.h"
#include "GraphDrawing.h"
#include "PeakReport.h"
#include "QVGraph.h"
#include "ReportSession.h"
#include "RunRecord.h"
#include "ScratchDir.h"
#include "ScreenFit.h"
#include "SettingsNotice.h"
#include "ShownPixels.h"
#include "WindowDriving.h"
#include "WorkerGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

namespace
{

enum {
    GenerateId = Frm_Post::ID_GENERATE,
    ReturnId = Frm_Post::ID_RETURN,
    BaselineSliderId = Frm_Post::ID_BASELINE_SLIDER,
    StartXBarId = Frm_Post::ID_START_X_BAR,
    WidthSliderId = Frm_Post::ID_WIDTH_SLIDER,
    BaselineTextId = Frm_Post::ID_BASELINE_TEXT,
    ThresholdTextId = Frm_Post::ID_THRESHOLD_TEXT,
    OffsetTextId = Frm_Post::ID_OFFSET_TEXT,
    StartTextId = Frm_Post::ID_START_TEXT,
    WidthTextId = Frm_Post::ID_WIDTH_TEXT,
    DriftId = Frm_Post::ID_DRIFT,
    ValleysId = Frm_Post::ID_VALLEYS,
    AutoscaleId = Frm_Post::ID_AUTOSCALE,
    DriftPeriodTextId = Frm_Post::ID_DRIFT_PERIOD_TEXT,
    FitId = Frm_Post::ID_FIT,
};

// Stands in for the main menu: destroys its post-collection window when that forwards its
// close event, as the menu does.
class HostFrame : public wxFrame
{
public:
    HostFrame() : wxFrame(nullptr, -1, "host") {}
    Frm_Post* child = nullptr;
    std::vector<int> closeIds;

private:
    void OnClose(wxCloseEvent& event)
    {
        closeIds.push_back(event.GetId());
        if (child && event.GetId() == child->GetId()) {
            child->Destroy();
            child = nullptr;
        }
    }
    wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(HostFrame, wxFrame)
    EVT_CLOSE(HostFrame::OnClose)
wxEND_EVENT_TABLE()

std::vector<std::string> toolkitAsserts;

void RecordAssert(const wxString& file, int line, const wxString&, const wxString& cond,
                  const wxString& msg)
{
    toolkitAsserts.push_back(
        (file + ":" + std::to_string(line) + " " + cond + " " + msg).ToStdString());
}

// Pens three pixels wide, so that a line's middle row is never blended by antialiasing, and
// grid spacings that keep grid lines away from the rows the tests look at.
const char* const settings = "peak_threshold 21\n"
                             "background_color 0 0 0\n"
                             "left_plot_color 0 200 0\n"
                             "baseline_color 200 0 0\n"
                             "threshold_color 0 0 200\n"
                             "baseline_width 3\n"
                             "threshold_width 3\n"
                             "left_plot_width 3\n"
                             "grid_horizontal_spacing 1000\n"
                             "grid_vertical_spacing 100000\n";

const char* const fivePoints =
    "0\t440.000000\n1\t445.000000\n2\t450.000000\n3\t455.000000\n4\t460.000000\n";

const wxEventType scrollTypes[] = {
    wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
    wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
    wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED,
};

class PostWindow : public ScratchDir
{
protected:
    HostFrame* host = nullptr;
    Frm_Post* post = nullptr;
    wxAssertHandler_t previousHandler = nullptr;

    void SetUp() override
    {
        ScratchDir::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::ofstream("default.cfg") << settings;
        toolkitAsserts.clear();
        previousHandler = wxSetAssertHandler(RecordAssert);
        Frm_Post::ForgetLastSize(); // each test's window opens as a first one does
        host = new HostFrame;
    }

    void TearDown() override
    {
        if (host->child)
            host->child->Destroy();
        host->Destroy();
        wxTheApp->ProcessIdle(); // runs the deferred deletions
        wxSetAssertHandler(previousHandler);
        EXPECT_EQ(toolkitAsserts, std::vector<std::string>());
        ScratchDir::TearDown();
    }

    // Writes the data file, opens a window on it as the menu does and returns what the
    // construction printed.
    std::string Open(const std::string& text)
    {
        std::ofstream("data.dat", std::ios::binary) << text;
        return OpenFile(dir + "/data.dat");
    }

    std::string OpenFile(const std::string& path)
    {
        testing::internal::CaptureStderr();
        post = new Frm_Post(host, path);
        host->child = post;
        const bool shownAtFirst = post->IsShown();
        post->Show(true);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(shownAtFirst);
        return printed;
    }

    template <typename T> T* Control(int id)
    {
        T* control = dynamic_cast<T*>(post->FindWindow(id));
        EXPECT_NE(control, nullptr) << "no control " << id;
        return control;
    }
    wxSlider* BaselineSlider() { return Control<wxSlider>(BaselineSliderId); }
    wxSlider* WidthSlider() { return Control<wxSlider>(WidthSliderId); }
    wxScrollBar* StartXBar() { return Control<wxScrollBar>(StartXBarId); }
    wxTextCtrl* Entry(int id) { return Control<wxTextCtrl>(id); }

    // The static text whose label begins with prefix, or "" if there is none.
    std::string Label(const std::string& prefix) { return FindLabel(post, prefix); }
    // The static text labelled exactly label, or null.
    static wxStaticText* FindText(wxWindow* parent, const std::string& label)
    {
        for (wxWindow* child : parent->GetChildren()) {
            auto* text = dynamic_cast<wxStaticText*>(child);
            if (text && text->GetLabel().ToStdString() == label)
                return text;
            if (wxStaticText* found = FindText(child, label))
                return found;
        }
        return nullptr;
    }
    static std::string FindLabel(wxWindow* parent, const std::string& prefix)
    {
        for (wxWindow* child : parent->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                const std::string label = text->GetLabel().ToStdString();
                if (label.compare(0, prefix.size(), prefix) == 0)
                    return label;
            }
            const std::string found = FindLabel(child, prefix);
            if (!found.empty())
                return found;
        }
        return "";
    }

    std::string Status() { return post->GetStatusBar()->GetStatusText(0).ToStdString(); }
    std::string Readout() { return post->GetStatusBar()->GetStatusText(1).ToStdString(); }
    // The rows in view as the entries say them and as the graph shows them.
    std::string Shown()
    {
        QVGraph* graph = post->GetGraph();
        return Entry(StartTextId)->GetValue().ToStdString() + " +" +
               Entry(WidthTextId)->GetValue().ToStdString() + " / " +
               std::to_string(graph->GetStartX()) + " +" + std::to_string(graph->GetGraphWidth());
    }

    // Moves a slider or the scroll bar as the user would: the control's value changes, then
    // the toolkit sends the scroll event.
    void Scroll(wxControl* control, int position, wxEventType type = wxEVT_SCROLL_THUMBTRACK)
    {
        int orientation = wxHORIZONTAL;
        if (auto* slider = dynamic_cast<wxSlider*>(control)) {
            slider->SetValue(position);
            position = slider->GetValue();
            if (slider->GetWindowStyle() & wxSL_VERTICAL)
                orientation = wxVERTICAL;
        } else if (auto* bar = dynamic_cast<wxScrollBar*>(control)) {
            bar->SetThumbPosition(position);
            position = bar->GetThumbPosition();
        }
        wxScrollEvent event(type, control->GetId(), position, orientation);
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
    }

    // A mouse event at (x, y) of the graph's client area as the toolkit sends it; a wheel event
    // turns by rotation (120 a notch), with Shift held if shift.
    void GraphMouse(wxEventType type, int x, int y, int rotation = 0, bool shift = false)
    {
        QVGraph* graph = post->GetGraph();
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetShiftDown(shift);
        event.SetEventObject(graph);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        graph->GetEventHandler()->ProcessEvent(event);
    }

    // The graph drawn into a bitmap 400 pixels wide and 220 high.
    wxImage DrawGraph() { return RenderGraph(*post->GetGraph(), 400, 220); }
    // Where that drawing puts the traces, inside the axes.
    wxRect DrawnArea() { return GraphPlotArea(*post->GetGraph(), 400, 220); }
    void Check(int id, bool value) { SetCheckBox(post, id, value); }
};

// A slider offers exactly minimum..maximum; one with a single value is held there and disabled,
// since the toolkit cannot show a one-value range.
void CheckRange(wxSlider* slider, int minimum, int maximum)
{
    EXPECT_EQ(slider->GetMin(), minimum);
    if (minimum == maximum) {
        EXPECT_EQ(slider->GetValue(), minimum);
        EXPECT_FALSE(slider->IsEnabled());
    } else {
        EXPECT_EQ(slider->GetMax(), maximum);
        EXPECT_TRUE(slider->IsEnabled());
    }
}

#define ExpectRange(slider, minimum, maximum)                                                      \
    do {                                                                                           \
        SCOPED_TRACE(#slider " range");                                                            \
        CheckRange(slider, minimum, maximum);                                                      \
    } while (0)

std::string Rgb(const wxImage& image, int x, int y)
{
    return std::to_string(image.GetRed(x, y)) + " " + std::to_string(image.GetGreen(x, y)) + " " +
           std::to_string(image.GetBlue(x, y));
}

TEST_F(PostWindow, ShowsTheLoadedFile)
{
    EXPECT_EQ(Open(fivePoints), "");
    EXPECT_TRUE(post->IsReady());
    EXPECT_EQ(post->GetTitle(),
              "Quorvex (Trel 3) - Post Collection Data Selection (" + dir + "/data.dat)");
    EXPECT_EQ(post->GetPointCount(), 5);
    EXPECT_EQ(post->GetChannels(), 1);
    EXPECT_EQ(post->GetTable()[4][0].y, 460.0f);
    EXPECT_EQ(Status(), "5 points read");
    EXPECT_GE(post->GetMinSize().GetWidth(), 600);
    EXPECT_GE(post->GetMinSize().GetHeight(), 500);

    EXPECT_EQ(Entry(BaselineTextId)->GetValue(), "440.00");
    EXPECT_EQ(Entry(ThresholdTextId)->GetValue(), "21");
    EXPECT_EQ(post->FindWindow(OffsetTextId), nullptr);
    EXPECT_EQ(Label("Channel 2 Offset"), "");
    EXPECT_EQ(Label("Baseline Frequency"), "Baseline Frequency (Hz)");
    EXPECT_EQ(Label("Peak Threshold"), "Peak Threshold (Hz)");

    wxSlider* baseline = BaselineSlider();
    ExpectRange(baseline, 439, 461);
    EXPECT_EQ(baseline->GetValue(), 440);
    EXPECT_TRUE(baseline->GetWindowStyle() & wxSL_VERTICAL);
    EXPECT_TRUE(baseline->GetWindowStyle() & wxSL_INVERSE);

    // The thumb covers the rows in view: all five.
    wxScrollBar* bar = StartXBar();
    EXPECT_EQ(bar->GetThumbPosition(), 0);
    EXPECT_EQ(bar->GetThumbSize(), 5);
    EXPECT_EQ(bar->GetRange(), 5);
    EXPECT_EQ(bar->GetPageSize(), 5);
    EXPECT_EQ(Label("Start X"), "Start X");
    EXPECT_EQ(Label("Graph width"), "Graph width");
    EXPECT_EQ(Shown(), "0 +5 / 0 +5");

    wxSlider* width = WidthSlider();
    ExpectRange(width, 2, 5);
    EXPECT_EQ(width->GetValue(), 5);
    EXPECT_TRUE(Control<wxCheckBox>(AutoscaleId)->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(DriftId)->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(ValleysId)->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(FitId)->GetValue());
    // Rows without times have no period in seconds to give: it is chosen in rows.
    EXPECT_EQ(Entry(DriftPeriodTextId)->GetValue(), "");
    EXPECT_FALSE(Entry(DriftPeriodTextId)->IsEnabled());
    // Alt+D, Alt+V, Alt+F and Alt+A reach them; Alt+G and Alt+R the buttons.
    EXPECT_EQ(Control<wxCheckBox>(DriftId)->GetLabel(), "&Drifting baseline");
    EXPECT_EQ(Control<wxCheckBox>(ValleysId)->GetLabel(), "Significant &valleys only");
    EXPECT_EQ(Control<wxCheckBox>(FitId)->GetLabel(), "&Fit fused peaks");
    EXPECT_EQ(Control<wxCheckBox>(AutoscaleId)->GetLabel(), "&Autoscale");
    EXPECT_EQ(post->FindWindow(GenerateId)->GetLabel(), "&Generate Report");
    EXPECT_EQ(post->FindWindow(ReturnId)->GetLabel(), "&Return to Main Menu");

    QVGraph* graph = post->GetGraph();
    EXPECT_EQ(graph->GetPointCount(), 5);
    EXPECT_EQ(graph->GetStartX(), 0);
    EXPECT_EQ(graph->GetGraphWidth(), 5);
    EXPECT_EQ(graph->GetBaseline(), 440.0f);
    EXPECT_EQ(graph->GetThreshold(), 21);

    // The view runs from 439 Hz (the area's bottom) to 461 Hz (its top row), and its points
    // over the area's width: the baseline lies 1 Hz above the bottom, the threshold 21 Hz above
    // it on the top row, and the third point (450 Hz) on the middle column and row.
    const wxRect a = DrawnArea();
    ASSERT_GT(a.GetLeft(), 0);
    const auto row = [&](double hz) {
        return a.GetTop() + int(a.height - (hz - 439) * a.height / 22);
    };
    const int column = a.GetLeft() + a.width / 2;
    const wxImage image = DrawGraph();
    EXPECT_EQ(Rgb(image, column + 20, row(440)), "200 0 0");
    EXPECT_EQ(Rgb(image, column + 20, a.GetTop()), "0 0 200");
    EXPECT_EQ(Rgb(image, column, row(450)), "0 200 0");
    EXPECT_EQ(Rgb(image, column + 20, row(445)), "0 0 0");
    EXPECT_EQ(post->GetGraph()->AxisText(400, 220).BeforeFirst(';').Left(7), "Hz: 440");
}

TEST_F(PostWindow, FractionalFirstLineStartsTheSliderTruncated)
{
    EXPECT_EQ(Open("0\t440.7\n1\t470.0\n2\t455.0\n"), "");
    EXPECT_EQ(Entry(BaselineTextId)->GetValue(), "440.70");
    EXPECT_EQ(BaselineSlider()->GetValue(), 440);
    EXPECT_EQ(post->GetGraph()->GetBaseline(), 440.0f);
}

TEST_F(PostWindow, TwoChannelsStartWithTheFirstLinesOffset)
{
    EXPECT_EQ(Open("0\t440.000000\t445.000000\n1\t450.000000\t452.000000\n"), "");
    EXPECT_EQ(post->GetChannels(), 2);
    EXPECT_EQ(Label("Channel 2 Offset"), "Channel 2 Offset (Hz)");
    wxTextCtrl* offset = Entry(OffsetTextId);
    ASSERT_NE(offset, nullptr);
    // Channel 1 minus channel 2 of the first line: channel 2 starts on channel 1.
    EXPECT_EQ(offset->GetValue(), "-5.00");
    EXPECT_EQ(post->GetGraph()->GetChannel2Offset(), -5.0f);
    EXPECT_EQ(post->GetGraph()->GetBaseline(), 440.0f);

    const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"7.5", 7.5f}, {"abc", 7.5f}, {"-2", -2.0f}, {"3 ", -2.0f},
        {" 3", 3.0f},  {"", 3.0f},    {"inf", 3.0f}, {"1e40", 3.0f}, // no float holds it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("offset text \"") + c.text + "\"");
        offset->SetValue(c.text);
        EXPECT_EQ(post->GetGraph()->GetChannel2Offset(), c.expected);
        EXPECT_EQ(offset->GetValue(), c.text);
    }
}

// Channel 2 is drawn with its offset added; the view and the baseline slider cover the traces
// as drawn, at the start and after another offset is typed, and the baseline stays.
TEST_F(PostWindow, ViewFollowsChannel2AsDrawn)
{
    std::ofstream("default.cfg", std::ios::app) << "right_plot_color 0 200 200\n"
                                                   "right_plot_width 3\n";
    // Channel 2 is channel 1 shifted by 220 Hz but for rows 1 and 3, so that it shows beside it.
    EXPECT_EQ(Open("0\t440\t660\n1\t450\t680\n2\t440\t660\n3\t445\t662\n"), "");
    const auto channel2Pixels = [&] {
        const wxImage image = DrawGraph();
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                count += Rgb(image, x, y) == "0 200 200";
        return count;
    };
    const struct {
        const char* offset; // typed; null for the window's own start
        float inUse;
        int sliderMin, sliderMax;
    } cases[] = {
        // drawn at 440 .. 460 with channel 1: margin 1
        {nullptr, -220.0f, 439, 461},
        // 660 .. 680 beside 440 .. 450: span 440 .. 680, margin 12
        {"0", 0.0f, 428, 692},
        // 960 .. 980: span 440 .. 980, margin 27
        {"300", 300.0f, 413, 1007},
        // 60 .. 80, below channel 1: span 60 .. 450, margin 19.5
        {"-600", -600.0f, 40, 469},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset ? c.offset : "start");
        if (c.offset)
            Entry(OffsetTextId)->SetValue(c.offset);
        EXPECT_EQ(post->GetGraph()->GetChannel2Offset(), c.inUse);
        EXPECT_EQ(post->GetGraph()->GetBaseline(), 440.0f);
        ExpectRange(BaselineSlider(), c.sliderMin, c.sliderMax);
        EXPECT_EQ(BaselineSlider()->GetValue(), 440);
        EXPECT_GT(channel2Pixels(), 0) << "channel 2 is out of view";
    }
}

// An entry that does not parse changes nothing; it is marked, and its tooltip names what is in
// use, until it parses again.
TEST_F(PostWindow, EntriesThatDoNotParseAreMarked)
{
    Open("0\t440\t445\n1\t450\t452\n");
    const wxColour normal = Entry(BaselineTextId)->GetBackgroundColour();
    const struct {
        int id;
        const char* text;
        bool valid;
        const char* tip;
    } cases[] = {
        {BaselineTextId, "abc", false, "Not a number; in use: 440.00 Hz"},
        {BaselineTextId, "441.5", true, ""},
        {BaselineTextId, "", false, "Not a number; in use: 441.50 Hz"},
        {ThresholdTextId, "0.2", false, "Not a whole number; in use: 21 Hz"},
        {ThresholdTextId, "12", true, ""},
        {ThresholdTextId, "12abc", false, "Not a whole number; in use: 12 Hz"},
        {OffsetTextId, "x", false, "Not a number; in use: -5.00 Hz"},
        {OffsetTextId, "2.25", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" in entry " + std::to_string(c.id));
        wxTextCtrl* entry = Entry(c.id);
        entry->SetValue(c.text);
        EXPECT_EQ(entry->GetValue(), c.text);
        EXPECT_EQ(entry->GetBackgroundColour() == normal, c.valid);
        EXPECT_EQ(entry->GetToolTipText(), c.tip);
    }
    // The slider puts a number in the baseline entry, which is then valid again.
    Entry(BaselineTextId)->SetValue("abc");
    Scroll(BaselineSlider(), 445);
    EXPECT_EQ(Entry(BaselineTextId)->GetValue(), "445.00");
    EXPECT_EQ(Entry(BaselineTextId)->GetBackgroundColour(), normal);
    EXPECT_EQ(Entry(BaselineTextId)->GetToolTipText(), "");
}

// The point under the mouse shows in the status bar, in the post-collection graph and in the
// report's: its row, its seconds when a run record beside the file gives them, and its value.
TEST_F(PostWindow, MouseReadoutInBothGraphs)
{
    const auto pointAtMiddle = [](QVGraph* graph) {
        graph->SetClientSize(400, 200);
        const wxRect area = graph->PlotAreaOnScreen();
        wxMouseEvent event(wxEVT_MOTION);
        // The middle row of a view of 5 points.
        event.SetPosition(wxPoint(area.GetLeft() + area.GetWidth() / 2, 100));
        event.SetEventObject(graph);
        graph->GetEventHandler()->ProcessEvent(event);
    };
    const struct {
        const char* what;
        double secondsPerLine; // 0: no run record
        const char* post;
        const char* report;
    } cases[] = {
        {"no run record", 0, "Row 2: channel 1 450.00 Hz", "Row 1: channel 1 450.00 Hz"},
        // Row r written (r + 1) x 0.5 s after the start; the report's row 1 is the file's row 2.
        {"a run record", 0.5, "Row 2, 1.500 s: channel 1 450.00 Hz",
         "Row 1, 1.500 s: channel 1 450.00 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("data.dat.json");
        if (c.secondsPerLine > 0) {
            RunRecord record;
            record.channels = 1;
            record.sampleRate = 22050;
            record.periodMs = 250;
            record.pointsAvg = 2;
            record.secondsPerLine = c.secondsPerLine;
            std::string error;
            ASSERT_TRUE(WriteRunRecord("data.dat", record, &error)) << error;
        }
        Open(fivePoints);
        pointAtMiddle(post->GetGraph());
        EXPECT_EQ(Readout(), c.post);
        EXPECT_EQ(Status(), "5 points read"); // the read-out has its own field

        // The report of rows 1 .. 3: its middle row is row 1 of the selection.
        Scroll(WidthSlider(), 3);
        Scroll(StartXBar(), 1);
        ClickButton(post, GenerateId);
        ASSERT_NE(post->GetReport(), nullptr);
        pointAtMiddle(post->GetReport()->GetGraph());
        EXPECT_EQ(post->GetReport()->GetStatusBar()->GetStatusText(0), c.report);
        // Its axes count the selection's rows, or give the file's seconds.
        const wxString axes = post->GetReport()->GetGraph()->AxisText(400, 200);
        EXPECT_NE(axes.Find(c.secondsPerLine > 0 ? "; s: " : "; row: 0 1 2"), wxNOT_FOUND) << axes;
        post->Close(true);
        wxTheApp->ProcessIdle();
    }
    std::remove("data.dat.json");
}

// Problems of the settings file are counted in the status bar, listed in the band above, and
// printed on stderr.
TEST_F(PostWindow, SettingsProblemsShowInTheStatusBar)
{
    std::ofstream("default.cfg") << "sample_rate 123\npeak_threshold 21\n";
    const std::string printed = Open(fivePoints);
    EXPECT_EQ(printed.rfind("Error: invalid value for rate \"123\".\n", 0), 0u) << printed;
    EXPECT_EQ(Status(), "5 points read - default.cfg: 1 problem");
    // Readable once the window has its size, also where no window manager sizes it.
    YieldFor(40);
    ExpectStatusReadable(post->GetStatusBar());
    SettingsNotice* band = nullptr;
    for (wxWindow* child : post->GetChildren())
        if (auto* found = dynamic_cast<SettingsNotice*>(child))
            band = found;
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->IsShown());
    band->ShowDetails();
    ASSERT_NE(band->GetDetails(), nullptr);
    auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", band->GetDetails()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue().ToStdString(), printed);
    post->Close(true);
    wxTheApp->ProcessIdle();

    // No settings file is no error: the defaults are a normal way to run. Standard error keeps
    // its lines.
    std::remove("default.cfg");
    EXPECT_EQ(Open(fivePoints), "Error opening file default.cfg.\nError opening configuration "
                                "file.  Default configuration will be used.\n");
    EXPECT_EQ(Status(), "5 points read - no default.cfg: the defaults are in use");
}

// The scroll bar's thumb covers the rows in view, so it never runs past the last row; the width
// slider spans every width, and a view widened past the last row moves back.
TEST_F(PostWindow, ScrollBarThumbCoversTheView)
{
    std::string data;
    for (int i = 0; i < 100; ++i)
        data += std::to_string(i) + "\t" + std::to_string(400 + i % 7) + ".0\n";
    Open(data);
    wxScrollBar* bar = StartXBar();
    Scroll(WidthSlider(), 20);
    EXPECT_EQ(Shown(), "0 +20 / 0 +20");
    EXPECT_EQ(bar->GetThumbSize(), 20);
    EXPECT_EQ(bar->GetRange(), 100);
    EXPECT_EQ(bar->GetPageSize(), 20);
    Scroll(bar, 70);
    EXPECT_EQ(Shown(), "70 +20 / 70 +20");
    Scroll(bar, 95); // the toolkit stops the thumb at the last screen
    EXPECT_EQ(Shown(), "80 +20 / 80 +20");
    EXPECT_EQ(bar->GetThumbPosition(), 80);
    ExpectRange(WidthSlider(), 2, 100);
    Scroll(WidthSlider(), 50); // wider at the end: the view moves back
    EXPECT_EQ(Shown(), "50 +50 / 50 +50");
    EXPECT_EQ(bar->GetThumbPosition(), 50);
    EXPECT_EQ(bar->GetThumbSize(), 50);
    Scroll(WidthSlider(), 10);
    EXPECT_EQ(Shown(), "50 +10 / 50 +10");
    ExpectRange(WidthSlider(), 2, 100);
}

// The graph follows a thumb while it is dragged, and every other kind of move as well.
TEST_F(PostWindow, EveryScrollEventTypeMovesTheView)
{
    std::string data;
    for (int i = 0; i < 30; ++i)
        data += std::to_string(i) + "\t" + std::to_string(400 + i) + ".0\n";
    Open(data);
    QVGraph* graph = post->GetGraph();
    Scroll(WidthSlider(), 10); // room for the thumb to move
    int step = 0;
    for (wxEventType type : scrollTypes) {
        SCOPED_TRACE("event type " + std::to_string(step));
        ++step;
        Scroll(StartXBar(), step, type);
        EXPECT_EQ(graph->GetStartX(), step);
        EXPECT_EQ(Entry(StartTextId)->GetValue(), std::to_string(step));
        Scroll(WidthSlider(), 2 + step, type);
        EXPECT_EQ(graph->GetGraphWidth(), 2 + step);
        Scroll(BaselineSlider(), 400 + step, type);
        EXPECT_EQ(graph->GetBaseline(), 400.0f + step);
    }
}

TEST_F(PostWindow, BaselineSliderSetsTheGraphAndTheEntryOnly)
{
    Open(fivePoints);
    int textEvents = 0;
    Entry(BaselineTextId)->Bind(wxEVT_TEXT, [&](wxCommandEvent& event) {
        ++textEvents;
        event.Skip();
    });
    Scroll(BaselineSlider(), 450);
    EXPECT_EQ(post->GetGraph()->GetBaseline(), 450.0f);
    EXPECT_EQ(Entry(BaselineTextId)->GetValue(), "450.00");
    EXPECT_EQ(textEvents, 0);      // the entry was updated without a text event
    Scroll(BaselineSlider(), 500); // beyond the range: the slider stops at 461
    EXPECT_EQ(post->GetGraph()->GetBaseline(), 461.0f);
    EXPECT_EQ(Entry(BaselineTextId)->GetValue(), "461.00");
}

// Each text the user leaves in the entry is applied as soon as it is a complete number.
TEST_F(PostWindow, BaselineEntryFollowsTheTyping)
{
    Open(fivePoints);
    wxTextCtrl* entry = Entry(BaselineTextId);
    const struct {
        const char* text;
        float graph;
        int slider;
    } cases[] = {
        {"4", 4.0f, 439},       {"45", 45.0f, 439},    {"450", 450.0f, 450},
        {"12abc", 450.0f, 450}, {"", 450.0f, 450},     {"445.5", 445.5f, 445},
        {" 30", 30.0f, 439},    {"455 ", 30.0f, 439},  {"-10", -10.0f, 439},
        {"1000", 1000.0f, 461}, {"nan", 1000.0f, 461}, {"445,5", 1000.0f, 461},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("baseline text \"") + c.text + "\"");
        entry->SetValue(c.text);
        EXPECT_EQ(post->GetGraph()->GetBaseline(), c.graph);
        EXPECT_EQ(BaselineSlider()->GetValue(), c.slider);
        EXPECT_EQ(entry->GetValue(), c.text); // the entry keeps what was typed
    }
}

TEST_F(PostWindow, ThresholdEntryTakesWholeIntegersOnly)
{
    Open(fivePoints);
    wxTextCtrl* entry = Entry(ThresholdTextId);
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"12abc", 25}, {"", 25}, {"30.5", 25}, {" 30", 30},         {"30 ", 25},
        {"-10", 25},   {"0", 0}, {"40", 40},   {"99999999999", 25}, {"0x10", 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("threshold text \"") + c.text + "\"");
        entry->SetValue("25");
        ASSERT_EQ(post->GetGraph()->GetThreshold(), 25);
        entry->SetValue(c.text);
        EXPECT_EQ(post->GetGraph()->GetThreshold(), c.expected);
        EXPECT_EQ(entry->GetValue(), c.text);
    }
}

TEST_F(PostWindow, GenerateReportHandsOverTheViewAndComesBackUnchanged)
{
    // Baseline 100 with peaks at rows 3, 16 (inside rows 10 to 29), 29 (cut off by the end of
    // the view) and 36.
    std::string data;
    for (int i = 0; i < 40; ++i) {
        const bool peak = i == 3 || i == 16 || i == 29 || i == 36;
        data += std::to_string(i) + "\t" + (peak ? "150.0" : "100.0") + "\n";
    }
    Open(data);
    Scroll(WidthSlider(), 20);
    Scroll(StartXBar(), 10);
    Entry(ThresholdTextId)->SetValue("25");
    QVGraph* graph = post->GetGraph();
    ASSERT_EQ(graph->GetStartX(), 10);
    ASSERT_EQ(graph->GetGraphWidth(), 20);

    ClickButton(post, GenerateId);
    Frm_Report* report = post->GetReport();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->IsShown());
    EXPECT_FALSE(post->IsShown());
    EXPECT_EQ(report->GetParent(), post);
    EXPECT_EQ(report->GetGraph()->GetPointCount(), 20);
    EXPECT_EQ(report->GetReportString(), "--------------- BEGIN PEAK REPORT ---------------"
                                         "\nPEAKS FOR CHANNEL 0 ---------------------------\n"
                                         "1 - Peak found between 5 7\n"
                                         "Area of integration: 50.00\n"
                                         "Percentage of total area: 100.00%\n\n"
                                         "1 peaks found\n"
                                         "---------------- END PEAK REPORT ----------------");

    ClickButton(post, GenerateId); // a second report never opens beside the first
    EXPECT_EQ(post->GetReport(), report);

    ClickButton(report, Frm_Report::ID_RETURN); // "Return to Post-Collection"
    wxTheApp->ProcessIdle();
    EXPECT_EQ(post->GetReport(), nullptr);
    EXPECT_TRUE(post->IsShown());
    EXPECT_EQ(host->child, post);
    EXPECT_TRUE(host->closeIds.empty());
    EXPECT_EQ(graph->GetStartX(), 10);
    EXPECT_EQ(graph->GetGraphWidth(), 20);
    EXPECT_EQ(graph->GetThreshold(), 25);
    EXPECT_EQ(graph->GetBaseline(), 100.0f);
    EXPECT_EQ(Shown(), "10 +20 / 10 +20");
    EXPECT_EQ(Status(), "40 points read");
}

TEST_F(PostWindow, ClosingWithAReportOpenEndsBoth)
{
    Open(fivePoints);
    ClickButton(post, GenerateId);
    ASSERT_NE(post->GetReport(), nullptr);
    const int postId = post->GetId();
    post->Close(true);
    EXPECT_EQ(host->closeIds, std::vector<int>{postId});
    EXPECT_EQ(host->child, nullptr);
    wxTheApp->ProcessIdle(); // the sanitizer run catches a report that outlives the table
}

TEST_F(PostWindow, ReturnButtonHandsTheWindowBack)
{
    Open(fivePoints);
    const int postId = post->GetId();
    ClickButton(post, ReturnId);
    EXPECT_EQ(host->closeIds, std::vector<int>{postId});
    EXPECT_EQ(host->child, nullptr);
}

// A file with fewer than two points is narrower than the narrowest view: the window still
// opens with usable controls, and no report reads past its last row.
TEST_F(PostWindow, FilesTooSmallForAReport)
{
    const struct {
        const char* what;
        const char* text;
        int points;
        int sliderMin, sliderMax;
        const char* baseline;
    } cases[] = {
        {"empty file", "", 0, 0, 0, "0.00"},
        {"one line", "0\t440.000000\n", 1, 440, 440, "440.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Open(c.text), "");
        EXPECT_TRUE(post->IsReady());
        EXPECT_EQ(post->GetPointCount(), c.points);
        EXPECT_EQ(post->GetChannels(), c.points);
        EXPECT_EQ(post->FindWindow(OffsetTextId), nullptr);
        EXPECT_EQ(Status(), std::to_string(c.points) + " points read");
        ExpectRange(BaselineSlider(), c.sliderMin, c.sliderMax);
        EXPECT_EQ(BaselineSlider()->GetValue(), c.sliderMin);
        EXPECT_EQ(Entry(BaselineTextId)->GetValue(), c.baseline);
        ExpectRange(WidthSlider(), 2, 2);
        EXPECT_EQ(Entry(WidthTextId)->GetValue(), std::to_string(c.points));
        EXPECT_EQ(StartXBar()->GetThumbPosition(), 0);

        testing::internal::CaptureStderr();
        for (wxEventType type : scrollTypes) {
            Scroll(StartXBar(), 1, type);
            Scroll(WidthSlider(), 3, type);
            Scroll(BaselineSlider(), 1000, type);
        }
        Entry(BaselineTextId)->SetValue("450");
        Entry(ThresholdTextId)->SetValue("10");
        wxYield(); // let the graph paint
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(post->GetGraph()->GetStartX(), 0);
        EXPECT_EQ(post->GetGraph()->GetGraphWidth(), 2);
        ExpectRange(WidthSlider(), 2, 2);

        ClickButton(post, GenerateId);
        EXPECT_EQ(post->GetReport(), nullptr);
        EXPECT_TRUE(post->IsShown());
        EXPECT_EQ(Status(),
                  "No report: the view needs 2 points, the file has " + std::to_string(c.points));

        post->Close(true);
        EXPECT_EQ(host->child, nullptr);
        wxTheApp->ProcessIdle();
    }
}

TEST_F(PostWindow, TwoPointsMakeTheSmallestReport)
{
    Open("0 100\n1 100\n");
    EXPECT_EQ(StartXBar()->GetRange(), 2);
    EXPECT_EQ(StartXBar()->GetThumbSize(), 2);
    ExpectRange(WidthSlider(), 2, 2);
    ClickButton(post, GenerateId);
    ASSERT_NE(post->GetReport(), nullptr);
    EXPECT_EQ(post->GetReport()->GetGraph()->GetPointCount(), 2);
}

// A value near the top of the float range still opens the window, with a slider the toolkit
// can hold; one beyond it is refused with its line, as quorvex-cli check refuses it.
TEST_F(PostWindow, HugeValuesOpenASaneSlider)
{
    EXPECT_EQ(Open("0 440\n1 340000000000000000000000000000000000000\n2 450\n"), "");
    ExpectRange(BaselineSlider(), -1000000000, 1000000000);
    EXPECT_EQ(BaselineSlider()->GetValue(), 440);
    Entry(BaselineTextId)->SetValue("1e30"); // beyond the slider, within a float
    EXPECT_EQ(BaselineSlider()->GetValue(), 1000000000);
    EXPECT_EQ(post->GetGraph()->GetBaseline(), 1e30f);
    testing::internal::CaptureStderr();
    DrawGraph();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Values far beyond what an int holds get a vertical span and numbers that cover them, whether
// the span comes from the whole file, the rows in view, channel 2's offset or a zoom: nothing is
// cut at 2^31 Hz or wraps round.
TEST_F(PostWindow, HugeValuesGetASpanThatCoversThem)
{
    const std::string e38 = std::string(38, '0');
    const std::string lines = "0 33" + std::string(37, '0') + " 1\n1 332" + std::string(36, '0') +
                              " 2\n2 331" + std::string(36, '0') + " 3\n3 3" + std::string(9, '0') +
                              " 4\n4 31" + std::string(8, '0') + " 5\n5 305" + std::string(7, '0') +
                              " 6\n";
    ASSERT_EQ(Open(lines), "");
    QVGraph* graph = post->GetGraph();
    // What the graph's vertical span and its Hz numbers should cover, as drawn.
    const auto expectCovers = [&](double low, double high) {
        const double y0 = graph->GetY0(), top = y0 + graph->GetGraphHeight();
        EXPECT_LE(y0, low);
        EXPECT_GE(top, high);
        EXPECT_LE(top - y0, (high - low) * 1.2 + 1.0); // a margin, not the int range
        std::istringstream words(graph->AxisText(400, 220).BeforeFirst(';').ToStdString());
        std::string word;
        words >> word;
        EXPECT_EQ(word, "Hz:");
        int labels = 0;
        while (words >> word) {
            SCOPED_TRACE(word);
            const double value = std::stod(word);
            EXPECT_GE(value, y0 - (top - y0) * 1e-9);
            EXPECT_LE(value, top + (top - y0) * 1e-9);
            labels++;
        }
        EXPECT_GE(labels, 2);
    };
    const double a = 3.3e38, b = 3.32e38;
    {
        SCOPED_TRACE("the whole file");
        expectCovers(3.05e9, static_cast<float>(b));
    }
    {
        SCOPED_TRACE("the rows near 3.3e38 in view");
        Entry(WidthTextId)->SetValue("3");
        expectCovers(static_cast<float>(a), static_cast<float>(b));
    }
    {
        SCOPED_TRACE("the rows near 3e9 in view, channel 2 moved there");
        Entry(StartTextId)->SetValue("3");
        Entry(OffsetTextId)->SetValue("3000000000");
        expectCovers(3e9, 3.1e9);
    }
    {
        SCOPED_TRACE("channel 2 moved far below");
        Entry(WidthTextId)->SetValue("6");
        Entry(StartTextId)->SetValue("0");
        Entry(OffsetTextId)->SetValue("-3" + e38);
        expectCovers(static_cast<float>(1.0f + static_cast<float>(-3e38)), static_cast<float>(b));
    }
    {
        SCOPED_TRACE("zoomed out with Shift and the wheel");
        const double before = graph->GetGraphHeight();
        const wxRect area = graph->PlotAreaOnScreen();
        GraphMouse(wxEVT_MOUSEWHEEL, area.GetLeft() + 10, area.GetTop() + area.GetHeight() / 2,
                   -120, true);
        EXPECT_NEAR(graph->GetGraphHeight(), before / 0.8, before * 1e-6);
    }
    testing::internal::CaptureStderr();
    DrawGraph();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A report whose numbers no float holds (the channel 2 offset of the first line, 3e38, takes a
// later 3e38 to 6e38; an area of 6e38) is refused in the status bar and on stderr, naming the
// place, and no report window opens; within the range the report is made.
TEST_F(PostWindow, AReportBeyondTheFloatRangeIsRefusedInOneLine)
{
    const std::string big = "3" + std::string(38, '0');
    const struct {
        const char* what;
        std::string text;
        const char* refusal; // null: the report opens
    } cases[] = {
        {"an offset value beyond the range",
         "0 " + big + " 1\n1 " + big + " 1\n2 0 " + big + "\n3 0 0\n",
         "row 2, channel 2: the processed value is beyond what a single-precision value holds "
         "(3.4e38)"},
        {"an area beyond the range", "0 0\n1 " + big + "\n2 " + big + "\n3 0\n4 0\n",
         "peak 1 of channel 1 (rows 0-3): its area is beyond what a single-precision value holds "
         "(3.4e38)"},
        {"an area of 3e38", "0 0\n1 " + big + "\n2 0\n3 0\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Open(c.text), "");
        Entry(BaselineTextId)->SetValue("0");
        testing::internal::CaptureStderr();
        ClickButton(post, GenerateId);
        const std::string printed = testing::internal::GetCapturedStderr();
        if (!c.refusal) {
            EXPECT_EQ(printed, "");
            ASSERT_NE(post->GetReport(), nullptr);
            EXPECT_NE(post->GetReport()->GetPeaks().text.find("Area of integration: 3000000"),
                      std::string::npos);
        } else {
            EXPECT_EQ(printed, std::string("No report: ") + c.refusal + "\n");
            EXPECT_EQ(Status(), std::string("No report: ") + c.refusal);
            EXPECT_EQ(post->GetReport(), nullptr);
            EXPECT_TRUE(post->IsShown());
        }
        post->Close(true);
        wxTheApp->ProcessIdle();
    }
}

TEST_F(PostWindow, ValuesBeyondAFloatAreRefusedWithTheirLine)
{
    EXPECT_EQ(Open("0 440\n1 " + std::string(60, '9') + "\n2 450\n"),
              dir + "/data.dat: line 2 holds a number beyond what a single-precision value holds "
                    "(3.4e38)\n");
    EXPECT_FALSE(post->IsReady());
}

// The main menu destroys its child directly when it closes itself.
TEST_F(PostWindow, DestroyedWithAReportOpen)
{
    Open(fivePoints);
    ClickButton(post, GenerateId);
    ASSERT_NE(post->GetReport(), nullptr);
    post->Destroy();
    host->child = nullptr;
    wxTheApp->ProcessIdle(); // the sanitizer run catches a report that outlives the table
    EXPECT_TRUE(host->GetChildren().empty());
}

TEST_F(PostWindow, UnreadableFileLeavesAnEmptyFrame)
{
    const std::string missing = dir + "/missing.dat";
    EXPECT_EQ(OpenFile(missing),
              "Error opening file " + missing + ".\nError loading input file " + missing + "\n");
    EXPECT_FALSE(post->IsReady());
    EXPECT_EQ(post->GetTitle(),
              "Quorvex (Trel 3) - Post Collection Data Selection (" + missing + ")");
    EXPECT_TRUE(post->GetChildren().empty());
    EXPECT_EQ(post->GetStatusBar(), nullptr);
    EXPECT_EQ(post->GetGraph(), nullptr);
    EXPECT_EQ(post->GetTable(), nullptr);
    const int postId = post->GetId();
    post->Close(true); // closing it returns to the menu
    EXPECT_EQ(host->closeIds, std::vector<int>{postId});
    EXPECT_EQ(host->child, nullptr);
}

// Entries show and read "." as the decimal separator even under a locale with a decimal comma.
TEST_F(PostWindow, NumbersUseAPointWhateverTheProcessLocale)
{
    const std::string previous = setlocale(LC_NUMERIC, nullptr);
    const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    bool found = false;
    for (const char* name : commaLocales)
        if (setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    Open("0\t440.7\t445.2\n1\t450.0\t452.0\n");
    const std::string baseline = Entry(BaselineTextId)->GetValue().ToStdString();
    const std::string offset = Entry(OffsetTextId)->GetValue().ToStdString();
    Entry(BaselineTextId)->SetValue("445.5");
    const float typed = post->GetGraph()->GetBaseline();
    setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(baseline, "440.70");
    EXPECT_EQ(offset, "-4.50");
    EXPECT_EQ(typed, 445.5f);
}

// Start and width can be typed; each typed value is taken as it stands and the other gives way
// at the end of the file; a value that is not a row is marked and changes nothing.
TEST_F(PostWindow, StartAndWidthCanBeTyped)
{
    std::string data;
    for (int i = 0; i < 100; ++i)
        data += std::to_string(i) + "\t" + std::to_string(400 + i % 9) + ".0\n";
    Open(data);
    const wxColour normal = Entry(StartTextId)->GetBackgroundColour();
    const struct {
        int id;
        const char* text;
        const char* shown; // entries, then the graph
        const char* tip;   // empty: valid
    } cases[] = {
        {WidthTextId, "30", "0 +30 / 0 +30", ""},
        {StartTextId, "50", "50 +30 / 50 +30", ""},
        {StartTextId, "90", "90 +10 / 90 +10", ""}, // the width gives way at the end
        {WidthTextId, "40", "60 +40 / 60 +40", ""}, // the start gives way
        {WidthTextId, "1", "60 +40 / 60 +40", "Not a number of rows from 2 to 100; in use: 40"},
        {WidthTextId, "101", "60 +40 / 60 +40", "Not a number of rows from 2 to 100; in use: 40"},
        {StartTextId, "99", "60 +40 / 60 +40", "Not a row from 0 to 98; in use: 60"},
        {StartTextId, "-1", "60 +40 / 60 +40", "Not a row from 0 to 98; in use: 60"},
        {StartTextId, "1e3", "60 +40 / 60 +40", "Not a row from 0 to 98; in use: 60"},
        {StartTextId, "", "60 +40 / 60 +40", "Not a row from 0 to 98; in use: 60"},
        {StartTextId, "5", "5 +40 / 5 +40", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" in entry " + std::to_string(c.id));
        Entry(c.id)->SetValue(c.text);
        const std::string shown = Shown();
        // The entry being typed in keeps what was typed.
        EXPECT_EQ(Entry(c.id)->GetValue(), c.text);
        const std::string typedOne = c.id == StartTextId ? "start" : "width";
        if (*c.tip == '\0') {
            EXPECT_EQ(shown, c.shown);
        } else {
            const std::string expected = c.shown;
            EXPECT_EQ(shown.substr(shown.find('/')), expected.substr(expected.find('/')));
        }
        EXPECT_EQ(Entry(c.id)->GetToolTipText(), c.tip);
        EXPECT_EQ(Entry(c.id)->GetBackgroundColour() == normal, *c.tip == '\0');
    }
    // The scroll bar and slider follow.
    EXPECT_EQ(StartXBar()->GetThumbPosition(), 5);
    EXPECT_EQ(StartXBar()->GetThumbSize(), 40);
    EXPECT_EQ(WidthSlider()->GetValue(), 40);
    // Another control puts a number back into a marked entry, which is valid again.
    Entry(StartTextId)->SetValue("x");
    Scroll(StartXBar(), 7);
    EXPECT_EQ(Shown(), "7 +40 / 7 +40");
    EXPECT_EQ(Entry(StartTextId)->GetBackgroundColour(), normal);
}

// Page Up and Page Down show the screen before and after the view, wherever the focus is (on
// the width slider they used to widen it); Escape and Ctrl+W close the window.
TEST_F(PostWindow, KeysPageTheViewAndClose)
{
    std::string data;
    for (int i = 0; i < 100; ++i)
        data += std::to_string(i) + "\t" + std::to_string(400 + i % 9) + ".0\n";
    Open(data);
    Scroll(WidthSlider(), 30);
    const auto press = [&](wxWindow* focus, int key, int modifiers = wxMOD_NONE) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.m_controlDown = modifiers & wxMOD_CONTROL;
        event.m_shiftDown = modifiers & wxMOD_SHIFT;
        event.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(event);
    };
    const struct {
        const char* what;
        wxWindow* focus;
        int key, modifiers;
        const char* shown;
    } cases[] = {
        // A whole view width each time.
        {"down on the slider", WidthSlider(), WXK_PAGEDOWN, wxMOD_NONE, "30 +30 / 30 +30"},
        {"down on the graph", post->GetGraph(), WXK_PAGEDOWN, wxMOD_NONE, "60 +30 / 60 +30"},
        {"down at the end", StartXBar(), WXK_PAGEDOWN, wxMOD_NONE, "70 +30 / 70 +30"},
        {"up in an entry", Entry(BaselineTextId), WXK_PAGEUP, wxMOD_NONE, "40 +30 / 40 +30"},
        {"keypad up", post, WXK_NUMPAD_PAGEUP, wxMOD_NONE, "10 +30 / 10 +30"},
        {"up at the start", post, WXK_PAGEUP, wxMOD_NONE, "0 +30 / 0 +30"},
        {"with Ctrl: not ours", post, WXK_PAGEDOWN, wxMOD_CONTROL, "0 +30 / 0 +30"},
        {"End: the last screen", WidthSlider(), WXK_END, wxMOD_NONE, "70 +30 / 70 +30"},
        {"Home in an entry moves its caret", Entry(StartTextId), WXK_HOME, wxMOD_NONE,
         "70 +30 / 70 +30"},
        {"Home: the first screen", post->GetGraph(), WXK_HOME, wxMOD_NONE, "0 +30 / 0 +30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        press(c.focus, c.key, c.modifiers);
        EXPECT_EQ(Shown(), c.shown);
    }
    EXPECT_EQ(StartXBar()->GetThumbPosition(), 0);
    EXPECT_EQ(WidthSlider()->GetValue(), 30);

    const int postId = post->GetId();
    press(Entry(ThresholdTextId), 'W', wxMOD_CONTROL);
    EXPECT_EQ(host->closeIds, std::vector<int>{postId});
    EXPECT_EQ(host->child, nullptr);
    wxTheApp->ProcessIdle();

    Open(data);
    const int secondId = post->GetId();
    press(post->GetGraph(), WXK_ESCAPE);
    EXPECT_EQ(host->closeIds, (std::vector<int>{postId, secondId}));
    EXPECT_EQ(host->child, nullptr);
}

// A width slider and a start bar of the window's sizes and ranges, in a frame of their own
// beside it and set directly: what the screen shows of such controls when they show a view.
class ReferenceControls
{
public:
    ReferenceControls(wxFrame* beside, wxSlider* widthSlider, wxScrollBar* startBar)
        : frame(new wxFrame(nullptr, wxID_ANY, "reference controls",
                            wxPoint(beside->GetScreenRect().GetRight() + 20, 0),
                            wxSize(widthSlider->GetSize().GetWidth() + 40, 120)))
    {
        wxPanel* panel = new wxPanel(frame);
        slider = new wxSlider(panel, wxID_ANY, widthSlider->GetValue(), widthSlider->GetMin(),
                              widthSlider->GetMax(), wxPoint(0, 0), widthSlider->GetSize());
        bar = new wxScrollBar(panel, wxID_ANY, wxPoint(0, 60), startBar->GetSize());
        frame->Show();
        YieldUntil([this] { return frame->IsShownOnScreen(); });
    }
    ~ReferenceControls() { frame->Destroy(); }
    ReferenceControls(const ReferenceControls&) = delete;
    ReferenceControls& operator=(const ReferenceControls&) = delete;
    void Show(const RowView& view, int rows)
    {
        slider->SetValue(view.width);
        bar->SetScrollbar(view.start, view.width, rows, view.width);
    }
    wxSlider* slider = nullptr;
    wxScrollBar* bar = nullptr;

private:
    wxFrame* frame = nullptr;
};

// After every kind of change of the rows in view the width slider and the start bar's thumb
// show the new view, in the toolkit and on the screen (where they once stayed as they were
// until the pointer crossed them); Page Down and Page Up move one whole view width.
TEST_F(PostWindow, ControlsFollowEveryViewChange)
{
    const int rows = 10000;
    std::string data;
    for (int i = 0; i < rows; ++i)
        data += std::to_string(i) + "\t" + std::to_string(400 + i % 9) + ".0\n";
    Open(data);
    // At its smallest, so that the reference controls find room on the screen beside it.
    post->SetSize(post->GetMinSize());
    post->Move(0, 0);
    YieldUntil([this] { return post->IsShownOnScreen(); });
    PointerToCorner();
    ReferenceControls reference(post, WidthSlider(), StartXBar());
    QVGraph* graph = post->GetGraph();
    const wxRect area = graph->PlotAreaOnScreen();
    const auto key = [&](wxWindow* focus, int code) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(event);
    };
    const auto mouse = [&](wxEventType type, int x, int rotation = 0) {
        GraphMouse(type, x, area.GetTop() + 10, rotation);
    };
    const int quarter = area.GetLeft() + area.GetWidth() / 4;
    const struct {
        const char* what;
        std::function<void()> change;
        RowView shown; // width 0: whatever the gesture gives
    } steps[] = {
        {"a typed width", [&] { Entry(WidthTextId)->SetValue("1200"); }, {0, 1200}},
        {"a typed start", [&] { Entry(StartTextId)->SetValue("5000"); }, {5000, 1200}},
        {"Page Down", [&] { key(graph, WXK_PAGEDOWN); }, {6200, 1200}},
        {"Page Up", [&] { key(Entry(BaselineTextId), WXK_PAGEUP); }, {5000, 1200}},
        {"End", [&] { key(WidthSlider(), WXK_END); }, {8800, 1200}},
        {"Home", [&] { key(graph, WXK_HOME); }, {0, 1200}},
        {"the bar moved", [&] { Scroll(StartXBar(), 3000); }, {3000, 1200}},
        {"the slider moved", [&] { Scroll(WidthSlider(), 4000); }, {3000, 4000}},
        {"the wheel", [&] { mouse(wxEVT_MOUSEWHEEL, area.GetLeft(), -120); }, {3000, 5000}},
        {"a drag",
         [&] {
             mouse(wxEVT_LEFT_DOWN, quarter);
             mouse(wxEVT_MOTION, quarter + 60);
             mouse(wxEVT_LEFT_UP, quarter + 60);
         },
         {0, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const RowView view = graph->GetView();
        if (step.shown.width > 0) {
            EXPECT_EQ(view, step.shown) << view.start << " +" << view.width;
        }
        EXPECT_EQ(post->GetSelection().start, view.start);
        EXPECT_EQ(post->GetSelection().width, view.width);
        EXPECT_EQ(WidthSlider()->GetValue(), view.width);
        EXPECT_EQ(StartXBar()->GetThumbPosition(), view.start);
        EXPECT_EQ(StartXBar()->GetThumbSize(), view.width);
        reference.Show(view, rows);
        YieldFor(20); // the frames that paint both
        const wxImage slider = ShownPixels(WidthSlider());
        ASSERT_TRUE(slider.IsOk());
        EXPECT_EQ(Difference(slider, ShownPixels(reference.slider)), "") << "the slider as drawn";
        EXPECT_EQ(Difference(ShownPixels(StartXBar()), ShownPixels(reference.bar)), "")
            << "the bar as drawn";
    }
}

// "Start X" and "Graph width" stand on the lines of their entries, just left of them, however
// wide or tall the window is (at 1500 pixels wide the width box once sat a line above its
// caption).
TEST_F(PostWindow, CaptionsStayBesideTheirEntries)
{
    Open(fivePoints);
    const wxSize smallest = post->GetMinSize();
    const std::pair<const char*, int> pairs[] = {{"Start X", StartTextId},
                                                 {"Graph width", WidthTextId}};
    for (const wxSize size :
         {smallest, wxSize(1024, 600), wxSize(1280, 720), wxSize(1500, 800), wxSize(1500, 1000)}) {
        SCOPED_TRACE(std::to_string(size.GetWidth()) + " x " + std::to_string(size.GetHeight()));
        post->SetSize(size);
        post->Layout();
        wxTheApp->ProcessIdle();
        for (const auto& [caption, id] : pairs) {
            SCOPED_TRACE(caption);
            const wxWindow* text = FindText(post, caption);
            ASSERT_NE(text, nullptr);
            const wxRect label = text->GetScreenRect(), entry = Entry(id)->GetScreenRect();
            const int labelMiddle = label.GetTop() + label.GetHeight() / 2;
            const int entryMiddle = entry.GetTop() + entry.GetHeight() / 2;
            EXPECT_LE(std::abs(labelMiddle - entryMiddle), 1);
            EXPECT_GE(entry.GetLeft(), label.GetRight());
            EXPECT_LE(entry.GetLeft() - label.GetRight(), 12);
        }
    }
}

// A drag or a turn of the wheel on the graph moves the view like the controls do, and the
// controls follow.
TEST_F(PostWindow, GraphSteeringMovesTheControls)
{
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += std::to_string(i) + "\t" + std::to_string(400 + i % 9) + ".0\n";
    Open(data);
    QVGraph* graph = post->GetGraph();
    const wxRect area = graph->PlotAreaOnScreen();
    ASSERT_GT(area.GetWidth(), 100);
    const auto mouse = [&](wxEventType type, int x, int rotation = 0) {
        GraphMouse(type, x, area.GetTop() + 10, rotation);
    };
    const int left = area.GetLeft() + area.GetWidth() / 4;
    const int right = area.GetLeft() + area.GetWidth() / 2;
    mouse(wxEVT_LEFT_DOWN, left);
    mouse(wxEVT_MOTION, right);
    mouse(wxEVT_LEFT_UP, right);
    const RowView dragged = graph->GetView();
    EXPECT_NEAR(dragged.start, 250, 2);
    EXPECT_NEAR(dragged.start + dragged.width, 500, 2);
    EXPECT_EQ(Shown(), std::to_string(dragged.start) + " +" + std::to_string(dragged.width) +
                           " / " + std::to_string(dragged.start) + " +" +
                           std::to_string(dragged.width));
    EXPECT_EQ(StartXBar()->GetThumbPosition(), dragged.start);
    EXPECT_EQ(StartXBar()->GetThumbSize(), dragged.width);
    EXPECT_EQ(WidthSlider()->GetValue(), dragged.width);

    mouse(wxEVT_MOUSEWHEEL, area.GetLeft(), -120); // out around the view's first row
    EXPECT_EQ(graph->GetView().start, dragged.start);
    EXPECT_EQ(graph->GetView().width, static_cast<int>(std::lround(dragged.width / 0.8)));
    EXPECT_EQ(Entry(WidthTextId)->GetValue(), std::to_string(graph->GetView().width));
}

// With autoscale the vertical span follows the rows in view; without it, it stays.
TEST_F(PostWindow, AutoscaleFollowsTheRowsInView)
{
    // Rows 0 .. 49 at 400 .. 409 Hz, rows 50 .. 99 at 1000 Hz and more.
    std::string data;
    for (int i = 0; i < 100; ++i)
        data +=
            std::to_string(i) + "\t" + std::to_string(i < 50 ? 400 + i % 10 : 1000 + i) + ".0\n";
    Open(data);
    QVGraph* graph = post->GetGraph();
    // The whole file: 400 .. 1099 Hz with a margin of 34.95 Hz.
    EXPECT_EQ(graph->GetY0(), 365);
    EXPECT_EQ(graph->GetGraphHeight(), 768);
    Entry(WidthTextId)->SetValue("20");
    // Rows 0 .. 19: 400 .. 409 Hz, margin 0.45: up to 409 Hz, which 399 + 9 would leave out.
    EXPECT_EQ(graph->GetY0(), 399);
    EXPECT_EQ(graph->GetGraphHeight(), 10);
    Entry(StartTextId)->SetValue("60");
    EXPECT_EQ(graph->GetY0(), 1059); // 1060 .. 1079 Hz, margin 0.95
    EXPECT_EQ(graph->GetGraphHeight(), 20);

    Check(AutoscaleId, false);
    Entry(StartTextId)->SetValue("0");
    EXPECT_EQ(graph->GetY0(), 1059); // kept
    EXPECT_EQ(graph->GetGraphHeight(), 20);
    Check(AutoscaleId, true);
    EXPECT_EQ(graph->GetY0(), 399);
    EXPECT_EQ(graph->GetGraphHeight(), 10);
    // A span the user zooms to with Shift and the wheel stays: autoscale lets go of it.
    const wxRect area = graph->PlotAreaOnScreen();
    GraphMouse(wxEVT_MOUSEWHEEL, area.GetLeft() + 10, area.GetBottom() + 1, -120, true);
    EXPECT_EQ(graph->GetY0(), 399);
    EXPECT_EQ(graph->GetGraphHeight(), 13); // 10 / 0.8
    EXPECT_FALSE(Control<wxCheckBox>(AutoscaleId)->GetValue());
    Entry(StartTextId)->SetValue("60");
    EXPECT_EQ(graph->GetY0(), 399);
    EXPECT_EQ(graph->GetGraphHeight(), 13);
}

// A settings problem stays in the status bar while the mouse crosses the graph; a negative
// threshold is refused like any other bad entry.
TEST_F(PostWindow, StatusKeepsItsProblemAndNegativeThresholdsAreRefused)
{
    std::ofstream("default.cfg") << "sample_rate 123\npeak_threshold 21\n";
    Open(fivePoints);
    const std::string problem = Status();
    ASSERT_NE(problem.find("default.cfg: "), std::string::npos);
    QVGraph* graph = post->GetGraph();
    const wxRect area = graph->PlotAreaOnScreen();
    wxMouseEvent event(wxEVT_MOTION);
    event.SetPosition(wxPoint(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + 5));
    event.SetEventObject(graph);
    graph->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(Readout(), "Row 2: channel 1 450.00 Hz");
    EXPECT_EQ(Status(), problem);

    Entry(ThresholdTextId)->SetValue("-10");
    EXPECT_EQ(graph->GetThreshold(), 21);
    EXPECT_EQ(Entry(ThresholdTextId)->GetToolTipText(), "Below 0; in use: 21 Hz");
    Entry(ThresholdTextId)->SetValue("0");
    EXPECT_EQ(graph->GetThreshold(), 0);
}

// At the window's smallest, every label, entry, check box and button gets the room it asks for.
TEST_F(PostWindow, NothingIsCutOffAtTheMinimumSize)
{
    Open("0\t440.000000\t445.000000\n1\t450.000000\t452.000000\n");
    post->SetSize(post->GetMinSize());
    post->Layout();
    wxTheApp->ProcessIdle();
    std::vector<wxWindow*> stack(post->GetChildren().begin(), post->GetChildren().end());
    int checked = 0;
    while (!stack.empty()) {
        wxWindow* w = stack.back();
        stack.pop_back();
        for (wxWindow* child : w->GetChildren())
            stack.push_back(child);
        if (!dynamic_cast<wxStaticText*>(w) && !dynamic_cast<wxCheckBox*>(w) &&
            !dynamic_cast<wxTextCtrl*>(w) && !dynamic_cast<wxButton*>(w))
            continue;
        ++checked;
        SCOPED_TRACE(w->GetLabel().ToStdString());
        const wxSize best = w->GetBestSize();
        EXPECT_GE(w->GetSize().GetWidth(), best.GetWidth());
        EXPECT_GE(w->GetSize().GetHeight(), best.GetHeight());
        // Inside its panel.
        const wxRect inside(wxPoint(0, 0), w->GetParent()->GetClientSize());
        EXPECT_TRUE(inside.Contains(wxRect(w->GetPosition(), w->GetSize())));
    }
    EXPECT_GE(checked, 12);
}

// The check boxes switch the baseline mode and the valley rule; the report window then shows
// what quorvex-cli writes for the same file and options, and the graph draws the drifting
// baseline the report measures from.
TEST_F(PostWindow, CheckBoxesMakeTheToolsReports)
{
    // A baseline drifting from 400 to 460 Hz under two noisy peaks that share a shallow valley
    // and a third apart, then a stretch of flat noise.
    std::string data;
    unsigned noise = 5;
    for (int i = 0; i < 600; ++i) {
        noise = noise * 1103515245u + 12345u;
        const double bump = [&](double at, double height) {
            return height * std::exp(-(i - at) * (i - at) / (2.0 * 12.0 * 12.0));
        }(150, 80) + [&](double at, double height) {
            return height * std::exp(-(i - at) * (i - at) / (2.0 * 12.0 * 12.0));
        }(185, 70) + [&](double at, double height) {
            return height * std::exp(-(i - at) * (i - at) / (2.0 * 15.0 * 15.0));
        }(400, 90);
        const double v = 400.0 + 0.1 * i + bump + ((noise >> 8) % 100) / 50.0;
        char line[64];
        std::snprintf(line, sizeof line, "%d\t%.6f\n", i, v);
        data += line;
    }
    Open(data);
    const auto slurp = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::remove(path);
        return text.str();
    };
    std::string cliProcessed;
    const auto cli = [&](const std::string& options) {
        const std::string command = std::string("'") + QUORVEX_CLI + "' report data.dat " +
                                    options + " --report cli.txt --processed cli.dat 2>cli.err";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::remove("cli.dat.json");
        std::remove("cli.err");
        cliProcessed = slurp("cli.dat");
        return slurp("cli.txt");
    };
    // The report window saves its processed data where the dialog says.
    SetFileChooserForTesting([&](const wxString& message, int) -> wxString {
        return message == "Choose a file to save the processed data to" ? dir + "/window.dat"
                                                                        : wxString();
    });
    const struct {
        const char* what;
        bool drift, valleys;
        const char* options;
    } cases[] = {
        {"level baseline, every valley", false, false, ""},
        {"drifting baseline", true, false, "--baseline-mode drift"},
        {"significant valleys", false, true, "--valleys significant"},
        {"both", true, true, "--baseline-mode drift --valleys significant"},
    };
    std::vector<std::string> reports;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Check(DriftId, c.drift);
        Check(ValleysId, c.valleys);
        QVGraph* graph = post->GetGraph();
        // The level baseline takes no part in the drift mode.
        EXPECT_EQ(Entry(BaselineTextId)->IsEnabled(), !c.drift);
        EXPECT_EQ(BaselineSlider()->IsEnabled(), !c.drift);
        EXPECT_EQ(graph->HasBaselineCurves(), c.drift);
        if (c.drift) {
            // Under the data, rising with the drift.
            const std::vector<float>& curve = graph->GetBaselineCurve(0);
            ASSERT_EQ(curve.size(), 600u);
            EXPECT_NEAR(curve[0], 400.0f, 3.0f);
            EXPECT_NEAR(curve[599], 460.0f, 3.0f);
        }
        ClickButton(post, GenerateId);
        ASSERT_NE(post->GetReport(), nullptr);
        const std::string shown = post->GetReport()->GetReportString().ToStdString();
        EXPECT_EQ(shown, cli(c.options));
        reports.push_back(shown);
        ClickButton(post->GetReport(), Frm_Report::ID_SAVE_DATA);
        EXPECT_EQ(slurp("window.dat"), cliProcessed);
        ClickButton(post->GetReport(), Frm_Report::ID_RETURN);
        wxTheApp->ProcessIdle();
        ASSERT_EQ(post->GetReport(), nullptr);
    }
    // Each setting made its own report.
    for (size_t i = 0; i < reports.size(); ++i)
        for (size_t j = i + 1; j < reports.size(); ++j)
            EXPECT_NE(reports[i], reports[j]) << i << " and " << j;
    EXPECT_NE(reports[1].find("Baseline: drift"), std::string::npos);

    // A narrower view draws and reports the drift over its own rows.
    Check(DriftId, true);
    Check(ValleysId, false);
    Entry(WidthTextId)->SetValue("300");
    Entry(StartTextId)->SetValue("100");
    EXPECT_EQ(post->GetGraph()->GetBaselineCurve(0).size(), 300u);
    ClickButton(post, GenerateId);
    ASSERT_NE(post->GetReport(), nullptr);
    EXPECT_EQ(post->GetReport()->GetReportString().ToStdString(),
              cli("--baseline-mode drift --start 100 --width 300"));
    Check(DriftId, false);
    EXPECT_FALSE(post->GetGraph()->HasBaselineCurves());
    SetFileChooserForTesting({});
}

namespace
{

// 900 rows of the trace at 0.1 s a row, t the row's time, with the run record that says so
// beside data.dat.
std::string TimedRun(const std::function<double(double)>& trace)
{
    std::string data;
    for (int i = 0; i < 900; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%d\t%.6f\n", i, trace((i + 1) * 0.1));
        data += line;
    }
    std::ofstream("data.dat.json")
        << R"({"format": "quorvex run record", "format_version": 1, "program": "quorvex 3.0",
 "start_utc": "2024-05-01T12:00:00.000Z", "sample_rate_hz": 22050, "channels": 1,
 "period_ms": 100, "points_avg": 1, "estimator": "spectral", "seconds_per_line": 0.1})";
    return data;
}

} // namespace

// With the rows' times known (the run record), the drifting baseline follows the run's time
// base in the window as in quorvex-cli, not a stiffness in rows.
TEST_F(PostWindow, DriftingBaselineFollowsTheRunsTimesAsTheToolDoes)
{
    EXPECT_EQ(Open(TimedRun([](double t) {
                  return 1000.0 + 5.0 * std::sin(3.14159265 * t / 90.0) +
                         100.0 * std::exp(-0.5 * (t - 30.0) * (t - 30.0) / 2.25) +
                         10.0 * std::exp(-0.5 * (t - 60.0) * (t - 60.0) / 2.25);
              })),
              "");
    Check(DriftId, true);
    ClickButton(post, GenerateId);
    ASSERT_NE(post->GetReport(), nullptr);
    const std::string shown = post->GetReport()->GetReportString().ToStdString();
    // The period is chosen from the run's own peaks, at the run's own row spacing.
    EXPECT_NE(shown.find("following drift of 21.3 s and longer (3 x the widest peak's 7.1 s at its "
                         "base; lambda"),
              std::string::npos)
        << shown;
    const std::string command =
        std::string("'") + QUORVEX_CLI + "' report data.dat --baseline-mode drift --report cli.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in("cli.txt", std::ios::binary);
    std::ostringstream cli;
    cli << in.rdbuf();
    EXPECT_EQ(shown, cli.str());
    ClickButton(post->GetReport(), Frm_Report::ID_RETURN);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(post->GetReport(), nullptr);
}

namespace
{

// 90 s at 0.1 s a row (the run record says so) of a slow drift under a pair of fused peaks
// (30 s and 33.5 s) and one alone at 60 s.
std::string FusedPeaksRun()
{
    const auto peak = [](double t, double at, double height, double sigma) {
        return height * std::exp(-0.5 * (t - at) * (t - at) / (sigma * sigma));
    };
    return TimedRun([&](double t) {
        return 1000.0 + 5.0 * std::sin(3.14159265 * t / 90.0) + peak(t, 30.0, 100.0, 1.0) +
               peak(t, 33.5, 60.0, 1.0) + peak(t, 60.0, 40.0, 1.5);
    });
}

// What quorvex-cli reports of data.dat with these options, with the window's settings.
std::string ToolReport(const std::string& options)
{
    const std::string command = std::string("'") + QUORVEX_CLI +
                                "' report data.dat --report cli.txt " + options + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in("cli.txt", std::ios::binary);
    std::ostringstream cli;
    cli << in.rdbuf();
    return cli.str();
}

} // namespace

// The period entry and the fit box make the report quorvex-cli makes with --drift-period and
// --integration fit: a typed period is taken, one that is no period is marked and leaves the
// one in use, and an empty entry goes back to the period chosen from the run.
TEST_F(PostWindow, TheDriftPeriodAndTheFitMakeTheToolsReport)
{
    EXPECT_EQ(Open(FusedPeaksRun()), "");
    EXPECT_TRUE(Entry(DriftPeriodTextId)->IsEnabled());
    EXPECT_EQ(Entry(DriftPeriodTextId)->GetValue(), "") << "the settings give no period";
    Check(DriftId, true);
    const wxColour plain = Entry(DriftPeriodTextId)->GetBackgroundColour();
    const struct {
        const char* what;
        const char* period; // typed in the entry
        bool fit;
        bool marked; // the entry shows its text is no period
        const char* options;
        const char* shows; // in the report
    } steps[] = {
        {"chosen from the run", "", false, false, "--baseline-mode drift",
         "following drift of 24.1 s and longer (3 x the widest peak's 8 s at its base"},
        {"typed", "40", false, false, "--baseline-mode drift --drift-period 40",
         "following drift of 40 s and longer (lambda"},
        {"typed, fitted", "40", true, false,
         "--baseline-mode drift --drift-period 40 --integration fit", "\nIntegration: fit"},
        {"no period keeps the one in use", "40 s", true, true,
         "--baseline-mode drift --drift-period 40 --integration fit", "drift of 40 s"},
        {"emptied: chosen again", "", true, false, "--baseline-mode drift --integration fit",
         "\nIntegration: fit"},
        {"nor fitted", "", false, false, "--baseline-mode drift",
         "following drift of 24.1 s and longer (3 x the widest peak's 8 s at its base"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Entry(DriftPeriodTextId)->SetValue(step.period);
        Check(FitId, step.fit);
        EXPECT_EQ(Entry(DriftPeriodTextId)->GetBackgroundColour() != plain, step.marked);
        ClickButton(post, GenerateId);
        ASSERT_NE(post->GetReport(), nullptr);
        const std::string shown = post->GetReport()->GetReportString().ToStdString();
        EXPECT_NE(shown.find(step.shows), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\nIntegration: fit") != std::string::npos, step.fit) << shown;
        EXPECT_EQ(shown, ToolReport(step.options));
        ClickButton(post->GetReport(), Frm_Report::ID_RETURN);
        wxTheApp->ProcessIdle();
        ASSERT_EQ(post->GetReport(), nullptr);
    }
}

// drift_period in the settings is the entry's first value, and quorvex-cli takes it as well
// where no --drift-period is given.
TEST_F(PostWindow, TheSettingsDriftPeriodIsTheWindowsAndTheTools)
{
    std::ofstream("default.cfg", std::ios::app) << "drift_period 45\n";
    EXPECT_EQ(Open(FusedPeaksRun()), "");
    EXPECT_EQ(Entry(DriftPeriodTextId)->GetValue(), "45");
    Check(DriftId, true);
    ClickButton(post, GenerateId);
    ASSERT_NE(post->GetReport(), nullptr);
    const std::string shown = post->GetReport()->GetReportString().ToStdString();
    EXPECT_NE(shown.find("following drift of 45 s and longer"), std::string::npos) << shown;
    EXPECT_EQ(shown, ToolReport("--baseline-mode drift"));
    EXPECT_EQ(shown, ToolReport("--baseline-mode drift --drift-period 45"));
    ClickButton(post->GetReport(), Frm_Report::ID_RETURN);
    wxTheApp->ProcessIdle();
}

// A collection writes lines of 0 Hz before its first reading: the starting offset, baseline and
// view come from the first measured line, the vertical span leaves the 0 Hz lines out, and a
// steady tone reports no peaks, as quorvex-cli reports it.
TEST_F(PostWindow, StartsFromTheFirstMeasuredLine)
{
    std::string data;
    for (int i = 0; i < 12; ++i)
        data += std::to_string(i) + "\t0.000000\t0.000000\n";
    for (int i = 12; i < 200; ++i)
        data += std::to_string(i) + "\t" + (i % 2 ? "440.500000" : "440.000000") + "\t" +
                (i % 3 ? "445.000000" : "445.250000") + "\n";
    Open(data);
    // Row 12: 440 Hz and 445.25 Hz.
    EXPECT_EQ(Entry(OffsetTextId)->GetValue(), "-5.25");
    EXPECT_EQ(Entry(BaselineTextId)->GetValue(), "440.00");
    QVGraph* graph = post->GetGraph();
    EXPECT_EQ(graph->GetChannel2Offset(), -5.25f);
    EXPECT_EQ(graph->GetBaseline(), 440.0f);
    EXPECT_GE(graph->GetY0(), 430); // the traces fill the view, not a sliver above 0 Hz
    EXPECT_LE(graph->GetY0() + graph->GetGraphHeight(), 450);

    // A view that holds the 0 Hz lines still spans the readings only.
    Entry(WidthTextId)->SetValue("50");
    EXPECT_GE(graph->GetY0(), 430);
    EXPECT_LE(graph->GetY0() + graph->GetGraphHeight(), 450);
    Entry(WidthTextId)->SetValue("200");

    ClickButton(post, GenerateId);
    ASSERT_NE(post->GetReport(), nullptr);
    const std::string shown = post->GetReport()->GetReportString().ToStdString();
    EXPECT_NE(shown.find("0 peaks found"), std::string::npos) << shown;
    const std::string command =
        std::string("'") + QUORVEX_CLI + "' report data.dat --report cli.txt 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in("cli.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove("cli.txt");
    EXPECT_EQ(shown, text.str());
}

// A file wider than the views whose drift is estimated at once.
std::string WideTrace(int rows)
{
    std::string data;
    data.reserve(rows * 16);
    char line[48];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(line, sizeof line, "%d\t%.1f\n", i, 400.0 + i * 1e-4 + (i % 7));
        data += line;
    }
    return data;
}

// A wide view gets its drifting baseline once it has rested, so that moving through a long
// file never waits for the estimate of every view on the way; a narrow one at once.
TEST_F(PostWindow, WideViewsEstimateTheirDriftOnceTheyRest)
{
    const int rows = Frm_Post::DriftAtOnceRows + 50000;
    Open(WideTrace(rows));
    QVGraph* graph = post->GetGraph();
    Check(DriftId, true);
    EXPECT_FALSE(graph->HasBaselineCurves()); // not yet
    ASSERT_TRUE(YieldUntil([graph] { return graph->HasBaselineCurves(); }, 1000));
    EXPECT_EQ(graph->GetBaselineCurve(0).size(), static_cast<size_t>(rows));

    Entry(WidthTextId)->SetValue("1000");
    ASSERT_TRUE(graph->HasBaselineCurves());
    EXPECT_EQ(graph->GetBaselineCurve(0).size(), 1000u);
    // Wide again: the narrow view's curve is not kept for it.
    Entry(WidthTextId)->SetValue(std::to_string(rows));
    EXPECT_FALSE(graph->HasBaselineCurves());
    Check(DriftId, false);
    YieldFor(150); // the pending estimate was called off
    EXPECT_FALSE(graph->HasBaselineCurves());
}

// A wide view's curve is solved off the GUI thread: while the worker is held the window goes
// on answering (the view changes), the curve that comes is the view's then shown and the one
// the report measures from, and a window closed meanwhile leaves its worker to end alone.
TEST_F(PostWindow, WideViewsSolveTheirDriftOffTheGuiThread)
{
    const int rows = Frm_Post::DriftAtOnceRows + 50000;
    Open(WideTrace(rows));
    QVGraph* graph = post->GetGraph();
    std::shared_ptr<WorkerGate> gate = std::make_shared<WorkerGate>();
    struct Reset {
        std::shared_ptr<WorkerGate>& gate;
        ~Reset()
        {
            DriftCurveWork::SetHookForTesting({});
            gate->Open(); // no worker stays held
        }
    } reset{gate};
    const auto arrive = [&] { return YieldUntil([&] { return gate->Arrived(); }, 1000); };
    DriftCurveWork::SetHookForTesting(WorkerGate::HookOf(gate));
    Check(DriftId, true);
    ASSERT_TRUE(arrive());
    EXPECT_NE(gate->Where(), std::this_thread::get_id());
    // Held: the window still takes a new view, and drops the estimate of the old one.
    Entry(WidthTextId)->SetValue(std::to_string(rows - 1000));
    Entry(StartTextId)->SetValue("1000");
    EXPECT_EQ(graph->GetView().start, 1000);
    EXPECT_EQ(graph->GetView().width, rows - 1000);
    YieldFor(200); // past the rest: the new view's worker waits at the gate too
    EXPECT_FALSE(graph->HasBaselineCurves());
    gate->Open();
    ASSERT_TRUE(YieldUntil([graph] { return graph->HasBaselineCurves(); }, 2000));
    // A file without times: the period chosen in rows, from the peaks that rise the threshold.
    const DriftCorrection report(post->GetTable(), 1, 1000, rows - 1000, 0.0f,
                                 DriftForRun(TimeAxis()), graph->GetThreshold());
    ASSERT_EQ(graph->GetBaselineCurve(0).size(), static_cast<size_t>(rows - 1000));
    for (int i = 0; i < rows - 1000; i += 997)
        ASSERT_EQ(graph->GetBaselineCurve(0)[i], ToFloat(report.Baseline(i, 0))) << i;

    // Closed while its worker is held: nothing waits, and the worker ends on its own copy.
    gate = std::make_shared<WorkerGate>();
    DriftCurveWork::SetHookForTesting(WorkerGate::HookOf(gate));
    Entry(WidthTextId)->SetValue(std::to_string(rows - 2000));
    ASSERT_TRUE(arrive());
    post->Destroy();
    host->child = nullptr;
    wxTheApp->ProcessIdle();
    gate->Open();
}

// Generate Report in the drift mode solves the selection's baseline on a worker behind a
// progress dialog: while it is held the window's event loop runs (the dialog is updated on the
// GUI thread), Cancel leaves the window as it was with no report, and let run the report is
// the one MakeReportOfView makes on the spot.
TEST_F(PostWindow, GenerateReportSolvesTheDriftBehindProgressThatCancels)
{
    Open(WideTrace(3000));
    Check(DriftId, true); // a narrow view: its curve is solved at once, before the gate is set
    ASSERT_TRUE(post->GetGraph()->HasBaselineCurves());
    std::unique_ptr<PeakReport> expected(post->MakeReportOfView());
    ASSERT_NE(expected, nullptr);
    std::shared_ptr<WorkerGate> gate = std::make_shared<WorkerGate>();
    struct Reset {
        std::shared_ptr<WorkerGate>& gate;
        ~Reset()
        {
            DriftCurveWork::SetHookForTesting({});
            Frm_Post::SetReportProgressHookForTesting({});
            Frm_Post::SetReportProgressDelayForTesting(300);
            gate->Open();
        }
    } reset{gate};
    DriftCurveWork::SetHookForTesting(WorkerGate::HookOf(gate));
    Frm_Post::SetReportProgressDelayForTesting(0);
    std::vector<std::string> messages;
    bool cancel = true;
    Frm_Post::SetReportProgressHookForTesting([&](wxProgressDialog& dialog) {
        messages.push_back(dialog.GetMessage().ToStdString());
        EXPECT_EQ(dialog.GetTitle(), "Quorvex (Trel 3) - Generating Report");
        if (!gate->Arrived())
            return; // the worker has not reached its solve yet
        EXPECT_NE(gate->Where(), std::this_thread::get_id());
        if (cancel)
            ClickButton(&dialog, wxID_CANCEL);
        else
            gate->Open();
    });
    const std::string statusBefore = Status();
    ClickButton(post, GenerateId);
    EXPECT_EQ(post->GetReport(), nullptr) << "a cancelled solve opens no report";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Solving the drifting baseline under 3000 rows\nchannel 1 of 1");
    EXPECT_EQ(Status(), statusBefore) << "a cancel says nothing";
    EXPECT_TRUE(post->IsEnabled());
    gate->Open(); // the cancelled worker ends on its own

    gate = std::make_shared<WorkerGate>();
    DriftCurveWork::SetHookForTesting(WorkerGate::HookOf(gate));
    cancel = false;
    messages.clear();
    ClickButton(post, GenerateId);
    EXPECT_FALSE(messages.empty());
    ASSERT_NE(post->GetReport(), nullptr);
    EXPECT_EQ(post->GetReport()->GetReportString().ToStdString(), expected->text);
}

} // namespace

namespace
{
// Runs on small screens with a window manager (see quorvex_window_tests' SCREEN_TESTS).
class PostWindowScreen : public PostWindow
{
protected:
    // A two-channel file with a long read-out: five-digit rows, six-digit seconds from its run
    // record, five-digit values in Hz and a channel 2 offset, with a settings problem.
    void OpenLongReadout()
    {
        std::ofstream("default.cfg", std::ios::app) << "period abc\n";
        RunRecord record;
        record.channels = 2;
        record.sampleRate = 22050;
        record.periodMs = 250;
        record.pointsAvg = 4;
        record.secondsPerLine = 10.0;
        std::string error;
        ASSERT_TRUE(WriteRunRecord("data.dat", record, &error)) << error;
        std::string data;
        for (int i = 0; i < 12000; ++i)
            data += std::to_string(i) + "\t" + std::to_string(12000 + i % 97) + ".125000\t" +
                    std::to_string(14321 + i % 89) + ".500000\n";
        Open(data);
    }
    // The read-out of the point under the middle of the graph, as the mouse gives it.
    void PointAtTheGraph()
    {
        QVGraph* graph = post->GetGraph();
        const wxRect area = graph->PlotAreaOnScreen();
        wxMouseEvent event(wxEVT_MOTION);
        event.SetPosition(wxPoint(area.GetRight() - 2, area.GetTop() + area.GetHeight() / 2));
        event.SetEventObject(graph);
        graph->GetEventHandler()->ProcessEvent(event);
    }
};
} // namespace

// It opens inside the screen with the graph taking most of it (at least 70 % of its width),
// nothing cut off, and the status bar showing both the settings problem and the longest
// read-out; it shrinks to fit the smallest screen with nothing cut off.
TEST_F(PostWindowScreen, OpensWithTheGraphTakingMostOfTheScreen)
{
    OpenLongReadout();
    ShowOnScreen(post);
    ExpectInsideTheScreen(post);
    const wxRect area = ScreenWorkArea();
    EXPECT_GE(post->GetGraph()->GetSize().x, area.width * 7 / 10);
    EXPECT_GT(post->GetGraph()->GetSize().y, area.height / 2);
    EXPECT_GE(ExpectNothingClipped(post), 12);
    PointAtTheGraph();
    ASSERT_NE(Readout().find(" s: channel 1 1"), std::string::npos) << Readout();
    ASSERT_NE(Readout().find(" Hz (recorded 1"), std::string::npos) << Readout(); // the longest
    EXPECT_EQ(Status(), "12000 points read - default.cfg: 1 problem");
    ExpectStatusReadable(post->GetStatusBar());

    post->SetSize(post->GetMinSize());
    YieldFor(40);
    EXPECT_LE(post->GetSize().x, SmallestScreen.x);
    EXPECT_LE(post->GetSize().y, SmallestScreen.y);
    EXPECT_GE(ExpectNothingClipped(post), 12);
}

// A window the user resized opens the next one at that size; one they left as it opened does
// not change where the next opens.
TEST_F(PostWindowScreen, OpensAtTheSizeTheUserLastGaveIt)
{
    Open(fivePoints);
    ShowOnScreen(post);
    const wxSize first = post->GetSize();
    post->Close(true);
    wxTheApp->ProcessIdle();
    Open(fivePoints);
    ShowOnScreen(post);
    EXPECT_EQ(post->GetSize(), first);

    const wxSize least = post->GetMinSize();
    const wxSize chosen((first.x + least.x) / 2, (first.y + least.y) / 2);
    post->SetSize(chosen);
    YieldFor(40);
    post->Close(true);
    wxTheApp->ProcessIdle();
    Open(fivePoints);
    ShowOnScreen(post);
    EXPECT_EQ(post->GetSize(), chosen);
    ExpectInsideTheScreen(post);
}
