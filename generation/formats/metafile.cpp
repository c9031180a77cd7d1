// The device-context player shared by the EMF and WMF readers
// (metafile_emf.cpp, metafile_wmf.cpp): mapping modes, world transform, the
// state stack, objects, paths and clipping, drawn with QPainter.
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "generation/formats/gdi_player.h"

namespace formats::gdi {
namespace {

// Deeper SaveDC nesting than this is ignored; real files stay far below.
constexpr std::size_t kMaxSaveDepth = 1024;
// Shapes reaching beyond this many canvas pixels are not drawn: no sensible
// picture needs them, and the rasteriser's fixed-point range ends near 2^23.
constexpr double kCoordLimit = 4'000'000;
// Longest text drawn by one record.
constexpr int kMaxTextLength = 8192;
// Region rectangles combined per record; beyond it the rest are dropped.
constexpr std::size_t kMaxRegionRects = 2048;
// Painting budget: this many canvas-sized fills, and never less than
// kMinBudget pixels; each drawing call also costs kCallCost.
constexpr double kBudgetCanvases = 256;
// Floor for the painting budget, so a small canvas still gets a billion pixels of filling before
// playback stops.
constexpr double kMinBudget = 1e9;
// Flat charge in the same pixel units as area, so a flood of tiny or fully off-canvas shapes still
// uses up the budget.
constexpr double kCallCost = 64;

// Checks all nine matrix entries, the projective ones included, for NaN or infinity.
bool Finite(const QTransform& t) {
  const double v[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(),
                      t.dy(),  t.m13(), t.m23(), t.m33()};
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// A transform is usable only when finite and its 2×2 linear part is not singular; a determinant at
// or below 1e-300 in size would squash every shape onto a line or a point.
bool Usable(const QTransform& t) {
  if (!Finite(t)) return false;
  const double det = t.m11() * t.m22() - t.m12() * t.m21();
  return std::isfinite(det) && std::fabs(det) > 1e-300;
}

bool FiniteRect(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
         std::isfinite(r.bottom());
}

// A DIB decoded by the BMP reader wrapped as a QImage without copying.
QImage WrapImage(const Image& image, bool useAlpha) {
  // Three channels map to packed RGB; four keep their alpha only when asked, else the fourth byte
  // is ignored. The QImage points into image.pixels, so the Image must outlive it.
  QImage::Format format = QImage::Format_RGB888;
  if (image.channels == 4) format = useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
  return QImage(image.pixels.data(), image.width, image.height,
                static_cast<qsizetype>(image.Stride()), format);
}

}  // namespace

// Rounds the nominal size, then shrinks it twice: the longest side down to kMaxCanvasSide, then
// the area below kMaxPixels. Example: a picture with four times kMaxPixels gets each side scaled
// by sqrt(1/4) × 0.999 = 0.4995, the 0.999 keeping rounding from pushing it back over.
bool ChooseCanvas(double w, double h, const Source& src, Canvas& out) {
  if (!std::isfinite(w) || !std::isfinite(h)) return false;
  w = std::round(w);
  h = std::round(h);
  // Also rejects sizes that round to zero, such as 0.4 × 100.
  if (w < 1 || h < 1) return false;
  double scale = 1;
  const double side = std::max(w, h);
  if (side > kMaxCanvasSide) scale = kMaxCanvasSide / side;
  const double pixels = (w * scale) * (h * scale);
  if (pixels > static_cast<double>(kMaxPixels)) {
    scale *= std::sqrt(static_cast<double>(kMaxPixels) / pixels) * 0.999;
  }
  // floor(x + 0.5) rounds halves up; the max keeps every side at least one pixel.
  int cw = std::max(1, static_cast<int>(std::floor(w * scale + 0.5)));
  int ch = std::max(1, static_cast<int>(std::floor(h * scale + 0.5)));
  // Halving both sides keeps the aspect ratio roughly and ends at 1×1 at worst; only if even that
  // fails does the call fail.
  while (!DimensionsOk(cw, ch) && (cw > 1 || ch > 1)) {
    cw = std::max(1, cw / 2);
    ch = std::max(1, ch / 2);
  }
  if (!DimensionsOk(cw, ch)) return false;
  out = Canvas{};
  out.width = cw;
  out.height = ch;
  // Canvas pixels per nominal unit, taken from the width alone; rounding can make the vertical
  // factor differ slightly.
  out.scale = cw / w;
  // The nominal size stays at the full canvas even when the drawn canvas is made smaller below;
  // CanvasToImage reports it as the full size.
  out.nominalWidth = cw;
  out.nominalHeight = ch;
  // Vector pictures can be drawn directly at thumbnail size.
  const int target = TargetWidth(src, cw, ch);
  if (target > 0 && src.keepRatio) {
    out.width = target;
    out.height = std::max(1, static_cast<int>(std::lround(static_cast<double>(ch) * target / cw)));
    out.scale = out.width / w;
    out.reduced = true;
  }
  // Drawn whole, the canvas (4 bytes a pixel) and the picture made from it
  // (3) are held at once: a larger picture is drawn smaller, within budget.
  const double most = static_cast<double>(kMaxPictureBytes / 7);
  // Skipped when the target width has already reduced the canvas.
  if (!out.reduced && static_cast<double>(cw) * ch > most) {
    const double f = std::sqrt(most / (static_cast<double>(cw) * ch));
    out.width = std::max(1, static_cast<int>(cw * f));
    out.height = std::max(1, static_cast<int>(ch * f));
    out.scale = out.width / w;
    out.reduced = true;
  }
  return true;
}

bool MakeCanvasImage(const Canvas& canvas, QImage& image) {
  // White RGB32 page; a null image here means the allocation failed.
  image = QImage(canvas.width, canvas.height, QImage::Format_RGB32);
  if (image.isNull()) return false;
  image.fill(Qt::white);
  return true;
}

bool CanvasToImage(const Canvas& canvas, const QImage& image, Image& out) {
  Image result;
  if (!result.Allocate(canvas.width, canvas.height, 3)) return false;
  // Packed RGB888 is copied row by row, since QImage rows can carry padding; a size mismatch after
  // conversion fails rather than copying out of range.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull() || rgb.width() != canvas.width || rgb.height() != canvas.height) return false;
  for (int y = 0; y < canvas.height; ++y)
    std::memcpy(result.Row(y), rgb.constScanLine(y), result.Stride());
  if (canvas.reduced) {
    result.fullWidth = canvas.nominalWidth;
    result.fullHeight = canvas.nominalHeight;
  }
  // `out` is replaced only on success and is left as it was on any failure.
  out = std::move(result);
  return true;
}

// ---- Objects ----

GdiObject MakePen(std::uint32_t style, double width, std::uint32_t color, bool cosmeticOnly) {
  GdiObject o;
  o.kind = ObjectKind::Pen;
  QPen pen(ColorRef(color));
  // NaN or negative widths become 0, which Qt draws as a one-pixel cosmetic pen.
  if (!std::isfinite(width) || width < 0) width = 0;
  pen.setWidthF(cosmeticOnly ? 0.0 : width);
  // Low nibble is the GDI line style; value 8 (alternate) is drawn dotted, and unknown values are
  // drawn solid.
  switch (style & 0x0F) {
    case 1:
      pen.setStyle(Qt::DashLine);
      break;
    case 2:
      pen.setStyle(Qt::DotLine);
      break;
    case 3:
      pen.setStyle(Qt::DashDotLine);
      break;
    case 4:
      pen.setStyle(Qt::DashDotDotLine);
      break;
    case 5:
      pen.setStyle(Qt::NoPen);
      break;
    case 8:
      pen.setStyle(Qt::DotLine);
      break;
    default:
      pen.setStyle(Qt::SolidLine);
      break;
  }
  // Cap bits: 0 (the default) gives round ends.
  switch (style & 0x0F00) {
    case 0x100:
      pen.setCapStyle(Qt::SquareCap);
      break;
    case 0x200:
      pen.setCapStyle(Qt::FlatCap);
      break;
    default:
      pen.setCapStyle(Qt::RoundCap);
      break;
  }
  // Join bits: 0 (the default) gives round joins.
  switch (style & 0xF000) {
    case 0x1000:
      pen.setJoinStyle(Qt::BevelJoin);
      break;
    case 0x2000:
      pen.setJoinStyle(Qt::MiterJoin);
      break;
    default:
      pen.setJoinStyle(Qt::RoundJoin);
      break;
  }
  o.pen = pen;
  return o;
}

GdiObject MakeBrush(std::uint32_t style, std::uint32_t color, std::uint32_t hatch) {
  GdiObject o;
  o.kind = ObjectKind::Brush;
  // Style 0 and every other unknown style fall through to a solid brush.
  if (style == 1) {  // BS_NULL
    o.brush = QBrush(Qt::NoBrush);
  } else if (style == 2) {  // BS_HATCHED
    static const Qt::BrushStyle kHatch[] = {Qt::HorPattern,   Qt::VerPattern,
                                            Qt::FDiagPattern, Qt::BDiagPattern,
                                            Qt::CrossPattern, Qt::DiagCrossPattern};
    // Hatch indexes 0–5 map in order; anything larger draws a solid fill in the brush colour.
    o.brush = QBrush(ColorRef(color), hatch < 6 ? kHatch[hatch] : Qt::SolidPattern);
  } else {
    o.brush = QBrush(ColorRef(color));
  }
  return o;
}

GdiObject MakePatternBrush(std::span<const std::uint8_t> header,
                           std::span<const std::uint8_t> bits) {
  GdiObject o;
  o.kind = ObjectKind::Brush;
  // Mid-grey is the fallback whenever the pattern cannot be used: a bad DIB, a buffer shorter than
  // stride × height, or more than 2^20 pixels.
  o.brush = QBrush(QColor(128, 128, 128));
  Image image;
  if (DecodeDib(header, bits, image) && image.width > 0 && image.height > 0 &&
      image.pixels.size() >= image.Stride() * static_cast<std::size_t>(image.height) &&
      static_cast<std::int64_t>(image.width) * image.height <= 1 << 20) {
    // copy() detaches the tile from `image`, whose pixels are freed when this function returns.
    QImage tile = WrapImage(image, false).copy();
    if (!tile.isNull()) o.brush = QBrush(tile);
  }
  return o;
}

bool StockObject(std::uint32_t number, GdiObject& out) {
  // Reset first, so a caller that ignores a false return gets an empty object.
  out = GdiObject{};
  switch (number) {
    case 0:
      out = MakeBrush(0, 0xFFFFFF, 0);
      return true;  // WHITE_BRUSH
    case 1:
      out = MakeBrush(0, 0xC0C0C0, 0);
      return true;  // LTGRAY_BRUSH
    case 2:
      out = MakeBrush(0, 0x808080, 0);
      return true;  // GRAY_BRUSH
    case 3:
      out = MakeBrush(0, 0x404040, 0);
      return true;  // DKGRAY_BRUSH
    case 4:
      out = MakeBrush(0, 0x000000, 0);
      return true;  // BLACK_BRUSH
    case 5:
      out = MakeBrush(1, 0, 0);
      return true;  // NULL_BRUSH
    case 6:
      out = MakePen(0, 0, 0xFFFFFF, true);
      return true;  // WHITE_PEN
    case 7:
      out = MakePen(0, 0, 0x000000, true);
      return true;  // BLACK_PEN
    case 8:
      out = MakePen(5, 0, 0, true);
      return true;  // NULL_PEN
    case 18:
      out = MakeBrush(0, 0xFFFFFF, 0);
      return true;  // DC_BRUSH
    case 19:
      out = MakePen(0, 0, 0x000000, true);
      return true;  // DC_PEN
    default:
      // Stock fonts carry only the GdiObject default font fields, so drawing falls back to what
      // Text does with those defaults.
      if (number >= 10 && number <= 17 && number != 15) {  // the stock fonts
        out.kind = ObjectKind::Font;
        return true;
      }
      return false;
  }
}

// ---- Player ----

Player::Player(QImage& canvas, const QTransform& deviceToCanvas, QPointF devicePerMm,
               bool windowMapping)
    : canvas_(canvas),
      deviceToCanvas_(deviceToCanvas),
      devicePerMm_(devicePerMm),
      windowMapping_(windowMapping) {
  // The painter stays active on the canvas until the destructor, so the QImage must not be read as
  // a finished picture while the Player lives.
  painter_.begin(&canvas_);
  painter_.setRenderHint(QPainter::Antialiasing, true);
  // Fonts need a running GUI application; without one, text is left out
  // rather than crashing.
  textAllowed_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  // With window mapping the page transform always behaves as anisotropic, whatever SetMapMode
  // later sets.
  if (windowMapping_) dc_.mapMode = kMmAnisotropic;
  // Example: a 1000×1000 canvas gives 256e6, below the floor, so 1e9; a 4000×4000 canvas gives
  // 4.096e9.
  budget_ = std::max(kMinBudget, kBudgetCanvases * canvas_.width() * canvas_.height());
}

Player::~Player() { painter_.end(); }

void Player::SetMapMode(int mode) {
  // Values outside the kMmText–kMmAnisotropic range are ignored and the current mode kept.
  if (mode >= kMmText && mode <= kMmAnisotropic) dc_.mapMode = mode;
}

void Player::SetWindowExt(QSizeF s) {
  // Zero or non-finite extents are dropped: PageTransform divides by the window extent, and a zero
  // viewport would make every shape vanish.
  if (std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() != 0 && s.height() != 0) {
    dc_.windowExt = s;
  }
}

void Player::SetViewportExt(QSizeF s) {
  if (std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() != 0 && s.height() != 0) {
    dc_.viewportExt = s;
  }
}

void Player::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
  // A zero denominator changes nothing; a zero numerator gives a zero extent, which SetWindowExt
  // then refuses. Example: width 1000 with 1/2 becomes 500.
  if (xDen == 0 || yDen == 0) return;
  SetWindowExt(QSizeF(dc_.windowExt.width() * xNum / xDen, dc_.windowExt.height() * yNum / yDen));
}

void Player::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
  if (xDen == 0 || yDen == 0) return;
  SetViewportExt(
      QSizeF(dc_.viewportExt.width() * xNum / xDen, dc_.viewportExt.height() * yNum / yDen));
}

void Player::SetWorld(const QTransform& m) {
  // An unusable matrix leaves the previous world transform in place.
  if (Usable(m)) dc_.world = m;
}

// Modes: 1 identity, 2 left-multiply, 3 right-multiply, 4 set; others are ignored. With Qt's row
// vectors, m * world applies m first, then the old world.
void Player::ModifyWorld(const QTransform& m, std::uint32_t mode) {
  switch (mode) {
    case 1:
      dc_.world = QTransform();
      break;
    case 2:
      if (Usable(m)) SetWorld(m * dc_.world);
      break;
    case 3:
      if (Usable(m)) SetWorld(dc_.world * m);
      break;
    case 4:
      SetWorld(m);
      break;
    default:
      break;
  }
}

void Player::Save() {
  // Past kMaxSaveDepth nothing is pushed, so later relative Restore calls pop earlier states.
  if (saved_.size() < kMaxSaveDepth) saved_.push_back(dc_);
}

// Negative n is relative to the top, positive n is an absolute depth from the bottom. Example:
// with 3 saved, n = −1 gives target 2, restoring saved_[2] and leaving 2; n = 1 restores saved_[0]
// and empties the stack.
void Player::Restore(int n) {
  const std::int64_t depth = static_cast<std::int64_t>(saved_.size());
  std::int64_t target;  // the number of states left on the stack afterwards
  if (n < 0) {
    target = depth + static_cast<std::int64_t>(n);
  } else if (n > 0) {
    target = static_cast<std::int64_t>(n) - 1;
  } else {
    return;
  }
  // Out-of-range requests, such as −4 with 3 saved, are ignored and leave the state untouched.
  if (target < 0 || target >= depth) return;
  dc_ = saved_[static_cast<std::size_t>(target)];
  saved_.resize(static_cast<std::size_t>(target));
  // The clip is part of the restored state, so the painter must be told again.
  ApplyClip();
}

void Player::Select(const GdiObject& object) {
  // Objects are copied into the state, so deleting or replacing a table entry later does not
  // change what is selected.
  switch (object.kind) {
    case ObjectKind::Pen:
      dc_.pen = object.pen;
      break;
    case ObjectKind::Brush:
      dc_.brush = object.brush;
      break;
    case ObjectKind::Font:
      dc_.font = object.font;
      break;
    case ObjectKind::Other:
      break;
  }
}

// Maps logical units to device pixels. Metric modes use pixels per millimetre times millimetres
// per unit: LOMETRIC at 96/25.4 px/mm is about 0.378 px a unit. The translation sends windowOrg
// onto viewportOrg.
QTransform Player::PageTransform() const {
  double sx = 1;
  double sy = 1;
  const int mode = windowMapping_ ? static_cast<int>(kMmAnisotropic) : dc_.mapMode;
  double unitMm = 0;  // millimetres per logical unit in the metric modes
  switch (mode) {
    case kMmLoMetric:
      unitMm = 0.1;
      break;
    case kMmHiMetric:
      unitMm = 0.01;
      break;
    case kMmLoEnglish:
      unitMm = 0.254;
      break;
    case kMmHiEnglish:
      unitMm = 0.0254;
      break;
    case kMmTwips:
      unitMm = 25.4 / 1440;
      break;
    case kMmIsotropic:
    case kMmAnisotropic:
      sx = dc_.viewportExt.width() / dc_.windowExt.width();
      sy = dc_.viewportExt.height() / dc_.windowExt.height();
      // Isotropic keeps the smaller magnitude on both axes and each sign: viewport 200×100 over
      // window 100×100 gives 2 and 1, so both become 1.
      if (mode == kMmIsotropic) {
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    // Text mode and unknown modes map one unit to one device pixel.
    default:
      break;
  }
  if (unitMm > 0) {
    // Fixed modes: y grows upwards.
    sx = devicePerMm_.x() * unitMm;
    sy = -devicePerMm_.y() * unitMm;
  }
  return QTransform(sx, 0, 0, sy, dc_.viewportOrg.x() - dc_.windowOrg.x() * sx,
                    dc_.viewportOrg.y() - dc_.windowOrg.y() * sy);
}

bool Player::FullTransform(QTransform& out) const {
  // Qt composes left to right: logical → world → page (device pixels) → canvas.
  out = dc_.world * PageTransform() * deviceToCanvas_;
  return Usable(out);
}

// Square root of the area factor, the geometric mean of the axis scales: scales 2 and 8 give 4.
double Player::CanvasScale(const QTransform& t) const {
  return std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21()));
}

// Returns the width still in logical units, since callers draw through the full transform.
QPen Player::EffectivePen(const QTransform& t) const {
  QPen pen = dc_.pen;
  if (pen.style() == Qt::NoPen) return pen;
  const double scale = CanvasScale(t);
  const double canvasWidth = pen.widthF() * scale;
  // A geometric pen narrower than a pixel still draws one pixel, as GDI does.
  if (!(canvasWidth >= 1)) {
    pen.setWidthF(0);
  } else {
    // Widths are capped at four times the longest canvas side: on 500×300 a stroke never exceeds
    // 2000 canvas pixels.
    const double limit = 4.0 * std::max(canvas_.width(), canvas_.height());
    if (canvasWidth > limit) pen.setWidthF(limit / scale);
  }
  return pen;
}

bool Player::BoundsSane(const QRectF& b) const {
  return FiniteRect(b) && std::fabs(b.left()) < kCoordLimit && std::fabs(b.right()) < kCoordLimit &&
         std::fabs(b.top()) < kCoordLimit && std::fabs(b.bottom()) < kCoordLimit;
}

// Charges the call cost plus the part of the box, grown by `margin`, that lies on the canvas; area
// off the canvas costs nothing. Once the budget goes negative, every later call is refused, and
// Exhausted() lets playback stop.
bool Player::Affordable(const QRectF& b, double margin) {
  if (exhausted_ || !BoundsSane(b)) return false;
  const QRectF area =
      b.adjusted(-margin, -margin, margin, margin).intersected(QRectF(canvas_.rect()));
  budget_ -= kCallCost + (area.isValid() ? area.width() * area.height() : 0);
  if (budget_ < 0) exhausted_ = true;
  return !exhausted_;
}

void Player::Shape(const QPainterPath& logical, bool fill, bool stroke) {
  QTransform t;
  if (!FullTransform(t)) return;
  // While a path is being recorded, shapes are appended in canvas coordinates and nothing is
  // drawn. The open figure ends, so a following PolylineTo starts again from the current point.
  if (pathOpen_) {
    path_.addPath(t.map(logical));
    figureOpen_ = false;
    return;
  }
  const QPen pen = stroke ? EffectivePen(t) : QPen(Qt::NoPen);
  // The margin is the pen width in canvas pixels plus one, so a thick outline is charged beyond
  // the control-point box.
  if (!Affordable(t.mapRect(logical.controlPointRect()), pen.widthF() * CanvasScale(t) + 1)) return;
  QPainterPath p = logical;
  p.setFillRule(dc_.fillRule);
  // The painter draws through the full transform, so the logical pen width scales with it.
  painter_.setTransform(t);
  // Background mode and colour matter to hatched brushes and the gaps of dashed pens.
  painter_.setBackgroundMode(dc_.bkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
  painter_.setBackground(QBrush(dc_.bkColor));
  painter_.setBrush(fill ? dc_.brush : QBrush(Qt::NoBrush));
  painter_.setPen(pen);
  painter_.drawPath(p);
}

// The path is already in canvas pixels, so drawing uses the identity transform. `t` only converts
// the pen width, and a cosmetic width 0 stays 0.
void Player::DrawCanvasPath(const QPainterPath& canvasPath, bool fill, bool stroke,
                            const QTransform& t) {
  if (canvasPath.isEmpty()) return;
  QPen pen = EffectivePen(t);
  if (pen.widthF() > 0) pen.setWidthF(pen.widthF() * CanvasScale(t));
  if (!Affordable(canvasPath.controlPointRect(), pen.widthF() + 1)) return;
  QPainterPath p = canvasPath;
  p.setFillRule(dc_.fillRule);
  painter_.setTransform(QTransform());
  painter_.setBackgroundMode(dc_.bkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
  painter_.setBackground(QBrush(dc_.bkColor));
  painter_.setBrush(fill ? dc_.brush : QBrush(Qt::NoBrush));
  painter_.setPen(stroke ? pen : QPen(Qt::NoPen));
  painter_.drawPath(p);
}

// For the To variants, the figure continues from the current point, or starts there when no figure
// is open. Otherwise the first point starts a new figure. Béziers take points in threes, and a
// trailing incomplete group is dropped.
void Player::AddLinesToPath(const QPolygonF& points, bool fromCurrent, bool bezier) {
  QTransform t;
  if (!FullTransform(t)) return;
  if (fromCurrent) {
    if (!figureOpen_) path_.moveTo(t.map(dc_.current));
  } else {
    if (points.isEmpty()) return;
    path_.moveTo(t.map(points.front()));
  }
  const qsizetype first = fromCurrent ? 0 : 1;
  if (bezier) {
    for (qsizetype i = first; i + 2 < points.size(); i += 3) {
      path_.cubicTo(t.map(points[i]), t.map(points[i + 1]), t.map(points[i + 2]));
    }
  } else {
    for (qsizetype i = first; i < points.size(); ++i) path_.lineTo(t.map(points[i]));
  }
  // Only the To variants leave the figure open, so the next To record joins it without a new
  // moveTo.
  figureOpen_ = fromCurrent;
}

void Player::MoveTo(QPointF p) {
  dc_.current = p;
  // Inside a path, a move starts a new figure, and figureOpen_ stops the following To record from
  // adding a second moveTo.
  if (pathOpen_) {
    QTransform t;
    if (!FullTransform(t)) return;
    path_.moveTo(t.map(p));
    figureOpen_ = true;
  }
}

void Player::LineTo(QPointF p) { PolylineTo(QPolygonF{p}); }

void Player::PolylineTo(const QPolygonF& points) {
  if (points.isEmpty()) return;
  if (pathOpen_) {
    AddLinesToPath(points, true, false);
  } else {
    QPainterPath path(dc_.current);
    for (const QPointF& p : points) path.lineTo(p);
    Shape(path, false, true);
  }
  // The current point moves even when nothing was drawn, for example under an unusable transform.
  dc_.current = points.back();
}

void Player::Polyline(const QPolygonF& points) {
  if (points.size() < 2) return;
  if (pathOpen_) {
    AddLinesToPath(points, false, false);
    return;
  }
  QPainterPath path;
  path.addPolygon(points);
  Shape(path, false, true);
}

void Player::PolyBezier(const QPolygonF& points) {
  if (points.size() < 4) return;
  if (pathOpen_) {
    AddLinesToPath(points, false, true);
    return;
  }
  QPainterPath path(points.front());
  for (qsizetype i = 1; i + 2 < points.size(); i += 3)
    path.cubicTo(points[i], points[i + 1], points[i + 2]);
  Shape(path, false, true);
}

void Player::PolyBezierTo(const QPolygonF& points) {
  if (points.size() < 3) return;
  if (pathOpen_) {
    AddLinesToPath(points, true, true);
  } else {
    QPainterPath path(dc_.current);
    for (qsizetype i = 0; i + 2 < points.size(); i += 3)
      path.cubicTo(points[i], points[i + 1], points[i + 2]);
    Shape(path, false, true);
  }
  // The last point of the last complete triple: with 7 points, (7/3)×3 − 1 = 5, and point 6 is
  // ignored.
  dc_.current = points[(points.size() / 3) * 3 - 1];
}

// Unlike the Poly* calls, a polygon is not added to an open path, and the shape goes through
// Shape.
void Player::Polygon(const QPolygonF& points) {
  if (points.size() < 2) return;
  QPainterPath path;
  path.addPolygon(points);
  path.closeSubpath();
  Shape(path, true, true);
}

// All polygons share one path, so the fill rule applies across them and inner rings can cut holes.
void Player::PolyPolygon(const std::vector<QPolygonF>& polygons) {
  QPainterPath path;
  for (const QPolygonF& poly : polygons) {
    if (poly.size() < 2) continue;
    path.addPolygon(poly);
    path.closeSubpath();
  }
  if (!path.isEmpty()) Shape(path, true, true);
}

void Player::PolyPolyline(const std::vector<QPolygonF>& polylines) {
  // Each polyline is drawn and charged on its own.
  for (const QPolygonF& poly : polylines) Polyline(poly);
}

void Player::Rectangle(const QRectF& r) {
  QPainterPath path;
  // Normalising lets rectangles given with swapped corners draw the same.
  path.addRect(r.normalized());
  Shape(path, true, true);
}

void Player::RoundRect(const QRectF& r, QSizeF corner) {
  QPainterPath path;
  const QRectF n = r.normalized();
  // GDI gives the corner as the full ellipse size, so it is halved and capped at half the box: box
  // 100×40 with corner 30×60 gives radii 15 and 20.
  const double rx = std::min(std::fabs(corner.width()) / 2, n.width() / 2);
  const double ry = std::min(std::fabs(corner.height()) / 2, n.height() / 2);
  path.addRoundedRect(n, rx, ry);
  Shape(path, true, true);
}

void Player::Ellipse(const QRectF& r) {
  QPainterPath path;
  path.addEllipse(r.normalized());
  Shape(path, true, true);
}

void Player::Arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind) {
  const QRectF b = box.normalized();
  const double rx = b.width() / 2;
  const double ry = b.height() / 2;
  if (!(rx > 0) || !(ry > 0)) return;
  const QPointF c = b.center();
  // Qt's arc angles are parametric; GDI's ends lie on the rays to the points.
  auto angle = [&](QPointF p) {
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / std::numbers::pi;
  };
  const double a0 = angle(start);
  double sweep = angle(end) - a0;
  if (!std::isfinite(a0) || !std::isfinite(sweep)) return;
  while (sweep <= 0) sweep += 360;
  QPainterPath path;
  if (kind == ArcKind::Pie) {
    // A pie starts at the centre, so arcTo adds the radius to the arc's start and closeSubpath
    // adds the other.
    path.moveTo(c);
    path.arcTo(b, a0, sweep);
    path.closeSubpath();
  } else {
    // arcMoveTo starts at the arc's first point, so no line joins it from the path's start.
    path.arcMoveTo(b, a0);
    path.arcTo(b, a0, sweep);
    if (kind == ArcKind::Chord) path.closeSubpath();
  }
  Shape(path, kind != ArcKind::Arc, true);
}

// Always one canvas pixel, whatever the transform's scale, snapped to the pixel cell that holds
// the mapped point.
void Player::SetPixel(QPointF p, const QColor& c) {
  QTransform t;
  if (!FullTransform(t)) return;
  const QPointF q = t.map(p);
  if (!Affordable(QRectF(q, q), 1)) return;
  painter_.setTransform(QTransform());
  painter_.fillRect(QRectF(std::floor(q.x()), std::floor(q.y()), 1, 1), c);
}

// BLACKNESS and WHITENESS override the brush; DSTINVERT and a null brush draw nothing. Every other
// raster operation is drawn as a plain fill with the brush.
void Player::PatBlt(const QRectF& r, std::uint32_t rop) {
  QBrush brush = dc_.brush;
  if (rop == kRopBlackness) brush = QBrush(Qt::black);
  if (rop == kRopWhiteness) brush = QBrush(Qt::white);
  if (rop == kRopDstInvert || brush.style() == Qt::NoBrush) return;
  QTransform t;
  if (!FullTransform(t)) return;
  const QRectF n = r.normalized();
  if (!Affordable(t.mapRect(n))) return;
  painter_.setTransform(t);
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(brush);
  painter_.drawRect(n);
}

void Player::DrawBitmap(const QRectF& dest, const Image& image, QRectF src, bool useAlpha,
                        double opacity) {
  // The buffer must cover stride × height before it is wrapped, since QImage reads it without
  // bounds checks.
  if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4) ||
      image.pixels.size() < image.Stride() * static_cast<std::size_t>(image.height)) {
    return;
  }
  double x = dest.x(), y = dest.y(), w = dest.width(), h = dest.height();
  double sx = src.x(), sy = src.y(), sw = src.width(), sh = src.height();
  if (sw == 0 || sh == 0 || w == 0 || h == 0) return;
  // Normalise negative source extents; the destination keeps the mirroring.
  if (sw < 0) {
    sx += sw;
    sw = -sw;
    x += w;
    w = -w;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
    y += h;
    h = -h;
  }
  const QRectF whole(0, 0, image.width, image.height);
  // Only the part of the source inside the bitmap is drawn; `target` is that part relative to the
  // source origin, which `m` places in logical space.
  const QRectF part = QRectF(sx, sy, sw, sh).intersected(whole);
  if (part.isEmpty()) return;
  QTransform t;
  if (!FullTransform(t)) return;
  // Source-rectangle pixels → logical → canvas.
  const QTransform m = QTransform(w / sw, 0, 0, h / sh, x, y) * t;
  if (!Usable(m)) return;
  const QRectF target(part.x() - sx, part.y() - sy, part.width(), part.height());
  if (!Affordable(m.mapRect(target))) return;
  const QImage wrapped = WrapImage(image, useAlpha);
  if (wrapped.isNull()) return;
  painter_.setTransform(m);
  painter_.setOpacity(std::clamp(opacity, 0.0, 1.0));
  painter_.drawImage(target, wrapped, part);
  // Opacity is reset so that later drawing is not faded.
  painter_.setOpacity(1.0);
}

void Player::Text(QPointF ref, const QString& input, bool opaqueRect, const QRectF& rect) {
  QTransform t;
  if (!FullTransform(t)) return;
  // The opaque rectangle is filled first, even when the text is empty or fonts are unavailable.
  if (opaqueRect && FiniteRect(rect) && Affordable(t.mapRect(rect.normalized()))) {
    painter_.setTransform(t);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(dc_.bkColor);
    painter_.drawRect(rect.normalized());
  }
  if (!textAllowed_ || input.isEmpty()) return;
  const QString text = input.left(kMaxTextLength);
  double px;
  // Height 0 means 12 device pixels; otherwise the logical height times the length of the
  // transformed y axis.
  if (dc_.font.height == 0) {
    px = 12 * CanvasScale(deviceToCanvas_);
  } else {
    px = std::fabs(dc_.font.height) * std::hypot(t.m21(), t.m22());
  }
  const double longest = std::max(canvas_.width(), canvas_.height());
  // Text under half a pixel high, or taller than twice the canvas, is skipped; the negated test
  // also rejects NaN.
  if (!(px >= 0.5) || px > 2 * longest) return;
  // Bit 1 (update current position) anchors the text at the current point instead of the
  // reference, and moves that point past the text afterwards.
  const bool updateCp = (dc_.textAlign & 1) != 0;
  const QPointF anchor = t.map(updateCp ? dc_.current : ref);
  if (!BoundsSane(QRectF(anchor, anchor))) return;

  // A generic sans-serif font is used for all text; only size, weight, italic, underline and
  // strike-out come from the record.
  QFont font(QStringLiteral("sans-serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
  const int weight = dc_.font.weight <= 0 ? 400 : std::clamp(dc_.font.weight, 100, 900);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(dc_.font.italic);
  font.setUnderline(dc_.font.underline);
  font.setStrikeOut(dc_.font.strikeOut);
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(text);
  double x = 0;
  // Bits 2–3 pick horizontal alignment: a width of 80 centred gives x = −40, right-aligned gives
  // −80.
  switch (dc_.textAlign & 6) {
    case 6:
      x = -width / 2;
      break;  // TA_CENTER
    case 2:
      x = -width;
      break;  // TA_RIGHT
    default:
      break;
  }
  double y;
  // Bits 3–4 pick vertical alignment: top moves the baseline down by the ascent, bottom moves it
  // up by the descent.
  switch (dc_.textAlign & 24) {
    case 24:
      y = 0;
      break;  // TA_BASELINE
    case 8:
      y = -metrics.descent();
      break;  // TA_BOTTOM
    default:
      y = metrics.ascent();
      break;  // TA_TOP
  }
  // Escapement is in tenths of a degree; with y pointing down the rotation is negated, so 900
  // turns the text to run upwards.
  double angle = dc_.font.escapement / 10.0;
  if (!std::isfinite(angle)) angle = 0;
  // Charge the text's box as if it were filled.
  const double extent = std::max(width, metrics.height());
  if (!Affordable(QRectF(anchor.x() - extent, anchor.y() - extent, 2 * extent, 2 * extent))) return;
  QTransform place;
  place.translate(anchor.x(), anchor.y());
  place.rotate(-std::fmod(angle, 360.0));
  // Only the anchor and rotation go through the painter, so glyphs are laid out in canvas pixels
  // and the world skew or stretch does not apply to them.
  painter_.setTransform(place);
  if (dc_.bkOpaque) {
    painter_.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
                      dc_.bkColor);
  }
  painter_.setFont(font);
  painter_.setPen(dc_.textColor);
  painter_.setBrush(Qt::NoBrush);
  painter_.drawText(QPointF(x, y), text);
  if (updateCp) {
    // The advance is converted back to logical units with the x-axis scale of `t`.
    const double xs = std::hypot(t.m11(), t.m12());
    if (xs > 0) dc_.current.rx() += width / xs;
  }
}

// Rectangles are device units and go through deviceToCanvas only, skipping the world and page
// transforms. At most kMaxRegionRects are drawn, each charged on its own.
void Player::FillDeviceRects(const std::vector<QRectF>& rects, const QBrush& brush) {
  if (brush.style() == Qt::NoBrush) return;
  painter_.setTransform(QTransform());
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(brush);
  for (std::size_t i = 0; i < rects.size() && i < kMaxRegionRects; ++i) {
    const QRectF r = deviceToCanvas_.mapRect(rects[i].normalized());
    if (Affordable(r)) painter_.drawRect(r);
  }
}

// ---- Paths ----

void Player::BeginPath() {
  // Any path recorded before is discarded.
  pathOpen_ = true;
  figureOpen_ = false;
  path_ = QPainterPath();
}

void Player::EndPath() {
  // Recording stops but path_ is kept for a following fill, stroke or clip-path record.
  pathOpen_ = false;
  figureOpen_ = false;
}

void Player::AbortPath() {
  EndPath();
  path_ = QPainterPath();
}

void Player::CloseFigure() {
  if (!pathOpen_) return;
  path_.closeSubpath();
  figureOpen_ = false;
}

// path_ is already in canvas pixels; the current transform only sizes the pen. The path is cleared
// even when nothing is drawn.
void Player::FillPath() {
  EndPath();
  QTransform t;
  if (FullTransform(t)) DrawCanvasPath(path_, true, false, t);
  path_ = QPainterPath();
}

void Player::StrokePath() {
  EndPath();
  QTransform t;
  if (FullTransform(t)) DrawCanvasPath(path_, false, true, t);
  path_ = QPainterPath();
}

void Player::StrokeAndFillPath() {
  EndPath();
  QTransform t;
  if (FullTransform(t)) DrawCanvasPath(path_, true, true, t);
  path_ = QPainterPath();
}

void Player::SelectClipPath(int mode) {
  EndPath();
  // Curves are flattened to a polygon, and the current fill rule decides its inside.
  if (!path_.isEmpty() && BoundsSane(path_.controlPointRect())) {
    CombineClip(RegionFromCanvasPolygon(path_.toFillPolygon(), dc_.fillRule), mode);
  }
  path_ = QPainterPath();
}

// ---- Clipping ----

void Player::ApplyClip() {
  // The region is in canvas pixels, and Qt applies a clip region through the current painter
  // transform, so that transform is reset first.
  painter_.setTransform(QTransform());
  if (dc_.clipped) {
    painter_.setClipRegion(dc_.clip);
  } else {
    painter_.setClipping(false);
  }
}

// Modes follow GDI's region operations: 1 intersect, 2 union, 3 xor, 4 subtract, 5 replace.
// Without a clip the base is the whole canvas, so subtracting starts from the full page. An
// unknown mode changes nothing.
void Player::CombineClip(const QRegion& region, int mode) {
  const QRegion base = dc_.clipped ? dc_.clip : QRegion(0, 0, canvas_.width(), canvas_.height());
  QRegion result;
  switch (mode) {
    case 1:
      result = base.intersected(region);
      break;
    case 2:
      result = base.united(region);
      break;
    case 3:
      result = base.xored(region);
      break;
    case 4:
      result = base.subtracted(region);
      break;
    case 5:
      result = region;
      break;
    default:
      return;
  }
  dc_.clip = result;
  dc_.clipped = true;
  ApplyClip();
}

QRegion Player::RegionFromCanvasPolygon(const QPolygonF& poly, Qt::FillRule rule) const {
  if (poly.isEmpty()) return QRegion();
  // Cut the polygon to the canvas (plus a margin) so that the region's scan
  // conversion never walks millions of rows.
  const QRectF frame(-2, -2, canvas_.width() + 4.0, canvas_.height() + 4.0);
  QPolygonF p = poly;
  if (!frame.contains(p.boundingRect())) p = p.intersected(QPolygonF(frame));
  return QRegion(p.toPolygon(), rule);
}

void Player::IntersectClipRect(const QRectF& r) {
  QTransform t;
  if (!FullTransform(t) || !FiniteRect(r)) return;
  // Mapping the four corners as a polygon keeps a rotated clip rectangle rotated.
  const QPolygonF poly = t.map(QPolygonF(r.normalized()));
  if (!BoundsSane(poly.boundingRect())) return;
  CombineClip(RegionFromCanvasPolygon(poly, Qt::OddEvenFill), 1);
}

void Player::ExcludeClipRect(const QRectF& r) {
  QTransform t;
  if (!FullTransform(t) || !FiniteRect(r)) return;
  const QPolygonF poly = t.map(QPolygonF(r.normalized()));
  if (!BoundsSane(poly.boundingRect())) return;
  CombineClip(RegionFromCanvasPolygon(poly, Qt::OddEvenFill), 4);
}

void Player::SelectClipDeviceRects(const std::vector<QRectF>& rects, int mode) {
  // An empty list with mode 5 removes clipping; with other modes it changes nothing.
  if (rects.empty()) {
    if (mode == 5) ResetClip();
    return;
  }
  QRegion region;
  for (std::size_t i = 0; i < rects.size() && i < kMaxRegionRects; ++i) {
    const QRectF r = deviceToCanvas_.mapRect(rects[i].normalized());
    // Rectangles mapped outside the sane range are skipped; if all are skipped, mode 5 clips to an
    // empty region.
    if (!BoundsSane(r)) continue;
    region = region.united(RegionFromCanvasPolygon(QPolygonF(r), Qt::OddEvenFill));
  }
  CombineClip(region, mode);
}

void Player::ResetClip() {
  dc_.clipped = false;
  dc_.clip = QRegion();
  ApplyClip();
}

}  // namespace formats::gdi
