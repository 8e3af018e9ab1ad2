# Makes the images the FO pages show, and beside each the pixels Pillow
# reads from it as 8-bit grey values (one byte a pixel, rows top-down).
import sys
from PIL import Image

folder = sys.argv[1]
# Grey values in an RGB image: FOP keeps those uncompressed. FOP's grey
# conversion writes a few values one lower; they are left out, so that the
# document holds the source's pixels.
MOVED_BY_FOP = {19, 31, 38, 62, 76, 124, 125, 152, 248, 250}


def kept(v):
    while v in MOVED_BY_FOP:
        v += 1
    return v


grey = Image.new('RGB', (40, 30))
grey.putdata([(v, v, v) for v in (kept((x * 6 + y * 3) % 256) for y in range(30) for x in range(40))])
grey.save(folder + '/grey.png')
bits = Image.new('1', (64, 48), 1)
bits.putdata([0 if ((x // 8 + y // 6) % 2) else 1 for y in range(48) for x in range(64)])
bits.save(folder + '/bits.tif', compression='group4')
for name in ('grey.png', 'bits.tif'):
    image = Image.open(folder + '/' + name).convert('L')
    with open(folder + '/' + name + '.grey', 'wb') as out:
        out.write(bytes([image.width >> 8, image.width & 255, image.height >> 8, image.height & 255]))
        out.write(image.tobytes())
