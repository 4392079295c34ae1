/* Pallarizer from C: pictures in and out of Visual RAW files through the library alone.
 *
 * Build it against an installed library with
 *     cc c_api_example.c $(pkg-config --cflags --libs pallarizer)
 * or, for a program that needs no shared library at all,
 *     cc -static c_api_example.c $(pkg-config --cflags --libs --static pallarizer)
 *
 * It encodes and decodes a few pictures and checks every answer; it prints what went
 * wrong and exits with 1 at the first surprise, and exits with 0 when all is well. */
#include <pallarizer.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      failures++;                                                             \
    }                                                                         \
  } while (0)

/* Four colours, darkest first by red + green + blue. Save RAW gives the darkest colour
 * index 0 and the brightest index 3, and a decoded file shows index i as the grey i * 0x53:
 * whatever the colours were, they come back as these four greys. */
static const uint8_t kColours[4][3] = {
    {0x00, 0x00, 0x00}, {0x20, 0x40, 0x60}, {0xC0, 0x80, 0x40}, {0xFF, 0xFF, 0xFF}};
static const uint8_t kGreys[4] = {0x00, 0x53, 0xA6, 0xF9};

/* Which of the colours pixel (x, y) has: a pattern that uses all four once the picture
 * has four pixels in a row, each row ending in one long run. */
static int ColourAt(int32_t x, int32_t y) {
  return (x < 4 ? x + 2 * y + x * y : y) % 4;
}

/* An RGBA picture with 8 bytes of padding after each row, to show that rows are stride
 * bytes apart; alpha is ignored. */
static uint8_t* MakePicture(int32_t width, int32_t height, size_t* stride) {
  *stride = (size_t)width * 4 + 8;
  uint8_t* rgba = malloc(*stride * (size_t)height);
  if (rgba == NULL) return NULL;
  memset(rgba, 0xEE, *stride * (size_t)height);
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      uint8_t* p = rgba + *stride * (size_t)y + 4 * (size_t)x;
      const uint8_t* c = kColours[ColourAt(x, y)];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = (uint8_t)(x * 37); /* ignored */
    }
  return rgba;
}

/* Encodes a picture in one layout and decodes the file again: every pixel comes back as
 * the grey of its colour. */
static void RoundTrip(int32_t width, int32_t height, int layout) {
  size_t stride = 0;
  uint8_t* rgba = MakePicture(width, height, &stride);
  CHECK(rgba != NULL);
  if (rgba == NULL) return;

  uint8_t* file = NULL;
  size_t size = 0;
  int status = pz_encode(rgba, width, height, stride, layout, &file, &size);
  if (status != PZ_OK) {
    fprintf(stderr, "pz_encode %dx%d: %s\n", width, height, pz_last_error());
    failures++;
    free(rgba);
    return;
  }

  int32_t w = 0, h = 0;
  uint8_t* greys = NULL;
  status = pz_decode(file, size, &w, &h, &greys);
  CHECK(status == PZ_OK);
  CHECK(strcmp(pz_last_error(), "") == 0);
  CHECK(w == width && h == height);
  if (status == PZ_OK && greys != NULL) {
    int wrong = 0;
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) {
        /* A picture of fewer than four colours gets other indexes: only the 1 x 1 one here,
         * whose single colour is black, index 0 either way. */
        if (greys[(size_t)y * (size_t)width + (size_t)x] != kGreys[ColourAt(x, y)]) wrong++;
      }
    if (wrong > 0) {
      fprintf(stderr, "%dx%d %s: %d pixels differ\n", width, height,
              layout == PZ_LAYOUT_RLE ? "rle" : "packed", wrong);
      failures++;
    }
  }
  pz_free(greys);
  pz_free(file);
  free(rgba);
}

/* The exact bytes of a 2 x 1 picture, black then white, in both layouts. */
static void ExactBytes(void) {
  const uint8_t rgba[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  /* Header: width 2, height 1. Packed: one byte, black (index 0) in bits 0-1 and white
   * (index 3) in bits 4-5. RLE: the row table (one entry, 4), then the runs "1 pixel of
   * index 0" and "1 pixel of index 3", each count * 4 + index. */
  const uint8_t packed[] = {2, 0, 0, 0, 1, 0, 0, 0, 0x30};
  const uint8_t rle[] = {2, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0x04, 0x07};

  uint8_t* file = NULL;
  size_t size = 0;
  CHECK(pz_encode(rgba, 2, 1, sizeof rgba, PZ_LAYOUT_PACKED, &file, &size) == PZ_OK);
  CHECK(size == sizeof packed && memcmp(file, packed, size) == 0);
  pz_free(file);
  CHECK(pz_encode(rgba, 2, 1, sizeof rgba, PZ_LAYOUT_RLE, &file, &size) == PZ_OK);
  CHECK(size == sizeof rle && memcmp(file, rle, size) == 0);
  pz_free(file);
}

/* Failures come back as a status, with the text the programs show in pz_last_error(). */
static void Failures(void) {
  /* Five colours: Save RAW takes four at most, and says how many there are. */
  uint8_t rgba[5 * 4];
  for (int i = 0; i < 5; i++) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = (uint8_t)(i * 50);
    rgba[4 * i + 3] = 255;
  }
  uint8_t* file = (uint8_t*)1;
  size_t size = 1;
  CHECK(pz_encode(rgba, 5, 1, sizeof rgba, PZ_LAYOUT_RLE, &file, &size) == PZ_TOO_MANY_COLORS);
  CHECK(strstr(pz_last_error(), "The current bitmap has 5 unique colors.") != NULL);
  CHECK(file == NULL && size == 0);

  /* An RLE file (the word after the header is 4 * height) that ends inside its table of
   * three row offsets. PZ_REFUSED is its old name, and still builds. */
  const uint8_t cut[] = {2, 0, 0, 0, 3, 0, 0, 0, 12, 0, 0, 0, 5, 0};
  int32_t w = -1, h = -1;
  uint8_t* greys = (uint8_t*)1;
  CHECK(pz_decode(cut, sizeof cut, &w, &h, &greys) == PZ_INCOMPLETE_ROW_TABLE);
  CHECK(PZ_REFUSED == PZ_INCOMPLETE_ROW_TABLE);
  CHECK(strcmp(pz_last_error(),
               "This is not a valid RLE compressed RAW file! Then why are you seeing this???") ==
        0);
  CHECK(greys == NULL);

  /* Not even a header: pz_status_text gives a status's text without a call that failed. */
  CHECK(pz_decode(cut, 7, &w, &h, &greys) == PZ_TOO_SHORT);
  CHECK(strcmp(pz_last_error(), pz_status_text(PZ_TOO_SHORT)) == 0);
  CHECK(strcmp(pz_status_name(PZ_TOO_SHORT), "PZ_TOO_SHORT") == 0);

  /* The limits a caller meets are named: one pixel over the cap fails at once. */
  const uint8_t over[] = {1, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0};
  CHECK(PZ_MAX_PIXELS == 67108864 && 0x04000001 == PZ_MAX_PIXELS + 1);
  CHECK(pz_max_pixels() == PZ_MAX_PIXELS);
  CHECK(pz_decode(over, sizeof over, &w, &h, &greys) == PZ_PICTURE_TOO_LARGE);
}

/* A picture with a zero dimension is no failure, but has no pixels to hand out. */
static void NoPixels(void) {
  /* Width 0, height 2, RLE: the header and a table whose rows all start at its end. */
  const uint8_t noWidth[] = {0, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0};
  /* Width 3, height 0: the header alone. */
  const uint8_t noHeight[] = {3, 0, 0, 0, 0, 0, 0, 0};
  int32_t w = -1, h = -1;
  uint8_t* greys = (uint8_t*)1;
  CHECK(pz_decode(noWidth, sizeof noWidth, &w, &h, &greys) == PZ_OK);
  CHECK(w == 0 && h == 2 && greys == NULL);
  greys = (uint8_t*)1;
  CHECK(pz_decode(noHeight, sizeof noHeight, &w, &h, &greys) == PZ_OK);
  CHECK(w == 3 && h == 0 && greys == NULL);
}

/* The format's sizes are named too: how long a header is, where the layout test looks,
 * how tall a row offset table may be, how long a run is. */
static void FormatSizes(void) {
  /* 1 x 1: as 11 bytes there is no word to test, so the file is packed and byte 8 is its
   * pixel (index 0); as 12 the word is 4 * height, an RLE file without run bytes (white). */
  const uint8_t one[PZ_LAYOUT_TEST_SIZE] = {1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
  /* Width 0: no pixel, and no table to fit for a packed file; only the height counts. */
  const int32_t heights[] = {PZ_ROW_TABLE_LIMIT - 1, PZ_ROW_TABLE_LIMIT};
  const struct {
    const uint8_t* file;
    size_t size;
    int status;
    uint8_t grey;
  } cases[] = {{one, PZ_HEADER_SIZE - 1, PZ_TOO_SHORT, 0},
               {one, PZ_LAYOUT_TEST_SIZE - 1, PZ_OK, 0x00},
               {one, PZ_LAYOUT_TEST_SIZE, PZ_OK, 0xFF}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    int32_t w = -1, h = -1;
    uint8_t* greys = NULL;
    CHECK(pz_decode(cases[i].file, cases[i].size, &w, &h, &greys) == cases[i].status);
    if (cases[i].status == PZ_OK) CHECK(greys != NULL && greys[0] == cases[i].grey);
    pz_free(greys);
  }
  for (size_t i = 0; i < 2; ++i) {
    uint8_t header[PZ_HEADER_SIZE] = {0};
    for (int b = 0; b < 4; ++b) header[4 + b] = (uint8_t)((uint32_t)heights[i] >> (8 * b));
    int32_t w = -1, h = -1;
    uint8_t* greys = (uint8_t*)1;
    const int status = pz_decode(header, sizeof header, &w, &h, &greys);
    CHECK(status == (i == 0 ? PZ_OK : PZ_OUT_OF_RANGE));
    CHECK(i == 1 || (w == 0 && h == heights[i] && greys == NULL));
  }
  /* 64 pixels of one colour are two runs: PZ_MAX_RUN_COUNT of them, then one. */
  uint8_t row[64] = {0};
  uint8_t* file = NULL;
  size_t size = 0;
  CHECK(pz_encode_indexes(row, 64, 1, PZ_LAYOUT_RLE, &file, &size) == PZ_OK);
  CHECK(size == PZ_HEADER_SIZE + 4 + 2);
  CHECK(file != NULL && file[PZ_HEADER_SIZE + 4] == PZ_MAX_RUN_COUNT * 4 &&
        file[PZ_HEADER_SIZE + 5] == 1 * 4);
  pz_free(file);
  CHECK(PZ_RUN_OFFSET_LIMIT == INT64_C(2147483648));
}

/* What `pallarizer-cli info --json` and `export-c` say of a file, from memory. */
static void InfoAndExport(void) {
  size_t stride = 0;
  uint8_t* rgba = MakePicture(5, 3, &stride);
  uint8_t* file = NULL;
  size_t size = 0;
  CHECK(rgba != NULL && pz_encode(rgba, 5, 3, stride, PZ_LAYOUT_RLE, &file, &size) == PZ_OK);
  free(rgba);

  char* json = NULL;
  CHECK(pz_info_json(file, size, &json) == PZ_OK);
  CHECK(json != NULL && strstr(json, "\"width\":5,\"height\":3,\"layout\":\"rle\"") != NULL);
  CHECK(json != NULL && strstr(json, "\"clean\":true") != NULL);
  pz_free(json);

  char* header = NULL;
  CHECK(pz_export_c(file, size, "logo", "logo.raw", &header) == PZ_OK);
  CHECK(header != NULL && strstr(header, "#define LOGO_WIDTH 5\n") != NULL);
  CHECK(header != NULL && strstr(header, "#define LOGO_RLE 1\n") != NULL);
  CHECK(header != NULL && strstr(header, "static const uint8_t logo[LOGO_SIZE] = {") != NULL);
  pz_free(header);

  CHECK(pz_export_c(file, size, "2logo", "logo.raw", &header) == PZ_INVALID_ARGUMENT);
  CHECK(header == NULL);
  /* A keyword is no name for the array; the name export-c would make of it is. */
  CHECK(pz_export_c(file, size, "int", "int.raw", &header) == PZ_INVALID_ARGUMENT);
  CHECK(strstr(pz_last_error(), "name: 'int' is a keyword") == pz_last_error());
  char* name = NULL;
  CHECK(pz_identifier_for("int", &name) == PZ_OK);
  CHECK(name != NULL && strcmp(name, "raw_int") == 0);
  CHECK(pz_export_c(file, size, name, "int", &header) == PZ_OK);
  pz_free(header);
  pz_free(name);
  pz_free(file);
}

/* The option list: every reduce option it names is one pz_reduce_options_set takes, with
 * its default; a dither is a choice among names. */
static void ListTheOptions(void) {
  pz_reduce_options* options = pz_reduce_options_new();
  CHECK(options != NULL && pz_option_count() > 0);
  int dither = 0;
  for (int i = 0; options != NULL && i < pz_option_count(); i++) {
    pz_option option;
    CHECK(pz_option_info(i, &option) == PZ_OK);
    if (strcmp(option.command, "reduce") != 0 || option.default_value[0] == '\0') continue;
    CHECK(pz_reduce_options_set(options, option.name, option.default_value) == PZ_OK);
    if (strcmp(option.name, "dither") == 0)
      dither = option.kind == PZ_OPTION_CHOICE && strstr(option.choices, "atkinson") != NULL;
  }
  CHECK(dither);
  pz_option none;
  CHECK(pz_option_info(pz_option_count(), &none) == PZ_INVALID_ARGUMENT);
  pz_reduce_options_free(options);
}

/* A picture for a panel mounted sideways: options by their command-line names, turned a
 * quarter clockwise and fitted, every index one of the four levels. */
static void ReduceForAPanel(void) {
  size_t stride = 0;
  uint8_t* rgba = MakePicture(6, 4, &stride);
  pz_reduce_options* options = pz_reduce_options_new();
  CHECK(rgba != NULL && options != NULL);
  if (rgba == NULL || options == NULL) {
    free(rgba);
    pz_reduce_options_free(options);
    return;
  }
  CHECK(pz_reduce_options_set(options, "rotate", "90") == PZ_OK);
  CHECK(pz_reduce_options_set(options, "resize", "8x12") == PZ_OK);
  CHECK(pz_reduce_options_set(options, "dither", "none") == PZ_OK);
  CHECK(pz_reduce_options_set(options, "rotate", "45") == PZ_INVALID_ARGUMENT);
  CHECK(strstr(pz_last_error(), "--rotate: '45'") == pz_last_error());
  uint8_t* indexes = NULL;
  int32_t w = 0, h = 0;
  CHECK(pz_reduce_image(rgba, 6, 4, stride, options, &indexes, &w, &h) == PZ_OK);
  CHECK(w == 8 && h == 12 && indexes != NULL);
  int levelsOnly = 1;
  for (int32_t i = 0; indexes != NULL && i < w * h; i++) levelsOnly &= indexes[i] <= 3;
  CHECK(levelsOnly);
  pz_free(indexes);
  pz_reduce_options_free(options);
  free(rgba);
}

int main(void) {
  printf("pallarizer %s\n", pz_version());
  CHECK(strlen(pz_version()) > 0);

  /* 1 x 1, odd pixel counts (the packed layout's filler), odd widths (rows starting in the
   * middle of a packed byte) and rows longer than a run of 63. */
  const int32_t sizes[][2] = {{1, 1}, {5, 3}, {7, 1}, {3, 5}, {130, 2}, {64, 3}};
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
    RoundTrip(sizes[i][0], sizes[i][1], PZ_LAYOUT_RLE);
    RoundTrip(sizes[i][0], sizes[i][1], PZ_LAYOUT_PACKED);
  }
  ExactBytes();
  Failures();
  NoPixels();
  FormatSizes();
  InfoAndExport();
  ReduceForAPanel();
  ListTheOptions();

  if (failures > 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("all checks passed\n");
  return 0;
}
