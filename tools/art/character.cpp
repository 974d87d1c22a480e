// The character in Cairo. Head and body are solids of revolution about the vertical axis:
// a surface point is given by its longitude (0 = the middle of the face) and its height,
// turned by the pose's yaw and projected with a slight view from above. Face, stripe,
// belly, eyes, ears and limbs are placed on these solids, so one set of parts serves the
// front, three-quarter and rear views. Shading is done with gradients: a light from the
// upper left, darker rims, a soft shadow under the head.
#include "character.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace art {
namespace {

constexpr double kPi = 3.14159265358979323846;
double Rad(double deg) { return deg * kPi / 180; }

struct Colour {
  double r, g, b;
};
// Scales 0–255 channels to the 0–1 range that Cairo's colour calls take; C(255, 0, 0) is {1, 0,
// 0}.
Colour C(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// Palette of the fur and features. No colour is pure black.
const Colour kOrange = C(238, 142, 52), kOrangeLight = C(255, 199, 122), kOrangeDark = C(176, 84, 30);
const Colour kWhite = C(255, 253, 248), kWhiteShade = C(226, 214, 208);
const Colour kStripe = C(112, 60, 32), kStripeDark = C(66, 34, 20);
const Colour kEarPink = C(250, 168, 176), kEarPinkDeep = C(218, 106, 124);
const Colour kEye = C(22, 14, 24), kEyeLow = C(78, 48, 58);
const Colour kBlush = C(255, 118, 146);
const Colour kMouthLine = C(116, 48, 42);
const Colour kClaw = C(253, 246, 232), kClawShade = C(214, 196, 180);
const Colour kPaw = C(255, 216, 200), kPawShade = C(232, 168, 160);
const Colour kSole = C(242, 164, 156), kSoleDeep = C(214, 118, 118);
const Colour kRim = C(96, 40, 14);

struct P {
  double x, y;
};
struct V3 {
  double x, y, z;  // x right, y down, z towards the viewer
};

// Geometry of the figure in design units.
constexpr double kHeadR = 72, kHeadH = 92, kHeadWidest = 56;
// The body's top at 72 lies 20 units inside the head's height of 92, so the head, drawn after the
// body, covers the neck. The body ends at 136, and the feet stand on the ground line at 142.
constexpr double kBodyTop = 72, kBodyH = 64, kBodyR = 34;
constexpr double kGround = 142;
constexpr double kSurfaceTilt = 0.12;  // view from slightly above: near points sit lower
// The ground tilts more than the solids' surfaces do: a foot moved forward by z drops 0.30 z on
// screen, against 0.12 z for a point on the head or body.
constexpr double kGroundTilt = 0.30;

// A superellipse arc from the top (h 0) to the widest point at h 56, and a squarer one (exponent
// 3.4) from there to h 92; zero outside that open range. At h 28, t is 0.5 and the radius is 72 ·
// (1 − 0.5^2.2)^(1/2.2) ≈ 64.4.
double HeadRadius(double h) {
  if (h <= 0 || h >= kHeadH) return 0;
  if (h < kHeadWidest) {  // the dome
    const double t = (kHeadWidest - h) / kHeadWidest;
    return kHeadR * std::pow(1 - std::pow(t, 2.2), 1 / 2.2);
  }
  const double t = (h - kHeadWidest) / (kHeadH - kHeadWidest);  // the flatter underside
  return kHeadR * std::pow(1 - std::pow(t, 3.4), 1 / 3.4);
}

// Symmetric about mid-height 32: t runs from 1 at either end to 0 there, where the radius is the
// full 34. At h 34, t is 0.0625 and the radius is still about 34.
double BodyRadius(double h) {
  if (h <= 0 || h >= kBodyH) return 0;
  const double t = std::abs(2 * h / kBodyH - 1);
  return kBodyR * std::pow(1 - std::pow(t, 2.3), 1 / 2.3);
}

// A solid of revolution: top is its y in design units, height is its extent downwards, and radius
// takes a height measured from top.
struct Solid {
  double top;
  double height;
  std::function<double(double)> radius;
};
const Solid kHead{0, kHeadH, HeadRadius};
const Solid kBody{kBodyTop, kBodyH, BodyRadius};

class View {
 public:
  // Keeps only the sine and cosine of the yaw, which every turn and projection uses.
  explicit View(double yawDeg) : s_(std::sin(Rad(yawDeg))), c_(std::cos(Rad(yawDeg))) {}

  // A local point (x right in the front view, z out of the face) turned by the yaw.
  V3 Turn(V3 p) const { return {p.x * c_ + p.z * s_, p.y, -p.x * s_ + p.z * c_}; }
  // Orthographic, with nearer points drawn lower: a point at z 72 lands 8.64 units below its y.
  P Project(V3 t) const { return {t.x, t.y + kSurfaceTilt * t.z}; }
  P ProjectGround(V3 t) const { return {t.x, t.y + kGroundTilt * t.z}; }

  // Longitude 0 gives z = r, straight at the viewer before turning; longitude 90 gives x = r, the
  // viewer's right in the front view.
  static V3 OnSolid(const Solid& s, double lonDeg, double h) {
    const double r = s.radius(h);
    return {r * std::sin(Rad(lonDeg)), s.top + h, r * std::cos(Rad(lonDeg))};
  }
  // A point on the solid at sideways offset x, on the front (front = true) or back half.
  static V3 OnSolidAtX(const Solid& s, double x, double h, bool front) {
    // x is clamped to the radius at that height, and the max guards the square root against
    // rounding, so an offset wider than the solid lands on its edge.
    const double r = s.radius(h);
    x = std::clamp(x, -r, r);
    const double z = std::sqrt(std::max(0.0, r * r - x * x));
    return {x, s.top + h, front ? z : -z};
  }

  // Turns a closed outline of surface points, keeps the part facing the viewer and
  // projects it; points on the turning edge are pushed out to the silhouette.
  std::vector<P> VisibleRegion(const Solid& s, const std::vector<V3>& local) const {
    std::vector<V3> in;
    for (const V3& p : local) in.push_back(Turn(p));
    std::vector<V3> out;
    // Clips the turned outline against the plane z = 0 one edge at a time. Points in front are
    // kept, and a point is added where an edge crosses to the back. An outline that lies entirely
    // behind gives an empty list, which Polygon draws as nothing.
    for (size_t i = 0; i < in.size(); ++i) {
      const V3 a = in[i], b = in[(i + 1) % in.size()];
      if (a.z >= 0) out.push_back(a);
      if ((a.z >= 0) != (b.z >= 0)) {
        // The fraction of the edge at which z reaches 0: a.z 3 and b.z −1 give t 0.75.
        const double t = a.z / (a.z - b.z);
        V3 m{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0};
        // The interpolated crossing lies on a chord inside the solid. Moving it out to ±radius at
        // its height, by the sign of x, makes the patch reach the silhouette that SolidOutline
        // draws.
        const double r = s.radius(m.y - s.top);
        m.x = m.x < 0 ? -r : r;
        out.push_back(m);
      }
    }
    std::vector<P> pts;
    for (const V3& p : out) pts.push_back(Project(p));
    return pts;
  }

  double sin() const { return s_; }
  double cos() const { return c_; }

 private:
  double s_, c_;
};

void SetRgb(cairo_t* cr, Colour c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }
void AddStop(cairo_pattern_t* p, double at, Colour c, double a = 1) {
  cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, a);
}

// Starts a new closed subpath at the first point; an empty list leaves the current path as it is.
void Polygon(cairo_t* cr, const std::vector<P>& pts) {
  if (pts.empty()) return;
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
  cairo_close_path(cr);
}

// Goes down the right edge and back up the left in steps of 0.5. A solid of revolution has the
// same silhouette at every yaw, so the outline needs no View.
void SolidOutline(cairo_t* cr, const Solid& s) {
  std::vector<P> pts;
  for (double h = 0; h <= s.height; h += 0.5) pts.push_back({s.radius(h), s.top + h});
  for (double h = s.height; h >= 0; h -= 0.5) pts.push_back({-s.radius(h), s.top + h});
  Polygon(cr, pts);
}

// The scale turns a unit circle into the ellipse. The path keeps that shape after cairo_restore,
// which only restores the matrix, and cairo_new_sub_path keeps the arc from joining the current
// point.
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle = 0) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_close_path(cr);
  cairo_restore(cr);
}

// Fills the current path with a ball-like gradient lit from the upper left.
void FillLit(cairo_t* cr, Colour light, Colour base, Colour dark, double opacity = 1) {
  double x0, y0, x1, y1;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  const double w = x1 - x0, h = y1 - y0;
  // The highlight is centred 36% across and 28% down the path's extents, with a radius of 85% of
  // the larger side. For the head, with extents x −72..72 and y 0..92, that is (−20.16, 25.76)
  // with radius 122.4. The fill keeps the path, so callers can clip or stroke it next.
  cairo_pattern_t* g = cairo_pattern_create_radial(x0 + 0.36 * w, y0 + 0.28 * h, 0,
                                                   x0 + 0.36 * w, y0 + 0.28 * h,
                                                   0.85 * std::max(w, h));
  AddStop(g, 0, light, opacity);
  AddStop(g, 0.45, base, opacity);
  AddStop(g, 1, dark, opacity);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
}

// Darkens the rim of the area inside the current clip, as a round form turning away.
void RimShade(cairo_t* cr, double cx, double cy, double rx, double ry, Colour c, double a,
              double from = 0.62) {
  // The matrix maps user space to pattern space by subtracting the centre and dividing by the
  // radii, so the gradient's unit circle becomes the ellipse at (cx, cy). A gradient pads beyond
  // its last stop, so outside the ellipse the paint is c at alpha a, and only the caller's clip
  // bounds it.
  cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, 1 / rx, 1 / ry);
  cairo_matrix_translate(&m, -cx, -cy);
  cairo_pattern_set_matrix(g, &m);
  AddStop(g, from, c, 0);
  AddStop(g, 1, c, a);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
}

// A soft round glow (highlight, blush, shadow) of colour c.
void Glow(cairo_t* cr, double cx, double cy, double rx, double ry, Colour c, double a) {
  // Uses the same ellipse mapping as RimShade. The glow is at 70% strength at 0.55 of the radius
  // and gone at the edge, and only the ellipse itself is filled.
  cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, 1 / rx, 1 / ry);
  cairo_matrix_translate(&m, -cx, -cy);
  cairo_pattern_set_matrix(g, &m);
  AddStop(g, 0, c, a);
  AddStop(g, 0.55, c, a * 0.7);
  AddStop(g, 1, c, 0);
  cairo_set_source(cr, g);
  Ellipse(cr, cx, cy, rx, ry);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

class Painter {
 public:
  // Holds the pose by reference, so the pose must outlive the painter; DrawCharacter keeps both
  // within one call.
  Painter(cairo_t* cr, const Pose& pose) : cr_(cr), pose_(pose), view_(pose.yaw) {}

  // Paints back to front: ears turned behind the head, Side arms behind the body, legs, body, feet
  // farthest first, front arms that stay below the head, the head, front ears, and last the raised
  // arms so they cross the head.
  void Draw() {
    cairo_save(cr_);
    // bob moves the whole figure up or down; the rear view's shading is painted after the restore,
    // over the moved figure.
    cairo_translate(cr_, 0, pose_.bob);
    for (int side : {-1, 1})
      if (EarDepth(side) < 0) Ear(side);
    for (int i = 0; i < 2; ++i)
      if (!ArmInFront(i)) Arm(i);
    Legs();
    Body();
    for (int i : FeetFarFirst()) Foot(i);
    for (int i = 0; i < 2; ++i)
      if (ArmInFront(i) && !ArmOverHead(i)) Arm(i);
    Head();
    for (int side : {-1, 1})
      if (EarDepth(side) >= 0) Ear(side);
    for (int i = 0; i < 2; ++i)
      if (ArmInFront(i) && ArmOverHead(i)) Arm(i);
    cairo_restore(cr_);
    // Seen from behind, the figure stands in its own shadow.
    const double shade = 0.26 * std::pow(std::max(0.0, -view_.cos()), 2);
    if (shade > 0) {
      cairo_set_operator(cr_, CAIRO_OPERATOR_ATOP);
      cairo_set_source_rgba(cr_, 0.22, 0.08, 0.03, shade);
      cairo_paint(cr_);
      cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    }
  }

 private:
  // ---- head -------------------------------------------------------------------------
  void Head() {
    // While clipped to the head's outline, the face, stripe, rim and sheen cannot spill outside
    // it. The features are drawn after the restore, under a fresh clip of the same outline.
    cairo_save(cr_);
    SolidOutline(cr_, kHead);
    FillLit(cr_, kOrangeLight, kOrange, kOrangeDark);
    cairo_clip(cr_);
    Face();
    HeadStripe();
    RimShade(cr_, 0, kHeadH * 0.5, kHeadR, kHeadH * 0.58, kRim, 0.55);
    Glow(cr_, -26, 20, 26, 14, C(255, 240, 210), 0.55);  // the dome's sheen
    cairo_restore(cr_);
    FaceFeatures();
  }

  void Face() {
    std::vector<V3> pts;
    // The face's upper edge is highest in the middle: h 25 at longitude 0, where the Gaussian term
    // lifts it by 5, and about 58 at ±78.
    auto topAt = [](double lon) {
      return 30 + 28 * std::pow(std::abs(lon) / 78, 1.7) - 5 * std::exp(-lon * lon / 90);
    };
    for (double lon = -78; lon <= 78; lon += 2) pts.push_back(View::OnSolid(kHead, lon, topAt(lon)));
    // The loop goes along the top edge, down the right side at longitude 78, along the bottom, and
    // up the left side. The bottom stays 0.3 above 92 because the radius is zero there.
    for (double h = topAt(78); h < kHeadH - 0.3; h += 2) pts.push_back(View::OnSolid(kHead, 78, h));
    for (double lon = 78; lon >= -78; lon -= 4) pts.push_back(View::OnSolid(kHead, lon, kHeadH - 0.3));
    for (double h = kHeadH - 0.3; h > topAt(78); h -= 2) pts.push_back(View::OnSolid(kHead, -78, h));
    Polygon(cr_, view_.VisibleRegion(kHead, pts));
    // The white gradient is centred where the face's middle projects, so its shading moves with
    // the yaw.
    const double cx = view_.Project(view_.Turn(View::OnSolid(kHead, 0, 64))).x;
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - 8, 56, 4, cx, 62, 70);
    AddStop(g, 0, kWhite);
    AddStop(g, 0.6, kWhite);
    AddStop(g, 1, kWhiteShade);
    cairo_set_source(cr_, g);
    cairo_fill_preserve(cr_);
    cairo_pattern_destroy(g);
    // A soft fur edge where the white meets the orange.
    SetRgb(cr_, kOrangeLight, 0.55);
    cairo_set_line_width(cr_, 2.2);
    cairo_stroke(cr_);
  }

  void HeadStripe() {
    auto halfWidth = [](double s) {  // s < 0 on the forehead, 0 at the crown, 1 at the nape
      return s < 0 ? 8 * std::pow(1 + s, 0.6) : 8 + 9 * std::pow(s, 0.8);
    };
    // The stripe runs from h 26 on the forehead (s −1, half-width 0) over the crown (s 0,
    // half-width 8) down to the nape (s 1, half-width 17, h 91.5). s < 0 picks the front half of
    // the head.
    constexpr double kFrontEnd = 26;
    std::vector<V3> pts;
    for (int side : {-1, 1}) {
      std::vector<V3> edge;
      for (double s = -1; s <= 1.0001; s += 0.02) {
        const double h = s < 0 ? -s * kFrontEnd : s * (kHeadH - 0.5);
        // Heights are kept at least 0.3, where the head's radius is not zero, so points near the
        // crown keep their sideways offset instead of clamping to x 0.
        edge.push_back(View::OnSolidAtX(kHead, side * halfWidth(s), std::max(h, 0.3), s < 0));
      }
      // The right edge is reversed so that the two edges make one closed loop rather than crossing
      // over.
      if (side > 0) std::reverse(edge.begin(), edge.end());
      pts.insert(pts.end(), edge.begin(), edge.end());
    }
    Polygon(cr_, view_.VisibleRegion(kHead, pts));
    FillLit(cr_, kStripe, kStripe, kStripeDark);
    // FillLit leaves the path in place; clearing it keeps the stripe out of the next path.
    cairo_new_path(cr_);
  }

  // Facing equals a head point's turned z divided by its radius, since −sin(lon)·sin(yaw) +
  // cos(lon)·cos(yaw) is cos(lon + yaw).
  P OnHead(double lon, double h) const { return view_.Project(view_.Turn(View::OnSolid(kHead, lon, h))); }
  // How much a spot on the head faces the viewer: 1 straight on, 0 at the edge.
  double Facing(double lon) const { return std::cos(Rad(lon + pose_.yaw)); }

  void FaceFeatures() {
    cairo_save(cr_);
    SolidOutline(cr_, kHead);
    cairo_clip(cr_);
    FaceFeaturesInside();
    cairo_restore(cr_);
  }

  void FaceFeaturesInside() {
    // Icon style makes the eyes and blush 1.25 times larger.
    const double k = pose_.iconStyle ? 1.25 : 1.0;
    for (int side : {-1, 1}) {
      const double lon = side * 33;
      const double f = Facing(lon);
      // An eye turned past about 81° (facing below 0.15) is skipped. Its width shrinks with
      // facing: at yaw 0, facing is cos 33° ≈ 0.84, which gives rx ≈ 10.2.
      if (f < 0.15) continue;
      const P e = OnHead(lon, 48);
      Eye(e.x, e.y, 11.5 * k * (0.3 + 0.7 * f), 13.5 * k);
      const double bl = side * 52, fb = Facing(bl);
      if (fb > 0.1) {
        const P b = OnHead(bl, 63);
        Glow(cr_, b.x, b.y, 10 * (0.3 + 0.7 * fb) * k, 5.5 * k, kBlush, pose_.iconStyle ? 0.95 : 0.7);
      }
    }
    const double fm = Facing(0);
    // The nose and mouth need the face's middle to be within about 78° of the viewer.
    if (fm < 0.2) return;
    const P nose = OnHead(0, 58);
    SetRgb(cr_, C(206, 96, 108));
    Ellipse(cr_, nose.x, nose.y, 2.8 * (0.4 + 0.6 * fm), 1.9);
    cairo_fill(cr_);
    const P m = OnHead(0, 63);
    Mouth(m.x, m.y, fm);
  }

  void Eye(double x, double y, double rx, double ry) {
    cairo_save(cr_);
    Ellipse(cr_, x, y, rx, ry);
    // A vertical gradient over the eye's height, dark in its upper 55% and lighter below. The clip
    // that follows keeps both highlights inside the eye.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y - ry, 0, y + ry);
    AddStop(g, 0, kEye);
    AddStop(g, 0.55, kEye);
    AddStop(g, 1, kEyeLow);
    cairo_set_source(cr_, g);
    cairo_fill_preserve(cr_);
    cairo_pattern_destroy(g);
    cairo_clip(cr_);
    // Glossy highlights: a large one up and to the right, a small one low on the left.
    SetRgb(cr_, C(255, 255, 255));
    // Highlight widths use at least 4 in place of rx, so a foreshortened eye keeps visible
    // highlights.
    Ellipse(cr_, x + 0.28 * rx, y - 0.38 * ry, 0.36 * std::max(rx, 4.0), 0.32 * ry);
    cairo_fill(cr_);
    SetRgb(cr_, C(255, 255, 255), 0.85);
    Ellipse(cr_, x - 0.32 * rx, y + 0.42 * ry, 0.16 * std::max(rx, 4.0), 0.14 * ry);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  void Mouth(double x, double y, double f) {
    // The mouth's width shrinks with facing, from 6.5 head-on to 2.6 at the edge.
    const double w = 6.5 * (0.4 + 0.6 * f);
    // An open mouth is a dark cavity with a tongue clipped inside it. The line below is drawn in
    // either case, over the cavity's top.
    if (pose_.mouthOpen) {
      cairo_save(cr_);
      cairo_move_to(cr_, x - w * 0.95, y + 1.5);
      cairo_curve_to(cr_, x - w * 0.9, y + 12, x + w * 0.9, y + 12, x + w * 0.95, y + 1.5);
      cairo_close_path(cr_);
      SetRgb(cr_, C(124, 26, 38));
      cairo_fill_preserve(cr_);
      cairo_clip(cr_);
      SetRgb(cr_, C(232, 62, 74));
      Ellipse(cr_, x, y + 10.5, w * 0.75, 5);
      cairo_fill(cr_);
      cairo_restore(cr_);
    }
    // Two curves that dip on either side and meet at a small peak in the middle.
    cairo_move_to(cr_, x - w, y);
    cairo_curve_to(cr_, x - w, y + 3.5, x - 0.6, y + 3.8, x, y + 0.6);
    cairo_curve_to(cr_, x + 0.6, y + 3.8, x + w, y + 3.5, x + w, y);
    SetRgb(cr_, kMouthLine);
    cairo_set_line_width(cr_, pose_.iconStyle ? 2.6 : 1.9);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
  }

  // ---- ears -------------------------------------------------------------------------
  V3 EarCentre(int side) const { return view_.Turn(View::OnSolid(kHead, side * 66, 10)); }
  // Ears sit at longitude ±66, 10 below the head's top. The sign of an ear's turned z decides
  // whether Draw paints it before the head or after it.
  double EarDepth(int side) const { return EarCentre(side).z; }

  void Ear(int side) {
    const V3 t = EarCentre(side);
    const P c{t.x, t.y};  // ears keep their height in every view: the top margin stays put
    const double f = Facing(side * 50);
    // The ear's width narrows to 72% as it turns edge-on, while its height stays 12.5.
    const double squeeze = 0.72 + 0.28 * std::abs(f);
    const double r = 12.5;
    Ellipse(cr_, c.x, c.y, r * squeeze, r);
    FillLit(cr_, kOrangeLight, kOrange, kOrangeDark);
    SetRgb(cr_, kOrangeDark, 0.7);
    cairo_set_line_width(cr_, 1.2);
    cairo_stroke(cr_);
    // The pink inner ear shows only while the ear's front faces the viewer.
    if (f > 0.05) {
      Ellipse(cr_, c.x + side * 1.2 * f, c.y + 1.2, 7.8 * squeeze * (0.5 + 0.5 * f), 7.8);
      FillLit(cr_, C(255, 206, 210), kEarPink, kEarPinkDeep);
      cairo_new_path(cr_);
    }
  }

  // ---- body -------------------------------------------------------------------------
  void Body() {
    cairo_save(cr_);
    SolidOutline(cr_, kBody);
    FillLit(cr_, kOrangeLight, kOrange, kOrangeDark);
    cairo_clip(cr_);
    std::vector<V3> belly;
    // The belly patch is an ellipse in longitude and height, ±60 wide and spanning h 13 to 61,
    // wrapped on the body's front.
    for (double a = 0; a < 360; a += 6)
      belly.push_back(View::OnSolid(kBody, 60 * std::cos(Rad(a)), 37 + 24 * std::sin(Rad(a))));
    Polygon(cr_, view_.VisibleRegion(kBody, belly));
    FillLit(cr_, kWhite, kWhite, kWhiteShade);
    SetRgb(cr_, kOrangeLight, 0.5);
    cairo_set_line_width(cr_, 2);
    cairo_stroke(cr_);
    std::vector<V3> stripe;
    // The back stripe lies on the rear half, with half-width 11 at h 2 narrowing to 8.92 at h 52.
    // VisibleRegion shows it only once the turn brings the back round.
    for (double h = 2; h <= 52; h += 2) stripe.push_back(View::OnSolidAtX(kBody, -11 + h * 0.04, h, false));
    for (double h = 52; h >= 2; h -= 2) stripe.push_back(View::OnSolidAtX(kBody, 11 - h * 0.04, h, false));
    Polygon(cr_, view_.VisibleRegion(kBody, stripe));
    FillLit(cr_, kStripe, kStripe, kStripeDark);
    cairo_new_path(cr_);
    RimShade(cr_, 0, kBodyTop + kBodyH / 2, kBodyR, kBodyH / 2, kRim, 0.5);
    // The head's shadow sits at y 94, just below the head's bottom at 92, and stays within the
    // body's clip.
    Glow(cr_, 0, kHeadH + 2, 52, 12, C(90, 36, 10), 0.55);  // shadow under the head
    cairo_restore(cr_);
    // The tail is drawn after the restore, so it sits unclipped over the body's outline.
    Tail();
  }

  void Tail() {
    const V3 t = view_.Turn(View::OnSolid(kBody, 180, 50));
    // The tail, at the middle of the back, shows only when its turned z is at least 4, that is,
    // with the back turned well towards the viewer.
    if (t.z < 4) return;
    const P c = view_.Project(t);
    Ellipse(cr_, c.x, c.y, 5.5, 5);
    FillLit(cr_, kOrangeLight, kOrange, kOrangeDark);
    cairo_new_path(cr_);
  }

  // ---- arms -------------------------------------------------------------------------
  // Arm 0 is the character's right (viewer's left in the front view), on local -x.
  int ArmSide(int i) const { return i == 0 ? -1 : 1; }
  // The shoulders are at longitude ±78, near the body's sides, 22 below its top.
  V3 Shoulder(int i) const { return View::OnSolid(kBody, ArmSide(i) * 78, 22); }
  V3 Hand(int i) const {
    const V3 s = Shoulder(i);
    const int side = ArmSide(i);
    switch (pose_.arm[i]) {
      // Folded hands meet just across the middle, 5 out from the body's surface at body height 34.
      case ArmPose::Folded: return {-side * 2.0, kBodyTop + 34, BodyRadius(34) + 5};
      case ArmPose::RaisedDiagonal: return {s.x + side * 27, s.y - 26, s.z + 8};
      case ArmPose::Level: return {s.x + side * 36, s.y - 2, s.z + 8};
      case ArmPose::Side: break;
    }
    // In the Side pose the hand hangs 15 below and 6 out from the shoulder, pushed forward by the
    // pose's swing.
    return {s.x + side * 6, s.y + 15, s.z + 3 + pose_.armSwing[i]};
  }
  // Only a Side arm can go behind, and only when its turned shoulder is 6 or more behind; any
  // other pose counts as in front.
  bool ArmInFront(int i) const { return view_.Turn(Shoulder(i)).z > -6 || pose_.arm[i] != ArmPose::Side; }
  bool ArmOverHead(int i) const {
    return pose_.arm[i] == ArmPose::RaisedDiagonal || pose_.arm[i] == ArmPose::Level;
  }

  void Arm(int i) {
    // Drawn as two round-capped strokes: a 13-wide gradient for the fur edge under a 9-wide orange
    // core.
    const P a = view_.Project(view_.Turn(Shoulder(i)));
    const P b = view_.Project(view_.Turn(Hand(i)));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    cairo_pattern_t* g = cairo_pattern_create_linear(a.x - 6, a.y - 6, a.x + 6, a.y + 6);
    AddStop(g, 0, kOrangeLight);
    AddStop(g, 1, kOrangeDark);
    cairo_set_source(cr_, g);
    cairo_set_line_width(cr_, 13);
    cairo_stroke_preserve(cr_);
    cairo_pattern_destroy(g);
    cairo_new_path(cr_);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    SetRgb(cr_, kOrange);
    cairo_set_line_width(cr_, 9);
    cairo_stroke(cr_);
    // The paw.
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::max(1.0, std::hypot(dx, dy));
    Ellipse(cr_, b.x + dx / len * 2, b.y + dy / len * 2, 5.5, 5.0);
    FillLit(cr_, C(255, 236, 226), kPaw, kPawShade);
    cairo_new_path(cr_);
  }

  // ---- legs and feet ------------------------------------------------------------------
  int FootSide(int i) const { return i == 0 ? -1 : 1; }
  // Out to its side by the stance plus the foot's own offset, lifted from the ground line, and
  // forward along z.
  V3 FootLocal(int i) const {
    return {FootSide(i) * (pose_.stance + pose_.foot[i].out), kGround - pose_.foot[i].lift,
            pose_.foot[i].forward};
  }
  std::vector<int> FeetFarFirst() const {
    // The foot with the smaller turned z is farther away and is drawn first.
    const double z0 = view_.Turn(FootLocal(0)).z, z1 = view_.Turn(FootLocal(1)).z;
    return z0 <= z1 ? std::vector<int>{0, 1} : std::vector<int>{1, 0};
  }
  P FootScreen(int i) const {
    const V3 t = view_.Turn(FootLocal(i));
    return {t.x, t.y + kGroundTilt * t.z};
  }

  void Legs() {
    for (int i = 0; i < 2; ++i) {
      // The hip is 13 to the side at body height 48 (y 120), slightly forward.
      const V3 hip = view_.Turn({FootSide(i) * 13.0, kBodyTop + 48, 2});
      const P a = view_.Project(hip), b = FootScreen(i);
      cairo_move_to(cr_, a.x, a.y);
      // The leg stops 3 above the foot's centre, so the foot covers its end.
      cairo_line_to(cr_, b.x, b.y - 3);
      SetRgb(cr_, kOrangeDark);
      cairo_set_line_width(cr_, 13);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr_);
    }
  }

  void Foot(int i) {
    const FootPose& fp = pose_.foot[i];
    const int side = FootSide(i);
    // The toes' direction: forward, turned outward on the foot's own side by fp.turn degrees, then
    // yawed.
    const V3 dir = view_.Turn({side * std::sin(Rad(fp.turn)), 0, std::cos(Rad(fp.turn))});
    // Projected with the ground tilt; the length of u is how long the foot appears on screen.
    P u{dir.x, kGroundTilt * dir.z};
    double len = std::hypot(u.x, u.y);
    if (len < 1e-6) u = {0, 1}, len = 0;
    else u = {u.x / len, u.y / len};
    const P n{-u.y, u.x};
    // The foot's length foreshortens with len, but to no less than half (0.8 with the sole
    // showing). Toes pointed at the viewer give u (0, 0.3), len 0.3 and along 7.5, or 12 with the
    // sole showing.
    const double along = 15 * std::max(len, fp.soleShowing ? 0.8 : 0.5), across = 10.5;
    const bool away = dir.z < 0;  // toes pointing away from the viewer
    const P c = FootScreen(i);
    const P tip{c.x + u.x * along * 0.9, c.y + u.y * along * 0.9};
    const double angle = std::atan2(u.y, u.x);

    Ellipse(cr_, c.x, c.y, along, across, angle);
    FillLit(cr_, kOrangeLight, kOrange, kOrangeDark);
    cairo_new_path(cr_);
    if (fp.soleShowing) {
      Ellipse(cr_, c.x - u.x * along * 0.15, c.y - u.y * along * 0.15, along * 0.62, across * 0.62, angle);
      FillLit(cr_, C(255, 206, 200), kSole, kSoleDeep);
      cairo_new_path(cr_);
      // Three pads across the sole, at 0.62 of the length towards the toes.
      for (int k = -1; k <= 1; ++k) {
        const P bean{c.x + u.x * along * 0.62 + n.x * k * across * 0.5,
                     c.y + u.y * along * 0.62 + n.y * k * across * 0.5};
        SetRgb(cr_, kSoleDeep);
        Ellipse(cr_, bean.x, bean.y, 1.9, 1.9);
        cairo_fill(cr_);
      }
    } else {
      // The top of the foot: a little paler towards the toes.
      Glow(cr_, c.x + u.x * along * 0.35, c.y + u.y * along * 0.35, along * 0.55, across * 0.55,
           C(255, 214, 170), 0.45);
    }
    // Claws show at the toes unless the toes point away with the sole hidden.
    if (!away || fp.soleShowing) Claws(tip, u, n, across);
  }

  // Three pale pointed claws at the toes, pointing along u.
  void Claws(P tip, P u, P n, double across) {
    // The middle claw is longer than the other two. Each claw is a triangle 3.6 wide at its base,
    // shaded from claw shadow at the base to pale at the tip.
    for (int k = -1; k <= 1; ++k) {
      const P base{tip.x + n.x * k * across * 0.55, tip.y + n.y * k * across * 0.55};
      const double l = k == 0 ? 5.5 : 4.8;
      cairo_move_to(cr_, base.x + n.x * 1.8, base.y + n.y * 1.8);
      cairo_line_to(cr_, base.x + u.x * l + n.x * k * 0.8, base.y + u.y * l + n.y * k * 0.8);
      cairo_line_to(cr_, base.x - n.x * 1.8, base.y - n.y * 1.8);
      cairo_close_path(cr_);
      cairo_pattern_t* g = cairo_pattern_create_linear(base.x, base.y, base.x + u.x * l, base.y + u.y * l);
      AddStop(g, 0, kClawShade);
      AddStop(g, 0.5, kClaw);
      AddStop(g, 1, kClaw);
      cairo_set_source(cr_, g);
      cairo_fill(cr_);
      cairo_pattern_destroy(g);
    }
  }

  cairo_t* cr_;
  const Pose& pose_;
  View view_;
};

}  // namespace

void DrawCharacter(cairo_t* cr, const Pose& pose) {
  // Saving and restoring keep the antialias setting and the painter's drawing state from reaching
  // the caller.
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  Painter(cr, pose).Draw();
  cairo_restore(cr);
}

}  // namespace art
