#!/usr/bin/env bash
# Remakes the raster readers' corpus in this folder: small TIFF, BMP, GIF,
# PCX and DCX files written by libtiff's tools, ImageMagick, netpbm and
# Pillow, each beside the picture another reader makes of it (<stem>.pnm,
# or <stem>-<n>.pnm for the n-th image of a file with several).
#
# The pictures themselves are drawn here, deterministically, so that a
# second run writes the same files (as far as the tools' versions allow).
set -euo pipefail
cd "$(dirname "$0")"
rm -f -- *.tif *.bmp *.gif *.pcx *.dcx *.jpg *.pnm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source pictures: three bilevel pages of odd widths, a grey ramp, a
# colour picture, a picture of at most 256 colours, and ones of 2, 4 and
# 16 colours.
/usr/bin/python3 - "$work" <<'EOF'
import sys
out = sys.argv[1]
def pnm(name, magic, w, h, pixel):
    with open(f"{out}/{name}", "wb") as f:
        f.write(f"{magic}\n{w} {h}\n".encode())
        if magic == "P4":
            for y in range(h):
                row = bytearray((w + 7) // 8)
                for x in range(w):
                    if pixel(x, y):
                        row[x // 8] |= 0x80 >> (x % 8)
                f.write(row)
            return
        f.write(b"255\n")
        for y in range(h):
            for x in range(w):
                v = pixel(x, y)
                f.write(bytes(v if isinstance(v, tuple) else (v,)))
for k, (w, h) in enumerate([(173, 97), (64, 40), (9, 130)]):
    pnm(f"page{k + 1}.pbm", "P4", w, h, lambda x, y, k=k: ((x // (3 + k)) ^ (y // 5)) & 1 or (x * y + k) % 37 == 0)
pnm("grey.pgm", "P5", 61, 37, lambda x, y: (x * 4 + y * 3) % 256)
pnm("rgb.ppm", "P6", 61, 37, lambda x, y: ((x * 4) % 256, (y * 7) % 256, (x * y) % 256))
pnm("colours.ppm", "P6", 53, 29, lambda x, y: (((x // 4) * 40) % 256, ((y // 3) * 60) % 256, ((x + y) // 9) * 50 % 256))
palette16 = [(i * 17, 255 - i * 13, (i * 71) % 256) for i in range(16)]
pnm("sixteen.ppm", "P6", 45, 23, lambda x, y: palette16[(x // 3 + y // 2) % 16])
pnm("four.ppm", "P6", 45, 23, lambda x, y: palette16[(x // 5 + y // 4) % 4])
pnm("two.ppm", "P6", 45, 23, lambda x, y: (0, 0, 0) if (x // 2 + y // 3) % 2 else (255, 255, 255))
EOF

# --- TIFF: libtiff's tiffcp over pnmtotiff's pages, in both byte orders.
for p in 1 2 3; do
    pnmtotiff < "$work/page$p.pbm" > "$work/page$p.tif" 2>/dev/null
    cp "$work/page$p.pbm" "tiff-bilevel-$p.pnm"
done
tiffcp "$work/page1.tif" "$work/page2.tif" "$work/page3.tif" "$work/pages.tif"
for c in none packbits g3 g3:2d g4; do
    for order in B L; do
        tiffcp -c "$c" "-$order" "$work/pages.tif" "tiff-bilevel-${c/:/-}-$order.tif"
    done
done
tiffcp -c g4 -f lsb2msb -L "$work/pages.tif" tiff-bilevel-g4-lsb2msb-L.tif
# Strips of 16 rows, each coded on its own.
for c in packbits g3 g4; do
    tiffcp -c "$c" -r 16 -L "$work/pages.tif" "tiff-bilevel-$c-strips-L.tif"
done
# The same pages stored white-is-zero, as scanners and fax programs store them.
for p in 1 2 3; do
    pnmtotiff -miniswhite < "$work/page$p.pbm" > "$work/white$p.tif" 2>/dev/null
done
tiffcp "$work/white1.tif" "$work/white2.tif" "$work/white3.tif" "$work/white.tif"
for c in none packbits g4; do
    tiffcp -c "$c" -L "$work/white.tif" "tiff-bilevel-white-$c-L.tif"
done
pnmtotiff < "$work/grey.pgm" > "$work/grey.tif" 2>/dev/null
cp "$work/grey.pgm" tiff-grey.pnm
tiffcp -c none -B "$work/grey.tif" tiff-grey-none-B.tif
tiffcp -c packbits -r 7 -L "$work/grey.tif" tiff-grey-packbits-L.tif
pnmtotiff < "$work/rgb.ppm" > "$work/rgb.tif" 2>/dev/null
cp "$work/rgb.ppm" tiff-rgb.pnm
tiffcp -c none -r 5 -L "$work/rgb.tif" tiff-rgb-none-L.tif
tiffcp -c packbits -B "$work/rgb.tif" tiff-rgb-packbits-B.tif
for c in lzw zip jpeg; do
    tiffcp -c "$c" "$work/rgb.tif" "tiff-rgb-unsupported-$c.tif"
done
# Orientation 6 (the picture turned a quarter) and a resolution without unit.
tiffcp -c none -L "$work/grey.tif" tiff-grey-orientation6.tif
tiffset -s 274 6 tiff-grey-orientation6.tif
convert "$work/grey.pgm" -units Undefined -density 150x75 -compress None tiff-grey-nounit.tif
# Palettes of 256 and of 16 colours.
pnmtotiff -indexbits=8 < "$work/colours.ppm" > tiff-palette8.tif 2>/dev/null
pnmtotiff -indexbits=4 < "$work/sixteen.ppm" > tiff-palette4.tif 2>/dev/null
cp "$work/colours.ppm" tiff-palette8.pnm
cp "$work/sixteen.ppm" tiff-palette4.pnm
# Colour with one extra sample (alpha), uncompressed and PackBits-coded.
/usr/bin/python3 - "$work" <<'EOF'
import sys
from PIL import Image
out = sys.argv[1]
im = Image.open(f"{out}/rgb.ppm").convert("RGBA")
im.putalpha(Image.new("L", im.size, 128))
im.save(f"{out}/rgba.tif", "TIFF")
EOF
tiffcp -c none -L "$work/rgba.tif" tiff-rgba-none-L.tif
tiffcp -c packbits -L "$work/rgba.tif" tiff-rgba-packbits-L.tif
cp "$work/rgb.ppm" tiff-rgba-none-L.pnm

# --- BMP: netpbm's ppmtobmp, ImageMagick and Pillow; bmptopnm reads them back.
ppmtobmp -bpp 1 "$work/two.ppm" > bmp-1bit.bmp 2>/dev/null
ppmtobmp -bpp 4 "$work/sixteen.ppm" > bmp-4bit.bmp 2>/dev/null
ppmtobmp -bpp 8 "$work/colours.ppm" > bmp-8bit.bmp 2>/dev/null
ppmtobmp -bpp 24 "$work/rgb.ppm" > bmp-24bit.bmp 2>/dev/null
ppmtobmp -os2 -bpp 8 "$work/colours.ppm" > bmp-core-8bit.bmp 2>/dev/null
ppmtobmp -os2 -bpp 24 "$work/rgb.ppm" > bmp-core-24bit.bmp 2>/dev/null
convert "$work/rgb.ppm" bmp:bmp-v5-24bit.bmp
convert "$work/rgb.ppm" -define bmp:subtype=RGB565 bmp:bmp-16bit.bmp
/usr/bin/python3 - "$work" <<'EOF'
import struct, sys
from PIL import Image
out = sys.argv[1]
Image.open(f"{out}/two.ppm").convert("1").save("bmp-pillow-1bit.bmp")
Image.open(f"{out}/colours.ppm").convert("P", palette=Image.ADAPTIVE).save("bmp-pillow-8bit.bmp")
Image.open(f"{out}/rgb.ppm").save("bmp-pillow-24bit.bmp")
Image.open(f"{out}/rgb.ppm").convert("RGBA").save("bmp-32bit.bmp")

# The 108-byte header: ImageMagick's 124-byte one less its last four fields.
v5 = bytearray(open("bmp-v5-24bit.bmp", "rb").read())
v4 = v5[:14 + 108] + v5[14 + 124:]
struct.pack_into("<I", v4, 2, len(v4))
struct.pack_into("<I", v4, 10, struct.unpack_from("<I", v4, 10)[0] - 16)
struct.pack_into("<I", v4, 14, 108)
open("bmp-v4-24bit.bmp", "wb").write(v4)

# Run-length coding, which none of the tools writes in a form bmptopnm
# reads: runs of one colour, an end of line after every row and the end of
# the bitmap, over the 4- and 8-bit files' pixels and palettes.
def runLengthCoded(source, bits, target):
    bmp = open(source, "rb").read()
    w, h = struct.unpack_from("<ii", bmp, 18)
    start = struct.unpack_from("<I", bmp, 10)[0]
    stride = ((bits * w + 31) // 32) * 4
    coded = bytearray()
    for y in range(h):
        row = bmp[start + y * stride:start + y * stride + stride]
        if bits == 4:
            pixels = [(row[x // 2] >> (4 if x % 2 == 0 else 0)) & 15 for x in range(w)]
        else:
            pixels = list(row[:w])
        x = 0
        while x < w:
            n = 1
            while x + n < w and n < 255 and pixels[x + n] == pixels[x]:
                n += 1
            coded += bytes([n, pixels[x] << 4 | pixels[x] if bits == 4 else pixels[x]])
            x += n
        coded += bytes([0, 0])
    coded += bytes([0, 1])
    header = bytearray(bmp[:start])
    struct.pack_into("<I", header, 2, len(header) + len(coded))
    struct.pack_into("<I", header, 30, 2 if bits == 4 else 1)
    struct.pack_into("<I", header, 34, len(coded))
    open(target, "wb").write(header + coded)
runLengthCoded("bmp-4bit.bmp", 4, "bmp-rle4.bmp")
runLengthCoded("bmp-8bit.bmp", 8, "bmp-rle8.bmp")

# A bitmap array: an icon, a bitmap, a pointer, a second bitmap. Each entry
# is an array header followed by a file whose data offset counts from the
# start of the whole stream.
def icon(signature):
    return signature + struct.pack("<IHHI", 26, 0, 0, 26) + struct.pack("<IHHHH", 12, 8, 16, 1, 1) + bytes(6)
entries = [icon(b"IC"), open("bmp-4bit.bmp", "rb").read(), icon(b"PT"), open("bmp-core-24bit.bmp", "rb").read()]
stream = b""
for i, payload in enumerate(entries):
    at = len(stream)
    body = bytearray(payload)
    if body[:2] == b"BM":
        struct.pack_into("<I", body, 10, struct.unpack_from("<I", body, 10)[0] + at + 14)
    last = i == len(entries) - 1
    stream += b"BA" + struct.pack("<IIHH", 14, 0 if last else at + 14 + len(body), 0, 0) + bytes(body)
open("bmp-array.bmp", "wb").write(stream)
EOF
for f in bmp-1bit bmp-4bit bmp-8bit bmp-24bit bmp-core-8bit bmp-core-24bit bmp-rle8 bmp-rle4 bmp-v5-24bit \
         bmp-v4-24bit bmp-pillow-1bit bmp-pillow-8bit bmp-pillow-24bit; do
    bmptopnm "$f.bmp" > "$f.pnm" 2>/dev/null
done
bmptopnm bmp-4bit.bmp > bmp-array-1.pnm 2>/dev/null
bmptopnm bmp-core-24bit.bmp > bmp-array-2.pnm 2>/dev/null

# --- GIF: netpbm's ppmtogif, ImageMagick (two frames with their extensions
# and a comment) and Pillow; giftopnm reads them back.
ppmtogif "$work/colours.ppm" > gif-256.gif 2>/dev/null
ppmtogif -interlace "$work/colours.ppm" > gif-interlaced.gif 2>/dev/null
ppmtogif "$work/sixteen.ppm" > gif-16.gif 2>/dev/null
ppmtogif "$work/four.ppm" > gif-4.gif 2>/dev/null
ppmtogif "$work/two.ppm" > gif-2.gif 2>/dev/null
convert -comment "two frames" -delay 20 "$work/sixteen.ppm" "$work/four.ppm" -interlace GIF gif-frames.gif
/usr/bin/python3 -c "from PIL import Image; Image.open('$work/colours.ppm').convert('P').save('gif-pillow.gif')"
for f in gif-256 gif-interlaced gif-16 gif-4 gif-2 gif-pillow; do
    giftopnm "$f.gif" > "$f.pnm" 2>/dev/null
done
giftopnm -image=1 gif-frames.gif > gif-frames-1.pnm 2>/dev/null
giftopnm -image=2 gif-frames.gif > gif-frames-2.pnm 2>/dev/null

# --- PCX: netpbm's ppmtopcx in its plane layouts and Pillow; pcxtoppm reads
# them back. DCX: ImageMagick's three pages, read back page by page.
ppmtopcx "$work/two.ppm" > pcx-1x1.pcx 2>/dev/null
ppmtopcx -planes=2 "$work/four.ppm" > pcx-1x2.pcx 2>/dev/null
ppmtopcx "$work/sixteen.ppm" > pcx-1x4.pcx 2>/dev/null
ppmtopcx -packed "$work/sixteen.ppm" > pcx-4x1.pcx 2>/dev/null
ppmtopcx -8bit "$work/colours.ppm" > pcx-8x1.pcx 2>/dev/null
ppmtopcx -24bit "$work/rgb.ppm" > pcx-8x3.pcx 2>/dev/null
ppmtopcx -packed "$work/four.ppm" > pcx-2x1.pcx 2>/dev/null
/usr/bin/python3 -c "from PIL import Image; Image.open('$work/rgb.ppm').save('pcx-pillow-8x3.pcx'); Image.open('$work/colours.ppm').convert('P').save('pcx-pillow-8x1.pcx')"
for f in pcx-1x1 pcx-1x2 pcx-1x4 pcx-4x1 pcx-8x1 pcx-8x3 pcx-pillow-8x3 pcx-pillow-8x1; do
    pcxtoppm "$f.pcx" > "$f.pnm" 2>/dev/null
done
convert "$work/colours.ppm" "$work/two.ppm" "$work/rgb.ppm" dcx:dcx-3pages.dcx
for n in 0 1 2; do
    convert "dcx-3pages.dcx[$n]" "ppm:dcx-3pages-$((n + 1)).pnm"
done

# --- JFIF: cjpeg's processes (the JFIF reader's fuzzing seeds): baseline
# colour and grey, restart markers, progressive, arithmetic.
cjpeg -outfile jfif-baseline.jpg "$work/rgb.ppm"
cjpeg -grayscale -outfile jfif-grey.jpg "$work/grey.pgm"
cjpeg -restart 1B -outfile jfif-restart.jpg "$work/rgb.ppm"
cjpeg -progressive -outfile jfif-progressive.jpg "$work/rgb.ppm"
cjpeg -arithmetic -outfile jfif-arithmetic.jpg "$work/grey.pgm"
cjpeg -arithmetic -progressive -outfile jfif-arithmetic-progressive.jpg "$work/rgb.ppm"
