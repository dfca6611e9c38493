#include "screens/cubic_bezier.h"

#include <algorithm>
#include <cmath>

namespace {
// One coordinate of the curve at parameter t, with the end points fixed at 0 and 1.
double coordinate(double p1, double p2, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
}

double slope(double p1, double p2, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * p1 + 6.0 * u * t * (p2 - p1) + 3.0 * t * t * (1.0 - p2);
}
}  // namespace

// x(t) is monotonic for control points inside [0, 1], so Newton's method from a good
// start usually lands in a few steps; bisection takes over where the slope is flat.
double CubicBezier::_solveT(double x) const {
    constexpr double kEpsilon = 1e-9;
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = coordinate(_x1, _x2, t) - x;
        if (std::abs(error) < kEpsilon) return t;
        const double d = slope(_x1, _x2, t);
        if (std::abs(d) < 1e-6) break;
        t -= error / d;
        if (t < 0.0 || t > 1.0) break;
    }
    double lo = 0.0;
    double hi = 1.0;
    t = x;
    for (int i = 0; i < 100 && hi - lo > kEpsilon; ++i) {
        if (coordinate(_x1, _x2, t) < x) {
            lo = t;
        } else {
            hi = t;
        }
        t = (lo + hi) / 2.0;
    }
    return t;
}

double CubicBezier::transform(double x) const {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return coordinate(_y1, _y2, _solveT(x));
}

double CurveInterval::transform(double progress) const {
    const double local = std::clamp((progress - begin) / (end - begin), 0.0, 1.0);
    return curve.transform(local);
}
