/*
 * Paints a fixed, repeatable landscape in world coordinates of degrees, azimuth along x and
 * elevation along y, onto a QPainter whose transform the caller sets. drawBackdrop fills sky above
 * elevation 0 and ground below across the visible rectangle; drawPanorama then builds a Panorama
 * for an azimuth range and draws it in layers from back to front, sun and clouds, far ridge, haze,
 * near ridge, fields, sea and road, then buildings, trees and the balloon, so each later layer
 * covers the earlier ones. All variation comes from the hash noise(), so every frame is identical.
 * Ground objects take their elevation from a distance through elevationAt, so nearer things sit
 * lower.
 */
#include "panorama.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace camsim {

namespace {

// World coordinates are degrees: x is azimuth (0 is the home direction,
// east positive), y is elevation (up positive). Ground features lie on a
// plane CameraHeight metres below the lens, so distance sets their elevation.
constexpr double CameraHeight = 12.0;
// The sea spans azimuths -175 to -95; overSea, landMask and sea() all use this interval.
constexpr double SeaFrom = -175.0;
constexpr double SeaTo = -95.0;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

double degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

// A ground point at 12 m lies at -45 degrees and one at 120 m at about -5.7 degrees; far things
// crowd towards the horizon at 0.
double elevationAt(double distance) {
    return -degrees(std::atan(CameraHeight / distance));
}

// Normalising lets callers give the corners in any order, such as a base below a top, and still
// get a positive rectangle.
QRectF box(double az0, double el0, double az1, double el1) {
    return QRectF(QPointF(az0, el0), QPointF(az1, el1)).normalized();
}

// Repeatable pseudo-random numbers in [0, 1), so the scene is the same in
// every frame and every run.
double noise(int a, int b) {
    // Mixes both integers into 32 bits; the low 16 bits divided by 65536 give a value in [0, 1) in
    // steps of 1/65536.
    quint32 h = static_cast<quint32>(a) * 73856093u ^ static_cast<quint32>(b) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffu) / 65536.0;
}

double smoothstep(double edge0, double edge1, double x) {
    // Below edge0 gives 0, above edge1 gives 1, with a cubic ease between: the midpoint gives 0.5.
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

bool overSea(double az) {
    // Open interval, so the exact edges count as land.
    return az > SeaFrom && az < SeaTo;
}

// 0 over the sea, rising to 1 inland, so hills sink into the water.
double landMask(double az) {
    double distance = 1e9;
    // Trying the azimuth and its copies 360 degrees either side measures the distance to the sea
    // across the ±180 seam; the smallest is kept. At -88 the distance is 7 degrees past SeaTo, and
    // smoothstep(0, 14, 7) gives a mask of 0.5.
    for (const double shifted : {az - 360.0, az, az + 360.0}) {
        const double outside = shifted < SeaFrom ? SeaFrom - shifted
                               : shifted > SeaTo ? shifted - SeaTo
                                                 : 0.0;
        distance = std::min(distance, outside);
    }
    return smoothstep(0.0, 14.0, distance);
}

double farRidge(double az) {
    const double a = radians(az);
    // Only integer multiples of the angle appear, so the outline repeats every 360 degrees and
    // meets itself at the seam.
    const double h = 3.4 + 1.8 * std::sin(3 * a) + 1.2 * std::sin(7 * a + 1.0) +
                     0.6 * std::sin(13 * a + 2.0) + 0.3 * std::sin(31 * a + 0.5);
    // Negative sums are clipped to a flat 0 before the land mask lowers the ridge towards the sea.
    return std::max(0.0, h) * landMask(az);
}

double nearRidge(double az) {
    const double a = radians(az);
    // A bump of height 1.6 centred at azimuth 150, falling off over about 9 degrees, raises the
    // hill the castle stands on; castle() reads nearRidge there for its base.
    const double castleHill = 1.6 * std::exp(-std::pow((az - 150.0) / 9.0, 2));
    const double h =
        0.9 + 0.6 * std::sin(2 * a + 0.5) + 0.4 * std::sin(5 * a + 2.0) + 0.15 * std::sin(17 * a);
    return (std::max(0.0, h) + castleHill) * landMask(az);
}

// A cosmetic pen keeps its width in device pixels whatever the transform, where a width of one
// degree would grow with the zoom.
QPen cosmetic(const QColor &color, double width = 1.0) {
    QPen pen(color, width);
    pen.setCosmetic(true);
    return pen;
}

// The gradient runs along y in world units; a from above to, as for ground and sea, reverses its
// direction.
QLinearGradient vertical(double from, double to, const QColor &a, const QColor &b) {
    QLinearGradient gradient(QPointF(0, from), QPointF(0, to));
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    return gradient;
}

class Panorama {
public:
    // step sets the spacing of ridge outline samples; az0 and az1 limit the ridges, haze and
    // fields to the visible span.
    Panorama(QPainter &p, double az0, double az1, double step)
        : m_p(p)
        , m_az0(az0)
        , m_az1(az1)
        , m_step(step) {}

    void draw();

private:
    void ridge(double (*height)(double), const QBrush &brush);
    void sun();
    void cloud(double az, double el, double scale);
    void balloon(double az, double el);
    void fields();
    void sea();
    void road();
    void lighthouse(double az);
    void turbine(double az, double height, double angle);
    void church(double az);
    void mast(double az);
    void house(double az, double width, double height, const QColor &wall, const QColor &roof,
               double base);
    void boat(double az, double el, double size);
    void castle(double az);
    void tree(double az, double el, double size, bool pine);

    QPainter &m_p;
    double m_az0; // the visible part of the world, in this copy's azimuths
    double m_az1;
    double m_step; // degrees per couple of pixels, for smooth outlines
};

// The order of calls is the depth order: later shapes are painted over earlier ones.
void Panorama::draw() {
    m_p.setPen(Qt::NoPen);
    sun();
    // Each triple is azimuth, elevation and scale of one cloud.
    for (const auto &[az, el, scale] : std::array<std::array<double, 3>, 17>{{{-150, 18, 1.4},
                                                                              {-95, 12, 1.0},
                                                                              {-38, 21, 1.6},
                                                                              {12, 16, 1.1},
                                                                              {52, 9, 0.8},
                                                                              {82, 20, 1.5},
                                                                              {128, 13, 1.0},
                                                                              {168, 24, 1.3},
                                                                              {-130, 9, 0.9},
                                                                              {-165, 30, 1.8},
                                                                              {-5, 42, 2.2},
                                                                              {35, 33, 1.7},
                                                                              {60, 58, 2.6},
                                                                              {-120, 50, 2.4},
                                                                              {-60, 64, 2.8},
                                                                              {110, 40, 2.0},
                                                                              {150, 70, 3.0}}})
        cloud(az, el, scale);

    ridge(farRidge, vertical(0, 8, QColor(0x9a, 0xae, 0xc8), QColor(0x7b, 0x8b, 0xa8)));
    // Haze in front of the mountains; cut at ±180° without antialiasing so
    // that neighbouring copies meet without a seam.
    m_p.setRenderHint(QPainter::Antialiasing, false);
    m_p.setBrush(vertical(-0.6, 4, QColor(255, 255, 255, 90), QColor(255, 255, 255, 0)));
    // The haze box is limited to -180..180 even when the visible span reaches past it.
    m_p.drawRect(box(std::max(m_az0, -180.0), -0.6, std::min(m_az1, 180.0), 4));
    m_p.setRenderHint(QPainter::Antialiasing);
    // Drawn after the haze, so the veil lies over the far ridge only.
    ridge(nearRidge, vertical(0, 3, QColor(0x6d, 0x95, 0x50), QColor(0x5d, 0x84, 0x45)));
    fields();
    sea();
    road();

    castle(150);
    // Nine houses for the village around azimuth 95 to 125; walls cycle through four colours and
    // roofs through three, and each base sits a little below the horizon.
    for (int i = 0; i < 9; ++i) {
        const double az = 95 + i * 3.4 + noise(i, 7) * 1.2;
        const QColor walls[] = {QColor(0xf1, 0xe4, 0xc8), QColor(0xe8, 0xd2, 0xb0),
                                QColor(0xf4, 0xf0, 0xe8), QColor(0xd9, 0xc0, 0x9a)};
        const QColor roofs[] = {QColor(0xa8, 0x4a, 0x36), QColor(0x8e, 0x3b, 0x2e),
                                QColor(0x5c, 0x5f, 0x6b)};
        house(az, 1.3 + noise(i, 1) * 0.9, 0.9 + noise(i, 2) * 0.6, walls[i % 4], roofs[i % 3],
              -0.55 - noise(i, 12) * 0.35);
    }
    // A second, smaller row with a base of -0.1, higher in the view and so farther off than the
    // first row.
    for (int i = 0; i < 7; ++i) {
        const double az = 97 + i * 4.1 + noise(i, 17) * 1.5;
        const QColor walls[] = {QColor(0xe0, 0xd0, 0xb8), QColor(0xf2, 0xec, 0xe0)};
        house(az, 0.9 + noise(i, 18) * 0.5, 0.6 + noise(i, 19) * 0.3, walls[i % 2],
              QColor(0x9a, 0x4e, 0x3c), -0.1);
    }
    mast(65);
    church(0);
    turbine(-62, 9.0, 10);
    turbine(-54, 10.0, 47);
    turbine(-47, 8.5, 82);
    lighthouse(-125);
    boat(-104, -0.45, 1.0);
    boat(-152, -0.25, 0.6);
    for (int i = 0; i < 60; ++i) {
        const double az = -180 + i * 6 + noise(i, 3) * 5;
        // Trees skip the sea, the road towards the church within 4 degrees of 0, the village at 92
        // to 126 and the castle within 8 degrees of 150.
        if (overSea(az) || std::abs(az) < 4 || (az > 92 && az < 126) || std::abs(az - 150) < 8)
            continue;
        // Half the trees, by noise, are pines.
        tree(az, -0.35 - noise(i, 4) * 0.3, 0.7 + noise(i, 5) * 0.7, noise(i, 6) < 0.5);
    }
    for (int i = 0; i < 14; ++i) {
        // Fourteen larger trees spaced about 13 degrees apart, skipping the road; their distances
        // of 45 to 105 m set their elevation through elevationAt, so they stand well below the
        // horizon.
        const double az = -80 + i * 13 + noise(i, 8) * 6;
        if (std::abs(az) < 6)
            continue;
        const double el = elevationAt(45 + noise(i, 9) * 60);
        tree(az, el, 2.5 + noise(i, 10) * 2.0, noise(i, 11) < 0.4);
    }
    balloon(-22, 11);
}

void Panorama::ridge(double (*height)(double), const QBrush &brush) {
    QPainterPath path(QPointF(m_az0, 0));
    // Samples run one step past az1 so the outline covers the right edge; the path starts and ends
    // on the horizon at 0, filling the ridge down to it.
    for (double az = m_az0; az < m_az1 + m_step; az += m_step)
        path.lineTo(az, height(az));
    path.lineTo(m_az1 + m_step, 0);
    path.closeSubpath();
    m_p.setBrush(brush);
    m_p.drawPath(path);
}

void Panorama::sun() {
    const QPointF centre(30, 13);
    QRadialGradient glow(centre, 9);
    glow.setColorAt(0, QColor(255, 250, 220, 200));
    glow.setColorAt(0.25, QColor(255, 240, 200, 70));
    glow.setColorAt(1, QColor(255, 240, 200, 0));
    m_p.setBrush(glow);
    m_p.drawEllipse(centre, 9, 9);
    m_p.setBrush(QColor(0xff, 0xf6, 0xd5));
    m_p.drawEllipse(centre, 1.3, 1.3);
}

void Panorama::cloud(double az, double el, double scale) {
    // Each puff is an offset and two radii, all multiplied by the cloud's scale.
    static constexpr std::array<std::array<double, 4>, 6> puffs{{{0, 0, 2.2, 0.9},
                                                                 {-2.3, -0.3, 1.7, 0.7},
                                                                 {2.4, -0.2, 1.9, 0.75},
                                                                 {0.9, 0.6, 1.5, 0.8},
                                                                 {-1.0, 0.5, 1.3, 0.7},
                                                                 {0.0, -0.4, 3.6, 0.5}}};
    QPainterPath path;
    for (const auto &[dx, dy, rx, ry] : puffs)
        path.addEllipse(QPointF(az + dx * scale, el + dy * scale), rx * scale, ry * scale);
    // Winding fill counts overlapping puffs as inside instead of holes, and simplified merges them
    // into one outline for the translucent brush.
    path.setFillRule(Qt::WindingFill);
    m_p.setBrush(vertical(el - 0.8 * scale, el + 1.2 * scale, QColor(0xe4, 0xea, 0xf2, 235),
                          QColor(255, 255, 255, 245)));
    m_p.drawPath(path.simplified());
}

void Panorama::balloon(double az, double el) {
    QPainterPath envelope;
    envelope.moveTo(az - 0.55, el - 1.2);
    envelope.cubicTo(az - 2.0, el + 0.2, az - 1.3, el + 1.7, az, el + 1.7);
    envelope.cubicTo(az + 1.3, el + 1.7, az + 2.0, el + 0.2, az + 0.55, el - 1.2);
    envelope.closeSubpath();
    // Saving first confines the clip to the stripes; restore removes it before the ropes and
    // basket.
    m_p.save();
    m_p.setClipPath(envelope, Qt::IntersectClip);
    const QColor stripes[] = {QColor(0xe6, 0x39, 0x46), QColor(0xf4, 0xa2, 0x61),
                              QColor(0xe9, 0xc4, 0x6a), QColor(0x2a, 0x9d, 0x8f)};
    for (int i = 0; i < 8; ++i) {
        m_p.setBrush(stripes[i % 4]);
        // Eight stripes half a degree wide span az-2 to az+2, wider than the envelope, and the
        // clip trims them to its shape.
        m_p.drawRect(box(az - 2 + i * 0.5, el - 1.5, az - 1.5 + i * 0.5, el + 2));
    }
    m_p.restore();
    m_p.setPen(cosmetic(QColor(0x4a, 0x3a, 0x2a)));
    m_p.drawLine(QPointF(az - 0.5, el - 1.2), QPointF(az - 0.22, el - 1.75));
    m_p.drawLine(QPointF(az + 0.5, el - 1.2), QPointF(az + 0.22, el - 1.75));
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(QColor(0x7a, 0x55, 0x30));
    m_p.drawRect(box(az - 0.25, el - 2.05, az + 0.25, el - 1.75));
}

void Panorama::fields() {
    // Ring boundaries in metres: ring k lies between distances[k] and distances[k+1], giving eight
    // rings.
    static constexpr std::array distances{40.0,  70.0,  110.0,  170.0, 260.0,
                                          400.0, 650.0, 1000.0, 1600.0};
    const QColor colours[] = {QColor(0xd9, 0xc3, 0x6c), QColor(0x9c, 0xc2, 0x65),
                              QColor(0x6b, 0x9a, 0x4a), QColor(0xa2, 0x7f, 0x55),
                              QColor(0xe0, 0xd2, 0x4e), QColor(0x86, 0xb0, 0x5a)};
    m_p.setPen(cosmetic(QColor(0x4f, 0x6b, 0x35, 150)));
    for (std::size_t ring = 0; ring + 1 < distances.size(); ++ring) {
        // Each ring starts up to 10 degrees past -180 and walks east in fields of random width
        // until it reaches 180.
        double az = -180.0 + noise(static_cast<int>(ring), 99) * 10;
        for (int i = 0; az < 180.0; ++i) {
            // Fields in the three nearest rings are 14 to 26 degrees wide, farther ones 7 to 19.
            const double width = (ring < 3 ? 14.0 : 7.0) + noise(static_cast<int>(ring), i) * 12;
            const double end = std::min(180.0, az + width);
            const int seed = static_cast<int>(ring) * 1000 + i;
            // A field is drawn only when both ends are well inland and it overlaps the visible
            // span; az advances either way, so the layout does not depend on what is visible.
            if (landMask(az) > 0.35 && landMask(end) > 0.35 && end > m_az0 && az < m_az1) {
                // Edges shifted a little per field, so the rings do not read as a grid.
                const double d0 = distances[ring] * (1.0 + 0.12 * noise(seed, 1));
                const double d1 = distances[ring + 1] * (1.0 - 0.08 * noise(seed, 2));
                // noise is below 1, so the index is 0 to 5.
                const int colour = static_cast<int>(noise(seed, 3) * 6);
                m_p.setBrush(colours[colour]);
                m_p.drawRect(box(az, elevationAt(d0), end, elevationAt(d1)));
                if (colour == 0 || colour == 3) {
                    // Furrows along the ring crowd together towards the horizon.
                    m_p.setPen(cosmetic(QColor(0x5a, 0x45, 0x2a, 60)));
                    // Each furrow is 6% farther than the last, so in elevation they close up
                    // towards the horizon.
                    for (double d = d0 * 1.06; d < d1; d *= 1.06)
                        m_p.drawLine(QPointF(az, elevationAt(d)), QPointF(end, elevationAt(d)));
                    // Puts back the field border pen changed for the furrows.
                    m_p.setPen(cosmetic(QColor(0x4f, 0x6b, 0x35, 150)));
                }
            }
            az = end;
        }
    }
    m_p.setPen(Qt::NoPen);
}

void Panorama::sea() {
    QPainterPath water;
    // The water widens from the sea edges at the horizon to 14 degrees more on each side at -90;
    // the beach, 3 and 24 degrees wider, is painted first so only its rim shows.
    water.moveTo(SeaFrom - 1.0, 0);
    water.lineTo(SeaTo + 1.0, 0);
    water.lineTo(SeaTo + 14.0, -90);
    water.lineTo(SeaFrom - 14.0, -90);
    water.closeSubpath();
    QPainterPath beach;
    beach.moveTo(SeaFrom - 3.0, 0);
    beach.lineTo(SeaTo + 3.0, 0);
    beach.lineTo(SeaTo + 24.0, -90);
    beach.lineTo(SeaFrom - 24.0, -90);
    beach.closeSubpath();
    m_p.setBrush(QColor(0xd8, 0xc8, 0x92));
    m_p.drawPath(beach);
    // The water darkens from the horizon down to -40.
    m_p.setBrush(vertical(0, -40, QColor(0x7a, 0xab, 0xcc), QColor(0x1f, 0x4e, 0x79)));
    m_p.drawPath(water);

    // Wave crests, denser towards the horizon.
    m_p.setPen(cosmetic(QColor(255, 255, 255, 110)));
    for (int row = 0; row < 24; ++row) {
        // Row 0 lies 1200 m away and row 23 about 55 m; crest length 90 / distance gives 0.075
        // degrees far out and about 1.6 near.
        const double distance = 1200.0 / (1 + row * 0.9);
        const double length = 90.0 / distance;
        for (int i = 0; i < 16; ++i) {
            // Sixteen slots across the sea, each crest jittered within its slot.
            const double az = SeaFrom + (i + noise(row, i)) * (SeaTo - SeaFrom) / 16;
            const double el = elevationAt(distance * (0.9 + 0.2 * noise(i, row)));
            m_p.drawLine(QPointF(az, el), QPointF(az + length * (0.5 + noise(row, i + 50)), el));
        }
    }
    m_p.setPen(Qt::NoPen);
}

void Panorama::road() {
    // A straight road 7 m wide from under the camera towards the church.
    const auto edge = [](double lateral, double distance) {
        // Maps a point lateral metres to the side at a ground distance to azimuth and elevation:
        // 3.5 m at 4 m gives about 41 degrees across and -72 degrees down, so the road widens
        // towards the camera.
        return QPointF(degrees(std::atan2(lateral, distance)), elevationAt(distance));
    };
    QPainterPath road;
    road.moveTo(edge(-3.5, 4));
    // Out along the left edge in 15% steps up to 1800 m, then back along the right, closing one
    // outline.
    for (double d = 6; d <= 1800; d *= 1.15)
        road.lineTo(edge(-3.5, d));
    for (double d = 1800; d >= 4; d /= 1.15)
        road.lineTo(edge(3.5, d));
    road.closeSubpath();
    m_p.setBrush(QColor(0x7c, 0x7b, 0x76));
    m_p.drawPath(road);
    m_p.setBrush(QColor(0xf2, 0xf0, 0xe6));
    // Centre dashes 0.24 m wide and 5 m long, every 12 m out to 600 m.
    for (double d = 5; d < 600; d += 12) {
        QPolygonF dash{edge(-0.12, d), edge(0.12, d), edge(0.12, d + 5), edge(-0.12, d + 5)};
        m_p.drawPolygon(dash);
    }
}

void Panorama::boat(double az, double el, double size) {
    m_p.setBrush(QColor(0x3c, 0x3f, 0x4a));
    // Hull as a trapezoid rising from el, then two triangular sails on either side of the mast
    // line.
    m_p.drawPolygon(QPolygonF{QPointF(az - 1.1 * size, el + 0.3 * size),
                              QPointF(az + 1.2 * size, el + 0.3 * size),
                              QPointF(az + 0.8 * size, el), QPointF(az - 0.8 * size, el)});
    m_p.setBrush(QColor(0xfb, 0xfa, 0xf4));
    m_p.drawPolygon(QPolygonF{QPointF(az - 0.05 * size, el + 0.4 * size),
                              QPointF(az - 0.05 * size, el + 2.4 * size),
                              QPointF(az - 0.9 * size, el + 0.4 * size)});
    m_p.drawPolygon(QPolygonF{QPointF(az + 0.05 * size, el + 0.4 * size),
                              QPointF(az + 0.05 * size, el + 2.0 * size),
                              QPointF(az + 0.7 * size, el + 0.4 * size)});
}

void Panorama::lighthouse(double az) {
    QPainterPath rock;
    rock.moveTo(az - 5, -0.25);
    // A low rock hump 10 degrees wide under the tower.
    rock.cubicTo(az - 3, 0.9, az + 3, 1.0, az + 5, -0.25);
    rock.closeSubpath();
    m_p.setBrush(QColor(0x6f, 0x66, 0x5a));
    m_p.drawPath(rock);

    const double base = 0.6;
    const double top = 7.4;
    const auto halfWidth = [&](double el) {
        // The tower tapers from a half width of 0.65 at its base to 0.4 at its top.
        return 0.65 - 0.25 * (el - base) / (top - base);
    };
    for (int band = 0; band < 5; ++band) {
        const double e0 = base + band * (top - base) / 5;
        const double e1 = base + (band + 1) * (top - base) / 5;
        // Five equal bands alternate, red first at the base.
        m_p.setBrush(band % 2 ? QColor(0xf5, 0xf5, 0xf0) : QColor(0xc8, 0x2b, 0x2b));
        m_p.drawPolygon(QPolygonF{QPointF(az - halfWidth(e0), e0), QPointF(az + halfWidth(e0), e0),
                                  QPointF(az + halfWidth(e1), e1),
                                  QPointF(az - halfWidth(e1), e1)});
    }
    m_p.setBrush(QColor(0x33, 0x33, 0x38));
    m_p.drawRect(box(az - 0.6, top, az + 0.6, top + 0.2));
    QRadialGradient beam(QPointF(az, top + 0.6), 10);
    beam.setColorAt(0, QColor(255, 244, 170, 170));
    beam.setColorAt(1, QColor(255, 244, 170, 0));
    m_p.setBrush(beam);
    // The beam is a triangle pointing east, fading out within 10 degrees of the lamp.
    m_p.drawPolygon(QPolygonF{QPointF(az, top + 0.6), QPointF(az + 10, top + 1.6),
                              QPointF(az + 10, top - 0.2)});
    m_p.setBrush(QColor(0xff, 0xe8, 0x8a));
    m_p.drawRect(box(az - 0.35, top + 0.2, az + 0.35, top + 1.0));
    m_p.setBrush(QColor(0x33, 0x33, 0x38));
    m_p.drawPolygon(QPolygonF{QPointF(az - 0.5, top + 1.0), QPointF(az + 0.5, top + 1.0),
                              QPointF(az, top + 1.7)});
}

void Panorama::turbine(double az, double height, double angle) {
    m_p.setBrush(QColor(0xf4, 0xf6, 0xf8));
    // The tower rises from -0.3 to height, narrowing to a point under the nacelle.
    m_p.drawPolygon(QPolygonF{QPointF(az - 0.18, -0.3), QPointF(az + 0.18, -0.3),
                              QPointF(az + 0.07, height), QPointF(az - 0.07, height)});
    m_p.drawRect(box(az - 0.15, height - 0.12, az + 0.45, height + 0.22));
    // The hub sits at the nacelle's west end; each blade is 0.45 of the tower height long.
    const QPointF hub(az - 0.15, height + 0.05);
    for (int blade = 0; blade < 3; ++blade) {
        const double a = radians(angle + blade * 120.0);
        const QPointF tip = hub + QPointF(std::cos(a), std::sin(a)) * (height * 0.45);
        // Perpendicular to the blade, giving a base 0.32 wide at the hub; angle turns the rotor,
        // and each turbine gets its own.
        const QPointF side = QPointF(-std::sin(a), std::cos(a)) * 0.16;
        m_p.drawPolygon(QPolygonF{hub + side, hub - side, tip});
    }
    m_p.setBrush(QColor(0x9a, 0xa3, 0xad));
    m_p.drawEllipse(hub, 0.12, 0.12);
}

void Panorama::church(double az) {
    const QColor wall(0xef, 0xe6, 0xd2);
    const QColor dark(0x3b, 0x36, 0x3a);
    m_p.setBrush(wall);
    // Nave first, then the taller tower at its east end, so both share one wall colour.
    m_p.drawRect(box(az - 2.2, -0.35, az + 0.9, 1.9));
    m_p.drawRect(box(az + 0.8, -0.35, az + 2.0, 4.4));
    m_p.setBrush(QColor(0xa0, 0x44, 0x3a));
    m_p.drawPolygon(
        QPolygonF{QPointF(az - 2.45, 1.9), QPointF(az + 0.95, 1.9), QPointF(az - 0.75, 3.0)});
    m_p.setBrush(QColor(0x4d, 0x6b, 0x6e));
    m_p.drawPolygon(
        QPolygonF{QPointF(az + 0.7, 4.4), QPointF(az + 2.1, 4.4), QPointF(az + 1.4, 7.6)});
    m_p.setBrush(QColor(0xd4, 0xaf, 0x37));
    m_p.drawRect(box(az + 1.37, 7.6, az + 1.43, 8.2));
    m_p.drawRect(box(az + 1.25, 7.95, az + 1.55, 8.01));
    m_p.setBrush(Qt::white);
    // Clock face with two hands, drawn with a cosmetic outline.
    m_p.setPen(cosmetic(dark));
    m_p.drawEllipse(QPointF(az + 1.4, 3.5), 0.35, 0.35);
    m_p.drawLine(QPointF(az + 1.4, 3.5), QPointF(az + 1.4, 3.75));
    m_p.drawLine(QPointF(az + 1.4, 3.5), QPointF(az + 1.58, 3.5));
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(dark);
    for (int i = 0; i < 4; ++i)
        m_p.drawRect(box(az - 1.9 + i * 0.7, 0.5, az - 1.65 + i * 0.7, 1.3));
    m_p.drawRect(box(az + 1.15, -0.35, az + 1.65, 0.7));
}

void Panorama::mast(double az) {
    const double height = 14.0;
    // Seven bands alternate red and white, tapering from a half width of 0.45 to 0.05 at the top.
    for (int band = 0; band < 7; ++band) {
        const double e0 = band * height / 7;
        const double e1 = (band + 1) * height / 7;
        const double w0 = 0.4 * (1 - e0 / height) + 0.05;
        const double w1 = 0.4 * (1 - e1 / height) + 0.05;
        m_p.setBrush(band % 2 ? QColor(0xf2, 0xf2, 0xf2) : QColor(0xd2, 0x3a, 0x2f));
        m_p.drawPolygon(QPolygonF{QPointF(az - w0, e0), QPointF(az + w0, e0), QPointF(az + w1, e1),
                                  QPointF(az - w1, e1)});
    }
    m_p.setBrush(QColor(0xff, 0x30, 0x30));
    m_p.drawEllipse(QPointF(az, height + 0.1), 0.15, 0.15);
    m_p.setPen(cosmetic(QColor(0x55, 0x55, 0x55, 140)));
    // Two guy wires on each side reach from the mast down to the ground.
    for (const double side : {-1.0, 1.0}) {
        m_p.drawLine(QPointF(az, height * 0.7), QPointF(az + side * 4.5, -0.2));
        m_p.drawLine(QPointF(az, height * 0.35), QPointF(az + side * 3.0, -0.2));
    }
    m_p.setPen(Qt::NoPen);
}

void Panorama::house(double az, double width, double height, const QColor &wall, const QColor &roof,
                     double base) {
    m_p.setBrush(wall);
    m_p.drawRect(box(az - width / 2, base, az + width / 2, base + height));
    m_p.setBrush(roof);
    // The roof overhangs the wall by 0.15 on each side and rises 0.45 of the width.
    m_p.drawPolygon(QPolygonF{QPointF(az - width / 2 - 0.15, base + height),
                              QPointF(az + width / 2 + 0.15, base + height),
                              QPointF(az, base + height + width * 0.45)});
    m_p.setBrush(QColor(0x44, 0x52, 0x66));
    // Window size is capped at 0.25 so wide houses keep small panes, placed at a quarter width
    // from each side.
    const double pane = std::min(0.25, width / 6);
    m_p.drawRect(box(az - width / 4 - pane / 2, base + height * 0.45, az - width / 4 + pane / 2,
                     base + height * 0.45 + pane * 1.2));
    m_p.drawRect(box(az + width / 4 - pane / 2, base + height * 0.45, az + width / 4 + pane / 2,
                     base + height * 0.45 + pane * 1.2));
}

void Panorama::castle(double az) {
    const QColor stone(0xb9, 0xab, 0x97);
    const QColor shade(0x9c, 0x8e, 0x7b);
    // Sinking the walls 0.4 below the ridge at the castle's azimuth buries their foot in the hill.
    const double base = nearRidge(az) - 0.4;
    m_p.setBrush(stone);
    m_p.drawRect(box(az - 5, base, az + 5, base + 1.8));
    for (int i = 0; i < 10; ++i)
        m_p.drawRect(box(az - 5 + i * 1.0, base + 1.8, az - 4.5 + i * 1.0, base + 2.15));
    m_p.setBrush(shade);
    // Two side towers 1.2 wide; the brush turns to roof colour for each cap and back to shade for
    // the next tower.
    for (const double x : {-5.6, 4.4}) {
        m_p.drawRect(box(az + x, base, az + x + 1.2, base + 3.3));
        m_p.setBrush(QColor(0x6e, 0x4b, 0x3d));
        m_p.drawPolygon(QPolygonF{QPointF(az + x - 0.15, base + 3.3),
                                  QPointF(az + x + 1.35, base + 3.3),
                                  QPointF(az + x + 0.6, base + 4.6)});
        m_p.setBrush(shade);
    }
    m_p.setBrush(stone);
    // The central keep, drawn after the side towers so it stands in front.
    m_p.drawRect(box(az - 1.0, base, az + 1.0, base + 4.3));
    for (int i = 0; i < 4; ++i)
        m_p.drawRect(box(az - 1.0 + i * 0.55, base + 4.3, az - 0.7 + i * 0.55, base + 4.65));
    m_p.setBrush(QColor(0x3b, 0x33, 0x2e));
    m_p.drawRect(box(az - 0.35, base, az + 0.35, base + 1.0));
    m_p.drawRect(box(az - 0.15, base + 2.6, az + 0.15, base + 3.2));
    m_p.setPen(cosmetic(QColor(0x55, 0x40, 0x30)));
    m_p.drawLine(QPointF(az, base + 4.65), QPointF(az, base + 5.8));
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(QColor(0x1d, 0x5f, 0xa8));
    m_p.drawPolygon(QPolygonF{QPointF(az, base + 5.8), QPointF(az + 0.9, base + 5.55),
                              QPointF(az, base + 5.3)});
}

void Panorama::tree(double az, double el, double size, bool pine) {
    m_p.setBrush(QColor(0x5a, 0x40, 0x2a));
    m_p.drawRect(box(az - size * 0.06, el, az + size * 0.06, el + size * 0.35));
    // A pine gets a triangular crown, any other tree a round one, both over the same trunk.
    if (pine) {
        m_p.setBrush(QColor(0x2f, 0x5a, 0x34));
        m_p.drawPolygon(QPolygonF{QPointF(az - size * 0.35, el + size * 0.25),
                                  QPointF(az + size * 0.35, el + size * 0.25),
                                  QPointF(az, el + size * 1.3)});
    } else {
        m_p.setBrush(QColor(0x4a, 0x7d, 0x3a));
        m_p.drawEllipse(QPointF(az, el + size * 0.7), size * 0.4, size * 0.42);
    }
}

} // namespace

void drawBackdrop(QPainter &p, const QRectF &visible) {
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(0, 90, QColor(0xdd, 0xec, 0xf6), QColor(0x2b, 0x62, 0xa6)));
    // visible.bottom() is taken as the highest elevation and top() as the lowest; when the view
    // lies wholly on one side of the horizon, the other side's box has zero height.
    p.drawRect(box(visible.left(), 0, visible.right(), std::max(0.0, visible.bottom())));
    p.setBrush(vertical(0, -60, QColor(0x8c, 0xb0, 0x66), QColor(0x3d, 0x66, 0x2c)));
    p.drawRect(box(visible.left(), 0, visible.right(), std::min(0.0, visible.top())));
}

void drawPanorama(QPainter &p, double az0, double az1, double step) {
    // A fresh Panorama per call holds the painter only for the duration of one draw.
    Panorama(p, az0, az1, step).draw();
}

} // namespace camsim
