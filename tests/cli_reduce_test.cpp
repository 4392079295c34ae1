// pallarizer-cli encode beyond four colours (--reduce, --palette levels, --resize,
// --preview) and export-c, run as a real program on real files.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/c_header.h"
#include "core/reduce.h"
#include "pallarizer.h"
#include "tests/cli_support.h"
#include "tests/exif_layouts.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::ProgramResult;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::RunCli;
using testing_support::TempDir;
using testing_support::WriteFile;

// The four greys a decoded file shows, indexed by level and running dark to light in equal steps
// of 0x53. DecodedLevels relies on that spacing to turn a grey back into its level, and the panel
// test relies on the order.
constexpr QRgb kLevel[4] = {0xFF000000, 0xFF535353, 0xFFA6A6A6, 0xFFF9F9F9};

// Calls colour once for every pixel, row by row. ARGB32 keeps the alpha of the returned value, so
// a test can hand over transparent pixels such as 0x00FFFFFF.
QImage Picture(int width, int height, const std::function<QRgb(int, int)>& colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, colour(x, y));
  return image;
}

// Qt picks the format from the file's extension, so the same helper writes PNG and JPEG. A failed
// assertion here leaves this function but not the calling test, which runs on with the failure
// recorded.
void Save(const QImage& image, const std::string& file) {
  ASSERT_TRUE(image.save(QString::fromStdString(file)));
}

// QImage's == also compares the pixel format, so both sides of a comparison are brought to RGB32
// first. That also makes pixel() return an opaque value, comparable with kLevel. A file that
// cannot be read gives a null image of size 0 x 0.
QImage Load(const std::string& file) {
  return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

// A photo-like picture: colour waves.
QImage Photo(int width, int height) {
  return Picture(width, height, [](int x, int y) {
    // Maps a sine from -1..1 to 0..255, so no channel leaves the range of a byte. The different
    // step and phase of the three channels keep the picture coloured rather than grey.
    const auto wave = [](double v) { return static_cast<int>(127.5 + 127.5 * std::sin(v)); };
    return qRgb(wave(x * 0.11), wave(y * 0.07 + 1), wave((x + y) * 0.05 + 2));
  });
}

// Lists the names directly inside the folder, without descending. A set makes the comparison
// independent of the order in which the directory is read, and a leftover temporary file would
// show up as an extra name.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The exit status is checked without stopping the test, so the caller goes on and its own checks
// may fail as well. The result is returned for tests that look at stdout or stderr too.
ProgramResult RunOk(const std::vector<std::string>& args) {
  ProgramResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(args) << r.err;
  return r;
}

// --- --reduce ----------------------------------------------------------------------------

TEST(CliReduce, APhotoFitsTheScreenAndThePreviewIsTheFileDecoded) {
  TempDir dir;
  Save(Photo(160, 90), dir.File("photo.png"));
  // 160 x 90 scaled to a width of 32 is 18 rows high (90 * 32 / 160), which leaves 6 of the 24
  // rows as padding.
  const ProgramResult r = RunOk({"encode", dir.File("photo.png"), dir.File("photo.raw"), "--reduce",
                                 "--resize", "32x24", "--preview", dir.File("p.png")});
  // No --quiet was given, so an empty stderr shows that this encode has nothing to warn about.
  EXPECT_EQ(r.err, "");
  RunOk({"decode", dir.File("photo.raw"), dir.File("decoded.png")});
  const QImage preview = Load(dir.File("p.png"));
  ASSERT_EQ(preview.size(), QSize(32, 24));
  EXPECT_EQ(preview, Load(dir.File("decoded.png")));
  const Bytes raw = ReadFile(dir.File("photo.raw"));
  // The file opens with width and height as 32-bit little-endian numbers, and they must be those
  // of --resize, not those of the photo.
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 8), Raw({Le32(32), Le32(24)}));
  // Padding rows of the contained 16:9 picture are white, so level 3; the picture in
  // between uses all four levels.
  std::set<QRgb> used;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) used.insert(preview.pixel(x, y));
  // Comparing whole sets catches both a level that is missing and a grey that is not one of the
  // four.
  EXPECT_EQ(used, (std::set<QRgb>{kLevel[0], kLevel[1], kLevel[2], kLevel[3]}));
  for (int x = 0; x < 32; ++x) EXPECT_EQ(preview.pixel(x, 0), kLevel[3]);
}

// With --dither none a pixel's level depends on its own colour alone, and the packed layout puts
// two pixels in a byte, so the expected bytes can be worked out by hand.
TEST(CliReduce, EachLevelIsStoredAtItsOwnIndexAndTransparencyTakesTheBackground) {
  TempDir dir;
  // A grey ramp from 000000 to 808080 (levels 0 and 1 only), then transparent pixels.
  Save(Picture(6, 1,
               [](int x, int) { return x < 4 ? qRgb(x * 0x2B, x * 0x2B, x * 0x2B) : 0x00FFFFFF; }),
       dir.File("in.png"));
  // No --background is given here: the two transparent pixels fall on white and end up as level 3,
  // the byte 0x33.
  RunOk({"encode", dir.File("in.png"), dir.File("white.raw"), "--reduce", "--dither", "none",
         "--layout", "packed"});
  RunOk({"encode", dir.File("in.png"), dir.File("grey.raw"), "--reduce", "--dither=none",
         "--background", "A6A6A6", "-lpacked"});
  // 000000 2B2B2B 565656 818181 -> levels 0 0 1 1 (818181 is below the midpoint of
  // 535353 and A6A6A6 in linear light); the census would have stored level 1 as 3.
  EXPECT_EQ(ReadFile(dir.File("white.raw")), Raw({Le32(6), Le32(1), {0x00, 0x11, 0x33}}));
  // Only the last byte differs from white.raw: the transparent pixels now take A6A6A6, which is
  // level 2. The opaque pixels are untouched by the background.
  EXPECT_EQ(ReadFile(dir.File("grey.raw")), Raw({Le32(6), Le32(1), {0x00, 0x11, 0x22}}));
}

// The two pictures differ in size and content, and error diffusion makes a pixel depend on those
// before it, so state carried from one picture of the batch into another would change the bytes.
TEST(CliReduce, ABatchReducesEachPictureAsASingleEncodeDoes) {
  TempDir dir;
  Save(Photo(30, 20), dir.File("a.png"));
  Save(Photo(17, 41), dir.File("b.png"));
  RunOk({"encode", dir.File("a.png"), dir.File("b.png"), "-o", dir.File("out"), "-q", "--reduce",
         "--dither", "atkinson", "--layout", "packed"});
  for (const char* name : {"a", "b"}) {
    // single.raw is overwritten on each turn, so it has to be compared before the next name is
    // encoded.
    RunOk({"encode", dir.File(std::string(name) + ".png"), dir.File("single.raw"), "--reduce",
           "--dither", "atkinson", "--layout", "packed"});
    // A batch names its output after the input, with the extension .RAW in capitals unless --ext
    // says otherwise.
    EXPECT_EQ(ReadFile(dir.File("out/" + std::string(name) + ".RAW")),
              ReadFile(dir.File("single.raw")))
        << name;
  }
}

// The preview, alone or beside the input, is what decode writes for the file.
TEST(CliReduce, PreviewsMatchDecodeForEveryWayOfEncoding) {
  // The sets cover --reduce with different dithers, layouts and sizes, then --palette levels, and
  // last the default palette, where --quiet merely silences the warning about few colours.
  const std::vector<std::vector<std::string>> optionSets{
      {"--reduce"},
      {"--reduce", "--dither", "bayer", "--layout", "packed"},
      {"--reduce", "--dither", "atkinson", "--resize", "7x5", "--fit", "cover"},
      {"--palette", "levels", "--layout", "packed"},
      {"--quiet"},
  };
  for (const auto& options : optionSets) {
    SCOPED_TRACE(testing::PrintToString(options));
    TempDir dir;
    // Exact greys, so that --palette levels and the census take the picture as well.
    const QImage in = Picture(9, 5, [](int x, int y) { return kLevel[(x + 2 * y) % 3 + 1]; });
    Save(in, dir.File("in.png"));
    // Both passes share a folder: the second overwrites out.raw, p.png and decoded.png, and each
    // file is read again after it has been rewritten.
    for (bool compare : {false, true}) {
      std::vector<std::string> args{"encode", dir.File("in.png"), dir.File("out.raw"), "--preview",
                                    dir.File("p.png")};
      if (compare) args.push_back("--preview-compare");
      args.insert(args.end(), options.begin(), options.end());
      RunOk(args);
      RunOk({"decode", dir.File("out.raw"), dir.File("decoded.png")});
      const QImage screen = Load(dir.File("decoded.png"));
      const QImage preview = Load(dir.File("p.png"));
      // A plain preview has the size of the encoded picture and must equal it pixel for pixel.
      if (!compare) {
        EXPECT_EQ(preview, screen);
        continue;
      }
      // With --preview-compare the halves are equally wide: the input on the left, the encoded
      // picture on the right. A 9 x 5 picture gives an 18 x 5 preview.
      ASSERT_EQ(preview.size(), QSize(2 * screen.width(), screen.height()));
      EXPECT_EQ(preview.copy(screen.width(), 0, screen.width(), screen.height()), screen);
      // The set with --resize 7x5 changes the size, so its left half cannot be compared with the 9
      // x 5 input pixel by pixel. The other sets keep the size and are compared.
      if (screen.size() == in.size()) {
        EXPECT_EQ(preview.copy(0, 0, in.width(), in.height()),
                  in.convertToFormat(QImage::Format_RGB32));
      }
    }
  }
}

// A grey input of any greys is not a picture of the four levels: the preview keeps its
// greys beside the file's, byte for byte, in an 8-bit grey PNG.
TEST(CliReduce, ComparePreviewKeepsAnyGreyOfTheInput) {
  TempDir dir;
  // As 7 and 256 share no factor, 256 neighbouring pixels take 256 different values. A row of 300
  // therefore holds every grey from 0 to 255.
  const QImage in = Picture(300, 7, [](int x, int y) {
                      const int v = (x * 7 + y * 31) % 256;
                      return qRgb(v, v, v);
                    }).convertToFormat(QImage::Format_Grayscale8);
  Save(in, dir.File("in.png"));
  RunOk({"encode", dir.File("in.png"), dir.File("out.raw"), "--reduce", "--preview",
         dir.File("p.png"), "--preview-compare"});
  RunOk({"decode", dir.File("out.raw"), dir.File("decoded.png")});
  // Read directly and not through Load, whose conversion to RGB32 would hide the format that the
  // next assertion checks.
  const QImage preview(QString::fromStdString(dir.File("p.png")));
  ASSERT_EQ(preview.format(), QImage::Format_Grayscale8);
  ASSERT_EQ(preview.size(), QSize(600, 7));
  EXPECT_EQ(preview.copy(0, 0, 300, 7), in);
  // The decoded file is converted to 8-bit grey because images of different formats compare
  // unequal. Its pixels have equal red, green and blue, so the conversion keeps their values.
  EXPECT_EQ(preview.copy(300, 0, 300, 7),
            Load(dir.File("decoded.png")).convertToFormat(QImage::Format_Grayscale8));
}

// --- Panel operations, previews that help ------------------------------------------------

// The file's levels, through decode's picture.
std::vector<int> DecodedLevels(TempDir& dir, const std::string& raw, QSize* size = nullptr) {
  // Decodes to levels.png, which a later call in the same folder overwrites. The red channel of a
  // decoded grey is 0, 83, 166 or 249, and dividing by 0x53 (83) gives 0, 1, 2 or 3. Levels are
  // returned row by row, and the picture's size goes to the caller if a pointer is given.
  RunOk({"decode", raw, dir.File("levels.png")});
  const QImage image = Load(dir.File("levels.png"));
  if (size) *size = image.size();
  std::vector<int> levels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) levels.push_back(qRed(image.pixel(x, y)) / 0x53);
  return levels;
}

// The input is made of exact level greys and is encoded without dithering, so a changed level can
// come only from the operation under test.
TEST(CliReduce, RotateFlipAndInvertGiveTheHandMadePictures) {
  TempDir dir;
  // 3 x 2:  0 1 2
  //         3 0 1
  Save(Picture(3, 2, [](int x, int y) { return kLevel[y == 0 ? x : (3 + x) % 4]; }),
       dir.File("in.png"));
  // The size stands beside the levels because the list alone cannot tell 2 x 3 from 3 x 2.
  struct Case {
    std::vector<std::string> options;
    QSize size;
    std::vector<int> levels;
  };
  // Turned 90 degrees clockwise, the bottom row 3 0 1 becomes the left column and the top row 0 1
  // 2 the right one, giving 3 0 / 0 1 / 1 2. Turned 270 degrees it reads 2 1 / 1 0 / 0 3, and
  // inverting replaces level i by 3 - i: 1 2 / 2 3 / 3 0. In the last case the turned picture is
  // already 2 x 3, so the resize adds neither scaling nor padding.
  const Case cases[] = {
      {{"--rotate", "90"}, {2, 3}, {3, 0, 0, 1, 1, 2}},
      {{"--rotate", "270", "--invert"}, {2, 3}, {1, 2, 2, 3, 3, 0}},
      {{"--flip", "v"}, {3, 2}, {3, 0, 1, 0, 1, 2}},
      // Turned to stand on a sideways panel of 2 x 3, then mirrored.
      {{"--rotate", "90", "--flip", "h", "--resize", "2x3"}, {2, 3}, {0, 3, 1, 0, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> args{"encode",   dir.File("in.png"), dir.File("out.raw"),
                                  "--reduce", "--dither",         "none"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunOk(args);
    QSize size;
    // DecodedLevels fills size as it runs, so the check of the size has to follow this line.
    EXPECT_EQ(DecodedLevels(dir, dir.File("out.raw"), &size), c.levels);
    EXPECT_EQ(size, c.size);
  }
}

TEST(CliReduce, PreviewScaleMagnifiesEachPixelToASquare) {
  TempDir dir;
  Save(Photo(7, 5), dir.File("in.png"));
  // The empty string stands for the run without --preview-compare.
  for (const char* compare : {"", "--preview-compare"}) {
    SCOPED_TRACE(compare);
    std::vector<std::string> args{"encode",    dir.File("in.png"), dir.File("out.raw"), "--reduce",
                                  "--preview", dir.File("p.bmp"),  "--preview-scale",   "3"};
    // An empty string must not be passed on, since the program would receive it as an argument of
    // its own.
    if (*compare) args.push_back(compare);
    RunOk(args);
    RunOk({"decode", dir.File("out.raw"), dir.File("screen.png")});
    const QImage screen = Load(dir.File("screen.png"));
    const QImage preview = Load(dir.File("p.bmp"));
    // In a compare preview the magnified input takes the first 3 * 7 = 21 columns, and the
    // magnified screen starts after it.
    const int left = *compare ? 3 * 7 : 0;
    ASSERT_EQ(preview.size(), QSize(left + 3 * 7, 3 * 5));
    // Integer division maps a 3 x 3 square back to its source pixel: in the compare run, columns
    // 21 to 23 give source column 0 and column 24 gives (24 - 21) / 3 = 1.
    for (int y = 0; y < preview.height(); ++y)
      for (int x = left; x < preview.width(); ++x)
        ASSERT_EQ(preview.pixel(x, y), screen.pixel((x - left) / 3, y / 3)) << x << "," << y;
  }
}

// The file keeps level i at index i; the preview shows what the panel shows for it.
TEST(CliReduce, WithPanelGreysThePreviewShowsThePanelsGreysForTheFilesLevels) {
  TempDir dir;
  // Black to white, so that every level is used.
  Save(Picture(64, 8, [](int x, int) { return qRgb(x * 255 / 63, x * 255 / 63, x * 255 / 63); }),
       dir.File("in.png"));
  // The panel's greys affect what p.png shows, while decode still writes the usual four greys for
  // the same file. The two pictures can therefore be matched pixel by pixel.
  RunOk({"encode", dir.File("in.png"), dir.File("out.raw"), "--reduce", "--panel-greys",
         "000000,4A4A4A,9C9C9C,F0F0F0", "--preview", dir.File("p.png")});
  RunOk({"decode", dir.File("out.raw"), dir.File("screen.png")});
  const QImage screen = Load(dir.File("screen.png"));
  const QImage preview = Load(dir.File("p.png"));
  ASSERT_EQ(preview.size(), screen.size());
  // The same greys in the same order as in the --panel-greys option above, so that the index of a
  // level finds its panel grey.
  constexpr QRgb kPanel[4] = {0xFF000000, 0xFF4A4A4A, 0xFF9C9C9C, 0xFFF0F0F0};
  std::set<int> used;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) {
      // The position at which the grey is found is the level itself. The assertion that follows
      // has to come before the index is used: an unknown grey gives kLevel + 4, one past the end
      // of both tables.
      const QRgb* level = std::find(kLevel, kLevel + 4, screen.pixel(x, y));
      ASSERT_NE(level, kLevel + 4) << x << "," << y;
      const auto index = static_cast<std::size_t>(level - kLevel);
      used.insert(static_cast<int>(index));
      ASSERT_EQ(preview.pixel(x, y), kPanel[index]) << x << "," << y;
    }
  // A level that did not occur would leave its panel grey unchecked.
  EXPECT_EQ(used.size(), 4u);
}

// A JPEG with an EXIF orientation tag: an APP1 segment right after the start marker.
Bytes WithOrientation(const Bytes& jpeg, int orientation) {
  // The length field, 34, counts itself and all that follows but not the two marker bytes, so the
  // array has 36 bytes. "MM" makes the numbers big-endian. The directory has a single entry, tag
  // 0x0112, whose 16-bit value sits in the first two bytes of its four-byte field; the last four
  // zeros say that no other directory follows. Adding an entry means changing both the length and
  // the entry count.
  const Bytes app1{
      0xFF, 0xE1, 0x00, 34,   'E', 'x', 'i', 'f', 0, 0,
      'M',  'M',  0x00, 0x2A, 0,   0,   0,   8,   0, 1,
      0x01, 0x12, 0,    3,    0,   0,   0,   1,   0, static_cast<std::uint8_t>(orientation),
      0,    0,    0,    0,    0,   0};
  // The first two bytes are the start marker, which has to stay in front. The input must therefore
  // be at least two bytes long.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A phone stores its photo as the sensor saw it and says in the tag how to turn it: every
// one of the eight orientations comes out upright, and --no-auto-orient keeps it stored.
TEST(CliReduce, AnExifOrientedJpegComesOutUprightInAllEightOrientations) {
  constexpr int kW = 32, kH = 16, kBlock = 16;  // 2 x 1 blocks of 16, each split in two rows
  // Upright: four blocks of 16 x 8, one level each, no two alike under any turn or mirror.
  const auto upright = [](int x, int y) { return (x / kBlock) + 2 * (y / (kH / 2)); };
  // Where the upright pixel (x, y) lies in the stored picture, for each tag value.
  const auto stored = [](int o, int x, int y, int w, int h) -> std::pair<int, int> {
    // Values 2 to 4 mirror or turn by 180 degrees within the same size. Values 5 to 8 swap the
    // axes, so the stored picture is h wide and w high. For value 6 the upright corner (0, 0) lies
    // at (0, 31), the bottom left of a stored picture of 16 x 32.
    switch (o) {
      case 2:
        return {w - 1 - x, y};
      case 3:
        return {w - 1 - x, h - 1 - y};
      case 4:
        return {x, h - 1 - y};
      case 5:
        return {y, x};
      case 6:
        return {y, w - 1 - x};
      case 7:
        return {h - 1 - y, w - 1 - x};
      case 8:
        return {h - 1 - y, x};
      default:
        return {x, y};
    }
  };
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    TempDir dir;
    // The stored picture has to be created with swapped sides for these values, or the positions
    // from stored would fall outside it.
    const bool turned = o >= 5;
    QImage picture(turned ? kH : kW, turned ? kW : kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const auto [sx, sy] = stored(o, x, y, kW, kH);
        // Walks the upright picture and writes each level where the sensor would have put it, so
        // turning by the tag must restore upright(x, y).
        picture.setPixel(sx, sy, kLevel[upright(x, y)]);
      }
    Save(picture, dir.File("plain.jpg"));
    // The tag is spliced into the finished JPEG, which leaves the compressed picture data as Qt
    // wrote it.
    WriteFile(dir.File("photo.jpg"), WithOrientation(ReadFile(dir.File("plain.jpg")), o));
    RunOk({"encode", dir.File("photo.jpg"), dir.File("up.raw"), "--reduce", "--dither", "none"});
    QSize size;
    const std::vector<int> levels = DecodedLevels(dir, dir.File("up.raw"), &size);
    // Has to stop the test on a wrong size, because the index below assumes rows of kW pixels.
    ASSERT_EQ(size, QSize(kW, kH));
    // The middle of each block: JPEG blurs its edges a little.
    for (int by = 0; by < 2; ++by)
      for (int bx = 0; bx < 2; ++bx) {
        // Gives the points (8, 4), (24, 4), (8, 12) and (24, 12). The second is element 4 * 32 +
        // 24 = 152 and must be level 1.
        const int x = bx * kBlock + kBlock / 2, y = by * (kH / 2) + kH / 4;
        EXPECT_EQ(levels[static_cast<std::size_t>(y * kW + x)], upright(x, y)) << x << "," << y;
      }
    RunOk(
        {"encode", dir.File("photo.jpg"), dir.File("stored.raw"), "--reduce", "--no-auto-orient"});
    // Called for the size alone. With the tag ignored it is the stored size, 16 x 32 for values 5
    // to 8.
    DecodedLevels(dir, dir.File("stored.raw"), &size);
    EXPECT_EQ(size, picture.size());
  }
}

// Every EXIF layout of the table turns the photo alike on both of encode's JPEG paths
// (dithered while libjpeg decodes it, or read by Qt, which --preview-compare needs), and
// as the same tag value does in a sound layout.
TEST(CliReduce, BothJpegPathsTurnAPhotoByEveryExifLayoutAlike) {
  TempDir dir;
  Save(Photo(24, 16), dir.File("plain.jpg"));
  const Bytes jpeg = ReadFile(dir.File("plain.jpg"));
  const std::string photo = dir.File("photo.jpg");
  const auto encode = [&](const std::vector<exif_layouts::Bytes>& app1s, bool throughQt) {
    WriteFile(photo, exif_layouts::WithApp1s(jpeg, app1s));
    std::vector<std::string> args{"encode", photo, dir.File("out.raw"), "--reduce"};
    if (throughQt) args.insert(args.end(), {"--preview", dir.File("p.png"), "--preview-compare"});
    RunOk(args);
    return ReadFile(dir.File("out.raw"));
  };
  // What each orientation makes of the photo, from a sound layout read by Qt.
  std::vector<Bytes> turned(9);
  for (std::uint32_t o = 1; o <= 8; ++o)
    turned[o] = encode(
        {exif_layouts::TTiff(false).Header(8).Ifd({{exif_layouts::kOrientation, o}}, 0).Exif()},
        true);
  EXPECT_EQ(Bytes(turned[6].begin(), turned[6].begin() + 8), Raw({Le32(16), Le32(24)}));
  EXPECT_NE(turned[1], turned[2]);
  for (const exif_layouts::TLayout& layout : exif_layouts::Layouts()) {
    SCOPED_TRACE(layout.name);
    const auto& expected = turned[static_cast<std::size_t>(layout.orientation)];
    EXPECT_TRUE(encode(layout.app1s, false) == expected);
    EXPECT_TRUE(encode(layout.app1s, true) == expected);
  }
}

// A photo reduced to a panel as libjpeg decodes it (turned at the panel's size, by its tag
// and the options) gives the bytes of the photo read whole by Qt, turned, then reduced: for
// every orientation, a turn and a mirror on top, a cover crop, and an area average first.
// Without a dither: under a quarter turn the filter goes along the file's rows first, the
// panel's columns, which may move a sum by its last bit, and an error diffusion carries
// such a bit on.
TEST(CliReduce, AJpegReducedAsItIsDecodedIsTheJpegReducedWhole) {
  TempDir dir;
  Save(Photo(96, 64), dir.File("plain.jpg"));
  const Bytes jpeg = ReadFile(dir.File("plain.jpg"));
  const std::string photo = dir.File("photo.jpg");
  const std::vector<std::vector<std::string>> options = {
      {"--resize", "12x8"},
      {"--resize", "30x20", "--rotate", "90", "--flip", "h"},
      {"--resize", "10x10", "--fit", "cover", "--rotate", "270"},
      {"--resize", "7x9", "--fit", "stretch", "--flip", "v", "--filter", "mitchell"},
  };
  for (std::uint32_t o = 1; o <= 8; ++o)
    for (const std::vector<std::string>& more : options) {
      SCOPED_TRACE("orientation " + std::to_string(o) + " " + more[1]);
      WriteFile(photo, exif_layouts::WithApp1s(jpeg, {exif_layouts::TTiff(false)
                                                          .Header(8)
                                                          .Ifd({{exif_layouts::kOrientation, o}}, 0)
                                                          .Exif()}));
      std::vector<std::string> streamed{"encode",   photo,      dir.File("a.raw"),
                                        "--reduce", "--dither", "none"};
      streamed.insert(streamed.end(), more.begin(), more.end());
      std::vector<std::string> whole = streamed;
      whole[2] = dir.File("b.raw");
      whole.insert(whole.end(), {"--preview", dir.File("p.png"), "--preview-compare"});
      RunOk(streamed);
      RunOk(whole);
      EXPECT_TRUE(ReadFile(dir.File("a.raw")) == ReadFile(dir.File("b.raw")));
    }
}

// --levels 2 for a one-bit panel, from a PNG (through Qt) and a JPEG (dithered as libjpeg
// decodes it): black and white only, still stored as levels 0 and 3, so that export
// --pack 1bpp takes the file without --codes and without a warning.
TEST(CliReduce, TwoLevelsStoreOnlyBlackAndWhite) {
  TempDir dir;
  Save(Photo(40, 30), dir.File("photo.png"));
  Save(Photo(40, 30), dir.File("photo.jpg"));
  for (const char* input : {"photo.png", "photo.jpg"}) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{},
          {"--dither", "bayer:4"},
          {"--dither", "none", "--keep-solid"},
          {"--panel-greys", "202020,505050,A0A0A0,E0E0E0"}}) {
      SCOPED_TRACE(testing::Message() << input << " " << testing::PrintToString(options));
      std::vector<std::string> args{"encode",   dir.File(input), dir.File("two.raw"),
                                    "--reduce", "--levels",      "2"};
      args.insert(args.end(), options.begin(), options.end());
      RunOk(args);
      const std::vector<int> levels = DecodedLevels(dir, dir.File("two.raw"));
      EXPECT_EQ(std::set<int>(levels.begin(), levels.end()), (std::set<int>{0, 3}));
      const ProgramResult exported =
          RunOk({"export", dir.File("two.raw"), "--to", "bin", "--pack", "1bpp"});
      EXPECT_EQ(exported.err, "");
      EXPECT_EQ(exported.out.size(), 5u * 30u);
    }
  }
}

// encode's own options beyond the library's table, and the footer on the dithers (the
// table's options are EveryCommandsHelpShowsTheOptionsOfTheLibrarysList's).
TEST(CliReduce, EncodeHelpShowsItsOwnOptionsAndTheDithersTone) {
  const ProgramResult r = RunOk({"encode", "--help"});
  for (const std::string name :
       {"--no-auto-orient", "--preview-scale", "atkinson", "does not keep the average tone"})
    EXPECT_NE(r.out.find(name), std::string::npos) << name;
}

// The C API's option list is what each command's --help shows: every option with its value's
// name and help, and each choice.
TEST(CliReduce, EveryCommandsHelpShowsTheOptionsOfTheLibrarysList) {
  std::map<std::string, std::string> helps;
  for (const char* command : {"encode", "decode", "export"})
    helps[command] = RunOk({command, "--help"}).out;
  helps["reduce"] = helps["encode"];
  for (int i = 0; i < pz_option_count(); ++i) {
    pz_option option{};
    ASSERT_EQ(pz_option_info(i, &option), PZ_OK);
    SCOPED_TRACE(std::string(option.command) + " --" + option.name);
    // CLI11 wraps its lines: the words are compared with every run of spaces as one.
    std::string help;
    for (char c : helps.at(option.command))
      if (c != ' ' || help.empty() || help.back() != ' ') help += c == '\n' ? ' ' : c;
    EXPECT_NE(help.find("--" + std::string(option.name) + " " + option.value_name),
              std::string::npos);
    EXPECT_NE(help.find(option.help), std::string::npos);
    if (std::string(option.name) == "dither") continue;  // named in its help with bayer's sizes
    for (const std::string& choice : pz::ChoiceNames(option.choices)) {
      EXPECT_NE(help.find(choice), std::string::npos) << choice;
    }
  }
}

// --- --palette levels ------------------------------------------------------------------

// Files the census wrote with one to four colours, odd and even pixel counts, in both
// layouts: decoded, then encoded by level in the same layout, they come back byte for byte.
TEST(CliPaletteLevels, DecodeThenEncodeGivesBackTheSameFile) {
  const QRgb colours[4] = {0xFF102030, 0xFFFFFFFF, 0xFF0000FF, 0xFF777777};
  for (int count = 1; count <= 4; ++count) {
    // 15 pixels leave the last byte of the packed layout half used, while 8 pixels fill their
    // bytes exactly.
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{4, 2}}) {
      for (const char* layout : {"rle", "packed"}) {
        SCOPED_TRACE(std::to_string(count) + " colours, " + std::to_string(width * height) +
                     " pixels, " + layout);
        TempDir dir;
        Save(Picture(width, height, [&](int x, int y) { return colours[(x * 3 + y * 5) % count]; }),
             dir.File("in.png"));
        // --quiet is needed for the runs with fewer than four colours, about which the default
        // palette warns.
        RunOk({"encode", dir.File("in.png"), dir.File("a.raw"), "--quiet", "--layout", layout});
        RunOk({"decode", dir.File("a.raw"), dir.File("a.png")});
        // Run without --quiet: encoding by level must stay silent even when the picture has fewer
        // than four greys.
        const ProgramResult r = RunOk({"encode", dir.File("a.png"), dir.File("b.raw"), "--palette",
                                       "levels", "--layout", layout});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadFile(dir.File("b.raw")), ReadFile(dir.File("a.raw")));
      }
    }
  }
}

// The odd pixel misses every level and is not even a true grey, as its blue is one higher. Its
// place at (1, 1), behind four good pixels, shows that the message gives the position where it
// lies.
TEST(CliPaletteLevels, AnotherColourIsNamedByPositionAndNothingIsWritten) {
  TempDir dir;
  Save(Picture(3, 2, [](int x, int y) { return x == 1 && y == 1 ? 0xFF808081 : kLevel[x]; }),
       dir.File("in.png"));
  // An existing output with known bytes shows that a refused encode leaves the old file as it was.
  WriteFile(dir.File("out.raw"), {1, 2, 3});
  const ProgramResult r =
      RunCli({"encode", dir.File("in.png"), dir.File("out.raw"), "--palette", "levels"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "pallarizer-cli: pixel (1, 1) is 808081, not one of the four greys 000000 535353 "
            "A6A6A6 F9F9F9 (--reduce maps any colour to them)\n");
  EXPECT_EQ(ReadFile(dir.File("out.raw")), (Bytes{1, 2, 3}));
  // No temporary file may stay behind either.
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"in.png", "out.raw"}));
}

// --- Failures and wrong usage ----------------------------------------------------------

TEST(CliReduce, APreviewThatCannotBeWrittenIsAFailureThatSaysTheFileIsWritten) {
  TempDir dir;
  Save(Photo(8, 8), dir.File("in.png"));
  // A folder in the preview's place makes creating that file fail, while the encode itself can
  // succeed.
  fs::create_directory(dir.Path() / "p.png");
  const ProgramResult r = RunCli({"encode", dir.File("in.png"), dir.File("out.raw"), "--reduce",
                                  "--preview", dir.File("p.png")});
  EXPECT_EQ(r.exitCode, 1);
  // rfind with position 0 tests that the text starts this way. What follows is the reason for the
  // failure, which is left open here and printed if the check fails.
  EXPECT_EQ(r.err.rfind("pallarizer-cli: " + dir.File("out.raw") +
                            " is written, its preview is not: Cannot create file",
                        0),
            0u)
      << r.err;
  // The encoded file is kept although the exit status is 1, so a script cannot take that status to
  // mean that there is no output.
  EXPECT_TRUE(fs::is_regular_file(dir.File("out.raw")));
}

TEST(CliReduce, APreviewOfAnUnknownFormatIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  Save(Photo(8, 8), dir.File("in.png"));
  const ProgramResult r = RunCli({"encode", dir.File("in.png"), dir.File("out.raw"), "--reduce",
                                  "--preview", dir.File("p.unknown")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "pallarizer-cli: cannot tell the picture format from '" + dir.File("p.unknown") +
                       "' (use png, bmp, ppm, pgm or tiff)\n");
  // Not even out.raw is there, so the preview's format has to be judged before the encoded file is
  // written.
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"in.png"}));
}

// A preview in a lossy format would show greys the panel does not: refused as decode
// refuses such a picture, before anything is written.
TEST(CliReduce, APreviewInALossyFormatIsRefusedAsDecodeRefusesOne) {
  TempDir dir;
  Save(Photo(8, 8), dir.File("in.png"));
  WriteFile(dir.File("in.raw"), Raw({Le32(1), Le32(1), {0x00}}));
  for (const char* name : {"p.jpg", "p.webp"}) {
    SCOPED_TRACE(name);
    const ProgramResult r = RunCli({"encode", dir.File("in.png"), dir.File("out.raw"), "--reduce",
                                    "--preview", dir.File(name)});
    // Decode is given the same picture name, so the two messages can be compared as a whole and a
    // change to the wording of one command alone fails the test.
    const ProgramResult d = RunCli({"decode", dir.File("in.raw"), dir.File(name)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(d.exitCode, 1);
    // Skips "p.", leaving jpg or webp as the message shows it.
    const std::string extension = std::string(name).substr(2);
    EXPECT_EQ(r.err, "pallarizer-cli: " + dir.File(name) + ": " + extension +
                         " pictures do not keep the four greys exactly; use png, bmp, ppm, pgm "
                         "or tiff\n");
    EXPECT_EQ(r.err, d.err);
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"in.png", "in.raw"}));
}

TEST(CliReduce, OptionsThatDoNotGoTogetherAreWrongUsage) {
  TempDir dir;
  struct Case {
    std::vector<std::string> options;
    std::string line;  // what follows "pallarizer-cli: "
  };
  const Case cases[] = {
      {{"--dither", "bayer"}, "--dither requires --reduce"},
      {{"--reduce", "--dither", "random"}, "--dither: 'random' is not a dither: floyd-steinberg,"},
      {{"--reduce", "--dither", "bayer:5"}, "--dither: 'bayer:5' is not a dither"},
      {{"--resize", "10x10"}, "--resize requires --reduce"},
      {{"--reduce", "--resize", "10"}, "--resize: '10' is not a size WxH"},
      {{"--reduce", "--resize", "0x10"}, "--resize: '0x10' is not a size WxH"},
      {{"--reduce", "--resize", "65537x1"}, "--resize: '65537x1' is not a size WxH"},
      {{"--reduce", "--resize", "65536x65536"}, "--resize: '65536x65536' is not a size WxH"},
      {{"--reduce", "--fit", "cover"}, "--fit requires --resize"},
      {{"--reduce", "--resize", "9x9", "--fit", "fill"}, "--fit: 'fill' is not a fit: contain,"},
      {{"--reduce", "--filter", "cubic"}, "--filter: 'cubic' is not a filter: lanczos, mitchell,"},
      {{"--reduce", "--rotate", "45"}, "--rotate: '45' is not a clockwise turn: 90, 180 or 270"},
      {{"--reduce", "--flip", "x"}, "--flip: 'x' is not a mirror: h (left for right) or v"},
      {{"--reduce", "--gamma", "0"}, "--gamma: '0' is not a gamma from 0.1 to 10"},
      {{"--reduce", "--brightness", "1.5"}, "--brightness: '1.5' is not a brightness from -1 to 1"},
      {{"--reduce", "--contrast", "high"}, "--contrast: 'high' is not a contrast from -1 to 1"},
      {{"--reduce", "--sharpen", "1,0"}, "--sharpen: '1,0' is not AMOUNT[,RADIUS]"},
      {{"--reduce", "--strength", "2"}, "--strength: '2' is not a strength from 0 to 1"},
      {{"--reduce", "--levels", "3"}, "--levels: '3' is not a number of levels: 2 or 4"},
      {{"--reduce", "--levels", "1"}, "--levels: '1' is not a number of levels: 2 or 4"},
      {{"--levels", "2"}, "--levels requires --reduce"},
      {{"--reduce", "--panel-greys", "000000,FFFFFF"},
       "--panel-greys: '000000,FFFFFF' is not four"},
      {{"--reduce", "--serpentine", "--no-serpentine"}, "--serpentine excludes --no-serpentine"},
      {{"--rotate", "90"}, "--rotate requires --reduce"},
      {{"--invert"}, "--invert requires --reduce"},
      {{"--sharpen", "1"}, "--sharpen requires --reduce"},
      {{"--keep-solid"}, "--keep-solid requires --reduce"},
      {{"--reduce", "--preview-scale", "2"}, "--preview-scale requires --preview"},
      {{"--reduce", "--preview", dir.File("p.png"), "--preview-scale", "0"},
       "--preview-scale: '0' is not a whole number from 1 to 64"},
      {{"--background", "black"}, "--background requires --reduce"},
      {{"--reduce", "--background", "blackish"}, "--background: 'blackish' is not an opaque"},
      // The background lies under transparent pixels; it cannot be transparent itself.
      {{"--reduce", "--background", "transparent"}, "--background: 'transparent' is not an"},
      {{"--reduce", "--background", "#80FFFFFF"}, "--background: '#80FFFFFF' is not an"},
      {{"--preview-compare"}, "--preview-compare requires --preview"},
      {{"--reduce", "--palette", "census"}, "--reduce stores each grey at its own index"},
      {{"--reduce", "--resize", "9x9", "--anchor", "top"}, "--anchor requires --fit"},
      {{"--reduce", "--resize", "9x9", "--fit", "contain", "--anchor", "top"},
       "--anchor goes with --fit cover"},
      {{"--reduce", "--resize", "9x9", "--fit", "cover", "--anchor", "middle"},
       "--anchor: 'middle' is not an anchor: centre, top-left,"},
      {{"--reduce", "--integer-scale"}, "--integer-scale requires --resize"},
      {{"--reduce", "--resize", "9x9", "--fit", "cover", "--integer-scale"},
       "--fit excludes --integer-scale"},
      {{"--reduce", "--thresholds", "64,128,192"}, "--thresholds requires --dither"},
      {{"--reduce", "--dither", "bayer", "--thresholds", "64,128,192"},
       "--thresholds goes with --dither none"},
      {{"--reduce", "--dither", "none", "--levels", "2", "--thresholds", "64,128,192"},
       "--thresholds cuts between four levels, not two"},
      {{"--reduce", "--dither", "none", "--thresholds", "128,64,192"},
       "--thresholds: '128,64,192' is not three greys T1,T2,T3 from 0 to 255"},
      {{"--reduce", "--dither", "none", "--thresholds", "64,128,256"},
       "--thresholds: '64,128,256' is not three greys"},
      {{"--palette", "gamma"}, "--palette: gamma not in {census,levels}"},
      {{"-o", dir.File("folder"), "--preview", dir.File("p.png")},
       "--preview goes with one INPUT OUTPUT"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"encode", dir.File("in.png"), dir.File("out.raw")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(c.options);
    EXPECT_EQ(r.err.rfind("pallarizer-cli: " + c.line, 0), 0u) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// --- export-c ----------------------------------------------------------------------------

TEST(CliExportC, WritesTheHeaderToAFileOrStandardOutput) {
  TempDir dir;
  // A 3 x 2 picture in the run layout: 8 bytes of size, two row offsets of 4 bytes and three run
  // bytes.
  const Bytes file = Raw({Le32(3), Le32(2), Le32(8), Le32(6), {0x08, 0x07, 0x0F}});
  WriteFile(dir.File("my logo.raw"), file);
  pz::TRawInfo info;
  // MakeHeader takes its facts about the file from info, so the expected text cannot be built
  // unless this succeeds.
  ASSERT_TRUE(pz::InspectRaw({file.data(), file.size()}, info).Ok());

  // Without --name the identifier comes from the file name, with the space and the dot turned into
  // underscores. The expected text comes from the library, so this checks what the command passes
  // on, not the header's wording.
  const ProgramResult toOut = RunOk({"export-c", dir.File("my logo.raw")});
  EXPECT_EQ(toOut.out, pz::MakeHeader({file.data(), file.size()}, info, "my_logo_raw",
                                      dir.File("my logo.raw")));
  RunOk({"export-c", dir.File("my logo.raw"), "-o", dir.File("logo.h"), "--name", "logo"});
  const Bytes header = ReadFile(dir.File("logo.h"));
  EXPECT_EQ(std::string(header.begin(), header.end()),
            pz::MakeHeader({file.data(), file.size()}, info, "logo", dir.File("my logo.raw")));
}

TEST(CliExportC, FailuresWriteNothing) {
  TempDir dir;
  WriteFile(dir.File("short.raw"), {1, 2, 3});
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  // The last case names the same short file as the first but ends with status 2: the bad
  // identifier is reported, not the state of the file.
  const Case cases[] = {
      {{"export-c", dir.File("short.raw"), "-o", dir.File("out.h")},
       1,
       "pallarizer-cli: The file is too short to be a Visual RAW file.\n"},
      {{"export-c", dir.File("missing.raw"), "-o", dir.File("out.h")},
       1,
       "pallarizer-cli: " + dir.File("missing.raw") + ": Cannot open file " +
           dir.File("missing.raw") + " (No such file or directory)\n"},
      {{"export-c", dir.File("short.raw"), "--name", "a-b", "-o", dir.File("out.h")},
       2,
       "pallarizer-cli: --name: 'a-b' is not a C identifier\nTry 'pallarizer-cli --help'.\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // None of the cases may leave out.h behind, not even an empty one.
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"short.raw"}));
}

}  // namespace
