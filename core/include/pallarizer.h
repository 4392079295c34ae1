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

/* Statuses. */
#define PZ_OK 0
#define PZ_REFUSED 1          /* an RLE file that ends inside its row offset table */
#define PZ_TOO_SHORT 2        /* fewer than 8 bytes */
#define PZ_OUT_OF_RESOURCES 3 /* a picture too large, or memory that cannot be had */
#define PZ_OUT_OF_MEMORY 4
#define PZ_MEMORY_STREAM 5
#define PZ_INT_OVERFLOW 6
#define PZ_RANGE_ERROR 7
#define PZ_LIST_INDEX 8
#define PZ_TOO_MANY_COLORS 9 /* more than four colours: the text gives the count */
#define PZ_NOT_A_LEVEL 10    /* a pixel that is none of the four greys */
#define PZ_WRITE_ERROR 11
#define PZ_CANCELLED 12
#define PZ_INVALID_ARGUMENT 13

/* Layouts. */
#define PZ_LAYOUT_RLE 0
#define PZ_LAYOUT_PACKED 1

/* Dithering for pz_reduce. */
#define PZ_DITHER_NONE 0
#define PZ_DITHER_FLOYD_STEINBERG 1
#define PZ_DITHER_ATKINSON 2
#define PZ_DITHER_BAYER 3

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
 * white by their alpha, by luminance in linear light, with the given dithering:
 * width*height bytes. */
PZ_API int pz_reduce(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int dither,
                     uint8_t** indexes);

/* What `pallarizer-cli info --json` says of a file (without its name), as one line of
 * JSON, NUL-terminated. */
PZ_API int pz_info_json(const uint8_t* file, size_t file_size, char** json);

/* The file as a C header with the array `name` (a C identifier), NUL-terminated;
 * source_name is named in its comment. */
PZ_API int pz_export_c(const uint8_t* file, size_t file_size, const char* name,
                       const char* source_name, char** header);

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
