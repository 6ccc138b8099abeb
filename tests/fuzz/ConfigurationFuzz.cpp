// ConfigurationFuzz.cpp: arbitrary bytes as a settings file. Whatever it holds, loading must
// end with every setting valid: a default or a value that passed its key's rule.
#include "Configuration.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteScratch(data, size);
    const Configuration c(ScratchPath().c_str());

    FUZZ_REQUIRE(c.sample_rate == 11025.0 || c.sample_rate == 22050.0 || c.sample_rate == 44100.0);
    const int positive[] = {c.period,
                            c.scale_w,
                            c.scale_h,
                            c.points_avg,
                            c.left_plot_width,
                            c.right_plot_width,
                            c.grid_line_width,
                            c.grid_horizontal_spacing,
                            c.grid_vertical_spacing,
                            c.baseline_width,
                            c.threshold_width,
                            c.graph_image_w,
                            c.graph_image_h};
    for (int v : positive)
        FUZZ_REQUIRE(v > 0);
    FUZZ_REQUIRE(c.scale_y0 >= 0);
    FUZZ_REQUIRE(c.peak_threshold >= 0);
    const RgbColour colours[] = {c.background_color,       c.left_plot_color,
                                 c.right_plot_color,       c.grid_color,
                                 c.baseline_color,         c.threshold_color,
                                 c.graph_image_background, c.graph_image_left_plot,
                                 c.graph_image_right_plot, c.graph_image_grid};
    for (const RgbColour& colour : colours)
        FUZZ_REQUIRE(colour.alpha == 255);
    FUZZ_REQUIRE(c.lexer == nullptr); // owns nothing once constructed
    return 0;
}
