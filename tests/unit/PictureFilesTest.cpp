// The committed picture files that the resource script takes: each icon holds the nine images
// Windows chooses from (16, 32 and 48 pixels in 16 colours, 256 colours and 32-bit colour), whose
// directory agrees with the images themselves, with transparent surroundings; the menu images
// are 32 x 32 with premultiplied alpha. Read by a small parser of the two Windows file formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& name) {
    std::ifstream file(std::string(PICTURES_DIR) + "/" + name, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + name);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::uint32_t Read(const Bytes& bytes, std::size_t offset, int width) {
    if (offset + width > bytes.size()) throw std::runtime_error("file ends inside a field");
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
    return value;
}

struct Rgba {
    std::uint8_t R, G, B, A;
};

// One device-independent bitmap as an icon or a .bmp file holds it: a BITMAPINFOHEADER, the
// palette of a 4- or 8-bit image, the colour rows bottom-up, and for an icon the 1-bit mask.
class Dib {
public:
    Dib(const Bytes& bytes, std::size_t offset, std::size_t available, bool withMask) : Bytes_(bytes) {
        if (Read(bytes, offset, 4) != 40) throw std::runtime_error("not a BITMAPINFOHEADER");
        Width = static_cast<int>(Read(bytes, offset + 4, 4));
        const int storedHeight = static_cast<int>(Read(bytes, offset + 8, 4));
        Height = withMask ? storedHeight / 2 : storedHeight;
        if (withMask && storedHeight != 2 * Height) throw std::runtime_error("odd icon height");
        if (Read(bytes, offset + 12, 2) != 1) throw std::runtime_error("planes not 1");
        Bits = static_cast<int>(Read(bytes, offset + 14, 2));
        if (Read(bytes, offset + 16, 4) != 0) throw std::runtime_error("compressed");
        if (Bits != 4 && Bits != 8 && Bits != 32) throw std::runtime_error("unexpected depth");
        if (Width <= 0 || Height <= 0) throw std::runtime_error("empty or top-down image");

        std::size_t colours = Read(bytes, offset + 32, 4);
        if (Bits <= 8 && colours == 0) colours = std::size_t{1} << Bits;
        if (Bits == 32) colours = 0;
        Palette_ = offset + 40;
        Rows_ = Palette_ + 4 * colours;
        RowBytes_ = (Width * Bits + 31) / 32 * 4;
        Mask_ = Rows_ + RowBytes_ * Height;
        MaskRowBytes_ = (Width + 31) / 32 * 4;
        const std::size_t end = withMask ? Mask_ + MaskRowBytes_ * Height : Mask_;
        if (end - offset > available || end > bytes.size()) throw std::runtime_error("image data cut short");
        WithMask_ = withMask;
    }

    int Width = 0, Height = 0, Bits = 0;

    // x from the left, y from the top.
    Rgba Pixel(int x, int y) const {
        const std::size_t row = Rows_ + RowBytes_ * (Height - 1 - y);
        if (Bits == 32) {
            const std::size_t p = row + 4 * x;
            const std::uint8_t a = Bytes_[p + 3];
            return {Bytes_[p + 2], Bytes_[p + 1], Bytes_[p], a};
        }
        const std::uint8_t packed = Bytes_[row + x * Bits / 8];
        const std::size_t index = Bits == 8 ? packed : (x % 2 == 0 ? packed >> 4 : packed & 0x0F);
        const std::size_t entry = Palette_ + 4 * index;
        if (entry + 4 > Rows_) throw std::runtime_error("pixel outside the palette");
        const std::size_t maskByte = Mask_ + MaskRowBytes_ * (Height - 1 - y) + x / 8;
        const bool transparent = WithMask_ && (Bytes_[maskByte] >> (7 - x % 8) & 1) != 0;
        return {Bytes_[entry + 2], Bytes_[entry + 1], Bytes_[entry], std::uint8_t(transparent ? 0 : 255)};
    }

private:
    const Bytes& Bytes_;
    std::size_t Palette_ = 0, Rows_ = 0, RowBytes_ = 0, Mask_ = 0, MaskRowBytes_ = 0;
    bool WithMask_ = false;
};

// An .ico file: the ICONDIR, its entries, and the image each entry points at. The entry's own
// size and depth are what Windows chooses by, so they must agree with the image.
std::vector<Dib> ParseIcon(const Bytes& bytes) {
    if (Read(bytes, 0, 2) != 0 || Read(bytes, 2, 2) != 1) throw std::runtime_error("not an icon file");
    const std::size_t count = Read(bytes, 4, 2);
    std::vector<Dib> images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::uint32_t width = Read(bytes, entry, 1), height = Read(bytes, entry + 1, 1);
        const std::uint32_t colourCount = Read(bytes, entry + 2, 1), bits = Read(bytes, entry + 6, 2);
        const std::size_t size = Read(bytes, entry + 8, 4), offset = Read(bytes, entry + 12, 4);
        if (offset < 6 + 16 * count || offset + size > bytes.size()) throw std::runtime_error("entry outside the file");
        const Dib& image = images.emplace_back(bytes, offset, size, true);
        if (image.Width != static_cast<int>(width) || image.Height != static_cast<int>(height) ||
            image.Bits != static_cast<int>(bits) || colourCount != (image.Bits == 4 ? 16u : 0u))
            throw std::runtime_error("directory entry " + std::to_string(i) + " disagrees with its image");
    }
    return images;
}

bool IsTransparent(const Dib& image, int x, int y) { return image.Pixel(x, y).A == 0; }

TEST(PictureFiles, ParserRefusesDamagedIcons) {
    Bytes icon = ReadFile("no-box.ico");
    ASSERT_NO_THROW(ParseIcon(icon));
    const std::pair<const char*, void (*)(Bytes&)> damages[] = {
        {"cursor, not icon", [](Bytes& b) { b[2] = 2; }},
        {"cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"entry says 8-bit", [](Bytes& b) { b[6 + 6] = 8; }},
        {"entry says 24 pixels", [](Bytes& b) { b[6] = 24; }},
        {"offset beyond the file", [](Bytes& b) { b[6 + 15] = 0x7F; }},
    };
    for (const auto& [what, damage] : damages) {
        Bytes damaged = icon;
        damage(damaged);
        EXPECT_THROW(ParseIcon(damaged), std::runtime_error) << what;
    }
}

TEST(PictureFiles, EachIconHoldsTheNineImagesWithTransparentCorners) {
    const std::set<std::pair<int, int>> nine = {{16, 4},  {16, 8}, {16, 32}, {32, 4}, {32, 8},
                                                {32, 32}, {48, 4}, {48, 8},  {48, 32}};
    for (const char* name : {"box-present.ico", "no-box.ico", "main-window.ico"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = ReadFile(name);
        const std::vector<Dib> images = ParseIcon(bytes);
        std::set<std::pair<int, int>> found;
        for (const Dib& image : images) {
            found.insert({image.Width, image.Bits});
            const int last = image.Width - 1;
            EXPECT_TRUE(IsTransparent(image, 0, 0) && IsTransparent(image, last, 0) && IsTransparent(image, 0, last) &&
                        IsTransparent(image, last, last))
                << image.Width << " px, " << image.Bits << " bits";
            EXPECT_FALSE(IsTransparent(image, image.Width / 2, image.Height / 2));
        }
        EXPECT_EQ(images.size(), 9u);
        EXPECT_EQ(found, nine);
    }
}

// The tray tells the box state by colour alone: the heart's middle is orange-red with a box
// and grey without, in every image.
TEST(PictureFiles, TheTwoHeartsDifferInColour) {
    for (const auto& [name, red] : {std::pair{"box-present.ico", true}, std::pair{"no-box.ico", false}}) {
        const Bytes bytes = ReadFile(name);
        for (const Dib& image : ParseIcon(bytes)) {
            const Rgba middle = image.Pixel(image.Width / 2, image.Height / 2);
            SCOPED_TRACE(std::string(name) + " " + std::to_string(image.Width) + " px " + std::to_string(image.Bits) +
                         " bits");
            if (red) {
                EXPECT_GT(middle.R, 200);
                EXPECT_LT(middle.G, 120);
                EXPECT_LT(middle.B, 80);
            } else {
                EXPECT_LT(std::abs(middle.R - middle.G) + std::abs(middle.G - middle.B), 12);
            }
        }
    }
}

TEST(PictureFiles, MenuImagesAre32By32WithPremultipliedAlpha) {
    for (const char* name :
         {"menu-0-help.bmp", "menu-1-exit.bmp", "menu-2-dial-test.bmp", "menu-3-outside-line.bmp",
          "menu-4-call-test.bmp", "menu-5-show-window.bmp", "menu-6-signal-level.bmp", "menu-7-call-journal.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = ReadFile(name);
        ASSERT_EQ(Read(bytes, 0, 2), 0x4D42u);  // "BM"
        ASSERT_EQ(Read(bytes, 2, 4), bytes.size());
        const Dib image(bytes, 14, bytes.size() - 14, false);
        EXPECT_EQ(Read(bytes, 10, 4), 14u + 40u) << "the pixels follow the header";
        EXPECT_EQ(image.Width, 32);
        EXPECT_EQ(image.Height, 32);
        EXPECT_EQ(image.Bits, 32);
        int opaque = 0, clear = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const Rgba p = image.Pixel(x, y);
                ASSERT_TRUE(p.R <= p.A && p.G <= p.A && p.B <= p.A) << "at " << x << ", " << y;
                opaque += p.A == 255;
                clear += p.A == 0;
            }
        }
        EXPECT_GT(opaque, 100);
        EXPECT_GT(clear, 100);
    }
}

}  // namespace
