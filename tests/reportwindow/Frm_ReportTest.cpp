// Frm_ReportTest.cpp: the report window on real windows: construction, the three exports with
// their dialogs and failures, and how the window hands itself back to its parent.
#include "Frm_Report.h"
#include "Configuration.h"
#include "FileChooser.h"
#include "GraphDrawing.h"
#include "PeakReport.h"
#include "QVGraph.h"
#include "ScratchDir.h"
#include "ScreenFit.h"
#include "TestFiles.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace
{

// Stands in for the post-collection window: records the close events its report forwards.
class ParentFrame : public wxFrame
{
public:
    ParentFrame() : wxFrame(nullptr, -1, "parent") {}
    std::vector<int> closeIds;
    std::vector<int> keysSeen; // keys typed in its report that reached it as well

private:
    void OnClose(wxCloseEvent& event) { closeIds.push_back(event.GetId()); }
    void OnCharHook(wxKeyEvent& event)
    {
        keysSeen.push_back(event.GetKeyCode());
        event.Skip();
    }
    wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(ParentFrame, wxFrame)
    EVT_CLOSE(ParentFrame::OnClose)
    EVT_CHAR_HOOK(ParentFrame::OnCharHook)
wxEND_EVENT_TABLE()

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
Rgb PixelOf(const wxImage& image, int x, int y)
{
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Distinct colours for screen and image, thick pens so that a line's middle row is never
// blended by antialiasing, and grid spacings that leave only the grid line at x = 0 in view.
const char* const settings = "graph_image_w 64\n"
                             "graph_image_h 44\n"
                             "background_color 1 2 3\n"
                             "grid_color 4 5 6\n"
                             "left_plot_color 7 8 9\n"
                             "right_plot_color 10 11 12\n"
                             "graph_image_background 250 240 230\n"
                             "graph_image_grid 200 0 0\n"
                             "graph_image_left_plot 0 200 0\n"
                             "graph_image_right_plot 0 0 200\n"
                             "grid_line_width 3\n"
                             "left_plot_width 3\n"
                             "right_plot_width 3\n"
                             "grid_horizontal_spacing 1000\n"
                             "grid_vertical_spacing 100000\n";

class ReportWindow : public ScratchDir
{
protected:
    ParentFrame* parent = nullptr;
    Frm_Report* report = nullptr;
    std::vector<std::vector<DataPoint>> rows;
    std::vector<DataPoint*> table;
    std::vector<std::pair<wxString, int>> dialogs; // message and flags of every dialog shown

    void SetUp() override
    {
        ScratchDir::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::ofstream("default.cfg") << settings;
        parent = new ParentFrame;
    }

    void TearDown() override
    {
        SetFileChooserForTesting({});
        delete report;
        delete parent;
        ScratchDir::TearDown();
    }

    // A two-channel table of the given columns; x is the row's number in its file.
    void MakeTable(const std::vector<float>& left, const std::vector<float>& right)
    {
        rows.clear();
        table.clear();
        for (size_t r = 0; r < left.size(); ++r) {
            const float x = static_cast<float>(r);
            rows.push_back(right.empty() ? std::vector<DataPoint>{{x, left[r]}}
                                         : std::vector<DataPoint>{{x, left[r]}, {x, right[r]}});
        }
        for (auto& row : rows)
            table.push_back(row.data());
    }

    // Every dialog answers with the path for its message (empty: cancelled).
    void Answer(const std::string& dataPath, const std::string& imagePath,
                const std::string& reportPath)
    {
        SetFileChooserForTesting([=](const wxString& message, int flags) -> wxString {
            dialogs.push_back({message, flags});
            if (message == "Choose a file to save the processed data to")
                return dataPath;
            if (message == "Choose a file to save the image to")
                return imagePath;
            if (message == "Choose a file to save the report to")
                return reportPath;
            ADD_FAILURE() << "unexpected dialog " << message;
            return "";
        });
    }

    void Press(int id) { ClickButton(report, id); }

    // A 60-row file with a peak on each channel past row 50 (at 100 Hz on the left, 90 Hz on
    // the right) and 300 Hz on the left before it; the selection of rows 50 .. 57 with a
    // baseline of 100 Hz, a threshold of 10 and an offset of 5 takes in both peaks.
    void MakeTablePeakingPastRow50()
    {
        std::vector<float> left(60, 300.0f), right(60, 90.0f);
        for (int r = 50; r < 60; ++r)
            left[r] = 100.0f;
        left[52] = 120.0f;
        left[53] = 140.0f;
        left[54] = 120.0f;
        right[55] = 105.0f;
        MakeTable(left, right);
    }
    static ReportSelection SelectionAtRow50() { return ReportSelection{100.0f, 10, 5.0f, 50, 8}; }
    // That selection; what lies before it must not show.
    void OpenSelectionAtRow50()
    {
        MakeTablePeakingPastRow50();
        const ReportSelection s = SelectionAtRow50();
        report = new Frm_Report(parent, table.data(), 2, s.start, s.width, s.baseline, s.threshold,
                                s.offset);
    }

    // Traces of 100, 300, 300, 300, 100 (left) and 100, 200, 200, 200, 100 (right): the view is
    // y0 90, height 220, so the flat tops lie on known rows of a 64 x 44 image.
    void OpenFlatTops()
    {
        MakeTable({100, 300, 300, 300, 100}, {100, 200, 200, 200, 100});
        report = new Frm_Report(parent, table.data(), 2, 0, 5, 100.0f, 10, 0.0f);
    }

    wxImage SaveImage(const std::string& path)
    {
        Answer("", path, "");
        Press(Frm_Report::ID_SAVE_IMAGE);
        wxImage image;
        EXPECT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_BMP));
        return image;
    }
};

const char* const selectionReport = "--------------- BEGIN PEAK REPORT ---------------\n"
                                    "PEAKS FOR CHANNEL 0 ---------------------------\n"
                                    "1 - Peak found between 1 5\n"
                                    "Area of integration: 80.00\n"
                                    "Percentage of total area: 100.00%\n"
                                    "\n"
                                    "1 peaks found\n"
                                    "\n"
                                    "PEAKS FOR CHANNEL 1 ---------------------------\n"
                                    "1 - Peak found between 4 6\n"
                                    "Area of integration: 10.00\n"
                                    "Percentage of total area: 100.00%\n"
                                    "\n"
                                    "1 peaks found\n"
                                    "---------------- END PEAK REPORT ----------------";

} // namespace

TEST_F(ReportWindow, ShowsTheSelectionHiddenUntilTheCallerShowsIt)
{
    OpenSelectionAtRow50();
    EXPECT_FALSE(report->IsShown());
    EXPECT_EQ(report->GetTitle(), "Quorvex (Trel 3) - Report");
    EXPECT_EQ(report->GetParent(), parent);
    EXPECT_EQ(report->GetStatusBar()->GetStatusText(0), "8 points read");
    EXPECT_EQ(report->GetReportString(), selectionReport);
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", report));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), selectionReport);
    EXPECT_GE(report->GetMinSize().GetWidth(), 600);
    EXPECT_GE(report->GetMinSize().GetHeight(), 500);
    // The graph shows the whole selection and neither line.
    EXPECT_EQ(report->GetGraph()->GetStartX(), 0);
    EXPECT_EQ(report->GetGraph()->GetGraphWidth(), 8);
    EXPECT_EQ(report->GetGraph()->GetPointCount(), 8);
    EXPECT_EQ(report->GetGraph()->GetChannel2Offset(), 0.0f);
    // The table is only read.
    EXPECT_EQ(table[55][1].y, 105.0f);
    EXPECT_EQ(table[49][0].y, 300.0f);
}

TEST_F(ReportWindow, SavesProcessedDataAndReport)
{
    OpenSelectionAtRow50();
    report->Show(true);
    const std::string dataPath = dir + "/processed.dat", reportPath = dir + "/report.txt";
    Answer(dataPath, "", reportPath);
    testing::internal::CaptureStderr();
    Press(Frm_Report::ID_SAVE_DATA);
    Press(Frm_Report::ID_SAVE_REPORT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(ReadFile(dataPath), "0\t100.000000\t100.000000\n"
                                  "1\t100.000000\t100.000000\n"
                                  "2\t120.000000\t100.000000\n"
                                  "3\t140.000000\t100.000000\n"
                                  "4\t120.000000\t100.000000\n"
                                  "5\t100.000000\t110.000000\n"
                                  "6\t100.000000\t100.000000\n"
                                  "7\t100.000000\t100.000000\n");
    EXPECT_EQ(ReadFile(reportPath), selectionReport);
    ASSERT_EQ(dialogs.size(), 2u);
    const int saveFlags = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    EXPECT_EQ(dialogs[0],
              std::make_pair(wxString("Choose a file to save the processed data to"), saveFlags));
    EXPECT_EQ(dialogs[1],
              std::make_pair(wxString("Choose a file to save the report to"), saveFlags));
    EXPECT_TRUE(parent->closeIds.empty());

    // Saving again over an existing file replaces it rather than appending.
    Press(Frm_Report::ID_SAVE_REPORT);
    EXPECT_EQ(ReadFile(reportPath), selectionReport);
}

TEST_F(ReportWindow, ImageHasTheConfiguredSizeAndColoursWhateverTheWindowSize)
{
    OpenFlatTops();
    report->Show(true);
    const wxSize windowSizes[] = {{1000, 800}, {620, 520}};
    for (const wxSize& size : windowSizes) {
        SCOPED_TRACE(size.GetWidth());
        report->SetSize(size);
        report->Layout();
        const std::string path = dir + "/graph.bmp";
        const wxImage image = SaveImage(path);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetWidth(), 64);
        EXPECT_EQ(image.GetHeight(), 44);
        const std::string bytes = ReadFile(path);
        ASSERT_GE(bytes.size(), 30u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24); // bits per pixel
        EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0);

        // xScale 16 px per row, yScale 0.2 px per Hz: 300 Hz on row 2, 200 Hz on row 22.
        EXPECT_EQ(PixelOf(image, 32, 2), (Rgb{0, 200, 0}));
        EXPECT_EQ(PixelOf(image, 32, 22), (Rgb{0, 0, 200}));
        EXPECT_EQ(PixelOf(image, 0, 22), (Rgb{200, 0, 0})); // the grid line at x = 0
        EXPECT_EQ(PixelOf(image, 32, 12), (Rgb{250, 240, 230}));
        EXPECT_EQ(PixelOf(image, 32, 32), (Rgb{250, 240, 230}));
    }
    EXPECT_TRUE(parent->closeIds.empty());
    EXPECT_TRUE(report->IsShown());

    // The window's graph is back on its screen colours.
    const wxImage screen = RenderGraph(*report->GetGraph(), 64, 44);
    EXPECT_EQ(PixelOf(screen, 32, 12), (Rgb{1, 2, 3}));
    EXPECT_EQ(PixelOf(screen, 32, 2), (Rgb{7, 8, 9}));
    EXPECT_EQ(PixelOf(screen, 32, 22), (Rgb{10, 11, 12}));
}

TEST_F(ReportWindow, AllEqualValuesStillDrawAndSave)
{
    MakeTable({440, 440, 440, 440}, {});
    report = new Frm_Report(parent, table.data(), 1, 0, 4, 440.0f, 10, 0.0f);
    report->Show(true);
    const wxImage image = SaveImage(dir + "/flat.bmp");
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 64);
    EXPECT_EQ(image.GetHeight(), 44);
    EXPECT_NE(report->GetReportString().Find("0 peaks found\n"), wxNOT_FOUND);
}

TEST_F(ReportWindow, CancelledDialogsChangeNothing)
{
    OpenSelectionAtRow50();
    report->Show(true);
    Answer("", "", "");
    testing::internal::CaptureStderr();
    Press(Frm_Report::ID_SAVE_DATA);
    Press(Frm_Report::ID_SAVE_IMAGE);
    Press(Frm_Report::ID_SAVE_REPORT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(dialogs.size(), 3u);
    EXPECT_TRUE(parent->closeIds.empty());
    EXPECT_TRUE(report->IsShown());
    wxArrayString files;
    wxDir::GetAllFiles(dir, &files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], dir + "/default.cfg");
}

// Every export says in the status bar how it went; a failure also prints its fixed text on
// stderr, and the window stays open so that the user can read why and choose another file.
TEST_F(ReportWindow, ExportsTellTheirOutcomeInTheStatusBar)
{
    OpenSelectionAtRow50();
    report->Show(true);
    const std::string missing = dir + "/missing/out";
    const std::string good = dir + "/out";
    const struct {
        const char* what;
        int button;
        std::string path;
        std::string status;
        bool failed;
    } cases[] = {
        {"processed data", 6000, good, "Saved processed data to " + good, false},
        {"image", 6001, good, "Saved graph image to " + good, false},
        {"report", 6002, good, "Saved report to " + good, false},
        {"processed data in a missing folder", 6000, missing,
         "Error: Chosen output file " + missing + " could not be opened.", true},
        {"image in a missing folder", 6001, missing,
         "Error: Chosen output file " + missing + " could not be opened.", true},
        {"report in a missing folder", 6002, missing,
         "Error: Chosen output file " + missing + " could not be opened.", true},
        {"processed data on a full device", 6000, "/dev/full",
         "Error: Chosen output file /dev/full could not be written.", true},
        {"image on a full device", 6001, "/dev/full",
         "Error: Chosen output file /dev/full could not be written.", true},
        {"report on a full device", 6002, "/dev/full",
         "Error: Chosen output file /dev/full could not be written.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(c.path, c.path, c.path);
        testing::internal::CaptureStderr();
        Press(c.button);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.failed ? c.status + "\n" : "");
        EXPECT_EQ(report->GetStatusBar()->GetStatusText(0), c.status);
        EXPECT_TRUE(parent->closeIds.empty());
        EXPECT_TRUE(report->IsShown());
        EXPECT_FALSE(Exists(missing));
    }
}

// A save puts a whole new file in place of the old one rather than writing into it: another
// name of the old file (a hard link) keeps the old text, and no temporary file is left.
TEST_F(ReportWindow, SavesReplaceTheOldFileWhole)
{
    OpenSelectionAtRow50();
    report->Show(true);
    const std::string out = dir + "/out", alias = dir + "/alias";
    for (const int button : {6000, 6001, 6002}) {
        SCOPED_TRACE(button);
        std::remove(alias.c_str());
        std::ofstream(out, std::ios::binary) << "earlier";
        ASSERT_EQ(link(out.c_str(), alias.c_str()), 0);
        Answer(out, out, out);
        testing::internal::CaptureStderr();
        Press(button);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(ReadFile(out), "earlier");
        EXPECT_FALSE(ReadFile(out).empty());
        EXPECT_EQ(ReadFile(alias), "earlier");
        wxArrayString files;
        wxDir::GetAllFiles(dir, &files);
        EXPECT_EQ(files.size(), 3u); // default.cfg, out, alias
    }
}

// The image is PNG when the chosen name ends in ".png", in any case, and BMP otherwise.
TEST_F(ReportWindow, ImageFormatFollowsTheName)
{
    OpenFlatTops();
    report->Show(true);
    const struct {
        const char* name;
        wxBitmapType type;
        std::string magic;
    } cases[] = {
        {"graph.png", wxBITMAP_TYPE_PNG, "\x89PNG"}, {"GRAPH.PNG", wxBITMAP_TYPE_PNG, "\x89PNG"},
        {"graph.bmp", wxBITMAP_TYPE_BMP, "BM"},      {"graph", wxBITMAP_TYPE_BMP, "BM"},
        {"graph.png.txt", wxBITMAP_TYPE_BMP, "BM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        Answer("", path, "");
        Press(6001);
        EXPECT_EQ(ReadFile(path).substr(0, c.magic.size()), c.magic);
        wxImage image;
        ASSERT_TRUE(image.LoadFile(path, c.type));
        EXPECT_EQ(image.GetWidth(), 64);
        EXPECT_EQ(image.GetHeight(), 44);
        // The same picture either way: 300 Hz of the left trace on row 2.
        EXPECT_EQ(PixelOf(image, 32, 2), (Rgb{0, 200, 0}));
        std::remove(path.c_str());
    }
}

// At its default size the window cuts no button's label and shows ten lines of the report; at
// its smallest (which fits a small screen) five.
TEST_F(ReportWindow, DefaultSizeFitsTheLabelsAndTenLines)
{
    OpenSelectionAtRow50();
    report->Show(true);
    wxYield();
    // Every button with its mnemonic; the first row as it has always been, the exports below.
    const struct {
        int id;
        const char* label;
    } buttons[] = {
        {Frm_Report::ID_SAVE_DATA, "Save Processed &Data"},
        {Frm_Report::ID_SAVE_IMAGE, "Save &Graph Image"},
        {Frm_Report::ID_SAVE_REPORT, "Save &Report"},
        {Frm_Report::ID_RETURN, "Return to Post-&Collection"},
        {Frm_Report::ID_SAVE_TABLE, "Save Peak &Table"},
        {Frm_Report::ID_SAVE_PDF, "Save &PDF Report"},
        {Frm_Report::ID_SAVE_PLOT, "Save P&lot"},
        {Frm_Report::ID_SAVE_ANDI, "Save &ANDI File"},
    };
    // At the default size and at the smallest the window can be made, no label is cut off.
    for (bool smallest : {false, true}) {
        SCOPED_TRACE(smallest ? "smallest size" : "default size");
        if (smallest) {
            report->SetSize(report->GetMinSize());
            report->Layout();
            wxYield();
        }
        int previousRight = -1, previousTop = -1;
        for (const auto& b : buttons) {
            wxWindow* button = report->FindWindow(b.id);
            ASSERT_NE(button, nullptr);
            SCOPED_TRACE(b.label);
            EXPECT_EQ(button->GetLabel(), b.label);
            EXPECT_GE(button->GetSize().GetWidth(), button->GetBestSize().GetWidth());
            EXPECT_GE(button->GetSize().GetWidth(), 150);
            EXPECT_GE(button->GetSize().GetHeight(), 40);
            // Room for the label and a margin on either side.
            EXPECT_GE(button->GetSize().GetWidth(),
                      button->GetTextExtent(wxControl::RemoveMnemonics(b.label)).x + 16);
            // Left to right within a row; the exports' row below the first.
            const wxRect at = button->GetScreenRect();
            if (at.GetTop() == previousTop)
                EXPECT_GT(at.GetLeft(), previousRight);
            else
                EXPECT_GT(at.GetTop(), previousTop);
            previousRight = at.GetRight();
            previousTop = at.GetTop();
        }
        wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", report));
        ASSERT_NE(text, nullptr);
        const wxPoint last = text->PositionToCoords(text->XYToPosition(0, smallest ? 4 : 9));
        EXPECT_GT(last.y, 0);
        EXPECT_LE(last.y + text->GetCharHeight(), text->GetClientSize().GetHeight());
    }
}

// Problems of the settings file are told in the status bar as well as on stderr.
TEST_F(ReportWindow, SettingsProblemsShowInTheStatusBar)
{
    std::ofstream("default.cfg", std::ios::app) << "sample_rate 123\n";
    testing::internal::CaptureStderr();
    OpenSelectionAtRow50();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("Error: invalid value for rate", 0), 0u) << printed;
    EXPECT_EQ(report->GetStatusBar()->GetStatusText(0), "8 points read - default.cfg: 1 problem");
}

TEST_F(ReportWindow, ReturnAndCloseBoxHandTheWindowBack)
{
    OpenSelectionAtRow50();
    report->Show(true);
    Press(Frm_Report::ID_RETURN);
    EXPECT_EQ(parent->closeIds, std::vector<int>{report->GetId()});
    // The close box: the window vetoes and waits for its parent to end it.
    EXPECT_FALSE(report->Close(false));
    EXPECT_EQ(parent->closeIds, (std::vector<int>{report->GetId(), report->GetId()}));
    EXPECT_TRUE(report->IsShown());
}

namespace
{
// The peak table's column titles, then its cells row by row.
void ExpectPeakTable(wxListCtrl* list, const std::vector<std::string>& titles,
                     const std::vector<std::vector<std::string>>& cells)
{
    ASSERT_EQ(list->GetColumnCount(), static_cast<int>(titles.size()));
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(list->GetColumn(c, column));
        EXPECT_EQ(column.GetText(), titles[c]);
    }
    ASSERT_EQ(list->GetItemCount(), static_cast<long>(cells.size()));
    for (long item = 0; item < list->GetItemCount(); ++item)
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << item << " column " << c);
            EXPECT_EQ(list->GetItemText(item, c), cells[item][c]);
        }
}
} // namespace

// The peak table beside the report: a row a peak, in the report's order, with the peak table
// file's own fields (but the channel, named from 1 as everywhere on screen); rows when the times
// are not known.
TEST_F(ReportWindow, PeakTableListsEveryPeakInRows)
{
    OpenSelectionAtRow50();
    wxListCtrl* list = report->GetPeakList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->HasFlag(wxLC_VIRTUAL));
    // Channel 0 rises 100, 100, 120, 140, 120, 100 from row 0: a peak over rows 1-5 with its
    // apex 40 Hz high on row 3 and half its height (20 Hz) reached on rows 2 and 4. Channel 1
    // is 10 Hz up on row 5 alone (105 + the offset of 5).
    ExpectPeakTable(
        list,
        {"#", "Channel", "Start (row)", "Apex (row)", "End (row)", "Height (Hz)",
         "Width at half height (rows)", "Area (Hz x rows)", "Area %", "Plates", "Tailing",
         "Asymmetry", "Resolution", "S/N", "Closed"},
        {
            // Plates 5.54 (tR / w0.5)^2 with tR in rows from the file's first (row 53 is 54).
            {"1", "1", "1", "3", "5", "40.000000", "2.000000", "80.000000", "100.000000",
             "4038.660000", "1.000000", "1.000000", "", "", "yes"},
            {"1", "2", "4", "5", "6", "10.000000", "1.000000", "10.000000", "100.000000",
             "17373.440000", "1.000000", "1.000000", "", "", "yes"},
        });
}

// A region still above the baseline where the selection ends is no peak: the table lists it
// after its channel's peaks as not closed, and the status bar says so, the first such note
// there with a count of the rest, every one on stderr.
TEST_F(ReportWindow, RegionsLeftOpenAreToldInTheStatusBarAndListed)
{
    MakeTable({100, 100, 140, 100, 100, 100, 130, 160}, {100, 100, 100, 100, 100, 100, 100, 125});
    testing::internal::CaptureStderr();
    report = new Frm_Report(parent, table.data(), 2, 0, 8, 100.0f, 10, 0.0f);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The channels named from 1, as the window names them.
    EXPECT_EQ(printed, "channel 1, rows 5-7: still above the baseline where the selection ends "
                       "(height 60.00 Hz), not reported as a peak\n"
                       "channel 2, rows 6-7: still above the baseline where the selection ends "
                       "(height 25.00 Hz), not reported as a peak\n");
    EXPECT_EQ(report->GetStatusBar()->GetStatusText(0),
              "8 points read; channel 1, rows 5-7: still above the baseline where the selection "
              "ends (height 60.00 Hz), not reported as a peak (and 1 more on stderr)");
    wxListCtrl* list = report->GetPeakList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    const int closed = list->GetColumnCount() - 1;
    // Numbered on from its channel's peaks, as in the peak table file.
    const char* const expected[][3] = {{"1", "1", "yes"}, {"1", "2", "no"}, {"2", "1", "no"}};
    for (long item = 0; item < 3; ++item) {
        SCOPED_TRACE(item);
        EXPECT_EQ(list->GetItemText(item, 1).ToStdString(), expected[item][0]); // the channel
        EXPECT_EQ(list->GetItemText(item, 0).ToStdString(), expected[item][1]);
        EXPECT_EQ(list->GetItemText(item, closed).ToStdString(), expected[item][2]);
    }
    // The report's text has the closed peak alone.
    EXPECT_NE(report->GetReportString().Find("1 - Peak found between 1 3\n"), wxNOT_FOUND);
    EXPECT_EQ(report->GetReportString().Find("2 - Peak found"), wxNOT_FOUND);
}

// Choosing a peak in the table shades its rows on the window's graph; choosing none clears it.
TEST_F(ReportWindow, ChoosingAPeakMarksItOnTheGraph)
{
    OpenSelectionAtRow50();
    report->Show(true);
    wxListCtrl* list = report->GetPeakList();
    QVGraph* graph = report->GetGraph();
    EXPECT_FALSE(graph->HasMarkedRange());
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(graph->HasMarkedRange());
    EXPECT_EQ(graph->GetMarkedFirst(), 4);
    EXPECT_EQ(graph->GetMarkedLast(), 6);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(graph->GetMarkedFirst(), 1);
    EXPECT_EQ(graph->GetMarkedLast(), 5);
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(graph->HasMarkedRange());
}

// A report too long for a text box to lay out at once shows its first lines and says where
// the rest is; the table holds every peak, and the saved report all of the text.
TEST_F(ReportWindow, AHugeReportShowsItsBeginningAndSavesAllOfIt)
{
    // Peaks of one row each, 4000 of them: 16000 lines of report.
    const int peaks = 4000;
    std::vector<float> left;
    for (int p = 0; p < peaks; ++p)
        left.insert(left.end(), {100.0f, 150.0f});
    left.push_back(100.0f);
    MakeTable(left, {});
    report =
        new Frm_Report(parent, table.data(), 1, 0, static_cast<int>(left.size()), 100.0f, 10, 0.0f);
    EXPECT_EQ(report->GetPeakList()->GetItemCount(), peaks);
    const std::string whole = report->GetReportString().ToStdString();
    EXPECT_NE(whole.find("4000 peaks found"), std::string::npos);
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", report));
    ASSERT_NE(text, nullptr);
    const std::string shown = text->GetValue().ToStdString();
    const long long shownLines = std::count(shown.begin(), shown.end(), '\n');
    EXPECT_EQ(shownLines, Frm_Report::ShownReportLines);
    EXPECT_EQ(shown.compare(0, shown.rfind('\n') + 1, whole, 0, shown.rfind('\n') + 1), 0);
    const long long wholeLines = std::count(whole.begin(), whole.end(), '\n') + 1;
    EXPECT_EQ(shown.substr(shown.rfind('\n') + 1),
              "... " + std::to_string(wholeLines - Frm_Report::ShownReportLines) +
                  " more lines: \"Save Report\" saves the whole report.");

    const std::string path = dir + "/whole.txt";
    Answer("", "", path);
    Press(Frm_Report::ID_SAVE_REPORT);
    EXPECT_EQ(ReadFile(path), whole);
}

// Each dialog proposes a name made from the data file's, lists its own file type, and opens in
// the folder of the file chosen last; without a known data file the fixed names stay.
TEST_F(ReportWindow, DialogsProposeNamesFromTheDataFileInTheFolderLastUsed)
{
    MakeTable({100, 100, 140, 100, 100}, {});
    ReportOrigin origin;
    origin.file = dir + "/run.dat";
    origin.table = table.data();
    origin.selection = ReportSelection{100.0f, 10, 0.0f, 0, 5};
    report = new Frm_Report(parent, MakeReport(table.data(), 1, origin.selection), origin);
    ASSERT_TRUE(report->IsComplete());
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
    const std::string out = dir + "/out";
    const struct {
        int button;
        const char* message;
        const char* name;
        const char* type;
    } cases[] = {
        {Frm_Report::ID_SAVE_REPORT, "Choose a file to save the report to", "run-report.txt",
         "*.txt"},
        {Frm_Report::ID_SAVE_DATA, "Choose a file to save the processed data to",
         "run-processed.dat", "*.dat"},
        {Frm_Report::ID_SAVE_IMAGE, "Choose a file to save the image to", "run-graph.bmp", "*.bmp"},
    };
    const char* answer = nullptr;
    SetFileChooserForTesting([&](const wxString&, int) { return wxString(out + "/" + answer); });
    std::string folder; // none yet: the working folder
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        answer = c.name;
        Press(c.button);
        const FileRequest& asked = LastFileRequest();
        EXPECT_EQ(asked.message, c.message);
        EXPECT_EQ(asked.defaultName, c.name);
        EXPECT_EQ(asked.folder, folder);
        EXPECT_NE(asked.wildcard.Find(c.type), wxNOT_FOUND) << asked.wildcard;
        EXPECT_EQ(asked.flags, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        EXPECT_TRUE(Exists(out + "/" + c.name));
        folder = out; // the folder of the file just chosen
    }

    // A window that does not know its file offers the names it always offered.
    delete report;
    report = nullptr;
    OpenSelectionAtRow50();
    SetFileChooserForTesting([](const wxString&, int) { return wxString(); });
    Press(Frm_Report::ID_SAVE_REPORT);
    EXPECT_EQ(LastFileRequest().defaultName, "report.txt");
    EXPECT_EQ(LastFileRequest().folder, "");
}

// Tests that type keys through the X server, which run alone.
class ReportWindowKeys : public ReportWindow
{
};

// Ctrl+W and Escape leave the window as its return button does, and go no further.
TEST_F(ReportWindowKeys, CtrlWAndEscapeHandTheWindowBack)
{
    OpenSelectionAtRow50();
    ShowFocused(report, Frm_Report::ID_RETURN);
    const struct {
        const char* what;
        int key;
        int modifiers;
    } cases[] = {{"Ctrl+W", 'w', wxMOD_CONTROL}, {"Escape", WXK_ESCAPE, wxMOD_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = parent->closeIds.size();
        wxUIActionSimulator keys;
        keys.Char(c.key, c.modifiers);
        YieldUntil([&] { return parent->closeIds.size() != before; });
        ASSERT_EQ(parent->closeIds.size(), before + 1);
        EXPECT_EQ(parent->closeIds.back(), report->GetId());
        // The post-collection window closes on the same keys: they must not reach it.
        for (int seen : parent->keysSeen)
            EXPECT_TRUE(seen != WXK_ESCAPE && seen != 'W') << seen;
    }
}

// The exports for other programs, from a window that knows neither the file nor the times:
// the peak table with an empty file column and no seconds, the plot by its name's extension;
// the interchange file, which needs the times, and a plot of another format are refused in
// the status bar with nothing written.
TEST_F(ReportWindow, ExportsForOtherProgramsWriteWhatTheirNamesAsk)
{
    OpenSelectionAtRow50();
    report->Show(true);
    const std::string csv = dir + "/peaks.csv";
    SetFileChooserForTesting([&](const wxString& message, int flags) -> wxString {
        dialogs.push_back({message, flags});
        return csv;
    });
    testing::internal::CaptureStderr();
    Press(Frm_Report::ID_SAVE_TABLE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(report->GetStatusBar()->GetStatusText(0), "Saved peak table to " + csv);
    EXPECT_EQ(ReadFile(csv),
              "file,channel,peak,start_row,end_row,apex_row,height,half_height_width,area,"
              "area_percent,baseline,threshold,offset,selection_start,selection_width,start_s,"
              "apex_s,end_s,width_s,baseline_mode,area_hz_s,fit_rmse,plates,tailing,asymmetry,"
              "resolution,signal_to_noise,closed\n"
              ",0,1,1,5,3,40.000000,2.000000,80.000000,100.000000,100.000000,10,5.000000,50,8,,"
              ",,,constant,,,4038.660000,1.000000,1.000000,,,yes\n"
              ",1,1,4,6,5,10.000000,1.000000,10.000000,100.000000,100.000000,10,5.000000,50,8,,"
              ",,,constant,,,17373.440000,1.000000,1.000000,,,yes\n");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, "Choose a file to save the peak table to");
    EXPECT_EQ(LastFileRequest().defaultName, "peaks.csv");

    const struct {
        const char* name;
        std::string magic; // empty: refused
        std::string status;
    } plots[] = {
        {"plot.svg", "<?xml", "Saved plot to "},
        {"plot.PNG", "\x89PNG", "Saved plot to "},
        {"plot.pdf", "%PDF", "Saved plot to "},
        {"plot.bmp", "",
         "Not saved: " + dir +
             "/plot.bmp: the plot's format follows its name: end it in .svg, .png or .pdf"},
    };
    for (const auto& p : plots) {
        SCOPED_TRACE(p.name);
        const std::string path = dir + "/" + p.name;
        SetFileChooserForTesting([&](const wxString&, int) { return wxString(path); });
        testing::internal::CaptureStderr();
        Press(Frm_Report::ID_SAVE_PLOT);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(LastFileRequest().message, "Choose a file to save the plot to");
        if (p.magic.empty()) {
            EXPECT_EQ(report->GetStatusBar()->GetStatusText(0), p.status);
            EXPECT_EQ(printed, p.status + "\n");
            EXPECT_FALSE(Exists(path));
        } else {
            EXPECT_EQ(report->GetStatusBar()->GetStatusText(0), p.status + path);
            EXPECT_EQ(ReadFile(path).substr(0, p.magic.size()), p.magic);
        }
    }

    // The PDF report names its data file and its SHA-256: without a file there is none.
    const std::string pdf = dir + "/report.pdf";
    SetFileChooserForTesting([&](const wxString&, int) { return wxString(pdf); });
    testing::internal::CaptureStderr();
    Press(Frm_Report::ID_SAVE_PDF);
    const std::string pdfPrinted = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastFileRequest().message, "Choose a file to save the PDF report to");
    EXPECT_EQ(LastFileRequest().defaultName, "report.pdf");
    EXPECT_EQ(report->GetStatusBar()->GetStatusText(0).rfind("Not saved: " + pdf + ": ", 0), 0u)
        << report->GetStatusBar()->GetStatusText(0);
    EXPECT_EQ(pdfPrinted, report->GetStatusBar()->GetStatusText(0) + "\n");
    EXPECT_FALSE(Exists(pdf));

    const std::string andi = dir + "/run.cdf";
    SetFileChooserForTesting([&](const wxString&, int) { return wxString(andi); });
    testing::internal::CaptureStderr();
    Press(Frm_Report::ID_SAVE_ANDI);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastFileRequest().message, "Choose a file to save the ANDI file to");
    EXPECT_EQ(report->GetStatusBar()->GetStatusText(0),
              "Not saved: " + andi +
                  ": the rows' times are not known (no run record beside the data file); an "
                  "ANDI file needs them");
    EXPECT_FALSE(Exists(andi));
    EXPECT_TRUE(parent->closeIds.empty());
}

// An export that fails part way leaves no part of its file behind, and a file it would have
// replaced stays as it was: here the process may not write files of more than 200 bytes.
// A report of more peaks than a PDF lists saves no PDF: the status bar says why and how the
// tool writes one anyway, and nothing is written.
TEST_F(ReportWindow, APdfOfTooManyPeaksIsRefused)
{
    std::vector<float> comb;
    for (int i = 0; i <= 20002; ++i)
        comb.push_back(i % 2 ? 150.0f : 100.0f); // 10001 peaks of one row
    MakeTable(comb, {});
    report =
        new Frm_Report(parent, table.data(), 1, 0, static_cast<int>(comb.size()), 100.0f, 10, 0.0f);
    ASSERT_EQ(report->GetPeakList()->GetItemCount(), 10001);
    const std::string pdf = dir + "/comb.pdf";
    SetFileChooserForTesting([&](const wxString&, int) { return wxString(pdf); });
    testing::internal::CaptureStderr();
    Press(Frm_Report::ID_SAVE_PDF);
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string expected =
        "Not saved: " + pdf +
        ": the report has 10001 peaks, more than the 10000 a PDF lists (they would take some 154 "
        "pages); quorvex-cli report --pdf-all-peaks lists them all";
    EXPECT_EQ(report->GetStatusBar()->GetStatusText(0), expected);
    EXPECT_EQ(printed, expected + "\n");
    EXPECT_NE(access(pdf.c_str(), F_OK), 0);
}

TEST_F(ReportWindow, AFailedExportLeavesNoPartialFile)
{
    OpenSelectionAtRow50();
    report->Show(true);
    const std::string kept = dir + "/kept.csv", fresh = dir + "/fresh.svg";
    std::ofstream(kept) << "an older table\n";
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN); // a failed write, not a signal
    struct rlimit small = previous;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const struct {
        int button;
        std::string path;
        std::string before;
    } cases[] = {
        {Frm_Report::ID_SAVE_TABLE, kept, "an older table\n"},
        {Frm_Report::ID_SAVE_PLOT, fresh, ""},
    };
    std::vector<std::string> statuses;
    for (const auto& c : cases) {
        SetFileChooserForTesting([&](const wxString&, int) { return wxString(c.path); });
        testing::internal::CaptureStderr();
        Press(c.button);
        statuses.push_back(testing::internal::GetCapturedStderr());
        statuses.push_back(report->GetStatusBar()->GetStatusText(0).ToStdString());
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    signal(SIGXFSZ, previousHandler);

    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].path);
        const std::string failure =
            "Error: Chosen output file " + cases[i].path + " could not be written.";
        EXPECT_EQ(statuses[2 * i], failure + "\n");
        EXPECT_EQ(statuses[2 * i + 1], failure);
        EXPECT_EQ(Exists(cases[i].path), !cases[i].before.empty());
        if (!cases[i].before.empty()) {
            EXPECT_EQ(ReadFile(cases[i].path), cases[i].before);
        }
    }
    // Nothing but the settings and the older table: no temporary file is left either.
    wxArrayString files;
    wxDir::GetAllFiles(dir, &files);
    files.Sort();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], dir + "/default.cfg");
    EXPECT_EQ(files[1], kept);
}

// Processed data of a drift report is Hz above a drifting baseline, which its layout cannot
// say: a note beside it says so, as quorvex-cli writes one; never in the place of the data's
// run record, and none in constant mode.
TEST_F(ReportWindow, DriftProcessedDataCarriesItsNote)
{
    MakeTablePeakingPastRow50();
    const std::string data = dir + "/run.dat", record = data + ".json";
    std::ofstream(record) << "the run record\n";
    const struct {
        const char* what;
        BaselineMode mode;
        std::string path;
        bool saved, note;
    } cases[] = {
        {"constant: no note", BaselineMode::Constant, dir + "/constant.dat", true, false},
        {"drift: a note beside", BaselineMode::Drift, dir + "/drift.dat", true, true},
        {"drift over the data's own name: its record stays", BaselineMode::Drift, data, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportOrigin origin;
        origin.file = data;
        origin.table = table.data();
        origin.selection = SelectionAtRow50();
        origin.mode = c.mode;
        PeakReport* made =
            c.mode == BaselineMode::Drift
                ? MakeDriftReport(table.data(), 2, origin.selection, origin.drift, origin.baselines)
                : MakeReport(table.data(), 2, origin.selection);
        delete report;
        report = new Frm_Report(parent, made, origin);
        Answer(c.path, "", "");
        testing::internal::CaptureStderr();
        Press(Frm_Report::ID_SAVE_DATA);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Exists(c.path), c.saved) << err;
        const std::string note = ReadFile(c.path + ".json");
        if (c.note) {
            EXPECT_NE(note.find("\"baseline_mode\": \"drift\""), std::string::npos) << note;
            EXPECT_NE(note.find("\"source_file\": \"" + data + "\""), std::string::npos) << note;
        } else if (c.saved) {
            EXPECT_FALSE(Exists(c.path + ".json"));
        }
        if (!c.saved) {
            const std::string refused =
                "Not saved: " + data + ": " + record + " (the note beside " + data +
                "): the same file as the input " + record + " (the run record of " + data + ")";
            EXPECT_EQ(err, refused + "\n");
            EXPECT_EQ(report->GetStatusBar()->GetStatusText(0).ToStdString(), refused);
        }
        EXPECT_EQ(ReadFile(record), "the run record\n");
    }
}

// The drift note is checked against everything the report was made from, as the processed data
// is: before, only against the data's run record and times file, so processed data saved as
// NAME beside a data file NAME.json (or with a link there) made its note replace the data.
TEST_F(ReportWindow, ADriftNoteNeverTakesThePlaceOfTheDataFile)
{
    MakeTablePeakingPastRow50();
    const std::string data = dir + "/run.json", link = dir + "/link.json";
    std::ofstream(data) << "0\t440.000000\n";
    ASSERT_EQ(symlink(data.c_str(), link.c_str()), 0);
    ReportOrigin origin;
    origin.file = data;
    origin.table = table.data();
    origin.selection = SelectionAtRow50();
    origin.mode = BaselineMode::Drift;
    report = new Frm_Report(
        parent, MakeDriftReport(table.data(), 2, origin.selection, origin.drift, origin.baselines),
        origin);
    const struct {
        const char* what;
        std::string path, note;
    } cases[] = {
        {"the note named as the data", dir + "/run", data},
        {"the note a link to the data", dir + "/link", link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(c.path, "", "");
        testing::internal::CaptureStderr();
        Press(Frm_Report::ID_SAVE_DATA);
        const std::string refused = "Not saved: " + c.path + ": " + c.note + " (the note beside " +
                                    c.path + "): the same file as the input " + data;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), refused + "\n");
        EXPECT_EQ(report->GetStatusBar()->GetStatusText(0).ToStdString(), refused);
        EXPECT_EQ(ReadFile(data), "0\t440.000000\n");
        EXPECT_FALSE(Exists(c.path));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              3); // default.cfg, the data and the link
}

// Processed data and its drift note take their names together or not at all: a note that
// cannot be written to the end (beyond the size limit, which the smaller processed data is
// not) leaves the old processed data and the old note as they were. Before, the processed
// data had already replaced the old when the note failed, and the window said it was not
// written.
TEST_F(ReportWindow, ProcessedDataAndItsNoteReplaceTheOldTogetherOrNotAtAll)
{
    MakeTablePeakingPastRow50();
    const std::string path = dir + "/drift.dat", note = path + ".json";
    ReportOrigin origin;
    origin.file = dir + "/run.dat";
    origin.table = table.data();
    origin.selection = SelectionAtRow50();
    origin.mode = BaselineMode::Drift;
    report = new Frm_Report(
        parent, MakeDriftReport(table.data(), 2, origin.selection, origin.drift, origin.baselines),
        origin);
    Answer(path, "", "");
    Press(Frm_Report::ID_SAVE_DATA); // the sizes of what a save writes
    const off_t dataSize = static_cast<off_t>(ReadFile(path).size());
    ASSERT_GT(dataSize, 0);
    ASSERT_GT(static_cast<off_t>(ReadFile(note).size()), dataSize);
    std::ofstream(path) << "older data\n";
    std::ofstream(note) << "older note\n";

    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN); // a failed write, not a signal
    struct rlimit small = previous;
    small.rlim_cur = static_cast<rlim_t>(dataSize);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    Press(Frm_Report::ID_SAVE_DATA);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    signal(SIGXFSZ, previousHandler);

    // The tool's words for the same failure, after the window's "Not saved".
    const std::string failed = "Not saved: " + path + ": " + note +
                               ": write failed: File too large (beyond the size limit of this "
                               "process, ulimit -f, or of its file system)";
    EXPECT_EQ(report->GetStatusBar()->GetStatusText(0).ToStdString(), failed);
    // Where stderr is captured is a file under the same limit.
    EXPECT_EQ(err, (failed + "\n").substr(0, static_cast<size_t>(dataSize)));
    EXPECT_EQ(ReadFile(path), "older data\n");
    EXPECT_EQ(ReadFile(note), "older note\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              3); // default.cfg, the processed data and its note: no temporary file is left
}

// No save takes the place of what the report was made from, whichever button and however the
// name reaches it: the data file, its run record, and the times file beside it while no file
// has that name (the next reading of the data would take it for the rows' times). Before, the
// processed data, a table or an image went over the data file when the dialog was answered so.
TEST_F(ReportWindow, NoSaveTakesThePlaceOfWhatTheReportWasMadeFrom)
{
    MakeTablePeakingPastRow50();
    const std::string data = dir + "/run.dat", record = data + ".json",
                      times = dir + "/run-times.csv", link = dir + "/link.bmp";
    std::ofstream(data) << "0\t440.000000\n";
    std::ofstream(record) << "the run record\n";
    ASSERT_EQ(symlink(data.c_str(), link.c_str()), 0);
    ReportOrigin origin;
    origin.file = data;
    origin.table = table.data();
    origin.selection = SelectionAtRow50();
    report = new Frm_Report(parent, MakeReport(table.data(), 2, origin.selection), origin);
    const std::string sameAsData = "the same file as the input " + data;
    const std::string sameAsRecord =
        "the same file as the input " + record + " (the run record of " + data + ")";
    const std::string timesName =
        "the name of the input " + times + " (the times file of " + data + ")";
    const struct {
        const char* what;
        int id;
        std::string path, problem;
    } cases[] = {
        {"processed data over the data", Frm_Report::ID_SAVE_DATA, data, sameAsData},
        {"the report over the run record", Frm_Report::ID_SAVE_REPORT, record, sameAsRecord},
        {"the peak table as the times file", Frm_Report::ID_SAVE_TABLE, times, timesName},
        {"the PDF over the data", Frm_Report::ID_SAVE_PDF, data, sameAsData},
        {"the plot over the run record", Frm_Report::ID_SAVE_PLOT, record, sameAsRecord},
        {"the ANDI file as the times file", Frm_Report::ID_SAVE_ANDI, times, timesName},
        {"the image through a link to the data", Frm_Report::ID_SAVE_IMAGE, link, sameAsData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFileChooserForTesting([&](const wxString&, int) { return wxString(c.path); });
        testing::internal::CaptureStderr();
        Press(c.id);
        const std::string refused = "Not saved: " + c.path + ": " + c.problem;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), refused + "\n");
        EXPECT_EQ(report->GetStatusBar()->GetStatusText(0).ToStdString(), refused);
        EXPECT_EQ(ReadFile(data), "0\t440.000000\n");
        EXPECT_EQ(ReadFile(record), "the run record\n");
        EXPECT_FALSE(Exists(times));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              4); // default.cfg, the data, its record and the link
}

// With the rows' times known the table gives seconds: a row's time is the end of its line,
// (row + 1) x 0.5 s here, counted on the file's rows although the table counts the selection's.
TEST_F(ReportWindow, PeakTableGivesSecondsWhenTheTimesAreKnown)
{
    MakeTablePeakingPastRow50();
    ReportOrigin origin;
    origin.file = dir + "/run.dat";
    origin.table = table.data();
    origin.selection = SelectionAtRow50();
    origin.times = TimeAxis::Nominal(0.5);
    report = new Frm_Report(parent, MakeReport(table.data(), 2, origin.selection), origin);
    // Channel 0's peak on selection rows 1-5 (file rows 51-55), apex on 53, 2 rows wide at half
    // its height; channel 1's on rows 4-6 (54-56), 1 row wide.
    ExpectPeakTable(
        report->GetPeakList(),
        {"#", "Channel", "Start (s)", "Apex (s)", "End (s)", "Height (Hz)",
         "Width at half height (s)", "Area (Hz x s)", "Area %", "Plates", "Tailing", "Asymmetry",
         "Resolution", "S/N", "Closed"},
        {
            // One unit for an area: Hz x s at half a second a row.
            {"1", "1", "26.000000", "27.000000", "28.000000", "40.000000", "1.000000", "40.000000",
             "100.000000", "4038.660000", "1.000000", "1.000000", "", "", "yes"},
            {"1", "2", "27.500000", "28.000000", "28.500000", "10.000000", "0.500000", "5.000000",
             "100.000000", "17373.440000", "1.000000", "1.000000", "", "", "yes"},
        });
}

namespace
{
// Runs on small screens with a window manager (see quorvex_window_tests' SCREEN_TESTS).
class ReportWindowScreen : public ReportWindow
{
};
} // namespace

// The window opens inside the screen with nothing cut off, its peak table and report text side
// by side with room for both, and it shrinks to fit the smallest screen, where its buttons
// still show their labels; with a settings problem its band above the buttons changes none of
// that.
TEST_F(ReportWindowScreen, FitsTheScreenAndShrinksToTheSmallest)
{
    for (const bool problem : {false, true}) {
        SCOPED_TRACE(problem ? "a settings problem" : "good settings");
        if (problem)
            std::ofstream("default.cfg", std::ios::app) << "period abc\n";
        testing::internal::CaptureStderr();
        OpenSelectionAtRow50();
        testing::internal::GetCapturedStderr();
        ShowOnScreen(report);
        ExpectInsideTheScreen(report);
        EXPECT_GE(ExpectNothingClipped(report), 8);
        ExpectStatusReadable(report->GetStatusBar());
        wxWindow* text = wxWindow::FindWindowByName("text", report);
        ASSERT_NE(text, nullptr);
        const int shared = text->GetSize().x + report->GetPeakList()->GetSize().x;
        EXPECT_GE(text->GetSize().x, shared / 3);
        EXPECT_GE(report->GetPeakList()->GetSize().x, shared / 3);
        EXPECT_GT(report->GetGraph()->GetSize().y, text->GetSize().y);

        report->SetSize(report->GetMinSize());
        YieldFor(40);
        EXPECT_LE(report->GetSize().x, SmallestScreen.x);
        EXPECT_LE(report->GetSize().y, SmallestScreen.y);
        EXPECT_GE(ExpectNothingClipped(report), 8);
        EXPECT_GT(report->GetGraph()->GetSize().y, 100);
        EXPECT_GT(text->GetSize().y, 4 * text->GetCharHeight());
        delete report;
        report = nullptr;
    }
}
