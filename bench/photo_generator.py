#!/usr/bin/env python3
"""Synthetic photos and scans of business cards with truth JSON, for measuring the card finder.

usage: photo_generator.py --seed N --count K --out DIR [--megapixels M] [--kinds desk,flatbed,scan,cropped,empty]
writes DIR/p-<seed>-<i>.jpg and DIR/p-<seed>-<i>.json; an image depends only on seed and i (given the same kinds
and megapixels). Kinds: desk (phone photo of 1-4 cards among other things on a desk, M megapixels, 12 unless
told), flatbed (A4 page at 300 dpi), scan (one card from a sheet-fed scanner, its dark margin left on), cropped
(just the card), empty (a desk photo without cards).
Truth: {"kind", "orientation": EXIF orientation (1 if none), "cards": [{"corners", "layout", "mm", "fields"}]}.
Corners are in the displayed image's pixels (after the EXIF turn; the image spans 0..width and 0..height), in the
card's reading order: top-left, top-right, bottom-right, bottom-left as its text reads. "mm" is the card's width
and height as it reads; "fields" its printed fields keyed "1".."15", as card_generator_b.py gives them.
"""
import argparse, json, math, os, random, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import card_generator_b as cg  # first: it restarts under /usr/bin/python3 when this interpreter has no Pillow
import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter
from score_finder import intersection, signed_area

KINDS = {"desk": 50, "flatbed": 15, "scan": 15, "cropped": 10, "empty": 10}
FACE_DPI = 400  # card_generator_b draws its faces at 400 dpi
PERSPECTIVE, BILINEAR = Image.Transform.PERSPECTIVE, Image.Resampling.BILINEAR
# card sizes in mm (width, height as the card reads) with their weights; portrait and square cards are rarer
SIZES = {False: ([(91, 55), (89, 51), (85, 55), (90, 50), (55, 55), (55, 91)], [60, 10, 10, 8, 6, 6]),
         True: ([(55, 91), (51, 89), (55, 85), (50, 90), (55, 55)], [12, 2, 2, 2, 2])}  # True: vertical columns


# ---------- plane geometry: 3x3 homographies acting on rows of points ----------
def mat(*rows):
    return np.array(rows, float)

def move(x, y):
    return mat([1, 0, x], [0, 1, y], [0, 0, 1])

def scale(sx, sy=None):
    return mat([sx, 0, 0], [0, sx if sy is None else sy, 0], [0, 0, 1])

def turn(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return mat([c, -s, 0], [s, c, 0], [0, 0, 1])

def rect(w, h):
    return [(0, 0), (w, 0), (w, h), (0, h)]

def place(w, h, cx, cy, deg):
    """Takes a w x h rectangle to centre cx, cy, turned by deg."""
    return move(cx, cy) @ turn(deg) @ move(-w / 2, -h / 2)

def project(h, pts):
    p = np.c_[np.asarray(pts, float), np.ones(len(pts))] @ h.T
    return p[:, :2] / p[:, 2:]

def in_front(h, pts):
    return bool(((np.c_[np.asarray(pts, float), np.ones(len(pts))] @ h.T)[:, 2] > 0).all())

def inside(quad, w, h, margin):
    return bool((quad.min(0) >= margin).all() and quad[:, 0].max() <= w - margin and quad[:, 1].max() <= h - margin)

def coeffs(h):
    """Pillow's perspective data: the inverse map, output pixel to input pixel."""
    inv = np.linalg.inv(h)
    return tuple((inv / inv[2, 2]).ravel()[:8])


# ---------- drawing ----------
def paste(canvas, obj, hom, fill):
    """Draws RGBA picture obj onto canvas through hom (obj pixels to canvas pixels); fill is obj's edge colour,
    so that the blend at the outline does not darken."""
    quad = project(hom, rect(*obj.size))
    x0, y0 = np.floor(quad.min(0) - 1).astype(int).clip(0)
    x1, y1 = np.minimum(np.ceil(quad.max(0) + 1).astype(int), canvas.size)
    if x1 <= x0 or y1 <= y0:
        return
    k = math.sqrt(abs(signed_area(quad)) / (obj.width * obj.height))
    if k < 0.7:  # shrink first: the perspective transform samples without averaging
        small = obj.resize((max(1, round(obj.width * k * 1.3)), max(1, round(obj.height * k * 1.3))), Image.Resampling.LANCZOS)
        hom, obj = hom @ scale(obj.width / small.width, obj.height / small.height), small
    padded = Image.new("RGBA", (obj.width + 2, obj.height + 2), tuple(fill) + (0,))
    padded.paste(obj, (1, 1))  # a clear border, so that the outline comes out smooth instead of stepped
    obj, hom = padded, hom @ move(-1, -1)
    data, size = coeffs(move(-x0, -y0) @ hom), (x1 - x0, y1 - y0)
    rgb = obj.convert("RGB").transform(size, PERSPECTIVE, data, BILINEAR, fillcolor=fill)
    canvas.paste(rgb, (x0, y0), obj.getchannel("A").transform(size, PERSPECTIVE, data, BILINEAR, fillcolor=0))

def shade(canvas, quad, blur, strength):
    """Darkens canvas under polygon quad (canvas pixels) by strength, softened by a Gaussian blur."""
    m = 3 * blur + 2
    x0, y0 = np.floor(quad.min(0) - m).astype(int).clip(0)
    x1, y1 = np.minimum(np.ceil(quad.max(0) + m).astype(int), canvas.size)
    if x1 <= x0 or y1 <= y0:
        return
    mask = Image.new("L", (x1 - x0, y1 - y0), 255)
    ImageDraw.Draw(mask).polygon([(x - x0, y - y0) for x, y in quad], fill=round(255 * (1 - strength)))
    box = (x0, y0, x1, y1)
    canvas.paste(ImageChops.multiply(canvas.crop(box), mask.filter(ImageFilter.GaussianBlur(blur)).convert("RGB")), box)

def cut(img, ppm, radius=0.0, ellipse=False):
    """Gives img (RGB) an alpha channel of its outline: a rectangle, with rounded corners of radius mm, or an ellipse."""
    mask = Image.new("L", img.size, 0)
    box = [0, 0, img.width - 1, img.height - 1]
    if ellipse:
        ImageDraw.Draw(mask).ellipse(box, fill=255)
    else:
        ImageDraw.Draw(mask).rounded_rectangle(box, radius=radius * ppm, fill=255)
    img.putalpha(mask)
    return img

def smooth(nrng, h, w, cell):
    """Value noise in 0..1: random values about cell pixels apart, smoothly interpolated."""
    g = nrng.random((max(2, h // cell + 2), max(2, w // cell + 2)), dtype=np.float32)
    return np.asarray(Image.fromarray(g).resize((w, h), Image.Resampling.BICUBIC))

def prose(dr, rng, box, px, ink):
    """Lines of made-up words filling box: print that is not a business card's."""
    x0, y0, x1, y1 = box
    font, y = cg.F(cg.weight(rng, cg.family(rng, "latin", "sans"), "body"), px), y0
    while y + px <= y1:
        words, limit = [], (x1 - x0) * (rng.uniform(0.2, 0.9) if rng.random() < 0.15 else 1)
        while True:
            word = "".join(rng.choice("etaoinshrdlucmfwypvbgk") for _ in range(rng.randint(1, 10)))
            if font.getlength(" ".join(words + [word])) > limit:
                break
            words.append(word)
        dr.text((x0, y), " ".join(words), font=font, fill=ink)
        y += px * (3 if rng.random() < 0.1 else 1.5)


# ---------- what lies in the pictures ----------
def colours(rng, tinted):
    """Paper, ink and accent: mostly white stock as card_generator_b picks it, else pastel or dark stock."""
    r = rng.random()
    if r < tinted * 0.3:  # dark stock printed in light ink
        return (rng.choice([(25, 35, 70), (22, 22, 24), (75, 20, 30), (20, 60, 45)]), (238, 238, 232),
                rng.choice([(215, 180, 90), (200, 200, 205)]))
    ink, brand = rng.choice([(20, 20, 20), (35, 35, 40), (10, 10, 10), (25, 30, 60)]), rng.choice(cg.BRAND)
    if r < tinted:
        return rng.choice([(220, 232, 245), (250, 240, 205), (245, 225, 228), (225, 240, 225), (228, 228, 228)]), ink, brand
    base = rng.randint(238, 252)
    return (min(255, base + rng.randint(0, 4)), base, max(0, base - rng.randint(0, 10))), ink, brand

def card(rng, tinted):
    """One card face as an RGBA picture at 400 dpi, drawn by card_generator_b's data and layout code (without its
    scanner look), with its truth and paper colour. Those layouts take the face's size from the module's W and H,
    so these are set to this card's size while it is drawn and put back after, for other users of that module."""
    layout = rng.choices(["horizontal", "english", "vertical"], [70, 15, 15])[0]
    vertical = layout == "vertical"
    wmm, hmm = rng.choices(*SIZES[vertical])[0]
    w, h = round(wmm / 25.4 * FACE_DPI), round(hmm / 25.4 * FACE_DPI)
    d, info = cg.make_data(rng, layout)
    paper, ink, brand = colours(rng, tinted)
    saved = cg.W, cg.H
    cg.W, cg.H = (h, w) if vertical else (w, h)
    try:
        face = (cg.vertical(rng, d, info, paper, ink, brand) if vertical
                else cg.horizontal(rng, d, info, layout == "english", paper, ink, brand))
    finally:
        cg.W, cg.H = saved
    assert face.size == (w, h), (face.size, w, h)
    face = cut(face, FACE_DPI / 25.4, rng.uniform(2, 4) if rng.random() < 0.1 else 0)
    return face, {"layout": layout, "mm": [wmm, hmm], "fields": {str(k): d[k] for k in sorted(d)}}, paper

THINGS = {"sheet": 30, "receipt": 12, "sticky": 12, "notebook": 14, "phone": 14, "coaster": 10, "pen": 8}

def thing(rng, nrng, name, ppm):
    """Something else on a desk, drawn at ppm pixels per mm: (RGBA picture, edge colour, height in mm)."""
    new = lambda wmm, hmm, col: (Image.new("RGB", (round(wmm * ppm), round(hmm * ppm)), col), col)
    if name in ("sheet", "receipt"):  # A4 or A5 paper, or a till receipt, mostly printed
        wmm, hmm = (80, rng.uniform(140, 260)) if name == "receipt" else rng.choice([(210, 297), (210, 297), (148, 210)])
        img, col = new(wmm, hmm, tuple(rng.randint(236, 252) for _ in range(3)))
        m, px = (5, 2.6) if name == "receipt" else (rng.uniform(15, 25), rng.uniform(2.8, 3.6))
        if rng.random() < 0.8:
            prose(ImageDraw.Draw(img), rng, [m * ppm, m * ppm, (wmm - m) * ppm, (hmm - m) * ppm], px * ppm, (40, 40, 45))
        return cut(img, ppm), col, 0.2
    if name == "sticky":  # a square note with a few scribbled lines
        img, col = new(76, 76, rng.choice([(250, 235, 120), (250, 190, 200), (190, 235, 170), (170, 215, 245)]))
        dr, ink = ImageDraw.Draw(img), rng.choice([(30, 40, 120), (20, 20, 20)])
        for row in range(rng.randint(1, 4)):
            y, x, pts = (14 + row * 14) * ppm, 8 * ppm, []
            while x < rng.uniform(30, 68) * ppm:
                pts.append((x, y + rng.uniform(-2.5, 2.5) * ppm))
                x += rng.uniform(0.8, 2.5) * ppm
            if len(pts) > 1:
                dr.line(pts, fill=ink, width=max(1, round(0.6 * ppm)), joint="curve")
        return cut(img, ppm), col, 0.2
    if name == "notebook":  # a closed notebook: plain cover, maybe a label and an elastic band
        wmm, hmm = rng.choice([(148, 210), (182, 257), (210, 297)])
        img, col = new(wmm, hmm, rng.choice([(30, 40, 80), (150, 30, 35), (25, 25, 25), (180, 150, 110), (40, 90, 70)]))
        dr = ImageDraw.Draw(img)
        if rng.random() < 0.5:
            dr.rectangle([0.2 * wmm * ppm, 0.15 * hmm * ppm, 0.8 * wmm * ppm, 0.3 * hmm * ppm], fill=(235, 232, 225))
        if rng.random() < 0.5:
            dr.rectangle([(wmm - 25) * ppm, 0, (wmm - 19) * ppm, hmm * ppm], fill=(15, 15, 15))
        return cut(img, ppm, 3), col, 8
    if name == "phone":  # face down (plain back) or face up with a lit home screen
        img, col = new(71, 147, rng.choice([(20, 20, 22), (205, 205, 210), (60, 70, 90)]))
        dr = ImageDraw.Draw(img)
        if rng.random() < 0.6:
            dr.rounded_rectangle([3 * ppm, 3 * ppm, 68 * ppm, 144 * ppm], radius=6 * ppm, fill=(15, 15, 20))
            if rng.random() < 0.5:
                for r in range(6):
                    for c in range(4):
                        x, y = (8 + c * 15) * ppm, (20 + r * 18) * ppm
                        dr.rounded_rectangle([x, y, x + 10 * ppm, y + 10 * ppm], radius=2.5 * ppm,
                                             fill=tuple(rng.randint(40, 250) for _ in range(3)))
        return cut(img, ppm, 9), col, 8
    if name == "coaster":  # cork, round or square
        img, col = new(95, 95, (185, 145, 100))
        a = np.asarray(img, np.float32) * (0.8 + 0.4 * smooth(nrng, img.height, img.width, 2))[..., None]
        return cut(Image.fromarray(a.clip(0, 255).astype(np.uint8)), ppm, 8, rng.random() < 0.5), col, 4
    img, col = new(145, 9, rng.choice([(20, 40, 140), (20, 20, 20), (200, 30, 30), (230, 230, 230)]))  # a pen
    return cut(img, ppm, 4.5), col, 9

def desk_surface(rng, nrng, w, h, ppm):
    """A desk top w x h pixels at ppm pixels per mm: wood, cloth, a dark (cutting) mat or a light table."""
    kind = rng.choice(["wood", "wood", "cloth", "mat", "light"])
    y, x = np.arange(h, dtype=np.float32)[:, None] / ppm, np.arange(w, dtype=np.float32)[None, :] / ppm  # mm
    low = smooth(nrng, h, w, max(4, int(60 * ppm)))
    if kind == "wood":  # planks along x: bent grain rings, fine streaks, dark seams
        col = rng.choice([(150, 100, 60), (190, 140, 90), (110, 70, 45), (205, 170, 125), (90, 60, 40)])
        plank = rng.uniform(90, 180)
        board = y // plank
        rings = 0.5 + 0.5 * np.sin(2 * np.pi * (y + low * rng.uniform(4, 14)) / rng.uniform(2, 7) + board * 1.7)
        streak = np.asarray(Image.fromarray(nrng.random((h, max(2, w // max(2, int(25 * ppm)))), dtype=np.float32))
                            .resize((w, h), BILINEAR))
        v = 1 - 0.2 * rings ** 3 - 0.12 * streak + 0.1 * ((board * 0.618) % 1 - 0.5)
        v = np.where(y % plank < 0.5, 0.55, v)
    elif kind == "cloth":  # woven threads, each a little lighter or darker, over and under in turn
        col = rng.choice([(70, 80, 110), (150, 140, 120), (95, 95, 95), (60, 90, 70), (160, 60, 60)])
        p = rng.uniform(1.2, 3)
        rows, cols = (y // p).astype(int), (x // p).astype(int)
        shade_r, shade_c = nrng.uniform(0.85, 1, rows.max() + 1)[rows], nrng.uniform(0.85, 1, cols.max() + 1)[cols]
        v = np.where((rows + cols) % 2 == 0, shade_r * (0.75 + 0.25 * np.sin(np.pi * (y % p) / p)),
                     shade_c * (0.75 + 0.25 * np.sin(np.pi * (x % p) / p)))
    elif kind == "mat":  # dark, maybe with a cutting mat's grid every 10 mm (every 50 mm bolder)
        col = rng.choice([(40, 70, 55), (35, 35, 38), (25, 40, 70), (50, 50, 50)])
        v = 0.95 + 0.1 * low
        if rng.random() < 0.5:
            v = np.where((x % 10 < 0.25) | (y % 10 < 0.25), 1.6, v)
            v = np.where((x % 50 < 0.5) | (y % 50 < 0.5), 1.9, v)
    else:  # light laminate or a white table
        col = rng.choice([(235, 235, 232), (225, 222, 215), (245, 245, 245), (215, 218, 222)])
        v = 0.97 + 0.05 * low + 0.02 * smooth(nrng, h, w, 3)
    return Image.fromarray((v[..., None] * np.array(col, np.float32)).clip(0, 255).astype(np.uint8))

def camera(rng, w, h, view):
    """Homography from desk mm (origin where the camera looks) to photo pixels: a phone's main lens looking at the
    desk from up to 35 degrees off straight down, from a distance that shows about view mm across the long side."""
    f = max(w, h) * rng.uniform(0.7, 0.85)
    a = math.radians(rng.uniform(0, 35))
    roll = rng.uniform(-12, 12) if rng.random() < 0.8 else rng.uniform(-180, 180)
    r = turn(roll) @ mat([1, 0, 0], [0, math.cos(a), -math.sin(a)], [0, math.sin(a), math.cos(a)]) @ turn(rng.uniform(0, 360))
    return mat([f, 0, w / 2], [0, f, h / 2], [0, 0, 1]) @ np.c_[r[:, 0], r[:, 1], (0, 0, view * f / max(w, h))]


# ---------- finishing: light, focus, sensor ----------
def light(rng, size, amount, cast=False):
    """Multiplier for uneven light, made at 1/16 of size and enlarged: a gradient, a vignette, a white balance a
    little off and, with cast, the soft shadow of something outside the picture."""
    w, h = max(2, size[0] // 16), max(2, size[1] // 16)
    y, x = np.ogrid[-1:1:h * 1j, -1:1:w * 1j]
    t = rng.uniform(0, 2 * math.pi)
    f = (1 - amount * rng.uniform(0.05, 0.3) * (1 + x * math.cos(t) + y * math.sin(t)) / 2) \
        * (1 - amount * rng.uniform(0.05, 0.35) * (x * x + y * y) / 2)
    if cast:
        m, cx, cy = Image.new("L", (w, h), 0), rng.choice([0, w]), rng.uniform(0, h)
        if rng.random() < 0.5:
            cx, cy = rng.uniform(0, w), rng.choice([0, h])
        rx, ry = rng.uniform(0.2, 0.6) * w, rng.uniform(0.2, 0.6) * h
        ImageDraw.Draw(m).ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=255)
        f = f * (1 - rng.uniform(0.15, 0.4) * np.asarray(m.filter(ImageFilter.GaussianBlur(w * rng.uniform(0.03, 0.08)))) / 255)
    tint = 1 - amount * np.array([rng.uniform(0, 0.06) for _ in range(3)])
    return Image.fromarray((f[..., None] * tint * 255).clip(0, 255).astype(np.uint8)).resize(size, BILINEAR)

def finish(img, rng, nrng, blur, sigma, amount=0.0, cast=False):
    """Uneven light (by amount), defocus blur of radius blur px and Gaussian sensor noise of sigma levels."""
    if amount:
        img = ImageChops.multiply(img, light(rng, img.size, amount, cast))
    a = np.array(img.filter(ImageFilter.GaussianBlur(blur)))
    for y in range(0, a.shape[0], 512):  # in bands, to keep a 100 MP photo's float copy small
        band = a[y:y + 512]
        band[...] = (band + nrng.standard_normal(band.shape, np.float32) * sigma + 0.5).clip(0, 255)
    return Image.fromarray(a)


# ---------- the kinds of picture: each returns (image as displayed, cards, save options) ----------
def desk(rng, nrng, megapixels, n_cards):
    """A phone photo: cards and other things on a desk, under uneven light, seen through a tilted camera."""
    long = round(math.sqrt(megapixels * 1e6 * 4 / 3))
    w, h = (round(long * 3 / 4), long) if rng.random() < 0.5 else (long, round(long * 3 / 4))
    faces = [card(rng, 0.2) for _ in range(n_cards)]
    view = rng.uniform(130, 330) * (1 + 0.25 * (n_cards - 1)) if n_cards else rng.uniform(250, 600)
    gap, margin = rng.uniform(1, 25), 0.02 * min(w, h)
    for _ in range(12):  # widen the view until every card fits
        cam = camera(rng, w, h, view)
        inv, placed = np.linalg.inv(cam), []  # placed: (face, truth, paper, face to desk, outline grown by gap/2)
        for face, truth, paper in faces:
            wmm, hmm = truth["mm"]
            for _ in range(200):
                c = project(inv, [(rng.uniform(0, w), rng.uniform(0, h))])[0]
                deg = rng.uniform(0, 360) if rng.random() < 0.5 else rng.randrange(4) * 90 + rng.uniform(-8, 8)
                grown = project(place(wmm + gap, hmm + gap, *c, deg), rect(wmm + gap, hmm + gap))
                if inside(project(cam, project(place(wmm, hmm, *c, deg), rect(wmm, hmm))), w, h, margin) \
                        and all(intersection(grown, p[4]) <= 0 for p in placed):
                    to_desk = place(wmm, hmm, *c, deg) @ scale(wmm / face.width, hmm / face.height)
                    placed.append((face, truth, paper, to_desk, grown))
                    break
        if len(placed) == n_cards:
            break
        view *= 1.2
    ppm = max(w, h) / view  # pixels per mm where the camera looks
    ppo = min(max(ppm, 3), 14)  # resolution of the other things' pictures
    things = []  # (picture, edge colour, height, picture to desk, outline on the desk)
    for k in range(rng.randint(2, 5) if not n_cards else rng.choices([0, 1, 2, 3, 4], [15, 30, 30, 15, 10])[0]):
        name = "sheet" if not n_cards and k == 0 else rng.choices(*zip(*THINGS.items()))[0]
        img, col, height = thing(rng, nrng, name, ppo)
        wmm, hmm = img.width / ppo, img.height / ppo
        for _ in range(50):
            c = project(inv, [(rng.uniform(-0.15, 1.15) * w, rng.uniform(-0.15, 1.15) * h)])[0]
            deg = rng.uniform(0, 360)
            outline = project(place(wmm + 6, hmm + 6, *c, deg), rect(wmm + 6, hmm + 6))
            if in_front(cam, outline) and (height < 2 or all(intersection(outline, p[4]) <= 0 for p in placed)):
                things.append((img, col, height, place(wmm, hmm, *c, deg) @ scale(1 / ppo), outline))
                break
    corners = project(inv, [(-0.02 * w, -0.02 * h), (1.02 * w, -0.02 * h), (1.02 * w, 1.02 * h), (-0.02 * w, 1.02 * h)])
    (x0, y0), (x1, y1) = corners.min(0), corners.max(0)
    ppt = min(ppm, 2800 / max(x1 - x0, y1 - y0))  # the desk's texture is coarser than the photo where it is near
    tex = desk_surface(rng, nrng, math.ceil((x1 - x0) * ppt), math.ceil((y1 - y0) * ppt), ppt)
    photo = tex.transform((w, h), PERSPECTIVE, coeffs(cam @ move(x0, y0) @ scale(1 / ppt)), BILINEAR)
    lamp, dark = turn(rng.uniform(0, 360))[:2, 0] * rng.uniform(0.4, 1.2), rng.uniform(0.15, 0.45)
    def put(img, col, height, to_desk, strength):  # its shadow first, offset away from the lamp, then the thing
        outline = project(to_desk, rect(*img.size))
        quad = project(cam, outline + lamp * (0.5 + 0.8 * height))
        local = math.sqrt(abs(signed_area(quad)) / abs(signed_area(outline)))  # pixels per mm there
        shade(photo, quad, max(0.8, (0.6 + 0.5 * height) * local), strength)
        paste(photo, img, cam @ to_desk, col)
    for img, col, height, to_desk, _ in things:
        if height < 2:
            put(img, col, height, to_desk, dark * 0.5)
    for face, _, paper, to_desk, _ in placed:
        put(face, paper, 0.3, to_desk, dark * 0.8)
    for img, col, height, to_desk, _ in things:
        if height >= 2:
            put(img, col, height, to_desk, dark)
    photo = finish(photo, rng, nrng, rng.uniform(0.3, 1.4) * long / 4000, rng.uniform(2, 6), 1.0, rng.random() < 0.4)
    cards = [{"corners": project(cam @ a, rect(*f.size)), **t} for f, t, _, a, _ in placed]
    orientation = rng.choice([6, 6, 8]) if h > w and rng.random() < 0.5 else 1
    return photo, cards, dict(quality=rng.randint(80, 95), orientation=orientation)

def flatbed(rng, nrng):
    """An A4 page at 300 dpi with 1-4 cards laid a little askew on the glass under the white lid."""
    w, h, ppm = 2480, 3508, 300 / 25.4
    tint = np.array([rng.uniform(-2, 2) for _ in range(3)], np.float32)
    lid = rng.uniform(238, 250) + 3 * smooth(nrng, h, w, 400)[..., None] + tint
    page = Image.fromarray(lid.clip(0, 255).astype(np.uint8))
    if rng.random() < 0.3:  # the glass's dark border along one edge
        edge = rng.uniform(8, 30)
        ImageDraw.Draw(page).rectangle([0, 0, w, edge] if rng.random() < 0.5 else [0, 0, edge, h], fill=(60, 60, 60))
    lamp, blur, dark = turn(rng.choice([90, 270, 0]))[:2, 0] * rng.uniform(2, 5), rng.uniform(1.5, 3), rng.uniform(0.2, 0.45)
    cards, outlines = [], []
    for _ in range(rng.choices([1, 2, 3, 4], [35, 25, 20, 20])[0]):
        face, truth, paper = card(rng, 0.3)
        wmm, hmm = truth["mm"]
        for _ in range(200):
            deg = rng.uniform(-5, 5) + rng.choices([0, 90, 180, 270], [75, 8, 10, 7])[0]
            c = rng.uniform(0.1, 0.9) * w, rng.uniform(0.07, 0.93) * h
            quad = project(place(wmm * ppm, hmm * ppm, *c, deg), rect(wmm * ppm, hmm * ppm))
            grown = project(place((wmm + 3) * ppm, (hmm + 3) * ppm, *c, deg), rect((wmm + 3) * ppm, (hmm + 3) * ppm))
            if inside(quad, w, h, 30) and all(intersection(grown, o) <= 0 for o in outlines):
                shade(page, quad + lamp, blur, dark)
                hom = place(wmm * ppm, hmm * ppm, *c, deg) @ scale(wmm * ppm / face.width, hmm * ppm / face.height)
                paste(page, face, hom, paper)
                cards.append({"corners": quad, **truth})
                outlines.append(grown)
                break
    page = finish(page, rng, nrng, rng.uniform(0.5, 0.9), rng.uniform(1, 2.5), 0.1)
    return page, cards, dict(quality=rng.randint(85, 95), dpi=(300, 300))

def scan(rng, nrng):
    """One card from a sheet-fed scanner at 300 or 400 dpi, a little askew, with its uneven dark margin."""
    dpi = rng.choice([300, 300, 400])
    ppm = dpi / 25.4
    face, truth, paper = card(rng, 0.25)
    deg = rng.uniform(-3, 3) + rng.choices([0, 180, 90], [75, 15, 10])[0]
    to_page = turn(deg) @ scale(ppm * truth["mm"][0] / face.width, ppm * truth["mm"][1] / face.height)
    quad = project(to_page, rect(*face.size))
    (x0, y0), (x1, y1) = quad.min(0), quad.max(0)
    left, top = rng.uniform(2, 12) * ppm, rng.uniform(3, 15) * ppm
    w, h = round(x1 - x0 + left + rng.uniform(2, 12) * ppm), round(y1 - y0 + top + rng.uniform(3, 15) * ppm)
    y, x = np.ogrid[0:1:h * 1j, 0:1:w * 1j]
    dark = rng.uniform(8, 55) + rng.uniform(-15, 15) * x + rng.uniform(-15, 15) * y + 10 * smooth(nrng, h, w, 150)
    if rng.random() < 0.3:  # a streak from dust on the scanner's glass
        dark = dark + np.where(np.abs(np.arange(w) - rng.uniform(0, w)) < 1.5, rng.uniform(10, 40), 0)
    page = Image.fromarray(np.repeat(dark.clip(0, 255).astype(np.uint8)[..., None], 3, axis=2))
    hom = move(left - x0, top - y0) @ to_page
    paste(page, face, hom, paper)
    page = finish(page, rng, nrng, rng.uniform(0.5, 1.0), rng.uniform(2, 4))
    return page, [{"corners": project(hom, rect(*face.size)), **truth}], dict(quality=rng.randint(85, 95), dpi=(dpi, dpi))

def cropped(rng, nrng):
    """Just the card, maybe turned by quarters, with at most a 2 px sliver of what was around it on some sides;
    its truth corners are the image's corners, in the card's reading order."""
    face, truth, paper = card(rng, 0.25)
    ppm = rng.uniform(150, 400) / 25.4
    cw, ch = round(truth["mm"][0] * ppm), round(truth["mm"][1] * ppm)
    q = rng.choices([0, 90, 180, 270], [70, 10, 10, 10])[0]
    bw, bh = (ch, cw) if q in (90, 270) else (cw, ch)
    sl, st, sr, sb = (rng.choices([0, 1, 2], [60, 25, 15])[0] for _ in range(4))
    w, h = bw + sl + sr, bh + st + sb
    img = Image.new("RGB", (w, h), rng.choice([(30, 30, 30), (120, 90, 60), (200, 200, 200)]))
    hom = move(sl + bw / 2, st + bh / 2) @ turn(q) @ move(-cw / 2, -ch / 2) @ scale(cw / face.width, ch / face.height)
    paste(img, face, hom, paper)
    img = finish(img, rng, nrng, rng.uniform(0.3, 0.9), rng.uniform(1, 4), rng.uniform(0, 0.4))
    quad = project(hom, rect(*face.size))
    corners = [(round(x / w) * w, round(y / h) * h) for x, y in quad]
    assert np.abs(quad - corners).max() <= 2.01, quad  # the face must cover the image but for the slivers
    return img, [{"corners": corners, **truth}], dict(quality=rng.randint(80, 95))


def make_photo(seed, i, kinds, megapixels):
    rng = random.Random("photo-%d-%d" % (seed, i))
    nrng = np.random.default_rng(rng.getrandbits(64))
    kind = rng.choices(kinds, [KINDS[k] for k in kinds])[0]
    if kind in ("desk", "empty"):
        img, cards, opts = desk(rng, nrng, megapixels, 0 if kind == "empty" else rng.choices([1, 2, 3, 4], [40, 25, 15, 20])[0])
    else:
        img, cards, opts = {"flatbed": flatbed, "scan": scan, "cropped": cropped}[kind](rng, nrng)
    for c in cards:
        c["corners"] = [[round(float(x), 2), round(float(y), 2)] for x, y in c["corners"]]
    return img, {"kind": kind, "orientation": opts.get("orientation", 1), "cards": cards}, opts

def save(img, path, opts):
    """JPEG; a photo with an EXIF orientation keeps its pixels turned the way the tag undoes."""
    extra = {"dpi": opts["dpi"]} if "dpi" in opts else {}
    if opts.get("orientation", 1) != 1:
        exif = Image.Exif()
        exif[0x0112] = opts["orientation"]
        extra["exif"] = exif
        img = img.transpose(Image.Transpose.ROTATE_90 if opts["orientation"] == 6 else Image.Transpose.ROTATE_270)
    img.save(path, quality=opts["quality"], **extra)

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=10)
    ap.add_argument("--out", default="photos")
    ap.add_argument("--megapixels", type=float, default=12)
    ap.add_argument("--kinds", default=",".join(KINDS))
    a = ap.parse_args()
    kinds = [k for k in a.kinds.split(",") if k]
    if not kinds or set(kinds) - set(KINDS):
        ap.error("--kinds takes a comma-separated list of " + ", ".join(KINDS))
    os.makedirs(a.out, exist_ok=True)
    tally, n_cards = {}, 0
    for i in range(a.count):
        img, truth, opts = make_photo(a.seed, i, kinds, a.megapixels)
        stem = os.path.join(a.out, "p-%d-%d" % (a.seed, i))
        save(img, stem + ".jpg", opts)
        with open(stem + ".json", "w", encoding="utf-8") as fh:
            json.dump(truth, fh, ensure_ascii=False, indent=1)
        tally[truth["kind"]] = tally.get(truth["kind"], 0) + 1
        n_cards += len(truth["cards"])
    print("wrote %d images with %d cards to %s: %s"
          % (a.count, n_cards, a.out, ", ".join("%s=%d" % kv for kv in sorted(tally.items()))))


if __name__ == "__main__":
    main()
