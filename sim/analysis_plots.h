// Pictures of the analyses, drawn by the host's renderer: a spectrum in dB
// against linear or logarithmic frequency, phase noise on a logarithmic
// offset axis with its spurs marked, an eye as a persistence picture, a
// constellation on equal axes with its ideal points, a histogram.  Each is
// first built as a window (what the tests look at), then written as PNG
// and SVG.
#ifndef VEXIL_SIM_ANALYSIS_PLOTS_H
#define VEXIL_SIM_ANALYSIS_PLOTS_H

#include <array>
#include <complex>
#include <string>
#include <vector>

#include "analyses.h"
#include "vexil_graphics_control.hpp"

namespace vexil::sim {

using vexil::host::GraphicsItem;
using vexil::host::GraphicsWindow;

// Where a picture goes: both files, or neither.
struct PictureFiles {
    std::string png, svg;
    bool empty() const { return png.empty(); }
};

// One item of nc curves of equal length (x and y of nc·np values), in one
// style: a line (style > 0) or marks (style < 0), with a legend or none.
GraphicsItem curve_item(std::vector<double> x, std::vector<double> y, int nc, int style,
                        const std::string &legend, const std::array<double, 4> &bounds,
                        const std::array<int, 4> &graduations);

GraphicsWindow spectrum_window(const analyses::Spectrum &s, bool log_frequency, const std::string &title);
GraphicsWindow phase_noise_window(const analyses::PhaseNoise &pn, const std::string &title);
GraphicsWindow eye_window(const std::vector<double> &x, std::size_t samples_per_symbol, std::size_t skip,
                          const analyses::Eye &eye, const std::string &title);
GraphicsWindow constellation_window(const std::vector<std::complex<double>> &received,
                                    const std::vector<std::complex<double>> &ideal, const std::string &title);
GraphicsWindow histogram_window(const analyses::Histogram &h, const std::string &title);

// Writes the window to both files; throws std::runtime_error with the
// renderer's reason when one cannot be written.
void write_picture(const PictureFiles &files, const GraphicsWindow &window);

inline void draw_spectrum(const PictureFiles &f, const analyses::Spectrum &s, bool log_frequency,
                          const std::string &title) {
    write_picture(f, spectrum_window(s, log_frequency, title));
}
inline void draw_phase_noise(const PictureFiles &f, const analyses::PhaseNoise &pn, const std::string &title) {
    write_picture(f, phase_noise_window(pn, title));
}
inline void draw_eye(const PictureFiles &f, const std::vector<double> &x, std::size_t sps, std::size_t skip,
                     const analyses::Eye &eye, const std::string &title) {
    write_picture(f, eye_window(x, sps, skip, eye, title));
}
inline void draw_constellation(const PictureFiles &f, const std::vector<std::complex<double>> &received,
                               const std::vector<std::complex<double>> &ideal, const analyses::Evm &,
                               const std::string &title) {
    write_picture(f, constellation_window(received, ideal, title));
}
inline void draw_histogram(const PictureFiles &f, const analyses::Histogram &h, const std::string &title) {
    write_picture(f, histogram_window(h, title));
}

}  // namespace vexil::sim

#endif
