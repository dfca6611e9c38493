#pragma once

// A timing curve from (0, 0) to (1, 1) through two control points, as used by animation
// clocks: for a progress x it gives the eased value y of the point on the curve whose
// horizontal coordinate is x.
//
// Not QEasingCurve::BezierSpline: Qt finds the curve's parameter for x only
// approximately, off by up to 2.6e-4 on the ease-in curve (0.31516 for 0.31536 at its
// middle) and 1.5e-5 on ease-in-out, beyond the 1e-5 the splash's scale and opacity are
// held to; this solves x(t) = x to 1e-9.
class CubicBezier final {
public:
    constexpr CubicBezier(double x1, double y1, double x2, double y2)
        : _x1(x1), _y1(y1), _x2(x2), _y2(y2) {}

    static constexpr CubicBezier easeIn() { return {0.42, 0.0, 1.0, 1.0}; }
    static constexpr CubicBezier easeInOut() { return {0.42, 0.0, 0.58, 1.0}; }

    // x is clamped to [0, 1]; the ends map exactly to 0 and 1.
    [[nodiscard]] double transform(double x) const;

private:
    [[nodiscard]] double _solveT(double x) const;

    double _x1;
    double _y1;
    double _x2;
    double _y2;
};

// A part of a clock's run mapped onto a curve: below `begin` the value is 0, above `end`
// it is 1, and in between the curve is applied to the rescaled progress.
struct CurveInterval {
    double begin = 0.0;
    double end = 1.0;
    CubicBezier curve = CubicBezier::easeInOut();

    [[nodiscard]] double transform(double progress) const;
};
