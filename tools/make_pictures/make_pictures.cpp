// Draws Tarvel's pictures and writes them into a folder (assets/ in the tree):
//   tarvel.ico     the program icon: a 32x32 and a 16x16 image, 16 colours
//                  (4 bits a pixel) each, with a transparency mask;
//   tarvel-32.png, tarvel-16.png   the same images for Qt and the desktop;
//   tarvel-48.png ... tarvel-256.png   the same face for the desktop's
//                  larger icons (its menus, its dock), drawn smooth: each
//                  pixel the average of 4x4 samples, its edge see-through
//                  in part;
//   image1.bmp     the window's picture: 80x60, 8 bits a pixel, a palette of
//                  220 colours, uncompressed.
// Usage: tarvel-make-pictures <folder>
// The output is deterministic, so the files under assets/ can be checked
// against a fresh run.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r, g, b;
};

void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put32be(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) std::fprintf(stderr, "tarvel-make-pictures: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

// ---- The icon: a clock face at ten past ten, in the 16 standard colours.

constexpr std::array<Rgb, 16> kStandardColours{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};
constexpr int kBlack = 0, kNavy = 4, kGrey = 8, kRed = 9, kWhite = 15;
constexpr int kTransparent = -1;

double segment_distance(double x, double y, double x1, double y1) {
  // Distance from (x, y) to the segment from the centre to (x1, y1).
  const double len2 = x1 * x1 + y1 * y1;
  double t = (x * x1 + y * y1) / len2;
  t = std::fmax(0.0, std::fmin(1.0, t));
  return std::hypot(x - t * x1, y - t * y1);
}

// One icon pixel, sampled at the pixel's centre; u and v run from -1 to 1,
// v upwards. Lines are a pixel or so wide in the small images, and keep
// their share of the face in the large ones.
int icon_pixel(double u, double v, int size) {
  const double r = std::hypot(u, v);
  const double px = 2.0 / size;  // one pixel in these units
  if (r > 1.0 - px * 0.3) return kTransparent;
  if (r > 0.80) return kNavy;
  const double angle_of = std::atan2(u, v);  // 0 at twelve, clockwise
  const double hour = 2 * std::numbers::pi / 12;
  // Hour marks, only where there is room for them; the large images draw
  // the hands over them.
  const bool on_a_mark = size >= 32 && r > 0.62 && r < 0.78 &&
                         std::fabs(angle_of - std::round(angle_of / hour) * hour) * r < std::fmax(px * 0.6, 0.025);
  if (on_a_mark && size < 48) return kGrey;
  auto hand = [&](double angle, double length) {
    return segment_distance(u, v, length * std::sin(angle), length * std::cos(angle));
  };
  if (hand(2 * hour, 0.70) < std::fmax(px * 0.75, 0.04)) return kBlack;               // minute hand at ten past
  if (hand(10 * hour + hour / 6, 0.48) < std::fmax(px * 0.95, 0.055)) return kBlack;  // hour hand just past ten
  if (hand(6.5 * hour, 0.72) < std::fmax(px * 0.45, 0.02)) return kRed;               // second hand
  if (r < std::fmax(px * 1.2, 0.05)) return kRed;
  return on_a_mark ? kGrey : kWhite;
}

std::vector<int> draw_icon(int size) {
  std::vector<int> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) * 2.0 / size - 1.0;
      const double v = 1.0 - (y + 0.5) * 2.0 / size;
      pixels.push_back(icon_pixel(u, v, size));
    }
  return pixels;
}

// One image of an icon file: a bitmap of twice the height (colours, then the
// mask), bottom row first.
Bytes icon_image(const std::vector<int>& pixels, int size) {
  Bytes out;
  const int colour_row = ((size * 4 + 31) / 32) * 4;
  const int mask_row = ((size + 31) / 32) * 4;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(size));
  put32(out, static_cast<std::uint32_t>(size * 2));
  put16(out, 1);
  put16(out, 4);
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>((colour_row + mask_row) * size));
  put32(out, 0);
  put32(out, 0);
  put32(out, 16);
  put32(out, 0);
  for (const Rgb& c : kStandardColours) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(static_cast<std::size_t>(colour_row), 0);
    for (int x = 0; x < size; ++x) {
      const int index = pixels[static_cast<std::size_t>(y * size + x)];
      const auto nibble = static_cast<std::uint8_t>(index == kTransparent ? 0 : index);
      row[static_cast<std::size_t>(x / 2)] |= (x % 2 == 0) ? static_cast<std::uint8_t>(nibble << 4) : nibble;
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(static_cast<std::size_t>(mask_row), 0);
    for (int x = 0; x < size; ++x)
      if (pixels[static_cast<std::size_t>(y * size + x)] == kTransparent)
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Bytes icon_file(const std::vector<std::pair<int, std::vector<int>>>& images) {
  std::vector<Bytes> bodies;
  for (const auto& [size, pixels] : images) bodies.push_back(icon_image(pixels, size));
  Bytes out;
  put16(out, 0);
  put16(out, 1);  // an icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = images[i].first;
    out.push_back(static_cast<std::uint8_t>(size));
    out.push_back(static_cast<std::uint8_t>(size));
    out.push_back(16);  // colours
    out.push_back(0);
    put16(out, 1);  // planes
    put16(out, 4);  // bits a pixel
    put32(out, static_cast<std::uint32_t>(bodies[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A large icon: each pixel the average of kSamples x kSamples points, as
// red, green, blue and how much of it the face covers, 0 to 255.
constexpr int kSamples = 4;

std::vector<std::uint8_t> draw_smooth_icon(int size) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = (x + (sx + 0.5) / kSamples) * 2.0 / size - 1.0;
          const double v = 1.0 - (y + (sy + 0.5) / kSamples) * 2.0 / size;
          const int index = icon_pixel(u, v, size);
          if (index == kTransparent) continue;
          const Rgb& c = kStandardColours[static_cast<std::size_t>(index)];
          r += c.r;
          g += c.g;
          b += c.b;
          ++covered;
        }
      if (covered == 0) {
        rgba.insert(rgba.end(), {0, 0, 0, 0});
        continue;
      }
      // The colour of the covered part; the coverage its opacity.
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>((r + covered / 2) / covered),
                   static_cast<std::uint8_t>((g + covered / 2) / covered),
                   static_cast<std::uint8_t>((b + covered / 2) / covered),
                   static_cast<std::uint8_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples))});
    }
  return rgba;
}

// An icon drawn in the 16 colours, as red, green, blue and opacity.
std::vector<std::uint8_t> rgba_of(const std::vector<int>& pixels) {
  std::vector<std::uint8_t> rgba;
  for (const int index : pixels) {
    const Rgb c = kStandardColours[static_cast<std::size_t>(index == kTransparent ? 0 : index)];
    rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<std::uint8_t>(index == kTransparent ? 0 : 255)});
  }
  return rgba;
}

// ---- PNG, compressed with deflate's fixed codes: a run of bytes that repeat
// the pixel before them is one copy, every other byte a literal. The icons
// are mostly runs (the see-through corners, the white face).

class BitWriter {
 public:
  // `count` bits of `value`, the lowest first.
  void bits(std::uint32_t value, int count) {
    for (int k = 0; k < count; ++k) {
      if (used_ == 0) out_.push_back(0);
      out_.back() |= static_cast<std::uint8_t>(((value >> k) & 1u) << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  // A Huffman code of `count` bits, its highest bit first.
  void code(std::uint32_t value, int count) {
    for (int k = count - 1; k >= 0; --k) bits((value >> k) & 1u, 1);
  }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
  int used_ = 0;
};

// The fixed code of a literal or length symbol (0 to 287).
void fixed_symbol(BitWriter& out, int symbol) {
  if (symbol < 144) out.code(static_cast<std::uint32_t>(0x30 + symbol), 8);
  else if (symbol < 256) out.code(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
  else if (symbol < 280) out.code(static_cast<std::uint32_t>(symbol - 256), 7);
  else out.code(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
}

// A copy of `length` bytes (3 to 258) from `distance` (a pixel: 4) back.
void fixed_copy(BitWriter& out, int length) {
  constexpr int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  int k = 28;
  while (kBase[k] > length) --k;
  fixed_symbol(out, 257 + k);
  out.bits(static_cast<std::uint32_t>(length - kBase[k]), kExtra[k]);
  out.code(3, 5);  // distance 4
}

// The zlib stream of `raw`: one fixed-code block and the Adler-32 sum.
Bytes zlib_of(const Bytes& raw) {
  BitWriter out;
  out.bits(1, 1);  // the last block
  out.bits(1, 2);  // fixed codes
  for (std::size_t i = 0; i < raw.size();) {
    std::size_t run = 0;
    while (i >= 4 && i + run < raw.size() && run < 258 && raw[i + run] == raw[i + run - 4]) ++run;
    if (run >= 3) {
      fixed_copy(out, static_cast<int>(run));
      i += run;
    } else {
      fixed_symbol(out, raw[i]);
      ++i;
    }
  }
  fixed_symbol(out, 256);  // the end of the block
  Bytes zlib{0x78, 0x01};
  const Bytes block = out.take();
  zlib.insert(zlib.end(), block.begin(), block.end());
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32be(zlib, (b << 16) | a);
  return zlib;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  put32be(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32be(out, crc32(typed.data(), typed.size()));
}

// `rgba`: four bytes a pixel, rows from the top.
Bytes png_file(const std::vector<std::uint8_t>& rgba, int size) {
  Bytes raw;
  const auto row = static_cast<std::ptrdiff_t>(size) * 4;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgba.begin() + y * row, rgba.begin() + (y + 1) * row);
  }
  const Bytes zlib = zlib_of(raw);
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32be(header, static_cast<std::uint32_t>(size));
  put32be(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  png_chunk(out, "IHDR", header);
  png_chunk(out, "IDAT", zlib);
  png_chunk(out, "IEND", {});
  return out;
}

// ---- The picture: a GPS satellite above the earth, sending to the clock.

constexpr int kPictureWidth = 80;
constexpr int kPictureHeight = 60;

// 216 colours of the 6x6x6 cube and four greys between its steps.
std::vector<Rgb> picture_palette() {
  std::vector<Rgb> palette;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        palette.push_back(
            {static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51), static_cast<std::uint8_t>(b * 51)});
  for (std::uint8_t grey : {32, 80, 192, 224}) palette.push_back({grey, grey, grey});
  return palette;
}

struct Colour {
  double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour picture_colour(int x, int y) {
  const double fx = x + 0.5, fy = y + 0.5;
  // Night sky fading to blue at the horizon, with a few stars.
  Colour c = mix({5, 10, 40}, {40, 90, 170}, fy / kPictureHeight);
  if ((x * 37 + y * 91) % 173 == 0 && y < 30) c = {230, 230, 230};
  // The earth: a large circle below the picture.
  const double ex = 40, ey = 150, er = 106;
  const double de = std::hypot(fx - ex, fy - ey);
  if (de < er) {
    const double land = std::sin(fx * 0.21) + std::cos(fy * 0.37 + fx * 0.05);
    c = land > 0.6 ? Colour{40, 140, 50} : Colour{20, 70, 160};
    c = mix(c, {200, 230, 255}, std::fmax(0.0, (de - er + 4) / 4) * 0.6);  // the atmosphere's rim
  } else if (de < er + 3) {
    c = mix(c, {120, 180, 255}, (er + 3 - de) / 3 * 0.7);
  }
  // The satellite: a body with two solar panels, slightly tilted.
  const double sx = 24, sy = 18, tilt = -0.35;
  const double lx = (fx - sx) * std::cos(tilt) - (fy - sy) * std::sin(tilt);
  const double ly = (fx - sx) * std::sin(tilt) + (fy - sy) * std::cos(tilt);
  if (std::fabs(lx) < 4 && std::fabs(ly) < 4) c = {200, 200, 200};
  else if (std::fabs(lx) < 15 && std::fabs(ly) < 2.5 && std::fabs(lx) > 5) {
    const bool cell_line = static_cast<int>(std::fabs(lx)) % 3 == 0;
    c = cell_line ? Colour{30, 30, 60} : Colour{40, 60, 200};
  } else if (std::fabs(lx) <= 5 && std::fabs(ly) < 0.8) c = {150, 150, 150};
  // Signal arcs from the satellite towards the lower right.
  const double dx = fx - sx, dy = fy - sy, ds = std::hypot(dx, dy);
  const double ang = std::atan2(dy, dx);
  if (ang > 0.25 && ang < 0.95)
    for (double radius : {14.0, 20.0, 26.0})
      if (std::fabs(ds - radius) < 0.8) c = {255, 220, 0};
  // A small clock face on the ground.
  const double cx = 63, cy = 44, dc = std::hypot(fx - cx, fy - cy);
  if (dc < 9) {
    c = dc > 7.6 ? Colour{0, 0, 128} : Colour{250, 250, 250};
    const double t = (fx - cx) * 0 + (fy - cy);
    if (std::fabs(fx - cx) < 0.8 && t < 0.5 && t > -6) c = {0, 0, 0};
    if (std::fabs(fy - cy) < 0.8 && fx - cx > -0.5 && fx - cx < 4.5) c = {0, 0, 0};
  }
  return c;
}

int nearest(const std::vector<Rgb>& palette, Colour c) {
  int best = 0;
  double best_distance = 1e18;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const double dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
    const double d = dr * dr * 0.3 + dg * dg * 0.59 + db * db * 0.11;
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

Bytes picture_file() {
  const std::vector<Rgb> palette = picture_palette();
  // An ordered dither keeps the sky's gradient smooth in 220 colours.
  constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const std::uint32_t row = kPictureWidth;  // already a multiple of four
  const std::uint32_t image_size = row * kPictureHeight;
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
  Bytes out{'B', 'M'};
  put32(out, offset + image_size);
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, kPictureWidth);
  put32(out, kPictureHeight);  // positive: bottom row first
  put16(out, 1);
  put16(out, 8);
  put32(out, 0);  // uncompressed
  put32(out, image_size);
  put32(out, 3780);  // 96 dots per inch
  put32(out, 3780);
  put32(out, static_cast<std::uint32_t>(palette.size()));
  put32(out, static_cast<std::uint32_t>(palette.size()));
  for (const Rgb& c : palette) out.insert(out.end(), {c.b, c.g, c.r, 0});
  for (int y = kPictureHeight - 1; y >= 0; --y)
    for (int x = 0; x < kPictureWidth; ++x) {
      Colour c = picture_colour(x, y);
      const double d = (kBayer[y % 4][x % 4] / 16.0 - 0.47) * 40.0;
      c = {c.r + d, c.g + d, c.b + d};
      out.push_back(static_cast<std::uint8_t>(nearest(palette, c)));
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvel-make-pictures <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto icon32 = draw_icon(32);
  const auto icon16 = draw_icon(16);
  bool ok = write_file(folder + "/tarvel.ico", icon_file({{32, icon32}, {16, icon16}}));
  ok = write_file(folder + "/tarvel-32.png", png_file(rgba_of(icon32), 32)) && ok;
  ok = write_file(folder + "/tarvel-16.png", png_file(rgba_of(icon16), 16)) && ok;
  for (const int size : {48, 64, 128, 256})
    ok = write_file(folder + "/tarvel-" + std::to_string(size) + ".png", png_file(draw_smooth_icon(size), size)) && ok;
  ok = write_file(folder + "/image1.bmp", picture_file()) && ok;
  return ok ? 0 : 1;
}
