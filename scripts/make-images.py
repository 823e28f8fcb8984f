#!/usr/bin/python3
"""Draws the update dialog's pictures, bar bitmaps, icon and the close-button images of the
resource library into ui/resources/images/. Needs Pillow (Debian: python3-pil).

Run: /usr/bin/python3 scripts/make-images.py   (the generated files are committed)."""
import math
import os
import sys

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "ui", "resources", "images")

W, H = 420, 304
BLUE_TOP = (20, 120, 200)
BLUE_BOTTOM = (8, 78, 150)
WHITE = (255, 255, 255, 255)


def gradient(w, h, top, bottom, alpha=255):
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (alpha,)
        for x in range(w):
            px[x, y] = c
    return img


def background():
    img = gradient(W, H, BLUE_TOP, BLUE_BOTTOM)
    d = ImageDraw.Draw(img)
    # A darker title band: the top 30 pixels act as the caption.
    d.rectangle([0, 0, W - 1, 29], fill=(6, 70, 140, 255))
    d.rectangle([0, 0, W - 1, H - 1], outline=(4, 50, 110, 255))
    return img, d


def hub():
    img, d = background()
    cx, cy, r = W // 2, 118, 52
    nodes = [(cx + int(r * math.cos(a)), cy + int(r * math.sin(a)))
             for a in [i * math.pi / 3 for i in range(6)]]
    for n in nodes:
        d.line([cx, cy, n[0], n[1]], fill=WHITE, width=3)
        d.ellipse([n[0] - 9, n[1] - 9, n[0] + 9, n[1] + 9], fill=WHITE)
    d.ellipse([cx - 18, cy - 18, cx + 18, cy + 18], fill=WHITE)
    return img


def notes():
    img, d = background()
    # A white bar under the title band carries the new version; below it, on blue, the
    # caption of the release notes and a light panel behind them.
    d.rectangle([0, 30, W - 1, 92], fill=WHITE)
    font = cjk_font(15)
    if font:
        d.text((20, 122), "更新内容：", font=font, fill=WHITE)
    else:
        d.rectangle([20, 124, 26, 138], fill=WHITE)
    d.rounded_rectangle([92, 116, 364, 244], radius=6, fill=(236, 244, 251, 255))
    return img


def cjk_font(size):
    try:
        from PIL import ImageFont
        return ImageFont.truetype("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", size)
    except OSError:
        return None


def cloud():
    img, d = background()
    cx, cy = W // 2, 100
    for (ox, oy, r) in [(-40, 10, 30), (0, -8, 40), (40, 10, 30)]:
        d.ellipse([cx + ox - r, cy + oy - r, cx + ox + r, cy + oy + r], fill=WHITE)
    d.rectangle([cx - 70, cy + 10, cx + 70, cy + 40], fill=WHITE)
    # Downward arrow in blue across the cloud.
    blue = (20, 110, 190, 255)
    d.rectangle([cx - 8, cy - 20, cx + 8, cy + 18], fill=blue)
    d.polygon([(cx - 22, cy + 14), (cx + 22, cy + 14), (cx, cy + 36)], fill=blue)
    # A light pill behind the percentage text.
    d.rounded_rectangle([140, 166, 280, 196], radius=12, fill=(236, 244, 251, 255))
    return img


def check():
    img, d = background()
    cx, cy, r = W // 2, 118, 50
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=WHITE, width=7)
    d.line([(cx - 26, cy + 2), (cx - 6, cy + 22), (cx + 28, cy - 18)], fill=WHITE, width=9)
    return img


def shadow():
    """428 x 312: an opaque light-blue gradient inside a 4-pixel black rim whose alpha is, from
    the outermost ring inwards, 4, 12, 24 and 40; the corners fade further."""
    sw, sh = W + 8, H + 8
    img = gradient(sw, sh, (200, 225, 245), (170, 205, 235))
    px = img.load()
    rings = [4, 12, 24, 40]
    for y in range(sh):
        for x in range(sw):
            ring = min(x, y, sw - 1 - x, sh - 1 - y)
            if ring < 4:
                a = rings[ring]
                # In the corner squares the alpha falls with the distance from the inner corner.
                dx = max(0, 4 - x, x - (sw - 5))
                dy = max(0, 4 - y, y - (sh - 5))
                if dx and dy:
                    dist = math.hypot(dx, dy)
                    a = int(rings[max(0, 3 - int(dist))] * max(0.0, 1 - dist / 6))
                px[x, y] = (0, 0, 0, a)
    return img


def button(fill, border, shade):
    img = Image.new("RGBA", (76, 30), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, 75, 29], radius=4, fill=fill + (255,), outline=border + (255,))
    d.line([3, 2, 72, 2], fill=shade + (255,))
    return img


def close_glyph(bg, fg):
    """A 16 x 16 close image for the title bar: a cross on a rounded square."""
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if bg:
        d.rounded_rectangle([0, 0, 15, 15], radius=3, fill=bg + (255,))
    d.line([4, 4, 11, 11], fill=fg + (255,), width=2)
    d.line([4, 11, 11, 4], fill=fg + (255,), width=2)
    return img


def bar(w, h, top, bottom):
    return gradient(w, h, top, bottom).convert("RGB")


def main():
    os.makedirs(OUT, exist_ok=True)
    save = lambda img, name: img.save(os.path.join(OUT, name))
    save(hub(), "back_checking.png")
    save(notes(), "back_notes.png")
    save(cloud(), "back_download.png")
    save(check(), "back_done.png")
    save(shadow(), "shadow.png")
    # Close buttons grey, start and background buttons green: normal, hover, pressed.
    save(button((150, 160, 170), (110, 120, 130), (190, 200, 210)), "close_normal.png")
    save(button((170, 180, 190), (120, 130, 140), (210, 220, 230)), "close_hover.png")
    save(button((120, 130, 140), (90, 100, 110), (140, 150, 160)), "close_pressed.png")
    save(button((46, 160, 60), (30, 120, 40), (110, 200, 120)), "green_normal.png")
    save(button((66, 185, 80), (40, 140, 50), (140, 220, 150)), "green_hover.png")
    save(button((30, 130, 45), (20, 100, 30), (60, 150, 70)), "green_pressed.png")
    # Bar bitmaps: track 392 x 16, fill and the two caps 11 x 16.
    bar(392, 16, (215, 225, 235), (190, 200, 215)).save(os.path.join(OUT, "bar_track.bmp"))
    bar(11, 16, (120, 210, 90), (60, 160, 40)).save(os.path.join(OUT, "bar_fill.bmp"))
    left = bar(11, 16, (120, 210, 90), (60, 160, 40))
    ImageDraw.Draw(left).line([0, 0, 0, 15], fill=(40, 120, 30))
    left.save(os.path.join(OUT, "bar_left.bmp"))
    right = bar(11, 16, (120, 210, 90), (60, 160, 40))
    ImageDraw.Draw(right).line([10, 0, 10, 15], fill=(40, 120, 30))
    right.save(os.path.join(OUT, "bar_right.bmp"))
    # The program's icon: a white downward arrow on blue.
    ico = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(ico)
    d.rounded_rectangle([0, 0, 31, 31], radius=6, fill=(20, 120, 200, 255))
    d.rectangle([13, 5, 18, 17], fill=WHITE)
    d.polygon([(7, 16), (24, 16), (15, 27)], fill=WHITE)
    ico.save(os.path.join(OUT, "update.ico"), sizes=[(16, 16), (32, 32)])
    # The resource library's title-bar close images 644 (normal), 650 (hover), 648 (pressed).
    save(close_glyph(None, (255, 255, 255)), "title_close_normal.png")
    save(close_glyph((232, 17, 35), (255, 255, 255)), "title_close_hover.png")
    save(close_glyph((160, 10, 25), (230, 230, 230)), "title_close_pressed.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
