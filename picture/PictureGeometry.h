// The arithmetic that fits a (cropped) source picture into a format's frame: the display height
// of an aspect choice and the black bars that pad the picture to the frame's proportions. A
// division by zero or a result that is no integer raises, as the conversion reports such a job.
#pragma once

#include <stdexcept>

namespace vidorra {

// Raised for a division by zero ("Floating point division by zero") and for a value that has no
// nearest integer ("Invalid floating point operation").
class EGeometryError : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

// The integer nearest to AValue, a tie going to the even neighbour (2.5 gives 2, 3.5 gives 4).
int NearestInt(double AValue);

// ANumerator / ADenominator in double precision; raises EGeometryError for a zero denominator.
double CheckedDivide(double ANumerator, double ADenominator);

// The display height Hd of a picture W x H for an aspect choice (TAspectChoice): H for "Keep
// Original" (and any unknown choice), W over the frame's proportions TW / TH for "Full Screen",
// W over 4/3 or 16/9 for the two fixed aspects; each rounded with NearestInt.
int DisplayHeight(int AAspectChoice, int AWidth, int AHeight, int AFrameWidth, int AFrameHeight);

struct TPictureBars {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TPictureBars&) const = default;
};

// The bars that give a picture W wide and Hd high the proportions of a TW x TH frame: side bars
// when TW / TH >= W / Hd (about (Hd x TW / TH - W) / 2 each), else top and bottom bars (about
// (W x TH / TW - Hd) / 2 each). The products are formed as 32-bit integers, the rest in double
// precision.
TPictureBars PictureBars(int AWidth, int ADisplayHeight, int AFrameWidth, int AFrameHeight);

// The frame a pad filter puts a W x H picture into for the bars ABars: its outer size rounded up
// to even numbers (pictures with subsampled colour, such as 4:2:0, need even sizes; the filter
// itself takes the picture's place down to the subsampling's grid, within one pixel of where the
// bars put it). What rounding adds goes to the right and bottom bars.
struct TPadFrame {
    int Width = 0;
    int Height = 0;
    int Left = 0;
    int Top = 0;
    bool operator==(const TPadFrame&) const = default;
};
TPadFrame EvenPadFrame(int AWidth, int AHeight, const TPictureBars& ABars);

// A size rounded up to the next even number.
inline int EvenUp(int AValue) { return AValue + (AValue & 1); }

}  // namespace vidorra
