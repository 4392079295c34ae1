/* Pallarizer: Visual RAW pictures of four grey levels, from C.
 *
 * Every function returns 0 (PZ_OK) on success; any other status has its text, the same
 * words the programs show, in pz_last_error() until this thread's next call. Memory the
 * library returns is freed with pz_free. Nothing here reads or writes files.
 *
 *   #include <pallarizer.h>
 *
 *   uint8_t *file; size_t size;
 *   if (pz_encode(rgba, width, height, width * 4, PZ_LAYOUT_RLE, &file, &size) != PZ_OK)
 *     fprintf(stderr, "%s\n", pz_last_error());
 *
 *   int32_t w, h; uint8_t *greys;
 *   if (pz_decode(file, size, &w, &h, &greys) == PZ_OK) { ... pz_free(greys); }
 *   pz_free(file);
 *
 * Build with: cc prog.c $(pkg-config --cflags --libs pallarizer), or with
 * --static for the static library. */
#ifndef PALLARIZER_H
#define PALLARIZER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PALLARIZER_BUILDING)
#define PZ_API __attribute__((visibility("default")))
#else
#define PZ_API
#endif

/* Statuses: PZ_STATUSES(X) calls X(NAME, NUMBER, TEXT) for each, and PZ_NAME is its
 * number; the numbers run from 0 without a gap. TEXT is what pz_status_text gives: the
 * words the programs show, or where a failure has a detail (the count of colours, the
 * pixel), their part without it; pz_last_error() gives the whole text. */
#define PZ_STATUSES(X)                                                                       \
  X(OK, 0, "")                                                                               \
  /* an RLE file that ends inside its row offset table */                                    \
  X(INCOMPLETE_ROW_TABLE, 1,                                                                 \
    "This is not a valid RLE compressed RAW file! Then why are you seeing this???")          \
  /* fewer than 8 bytes: no header */                                                        \
  X(TOO_SHORT, 2, "The file is too short to be a Visual RAW file.")                          \
  /* a picture or text over the library's limits, or memory for it that cannot be had */     \
  X(PICTURE_TOO_LARGE, 3, "Out of system resources")                                         \
  /* memory a job needs while it works (the census, the dither's rows) that cannot be had */ \
  X(NO_WORKING_MEMORY, 4, "Out of memory")                                                   \
  /* memory for the growing file of an encoding that cannot be had */                        \
  X(NO_MEMORY_FOR_FILE, 5, "Out of memory while expanding memory stream")                    \
  /* a 32-bit number of the format that overflows (a row offset, a row's length) */          \
  X(FORMAT_OVERFLOW, 6, "Integer overflow")                                                  \
  /* a value out of its range: a height the row table cannot hold, a run past 2^31 bytes */  \
  X(OUT_OF_RANGE, 7, "Range check error")                                                    \
  /* a colour the palette lacks, or an empty palette */                                      \
  X(NOT_IN_PALETTE, 8, "List index out of bounds (4)")                                       \
  /* more than four colours; pz_last_error() gives the count */                              \
  X(TOO_MANY_COLORS, 9, "The Tevarin unit does only support 4 colors.")                      \
  /* a pixel that is none of the four greys; pz_last_error() names it */                     \
  X(NOT_A_LEVEL, 10,                                                                         \
    "not one of the four greys 000000 535353 A6A6A6 F9F9F9 (--reduce maps any colour to "    \
    "them)")                                                                                 \
  /* a byte sink that failed */                                                              \
  X(WRITE_FAILED, 11, "Stream write error")                                                  \
  /* the progress callback said stop */                                                      \
  X(CANCELLED, 12, "Operation aborted")                                                      \
  /* a caller's mistake: a null pointer, a bad layout, an option the library lacks */        \
  X(INVALID_ARGUMENT, 13, "Invalid argument")

/* The old names of statuses, which named the error of another runtime rather than what
 * went wrong: PZ_OLD_STATUS_NAMES(X) calls X(OLD, NEW) for each, and PZ_OLD is PZ_NEW.
 * Programs written against them still build. */
#define PZ_OLD_STATUS_NAMES(X)           \
  X(REFUSED, INCOMPLETE_ROW_TABLE)       \
  X(OUT_OF_RESOURCES, PICTURE_TOO_LARGE) \
  X(OUT_OF_MEMORY, NO_WORKING_MEMORY)    \
  X(MEMORY_STREAM, NO_MEMORY_FOR_FILE)   \
  X(INT_OVERFLOW, FORMAT_OVERFLOW)       \
  X(RANGE_ERROR, OUT_OF_RANGE)           \
  X(LIST_INDEX, NOT_IN_PALETTE)          \
  X(WRITE_ERROR, WRITE_FAILED)

#define PZ_STATUS_CONSTANT_(name, number, text) PZ_##name = number,
#define PZ_OLD_STATUS_CONSTANT_(old, name) PZ_##old = PZ_##name,
enum { PZ_STATUSES(PZ_STATUS_CONSTANT_) PZ_OLD_STATUS_NAMES(PZ_OLD_STATUS_CONSTANT_) };
#undef PZ_STATUS_CONSTANT_
#undef PZ_OLD_STATUS_CONSTANT_

/* The text of a status (a static string), "" for PZ_OK and "Unknown status" for a
 * number that is none; and its name, "PZ_TOO_SHORT", or NULL for a number that is none. */
PZ_API const char* pz_status_text(int code);
PZ_API const char* pz_status_name(int code);

/* Limits a caller meets. A picture holds at most PZ_MAX_PIXELS pixels (the library
 * refuses a larger one with PZ_PICTURE_TOO_LARGE before it takes any memory); a reduced
 * picture's side (pz_reduce_options_set's "resize") is at most PZ_MAX_PANEL_SIDE; the
 * texts of pz_export_c and pz_export come from at most PZ_MAX_EXPORT_BYTES bytes (the
 * file, or its laid-out picture): more is PZ_PICTURE_TOO_LARGE. */
#define PZ_MAX_PIXELS (INT64_C(1) << 26)
#define PZ_MAX_PANEL_SIDE (1 << 16)
#define PZ_MAX_EXPORT_BYTES (INT64_C(1) << 26)

/* PZ_MAX_PIXELS, for callers that cannot read the header's macros (the browser page). */
PZ_API int32_t pz_max_pixels(void);

/* The format's own sizes. A file starts with PZ_HEADER_SIZE bytes (width, height: fewer
 * is PZ_TOO_SHORT); the word after them tells the layout, so a file of fewer than
 * PZ_LAYOUT_TEST_SIZE bytes is packed. An RLE file's row offset table has one 32-bit entry
 * a row, and a height of PZ_ROW_TABLE_LIMIT or more (2^31 - 8 bytes of table) is
 * PZ_OUT_OF_RANGE, whatever the layout; a run byte at an offset of PZ_RUN_OFFSET_LIMIT or
 * more is PZ_OUT_OF_RANGE too. A run byte is count * 4 + colour index, the count at most
 * PZ_MAX_RUN_COUNT. */
#define PZ_HEADER_SIZE 8
#define PZ_LAYOUT_TEST_SIZE 12
#define PZ_ROW_TABLE_LIMIT ((1 << 29) - 2)
#define PZ_RUN_OFFSET_LIMIT (INT64_C(1) << 31)
#define PZ_MAX_RUN_COUNT 63

/* Layouts. */
#define PZ_LAYOUT_RLE 0
#define PZ_LAYOUT_PACKED 1

/* Dithering for pz_reduce: error diffusion in linear light on serpentine rows, or an
 * ordered mask. PZ_DITHER_BAYER is the 8 x 8 matrix. */
#define PZ_DITHER_NONE 0
#define PZ_DITHER_FLOYD_STEINBERG 1
#define PZ_DITHER_ATKINSON 2
#define PZ_DITHER_BAYER 3
#define PZ_DITHER_JARVIS_JUDICE_NINKE 4
#define PZ_DITHER_STUCKI 5
#define PZ_DITHER_BURKES 6
#define PZ_DITHER_SIERRA 7
#define PZ_DITHER_SIERRA_2 8
#define PZ_DITHER_SIERRA_LITE 9
#define PZ_DITHER_BLUE_NOISE 10
#define PZ_DITHER_BAYER_2 11
#define PZ_DITHER_BAYER_4 12
#define PZ_DITHER_BAYER_16 13

/* Decodes a Visual RAW file as the desktop program draws it: width*height bytes 0x00
 * 0x53 0xA6 0xF9, 0xFF where the file draws nothing, rows one after the other. A picture
 * with a zero dimension gives that width or height and *greys == NULL. */
PZ_API int pz_decode(const uint8_t* file, size_t file_size, int32_t* width, int32_t* height,
                     uint8_t** greys);

/* The same with colour indexes 0..3 (255 where the file draws nothing). */
PZ_API int pz_decode_indexes(const uint8_t* file, size_t file_size, int32_t* width, int32_t* height,
                             uint8_t** indexes);

/* Encodes 8-bit RGBA rows (stride bytes apart; alpha ignored) as Save RAW does: the
 * colours mapped to indexes from dark to bright; more than four colours is
 * PZ_TOO_MANY_COLORS. */
PZ_API int pz_encode(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int layout,
                     uint8_t** file, size_t* file_size);

/* Encodes a picture of only the four greys with grey i at index i, whichever greys it
 * uses (a pixel of any other colour is PZ_NOT_A_LEVEL). */
PZ_API int pz_encode_levels(const uint8_t* rgba, int32_t width, int32_t height, size_t stride,
                            int layout, uint8_t** file, size_t* file_size);

/* Encodes colour indexes 0..3, width*height bytes, with index i as grey i. */
PZ_API int pz_encode_indexes(const uint8_t* indexes, int32_t width, int32_t height, int layout,
                             uint8_t** file, size_t* file_size);

/* Chooses one of the four levels (0..3) for every pixel of 8-bit RGBA rows laid over
 * white by their alpha (in linear light), by luminance in linear light, with the given
 * dithering: width*height bytes. pz_reduce_image does this and more. */
PZ_API int pz_reduce(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int dither,
                     uint8_t** indexes);

/* Options for pz_reduce_image, set by the names and texts of `pallarizer-cli encode
 * --reduce`'s options without the dashes: ("resize", "400x300"), ("rotate", "90"),
 * ("dither", "bayer:4"), ("invert", ""). A new set holds the defaults (the picture's own
 * size, Floyd-Steinberg); pz_reduce_options_new gives NULL when memory is short.
 *
 *   pz_reduce_options *o = pz_reduce_options_new();
 *   if (pz_reduce_options_set(o, "resize", "296x128") != PZ_OK) puts(pz_last_error());
 *   pz_reduce_image(rgba, w, h, w * 4, o, &indexes, &out_w, &out_h);
 *   pz_reduce_options_free(o); */
typedef struct pz_reduce_options pz_reduce_options;
PZ_API pz_reduce_options* pz_reduce_options_new(void);
PZ_API int pz_reduce_options_set(pz_reduce_options* options, const char* name, const char* value);
PZ_API void pz_reduce_options_free(pz_reduce_options* options);

/* The options, listed for front ends that build their controls and help from them: those
 * of command "reduce" are what pz_reduce_options_set takes (encode --reduce's), the others
 * those of pallarizer-cli's encode, decode and export. PZ_OPTION_KINDS(X) calls X(NAME,
 * NUMBER) for each kind of value, and PZ_OPTION_NAME is its number. */
#define PZ_OPTION_KINDS(X)                                                               \
  X(FLAG, 0)       /* "" or "true" sets it, "false" clears it */                         \
  X(NUMBER, 1)     /* within min..max; a whole multiple of step when step > 0; a second  \
                      number within second_min..second_max may follow after a comma when \
                      second_max > second_min */                                         \
  X(CHOICE, 2)     /* one of choices */                                                  \
  X(SIZE, 3)       /* WxH, each within min..max, at most PZ_MAX_PIXELS pixels */         \
  X(COLOR, 4)      /* RRGGBB, #RRGGBB, #RGB or a colour's name such as black */          \
  X(COLOR_LIST, 5) /* four colours RRGGBB with commas between, dark to bright */         \
  X(TEXT, 6)       /* any text, checked by the command that takes it */

#define PZ_OPTION_KIND_CONSTANT_(name, number) PZ_OPTION_##name = number,
enum { PZ_OPTION_KINDS(PZ_OPTION_KIND_CONSTANT_) };
#undef PZ_OPTION_KIND_CONSTANT_

/* One option; every text is static, never NULL, "" where it has none. The texts come first
 * and the numbers last, so that a reader of the struct's bytes (the browser page reads it
 * from WebAssembly's memory) finds them at fixed places. */
typedef struct pz_option {
  const char* command;       /* "reduce", "encode", "decode" or "export" */
  const char* name;          /* without the dashes: "dither" */
  const char* value_name;    /* "METHOD"; "" for a flag */
  const char* help;          /* one line */
  const char* choices;       /* PZ_OPTION_CHOICE: the names, '|' between: "rle|packed" */
  const char* default_value; /* as it would be typed; "" for none */
  const char* needs;         /* an option of the same command it goes with */
  const char* excludes;      /* an option of the same command it cannot go with */
  const char* refusal;       /* what a refused value "is not", as the message says */
  int kind;                  /* PZ_OPTION_FLAG ... */
  double min, max, step;     /* PZ_OPTION_NUMBER and PZ_OPTION_SIZE */
  double second_min, second_max;
} pz_option;

/* The number of options, and option index (0 .. count - 1) into *option: PZ_OK, or
 * PZ_INVALID_ARGUMENT for an index out of range or a NULL option. */
PZ_API int pz_option_count(void);
PZ_API int pz_option_info(int index, pz_option* option);

/* Any RGBA picture (alpha laid over the background) turned, fitted, toned and dithered
 * as options say: out_width*out_height level indexes 0..3. NULL options are the defaults. */
PZ_API int pz_reduce_image(const uint8_t* rgba, int32_t width, int32_t height, size_t stride,
                           const pz_reduce_options* options, uint8_t** indexes, int32_t* out_width,
                           int32_t* out_height);

/* What `pallarizer-cli info --json` says of a file (without its name), as one line of
 * JSON, NUL-terminated. */
PZ_API int pz_info_json(const uint8_t* file, size_t file_size, char** json);

/* The file as a C header with the array `name`, NUL-terminated; source_name is named in
 * its comment. A name the header cannot give its array (no C identifier, a keyword of C
 * or C++, reserved, or clashing with <stdint.h>) is PZ_INVALID_ARGUMENT, with the reason
 * `pallarizer-cli export-c --name` gives. */
PZ_API int pz_export_c(const uint8_t* file, size_t file_size, const char* name,
                       const char* source_name, char** header);

/* The array's name export-c makes from a file name (its folders left out), NUL-terminated:
 * "logo.raw" gives "logo_raw", "int" gives "raw_int". */
PZ_API int pz_identifier_for(const char* file_name, char** name);

/* Export layouts: how pz_export_layout and pz_export lay out a picture's pixels for a
 * panel's driver (docs/layouts.md draws each). A line is a row, or a column with
 * PZ_SCAN_COLUMNS; the first pixel is the origin's corner. */
#define PZ_PACK_2BPP 0   /* two bits a pixel, four pixels a byte */
#define PZ_PACK_PLANES 1 /* two planes of one bit a pixel, eight pixels a byte */
#define PZ_PACK_1BPP 2   /* one bit a pixel: codes 0..1 */
#define PZ_PACK_4BPP 3   /* four bits a pixel: codes 0..15 */
#define PZ_PACK_8BPP 4   /* a byte a pixel: codes 0..255 */
#define PZ_MSB_FIRST 0   /* a byte's first pixel in its high bits */
#define PZ_LSB_FIRST 1
#define PZ_SCAN_ROWS 0
#define PZ_SCAN_COLUMNS 1
#define PZ_SCAN_PAGES 2 /* pages of 8 / bits rows, a byte a column of a page */
#define PZ_ORIGIN_TOP_LEFT 0
#define PZ_ORIGIN_TOP_RIGHT 1
#define PZ_ORIGIN_BOTTOM_LEFT 2
#define PZ_ORIGIN_BOTTOM_RIGHT 3
#define PZ_PLANES_LOW_HIGH 0 /* the codes' low bits in the first plane */
#define PZ_PLANES_HIGH_LOW 1
#define PZ_ROW_PADDING_BYTE 0 /* every line starts on a new byte */
#define PZ_ROW_PADDING_NONE 1 /* lines run on */

typedef struct pz_layout {
  int pack;
  int pixel_order;
  int scan;
  int origin;
  /* the code of black, dark grey, light grey, white: with PZ_PACK_2BPP and PZ_PACK_PLANES
   * 0..3, each once; else within the pack's codes, any of them alike */
  uint8_t codes[4];
  int plane_order; /* with PZ_PACK_PLANES */
  int row_padding;
  int stride_align; /* 1..1024: each line takes a multiple of this many bytes; 1 with
                       PZ_ROW_PADDING_NONE */
} pz_layout;

/* The default layout: 2bpp, msb-first, rows from the top left, codes 0,1,2,3, planes
 * low-high, rows padded to a byte, stride alignment 1. */
PZ_API void pz_layout_init(pz_layout* layout);

/* Lays out colour indexes 0..3 (width*height bytes, rows from the top left): the first
 * plane, then the second; bits no pixel takes are 0. */
PZ_API int pz_export_layout(const uint8_t* indexes, int32_t width, int32_t height,
                            const pz_layout* layout, uint8_t** bytes, size_t* size);

/* Containers for pz_export. */
#define PZ_TO_BIN 0         /* the bytes alone */
#define PZ_TO_C 1           /* a C header; name is the array's, attribute goes before it */
#define PZ_TO_MICROPYTHON 2 /* a module with WIDTH, HEIGHT and DATA */

/* A Visual RAW file's picture in a layout, in a container; the texts are NUL-terminated
 * (the NUL not counted in *out_size). A file with pixels no run draws fails: they have
 * none of the four greys; the texts of more than PZ_MAX_EXPORT_BYTES laid-out bytes are
 * PZ_PICTURE_TOO_LARGE.
 * name and attribute may be NULL but for PZ_TO_C's name; source_name is named in the
 * texts' comments. */
PZ_API int pz_export(const uint8_t* file, size_t file_size, const pz_layout* layout, int to,
                     const char* name, const char* attribute, const char* source_name,
                     uint8_t** out, size_t* out_size);

/* A Visual RAW file's picture as `pallarizer-cli export` writes it, from its options by
 * their names in the option table (without "--"; count pairs of names[i] and values[i],
 * a flag's value "true"), a preset among them: an option given overrides the preset's
 * setting wherever it stands, "invert" the preset's codes. Every container but the PNGs
 * (PZ_INVALID_ARGUMENT: the library writes no PNG) comes out as the command line's
 * bytes; the texts are NUL-terminated (the NUL not counted in *out_size). file_name (may
 * be NULL) gives the array's name when "name" is not given, as pz_identifier_for does;
 * source_name is named in the texts' comments. Options the command line refuses give
 * PZ_INVALID_ARGUMENT with its message ("--pack: unknown value ..."), as pz_last_error
 * tells; a text of more than PZ_MAX_EXPORT_BYTES laid-out bytes is PZ_OUT_OF_RANGE. When
 * the picture has greys that the chosen values show alike, *warning (if warning is not
 * NULL) is the command line's warning, to be freed with pz_free; else NULL. */
PZ_API int pz_export_options(const uint8_t* file, size_t file_size, const char* const* names,
                             const char* const* values, size_t count, const char* file_name,
                             const char* source_name, uint8_t** out, size_t* out_size,
                             char** warning);

/* Several Visual RAW files (file_count of them, at least one) as one C header, as
 * `pallarizer-cli export A.raw B.raw ... --to c -o FILE.h` writes it: each picture's array
 * and macros as --to c writes them, named from file_names[i] as pz_identifier_for does (a
 * name another array or the table takes gets "_2", "_3", ... at its end), then NAME_COUNT,
 * NAME_count and NAME_table[] of the arrays' names, bytes, sizes, widths and heights.
 * The options are pz_export_options' and must give --to c; "name" names the table, else
 * header_name (the header's file name, may be NULL) does as pz_identifier_for makes it.
 * file_names and source_names may be NULL, or hold NULL for a file; source_names[i] is
 * named in the picture's comment. Fails as pz_export_options, its message prefixed with
 * the file's source name for a file's own fault; more than PZ_MAX_EXPORT_BYTES laid-out
 * bytes in all is PZ_OUT_OF_RANGE. *warning (if warning is not NULL) is the pictures'
 * warnings, a line each ("SOURCE: ..."), to be freed with pz_free; else NULL. */
PZ_API int pz_export_header(const uint8_t* const* files, const size_t* file_sizes,
                            const char* const* file_names, const char* const* source_names,
                            size_t file_count, const char* const* names, const char* const* values,
                            size_t count, const char* header_name, char** header,
                            size_t* header_size, char** warning);

/* Export presets (pallarizer-cli export --preset NAME): the layout and container a display
 * library or driver takes. Each text is static: the name, the library, the function or
 * format that takes the bytes, how firmware draws them (NAME standing for the array), and
 * the export options it stands for ("--to micropython --pack 2bpp ..."). pz_preset_info
 * gives PZ_INVALID_ARGUMENT for an index out of range or a NULL preset. */
typedef struct pz_preset {
  const char* name;
  const char* library;
  const char* format;
  const char* draw;
  const char* options;
} pz_preset;
PZ_API int pz_preset_count(void);
PZ_API int pz_preset_info(int index, pz_preset* preset);

/* The test pattern's colour indexes, width*height bytes, for pz_encode_indexes: shown
 * through a layout, it tells whether the layout is the panel's (docs/layouts.md). */
PZ_API int pz_test_pattern(int32_t width, int32_t height, uint8_t** indexes);

/* Narrows the vector units the encoder's kernels may use: "plain", "avx2", "avx512" or
 * "widest" (the default); and names the kernels in use ("pixels=avx2 runs=plain"). */
PZ_API int pz_set_vector_units(const char* units);
PZ_API const char* pz_kernels(void);

/* The text of this thread's last failure; "" after a success. */
PZ_API const char* pz_last_error(void);
PZ_API void pz_free(void* p);
PZ_API const char* pz_version(void);

#ifdef __cplusplus
}
#endif

#endif /* PALLARIZER_H */
