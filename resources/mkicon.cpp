// mkicon: draws the program's icon and writes it as a Windows .ico and as PNG files.
//
//   mkicon <out.ico> <png-prefix>
//
// The .ico holds nine uncompressed DIB images: 48, 32, 24 and 16 px with a
// 256-colour palette, then 256, 48, 32, 24 and 16 px with 8-bit alpha. The
// PNGs (<png-prefix><N>.png for N in 16, 24, 32, 48, 256) are the same 32-bit
// pictures for the desktop icon theme.
//
// Plain C++ on purpose: it runs at build time, before any library of ours
// exists, and must not need anything beyond the compiler.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Drawing

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0; // premultiplied, 0..1
};

Rgba Solid(int r, int g, int b, float alpha = 1.0f) {
    return {r / 255.0f * alpha, g / 255.0f * alpha, b / 255.0f * alpha, alpha};
}

Rgba Mix(const Rgba& x, const Rgba& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

void Over(Rgba& dst, const Rgba& src) {
    const float k = 1.0f - src.a;
    dst = {src.r + dst.r * k, src.g + dst.g * k, src.b + dst.b * k, src.a + dst.a * k};
}

// Signed distance from (x, y) to a rounded rectangle given by its centre,
// half extents and corner radius: negative inside.
float RoundRect(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    const float qx = std::fabs(x - cx) - (hw - radius);
    const float qy = std::fabs(y - cy) - (hh - radius);
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float Clamp01(float v) {
    return std::min(std::max(v, 0.0f), 1.0f);
}

// The picture: a rounded square in a soft blue holding a white password field
// with three masked characters; from 32 px up a second field peeks out behind
// it, for "a batch". All extents are whole pixels about the centre so that
// edges stay sharp at the small sizes.
class Picture {
public:
    explicit Picture(int size) {
        const float s = static_cast<float>(size);
        centre_ = s / 2;
        margin_ = std::max(1.0f, std::floor(s / 16));
        half_ = centre_ - margin_;
        radius_ = std::round((s - 2 * margin_) * 0.2f);
        border_ = std::max(1.0f, std::round(s / 64));
        fieldHalfW_ = std::floor(s * 5 / 16);
        fieldHalfH_ = std::floor(s * 3 / 16);
        fieldRadius_ = std::max(1.0f, fieldHalfH_ * 0.45f);
        dot_ = 2 * std::floor(s / 16 + 0.25f);
        dotStep_ = std::round(dot_ * 1.5f);
        // Round dots only where there are pixels enough to show a circle.
        dotRadius_ = size >= 32 ? dot_ / 2 : 0;
        stacked_ = size >= 32;
        if (stacked_) {
            // Room for the field behind: the front one moves down a little.
            fieldY_ = centre_ + std::round(s / 32);
            backY_ = fieldY_ - std::round(s * 3 / 32);
        } else {
            fieldY_ = centre_;
        }
    }

    // Colour at a point, in pixel coordinates (pixel (i, j) covers
    // [i, i + 1] x [j, j + 1]).
    Rgba At(float x, float y) const {
        Rgba out;
        const float tile = RoundRect(x, y, centre_, centre_, half_, half_, radius_);
        if (tile > 0) {
            return out;
        }
        // Background: a gentle vertical gradient, lighter on top.
        const float t = Clamp01((y - (centre_ - half_)) / (2 * half_));
        out = Mix(Solid(118, 182, 236), Solid(58, 118, 200), t);
        // A darker rim keeps the shape readable on light backgrounds.
        if (tile > -border_) {
            Over(out, Solid(36, 84, 150, 0.85f));
        }
        if (stacked_) {
            if (RoundRect(x, y, centre_, backY_, fieldHalfW_ - margin_, fieldHalfH_, fieldRadius_) <
                0) {
                Over(out, Solid(255, 255, 255, 0.55f));
            }
            // A soft shadow under the front field.
            const float d =
                RoundRect(x, y, centre_, fieldY_ + border_, fieldHalfW_, fieldHalfH_, fieldRadius_);
            const float blur = 2 * border_;
            if (d < blur) {
                Over(out, Solid(20, 50, 100, 0.30f * Clamp01(1 - d / blur)));
            }
        }
        if (RoundRect(x, y, centre_, fieldY_, fieldHalfW_, fieldHalfH_, fieldRadius_) < 0) {
            Over(out, Solid(255, 255, 255));
        }
        for (int i = -1; i <= 1; ++i) {
            const float half = dot_ / 2;
            if (RoundRect(x, y, centre_ + i * dotStep_, fieldY_, half, half, dotRadius_) < 0) {
                Over(out, Solid(36, 50, 74));
            }
        }
        return out;
    }

private:
    float centre_, margin_, half_, radius_, border_;
    float fieldHalfW_, fieldHalfH_, fieldRadius_, fieldY_, backY_ = 0;
    float dot_, dotStep_, dotRadius_;
    bool stacked_;
};

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom.
struct Image {
    int size = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* Pixel(int x, int y) const { return &rgba[(y * size + x) * 4]; }
};

Image Render(int size) {
    constexpr int kSub = 8; // samples per pixel along each axis
    const Picture picture(size);
    Image image;
    image.size = size;
    image.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgba sum;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const Rgba c = picture.At(x + (sx + 0.5f) / kSub, y + (sy + 0.5f) / kSub);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    sum.a += c.a;
                }
            }
            const float n = kSub * kSub;
            const float a = sum.a / n;
            std::uint8_t* p = &image.rgba[(y * size + x) * 4];
            const auto channel = [&](float premultiplied) {
                return static_cast<std::uint8_t>(
                    std::lround(Clamp01(premultiplied / n / a) * 255.0f));
            };
            p[3] = static_cast<std::uint8_t>(std::lround(Clamp01(a) * 255.0f));
            if (p[3] > 0) { // fully transparent pixels stay black
                p[0] = channel(sum.r);
                p[1] = channel(sum.g);
                p[2] = channel(sum.b);
            }
        }
    }
    return image;
}

// ---------------------------------------------------------------------------
// Palette for the 8-bit images: median cut over the visible pixels.

using Rgb = std::array<int, 3>;

// Below this alpha a pixel is left out by the AND mask of the 8-bit images.
constexpr int kMaskThreshold = 128;

std::vector<Rgb> MedianCut(const std::map<Rgb, int>& histogram, std::size_t colours) {
    struct Entry {
        Rgb c;
        int n;
    };
    using Box = std::vector<Entry>;
    std::vector<Box> boxes(1);
    for (const auto& [c, n] : histogram) {
        boxes[0].push_back({c, n});
    }
    if (boxes[0].empty()) {
        return {};
    }
    const auto extent = [](const Box& box, int ch) {
        int lo = 255, hi = 0;
        for (const Entry& e : box) {
            lo = std::min(lo, e.c[ch]);
            hi = std::max(hi, e.c[ch]);
        }
        return hi - lo;
    };
    while (boxes.size() < colours) {
        // Split the box with the widest channel range, weighted by its pixels
        // so that large flat areas get their shades first.
        std::size_t best = boxes.size();
        double bestScore = 0;
        int bestChannel = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].size() < 2) {
                continue;
            }
            long pixels = 0;
            for (const Entry& e : boxes[i]) {
                pixels += e.n;
            }
            for (int ch = 0; ch < 3; ++ch) {
                const double score = extent(boxes[i], ch) * std::sqrt(static_cast<double>(pixels));
                if (score > bestScore) {
                    bestScore = score;
                    best = i;
                    bestChannel = ch;
                }
            }
        }
        if (best == boxes.size()) {
            break;
        }
        Box& box = boxes[best];
        std::sort(box.begin(), box.end(), [bestChannel](const Entry& a, const Entry& b) {
            return a.c[bestChannel] < b.c[bestChannel];
        });
        long total = 0;
        for (const Entry& e : box) {
            total += e.n;
        }
        long running = 0;
        std::size_t cut = 1;
        for (; cut < box.size() - 1; ++cut) {
            running += box[cut - 1].n;
            if (2 * running >= total) {
                break;
            }
        }
        Box upper(box.begin() + static_cast<long>(cut), box.end());
        box.resize(cut);
        boxes.push_back(std::move(upper));
    }
    std::vector<Rgb> palette;
    for (const Box& box : boxes) {
        double sum[3] = {0, 0, 0};
        long n = 0;
        for (const Entry& e : box) {
            for (int ch = 0; ch < 3; ++ch) {
                sum[ch] += static_cast<double>(e.c[ch]) * e.n;
            }
            n += e.n;
        }
        palette.push_back({static_cast<int>(std::lround(sum[0] / n)),
                           static_cast<int>(std::lround(sum[1] / n)),
                           static_cast<int>(std::lround(sum[2] / n))});
    }
    return palette;
}

struct Indexed {
    std::vector<Rgb> palette;          // always 256 entries; entry 0 is black
    std::vector<std::uint8_t> indices; // rows top to bottom
};

Indexed Quantise(const Image& image) {
    std::map<Rgb, int> histogram;
    for (int y = 0; y < image.size; ++y) {
        for (int x = 0; x < image.size; ++x) {
            const std::uint8_t* p = image.Pixel(x, y);
            if (p[3] >= kMaskThreshold) {
                ++histogram[{p[0], p[1], p[2]}];
            }
        }
    }
    Indexed out;
    // Entry 0 is what masked-out pixels point at; the rest are the picture's.
    out.palette.push_back({0, 0, 0});
    for (const Rgb& c : MedianCut(histogram, 255)) {
        out.palette.push_back(c);
    }
    const std::size_t used = out.palette.size();
    out.palette.resize(256, Rgb{0, 0, 0});
    out.indices.resize(static_cast<std::size_t>(image.size) * image.size);
    for (int y = 0; y < image.size; ++y) {
        for (int x = 0; x < image.size; ++x) {
            const std::uint8_t* p = image.Pixel(x, y);
            std::uint8_t index = 0;
            if (p[3] >= kMaskThreshold) {
                int bestDistance = 1 << 30;
                for (std::size_t i = 1; i < used; ++i) {
                    const Rgb& c = out.palette[i];
                    const int dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
                    const int distance = dr * dr + dg * dg + db * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        index = static_cast<std::uint8_t>(i);
                    }
                }
            }
            out.indices[y * image.size + x] = index;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Little- and big-endian writers

using Bytes = std::vector<std::uint8_t>;

void Le16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Le32(Bytes& b, std::uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

void Be32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// ---------------------------------------------------------------------------
// ICO

// One DIB image as stored in an .ico: BITMAPINFOHEADER (height doubled for
// the XOR and AND bitmaps), palette if any, XOR bitmap, AND mask; rows of
// both bitmaps bottom-up and padded to 4 bytes.
Bytes IconImage(const Image& image, int bits) {
    const int n = image.size;
    const int xorStride = (n * bits / 8 + 3) / 4 * 4;
    const int andStride = (n + 31) / 32 * 4;
    Bytes b;
    Le32(b, 40);
    Le32(b, static_cast<std::uint32_t>(n));
    Le32(b, static_cast<std::uint32_t>(2 * n));
    Le16(b, 1);
    Le16(b, static_cast<unsigned>(bits));
    Le32(b, 0); // BI_RGB
    Le32(b, static_cast<std::uint32_t>((xorStride + andStride) * n));
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 0); // all 2^bits palette entries for 8 bits
    Le32(b, 0);

    // Where alpha is lacking, a loader draws (screen AND mask) XOR colour. The
    // palette images can only show or hide a pixel; the 32-bit ones hide only
    // what is fully transparent, so that their soft edges (and black under
    // the mask) hold for either kind of loader.
    std::vector<bool> masked(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int alpha = image.Pixel(x, y)[3];
            masked[y * n + x] = bits == 8 ? alpha < kMaskThreshold : alpha == 0;
        }
    }

    if (bits == 8) {
        const Indexed indexed = Quantise(image);
        for (const Rgb& c : indexed.palette) {
            b.push_back(static_cast<std::uint8_t>(c[2]));
            b.push_back(static_cast<std::uint8_t>(c[1]));
            b.push_back(static_cast<std::uint8_t>(c[0]));
            b.push_back(0);
        }
        for (int y = n - 1; y >= 0; --y) {
            const std::size_t start = b.size();
            for (int x = 0; x < n; ++x) {
                b.push_back(indexed.indices[y * n + x]);
            }
            b.resize(start + xorStride, 0);
        }
    } else {
        for (int y = n - 1; y >= 0; --y) {
            for (int x = 0; x < n; ++x) {
                const std::uint8_t* p = image.Pixel(x, y);
                b.push_back(p[2]);
                b.push_back(p[1]);
                b.push_back(p[0]);
                b.push_back(p[3]);
            }
        }
    }
    for (int y = n - 1; y >= 0; --y) {
        const std::size_t start = b.size();
        b.resize(start + andStride, 0);
        for (int x = 0; x < n; ++x) {
            if (masked[y * n + x]) {
                b[start + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return b;
}

struct IconEntry {
    int size;
    int bits;
};

// Palette images first, as older shells pick the first image that fits.
constexpr IconEntry kIconEntries[] = {{48, 8},  {32, 8},  {24, 8},  {16, 8}, {256, 32},
                                      {48, 32}, {32, 32}, {24, 32}, {16, 32}};

constexpr int kPngSizes[] = {16, 24, 32, 48, 256};

Bytes Ico(const std::map<int, Image>& images) {
    constexpr std::size_t count = std::size(kIconEntries);
    std::vector<Bytes> bodies;
    for (const IconEntry& e : kIconEntries) {
        bodies.push_back(IconImage(images.at(e.size), e.bits));
    }
    Bytes b;
    Le16(b, 0); // reserved
    Le16(b, 1); // icon
    Le16(b, count);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const IconEntry& e = kIconEntries[i];
        b.push_back(static_cast<std::uint8_t>(e.size & 0xFF)); // 256 is written as 0
        b.push_back(static_cast<std::uint8_t>(e.size & 0xFF));
        b.push_back(0); // colour count: 0 for 256 colours and more
        b.push_back(0);
        Le16(b, 1);
        Le16(b, static_cast<unsigned>(e.bits));
        Le32(b, static_cast<std::uint32_t>(bodies[i].size()));
        Le32(b, offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const Bytes& body : bodies) {
        b.insert(b.end(), body.begin(), body.end());
    }
    return b;
}

// ---------------------------------------------------------------------------
// PNG, with stored deflate blocks: the files are small and this keeps the
// tool free of a compression library.

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::uint32_t Adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
    Be32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Be32(png, Crc32(&png[start], png.size() - start));
}

Bytes Png(const Image& image) {
    const int n = image.size;
    Bytes raw; // each row: filter type 0, then RGBA
    for (int y = 0; y < n; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), image.Pixel(0, y), image.Pixel(0, y) + 4 * n);
    }
    Bytes zlib = {0x78, 0x01};
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        const std::size_t len = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + len == raw.size();
        zlib.push_back(last ? 1 : 0); // BFINAL, BTYPE 00 (stored)
        Le16(zlib, static_cast<unsigned>(len));
        Le16(zlib, static_cast<unsigned>(~len & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<long>(pos),
                    raw.begin() + static_cast<long>(pos + len));
        pos += len;
        if (last) {
            break;
        }
    }
    Be32(zlib, Adler32(raw));

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Be32(ihdr, static_cast<std::uint32_t>(n));
    Be32(ihdr, static_cast<std::uint32_t>(n));
    ihdr.insert(ihdr.end(),
                {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter choice, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", {});
    return png;
}

bool WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkicon: cannot write %s\n", path.c_str());
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkicon <out.ico> <png-prefix>\n");
        return 2;
    }
    std::map<int, Image> images;
    for (const IconEntry& e : kIconEntries) {
        if (!images.count(e.size)) {
            images.emplace(e.size, Render(e.size));
        }
    }
    if (!WriteFile(argv[1], Ico(images))) {
        return 1;
    }
    for (int size : kPngSizes) {
        if (!WriteFile(std::string(argv[2]) + std::to_string(size) + ".png",
                       Png(images.at(size)))) {
            return 1;
        }
    }
    return 0;
}
