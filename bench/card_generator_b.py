#!/usr/bin/env python3
"""Independent generator of synthetic Japanese business-card scans with truth JSON.

usage: card_generator_b.py --seed N --count K --out DIR
writes DIR/b-<seed>-<i>.jpg and DIR/b-<seed>-<i>.json; output depends only on seed and i.
"""
import argparse, json, os, random, subprocess, sys
try:
    from PIL import Image, ImageDraw, ImageFont, ImageFilter, ImageChops
except ImportError:  # an interpreter without Pillow (e.g. pyenv): retry with the system one
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

W, H = 1433, 866  # 91 x 55 mm at 400 dpi


def table(text, n):
    """Parse 'a|b|c; a|b|c; ...' into tuples of n fields."""
    rows = [tuple(x.strip() for x in r.split("|")) for r in text.split(";") if r.strip()]
    assert all(len(r) == n for r in rows)
    return rows


FAMILY = table("""佐藤|サトウ|Sato; 鈴木|スズキ|Suzuki; 高橋|タカハシ|Takahashi; 田中|タナカ|Tanaka; 渡辺|ワタナベ|Watanabe; 伊藤|イトウ|Ito; 山本|ヤマモト|Yamamoto;
 中村|ナカムラ|Nakamura; 小林|コバヤシ|Kobayashi; 加藤|カトウ|Kato; 吉田|ヨシダ|Yoshida; 松本|マツモト|Matsumoto; 井上|イノウエ|Inoue; 木村|キムラ|Kimura;
 林|ハヤシ|Hayashi; 清水|シミズ|Shimizu; 森|モリ|Mori; 池田|イケダ|Ikeda; 橋本|ハシモト|Hashimoto; 石川|イシカワ|Ishikawa; 長谷川|ハセガワ|Hasegawa;
 村上|ムラカミ|Murakami; 近藤|コンドウ|Kondo; 坂本|サカモト|Sakamoto; 遠藤|エンドウ|Endo; 青木|アオキ|Aoki; 藤原|フジワラ|Fujiwara; 小川|オガワ|Ogawa; 岡本|オカモト|Okamoto;
 三浦|ミウラ|Miura; 西村|ニシムラ|Nishimura; 菅野|カンノ|Kanno""", 3)
GIVEN = table("""健太|ケンタ|Kenta; 大輔|ダイスケ|Daisuke; 翔太|ショウタ|Shota; 直樹|ナオキ|Naoki; 誠|マコト|Makoto; 浩二|コウジ|Koji; 隆|タカシ|Takashi;
 達也|タツヤ|Tatsuya; 美咲|ミサキ|Misaki; 陽子|ヨウコ|Yoko; 恵|メグミ|Megumi; 由美|ユミ|Yumi; 真理子|マリコ|Mariko; 彩|アヤ|Aya; 智子|トモコ|Tomoko; 拓海|タクミ|Takumi;
 亮|リョウ|Ryo; 聡|サトシ|Satoshi; 和也|カズヤ|Kazuya; 麻衣|マイ|Mai; 千尋|チヒロ|Chihiro; 康弘|ヤスヒロ|Yasuhiro; 修|オサム|Osamu; 奈々|ナナ|Nana""", 3)
COMPANY = table("""東邦精機|トウホウセイキ|Toho Seiki|toho-seiki; みなと物流|ミナトブツリュウ|Minato Logistics|minato-logi;
 アオバ電子|アオバデンシ|Aoba Electronics|aoba-denshi; 北斗設計|ホクトセッケイ|Hokuto Design|hokuto-sekkei; さくら食品|サクラショクヒン|Sakura Foods|sakura-foods;
 光栄システム|コウエイシステム|Koei Systems|koei-sys; 大和建工|ヤマトケンコウ|Yamato Kenko|yamato-kenko;
 山桜印刷|ヤマザクラインサツ|Yamazakura Printing|yamazakura-p; ミドリ薬品|ミドリヤクヒン|Midori Pharma|midori-yakuhin;
 富士見商事|フジミショウジ|Fujimi Trading|fujimi-shoji; クレスト工業|クレストコウギョウ|Crest Industries|crest-kogyo;
 青葉不動産|アオバフドウサン|Aoba Realty|aoba-realty; 日進テクノ|ニッシンテクノ|Nisshin Techno|nisshin-techno;
 星野会計|ホシノカイケイ|Hoshino Accounting|hoshino-kaikei; ルミナ化成|ルミナカセイ|Lumina Chemical|lumina-kasei;
 丸和運輸|マルワウンユ|Maruwa Transport|maruwa-unyu; 瀬戸内マリン|セトウチマリン|Setouchi Marine|setouchi-marine;
 ひかり通信|ヒカリツウシン|Hikari Telecom|hikari-tc""", 4)
FORMS = table("株式会社|Co., Ltd.; 株式会社|Inc.; 株式会社|Corporation; 有限会社|Ltd.; 合同会社|LLC", 2)
DEPTS = table("""営業部|Sales Dept.; 第二営業部 営業課|Sales Section 2; 技術開発部|R&D Division; 総務部 人事課|Human Resources;
 経営企画室|Corporate Planning Office; 製造本部 品質保証課|Quality Assurance; マーケティング部|Marketing Dept.; 情報システム部|IT Dept.;
 カスタマーサポート部|Customer Support; 設計部 第一設計課|Design Section 1; 海外事業部|International Business Division""", 2)
TITLES = table("""部長|General Manager; 課長|Manager; 主任|Senior Staff; 係長|Assistant Manager; 代表取締役社長|President & CEO; 取締役|Director;
 マネージャー|Sales Manager; チームリーダー|Team Leader; 専務取締役|Senior Managing Director; 主任研究員|Senior Researcher""", 2)
# prefecture+ward | English | area code | first two postal digits | towns (kanji/English pairs)
CITIES = [(a, b, c, p, [tuple(t.split("/")) for t in towns.split(",")]) for a, b, c, p, towns in table("""
 東京都千代田区|Chiyoda-ku, Tokyo|03|10|神田錦町/Kanda-Nishikicho,内神田/Uchikanda;
 東京都港区|Minato-ku, Tokyo|03|10|芝浦/Shibaura,赤坂/Akasaka,新橋/Shimbashi; 大阪府大阪市北区|Kita-ku, Osaka|06|53|梅田/Umeda,天満/Temma;
 愛知県名古屋市中区|Naka-ku, Nagoya|052|46|栄/Sakae,錦/Nishiki; 神奈川県横浜市西区|Nishi-ku, Yokohama|045|22|みなとみらい/Minatomirai,高島/Takashima;
 福岡県福岡市博多区|Hakata-ku, Fukuoka|092|81|博多駅前/Hakata-ekimae,祇園町/Gion-machi;
 北海道札幌市中央区|Chuo-ku, Sapporo|011|06|大通西/Odori-nishi,南一条西/Minami-ichijo-nishi;
 宮城県仙台市青葉区|Aoba-ku, Sendai|022|98|一番町/Ichibancho,本町/Honcho; 広島県広島市中区|Naka-ku, Hiroshima|082|73|紙屋町/Kamiyacho,大手町/Otemachi;
 埼玉県さいたま市大宮区|Omiya-ku, Saitama|048|33|桜木町/Sakuragicho; 静岡県浜松市中区|Naka-ku, Hamamatsu|053|43|板屋町/Itayamachi""", 5)]
BUILDINGS = table("""錦町ビル|Nishikicho Bldg.; 第2松岡ビル|Matsuoka Bldg. No.2; グランフロント|Grand Front; 青葉スクエア|Aoba Square;
 サンライズタワー|Sunrise Tower; 丸福ビル|Marufuku Bldg.; 中央第一ビル|Chuo Daiichi Bldg.""", 2)
MEMOS = ["一級建築士", "宅地建物取引士", "中小企業診断士", "ISO 9001 認証取得", "創業1952年", "営業時間 9:00-18:00", "定休日 土日祝"]
MEMOS_EN = ["Certified Public Accountant", "ISO 14001 Certified", "Since 1978", "Open Mon-Fri 9:00-18:00"]
BRAND = [(0, 82, 155), (200, 30, 45), (0, 128, 90), (230, 120, 0), (90, 50, 140), (0, 150, 190), (70, 70, 70)]
ROT = set("ー－-～〜（）()「」[]—―…：")  # glyphs that turn 90 degrees in vertical columns
KNUM = "〇一二三四五六七八九"

def find_fonts():
    out = subprocess.run(["fc-list", ":lang=ja", "-f", "%{file}|%{index}|%{family[0]}\n"], capture_output=True, text=True).stdout
    goth, minc = [], []
    for ln in sorted(set(out.splitlines())):
        f, idx, fam = (ln.split("|") + ["", ""])[:3]
        if not ("JP" in fam or "IPA" in fam) or "Mono" in fam or not idx.isdigit():
            continue
        (minc if ("Serif" in fam or "Mincho" in fam) else goth).append((f, int(idx)))
    lat = [(f, 0) for f in sorted(subprocess.run(["fc-list", "-f", "%{file}\n"], capture_output=True, text=True).stdout.split())
           if f.endswith(".ttf") and ("DejaVuSans" in f or "DejaVuSerif" in f or "Liberation" in f) and "Mono" not in f
           and "Oblique" not in f and "Italic" not in f and "ExtraLight" not in f]
    goth, minc = goth or minc, minc or goth
    return goth, minc, (lat or goth), ([x for x in lat if "DejaVuSans.ttf" in x[0]] or goth)[0]


GOTH, MINC, LATIN, SYM = find_fonts()
_FC = {}

def F(face, size):
    key = (face, max(10, int(size)))
    return _FC[key] if key in _FC else _FC.setdefault(key, ImageFont.truetype(face[0], key[1], index=face[1]))

def kanji_num(n):
    if n < 10:
        return KNUM[n]
    return ("" if n < 20 else KNUM[n // 10]) + "十" + (KNUM[n % 10] if n % 10 else "")

def phone(rng, area):  # 03-1234-5678 / 052-123-4567
    mid = "%04d" % rng.randint(1000, 9999) if len(area) == 2 else "%03d" % rng.randint(200, 999)
    return "%s-%s-%04d" % (area, mid, rng.randint(0, 9999))

def make_data(rng, layout):
    """Pick the content of one card; returns dict of field number -> text (before dropping fields)."""
    en = layout == "english"
    fam, giv, co, form = rng.choice(FAMILY), rng.choice(GIVEN), rng.choice(COMPANY), rng.choice(FORMS)
    city = rng.choice(CITIES); town = rng.choice(city[4])
    c, b, g = rng.randint(1, 9), rng.randint(1, 30), rng.randint(1, 25)
    d = {}
    if en:
        nm = "%s %s" % (giv[2], fam[2])
        d[1] = nm.upper() if rng.random() < 0.3 else nm
        d[3] = "%s %s" % (co[2], form[1])
        dep, tit = rng.choice(DEPTS)[1], rng.choice(TITLES)[1]
        d[8] = "%d-%d-%d %s, %s" % (c, b, g, town[1], city[1])
        bl = rng.choice(BUILDINGS)[1]
        d[9] = "%s %dF" % (bl, rng.randint(2, 15)) if rng.random() < 0.5 else "%dF, %s" % (rng.randint(2, 15), bl)
        d[15] = rng.choice(MEMOS_EN)
    else:
        d[1] = fam[0] + rng.choice([" ", "", " "]) + giv[0]
        d[2] = fam[1] + " " + giv[1]
        sp = " " if rng.random() < 0.3 else ""
        d[3] = form[0] + sp + co[0] if rng.random() < 0.6 else co[0] + sp + form[0]
        d[4] = co[1]
        dep, tit = rng.choice(DEPTS)[0], rng.choice(TITLES)[0]
        st = rng.randrange(4 if layout == "vertical" else 3)
        num = ["%d-%d-%d" % (c, b, g), "%d丁目%d-%d" % (c, b, g), "%d丁目%d番%d号" % (c, b, g),
               "%s丁目%s番%s号" % (kanji_num(c), kanji_num(b), kanji_num(g))][st]
        d[8] = city[0] + town[0] + num
        fl = rng.randint(2, 15)
        d[9] = rng.choice(BUILDINGS)[0] + rng.choice(["", " "]) + rng.choice(["%dF" % fl, "%d階" % fl])
        d[15] = rng.choice(MEMOS)
    d[5], d[6] = dep, tit
    d[7] = "%s%d-%04d" % (city[3], rng.randint(0, 9), rng.randint(0, 9999))
    d[10] = phone(rng, city[2])
    d[11] = d[10][:-1] + str((int(d[10][-1]) + 1) % 10) if rng.random() < 0.6 else phone(rng, city[2])
    d[12] = "%s-%04d-%04d" % (rng.choice(["090", "080", "070"]), rng.randint(1000, 9999), rng.randint(0, 9999))
    dom = co[3] + rng.choice([".co.jp", ".co.jp", ".jp", ".com"])
    d[13] = rng.choice(["%s.%s", "%.1s.%s", "%.1s%s", "%s-%s"]) % (giv[2].lower(), fam[2].lower()) + "@" + dom
    d[14] = rng.choice(["www.", "https://www.", "http://", "https://"]) + dom + rng.choice(["", "/"])
    keep = {1: 1, 2: 0.45, 3: 0.95, 4: 0.3, 5: 0.7, 6: 0.75, 7: 0.8, 8: 0.92, 9: 0.55, 10: 0.92, 11: 0.5, 12: 0.5,
            13: 0.85, 14: 0.55, 15: 0.2}
    d = {k: v for k, v in d.items() if rng.random() < keep[k]}
    for need, deps in ((3, (4,)), (8, (7, 9))):  # no reading without its company, no postal code without address
        if need not in d:
            [d.pop(k, None) for k in deps]
    return d

def labels(rng, en, vertical):
    pick = lambda xs: rng.choice(xs)
    tel = pick(["TEL ", "TEL: ", "Tel. ", "T ", "T. "] + ([] if en else ["電話 ", "電話："]))
    fax = pick(["FAX ", "FAX: ", "Fax. ", "F ", "F. "] + ([] if en else ["ファックス "]))
    mob = pick(["Mobile ", "Mobile: ", "M ", "M. "] + ([] if en else ["携帯 ", "携帯："]))
    mail = pick(["E-mail ", "E-mail: ", "Mail ", "Mail: ", ""] + ([] if vertical else ["✉ "]))
    url = pick(["URL ", "URL: ", "", "Web "])
    return tel, fax, mob, mail, url

# ---------- horizontal cards: lines of segments (text, font face, size px, colour) ----------
LOGO = "\x00logo"

def seg_w(s):
    return s[2] * 1.3 if s[0] == LOGO else F(s[1], s[2]).getlength(s[0])

def line_w(line):
    return sum(seg_w(s) for s in line)

def scale(lines, k):
    return [[(t, f, sz * k, col) for (t, f, sz, col) in ln] for ln in lines]

def fit_width(lines, avail):
    return [scale([ln], min(1.0, avail / max(1, line_w(ln))))[0] for ln in lines]

def block_h(lines, lead):
    return sum(max(s[2] for s in ln) * lead for ln in lines)

def draw_logo(img, dr, x, y, sz, col, shape, letter):
    sz = int(sz)  # shapes: disc, rounded square, triangle, diamond, two rings
    if shape == 0: dr.ellipse([x, y, x + sz, y + sz], fill=col)
    elif shape == 1: dr.rounded_rectangle([x, y, x + sz, y + sz], radius=sz // 5, fill=col)
    elif shape == 2: dr.polygon([(x + sz / 2, y), (x + sz, y + sz), (x, y + sz)], fill=col)
    elif shape == 3: dr.polygon([(x + sz / 2, y), (x + sz, y + sz / 2), (x + sz / 2, y + sz), (x, y + sz / 2)], fill=col)
    else:
        dr.ellipse([x, y + sz * 0.2, x + sz * 0.65, y + sz * 0.85], fill=col)
        dr.ellipse([x + sz * 0.35, y + sz * 0.15, x + sz, y + sz * 0.8], outline=col, width=max(3, sz // 10))
    if letter and shape in (0, 1):
        dr.text((x + sz / 2, y + sz / 2), letter, font=F(LATIN[0] if LATIN else GOTH[0], sz * 0.6), fill=(255, 255, 255), anchor="mm")

def place_block(img, dr, lines, x0, x1, y, align, lead):
    for ln in lines:
        w, ms = line_w(ln), max(s[2] for s in ln)
        x = x0 if align == "l" else (x1 - w if align == "r" else (x0 + x1 - w) / 2)
        base = y + ms * (0.86 + (lead - 1) / 2)
        for s in ln:
            if s[0] == LOGO:
                draw_logo(img, dr, x, base - s[2] * 0.86, s[2], s[3][0], s[3][1], s[3][2])
            else:
                dr.text((x, base), s[0], font=F(s[1], s[2]), fill=s[3], anchor="ls")
            x += seg_w(s)
        y += ms * lead

def horizontal(rng, d, en, paper, ink, brand):
    img = Image.new("RGB", (W, H), paper); dr = ImageDraw.Draw(img)
    fam = LATIN if en else (GOTH if rng.random() < 0.6 else MINC)
    body, head = rng.choice(fam), rng.choice(fam if rng.random() < 0.7 else (GOTH + MINC if not en else LATIN))
    csz, nsz, tsz, rsz = rng.uniform(46, 66), rng.uniform(80, 120) * (0.85 if en else 1), rng.uniform(33, 42), rng.uniform(24, 30)
    ccol, lab_col = (brand if rng.random() < 0.4 else ink), (brand if rng.random() < 0.3 else ink)
    tel, fax, mob, mail, url = labels(rng, en, False)
    top, mid, bot_a, bot_b = [], [], [], []
    if 4 in d:
        top.append([(d[4], body, rsz, ink)])
    if 3 in d:
        ln = [(d[3], head, csz, ccol)]
        if rng.random() < 0.4:
            ln.insert(0, (LOGO, body, csz * 1.3, (brand, rng.randrange(5), rng.choice(["", "", d[3][0]]) if en else "")))
        top.append(ln)
    elif rng.random() < 0.3:
        top.append([(LOGO, body, csz * 1.3, (brand, rng.randrange(5), ""))])
    if 5 in d and 6 in d and rng.random() < 0.4:
        mid.append([(d[5] + "  " + d[6], body, tsz, ink)])
    else:
        mid += [[(d[k], body, tsz, ink)] for k in (5, 6) if k in d]
    beside = 2 in d and rng.random() < 0.3
    if 2 in d and not beside:
        mid.append([(d[2], body, rsz, ink)])
    mid.append([(d[1], head, nsz, ink)] + ([("    " + d[2], body, rsz, ink)] if beside else []))
    v = lambda text: (text, body, tsz * 0.92, ink)
    lab = lambda text: (text, SYM if text.startswith("✉") else body, tsz * 0.92, lab_col)
    pc = ("" if en or rng.random() < 0.2 else "〒") + d[7] if 7 in d else None
    addr = [d[k] for k in (8, 9) if k in d]
    if pc and addr and rng.random() < 0.5 and not en:
        addr[0] = pc + " " + addr[0]
    elif pc:
        addr = ([pc] + addr) if not en else (addr + [pc])
    if len(addr) >= 2 and rng.random() < 0.4 and line_w([v(addr[-2] + "  " + addr[-1])]) < W * 0.8:
        addr[-2:] = [addr[-2] + "  " + addr[-1]]
    bot_a += [[v(a)] for a in addr]
    nums = [[lab(l), v(d[k])] for k, l in ((10, tel), (11, fax), (12, mob)) if k in d]
    if len(nums) >= 2 and rng.random() < 0.5:
        nums[0:2] = [nums[0] + [v("   ")] + nums[1]]
    nets = [[lab(l), v(d[k])] if l else [v(d[k])] for k, l in ((13, mail), (14, url)) if k in d]
    bot_b += nums + nets
    if 15 in d:
        (mid if rng.random() < 0.5 else bot_b).append([(d[15], body, tsz * 0.85, ink)])
    split = rng.random() < 0.35 and bot_a and bot_b and max(line_w(ln) for ln in bot_a + bot_b) < (W - 200) * 0.47
    if not split:
        bot_a, bot_b = bot_a + bot_b, []
    if rng.random() < 0.25 and not split:  # company printed at the bottom, name block at the top
        top, mid, bot_a = mid, [], top + bot_a
    aligns = rng.choice(["lll", "ccc", "rrr", "llr", "lcl", "rll", "lll", "ccl"])
    mx, my = rng.uniform(70, 110), rng.uniform(55, 85)
    x0, x1, y0, y1 = mx, W - mx, my, H - my
    band, bw = rng.random(), rng.uniform(18, 45)
    if band < 0.33:  # coloured band along the top, the left or the bottom edge
        k = 0 if band < 0.15 else (1 if band < 0.25 else 2)
        dr.rectangle([(0, 0, W, bw), (0, 0, bw, H), (0, H - bw, W, H)][k], fill=brand)
        y0, x0, y1 = y0 + bw * (k == 0), x0 + bw * (k == 1), y1 - bw * (k == 2)
    lead, gap = rng.uniform(1.22, 1.45), 30
    for _ in range(30):
        aw = (x1 - x0) * (0.48 if split else 1.0)
        top, mid = fit_width(top, x1 - x0), fit_width(mid, x1 - x0)
        bot_a, bot_b = fit_width(bot_a, aw), fit_width(bot_b, aw)
        hb = max(block_h(bot_a, lead), block_h(bot_b, lead))
        if block_h(top, lead) + block_h(mid, lead) + hb + 2 * gap <= y1 - y0:
            break
        top, mid, bot_a, bot_b = [scale(b, 0.94) for b in (top, mid, bot_a, bot_b)]
    ht, hm, hb = block_h(top, lead), block_h(mid, lead), max(block_h(bot_a, lead), block_h(bot_b, lead))
    place_block(img, dr, top, x0, x1, y0, aligns[0], lead)
    free0, free1 = y0 + ht + gap, y1 - hb - gap
    ym = max(free0, min((free0 + free1 - hm) / 2 + rng.uniform(-0.3, 0.3) * max(0, free1 - free0 - hm), free1 - hm))
    place_block(img, dr, mid, x0, x1, ym, aligns[1], lead)
    if rng.random() < 0.3 and free1 - (ym + hm) > 8:
        ry = (ym + hm + y1 - hb) / 2
        dr.line([x0, ry, x0 + (x1 - x0) * rng.choice([1, 0.4, 0.6]), ry], fill=brand, width=rng.randint(2, 6))
    if split:
        place_block(img, dr, bot_a, x0, x0 + (x1 - x0) * 0.48, y1 - block_h(bot_a, lead), "l", lead)
        place_block(img, dr, bot_b, x0 + (x1 - x0) * 0.52, x1, y1 - block_h(bot_b, lead), rng.choice("lr"), lead)
    else:
        place_block(img, dr, bot_a, x0, x1, y1 - hb, aligns[2], lead)
    return img

# ---------- vertical cards: columns drawn top to bottom, right to left ----------
def vunits(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == " " or c == "　":
            out.append(("sp", c)); i += 1
        elif ord(c) < 0x2E80 and c not in ROT:
            j = i
            while j < len(text) and ord(text[j]) < 0x2E80 and not (text[j] == " " and (j + 1 == len(text) or ord(text[j + 1]) >= 0x2E80)):
                j += 1
            out.append(("tcy" if j - i <= 2 else "rot", text[i:j])); i = j
        else:
            out.append(("rot" if c in ROT else "up", c)); i += 1
    return out

def vlen(text, face, sz):
    n = 0
    for kind, t in vunits(text):
        n += sz * 0.45 if kind == "sp" else (F(face, sz).getlength(t) + sz * 0.15 if kind == "rot" else sz * 1.04)
    return n

def vdraw(img, dr, text, face, sz, col, cx, y):
    f = F(face, sz)
    for kind, t in vunits(text):
        if kind == "sp":
            y += sz * 0.45
        elif kind in ("up", "tcy"):  # upright glyph, or up to two Latin characters set across the column
            ft = f if kind == "up" else F(face, sz * min(1.0, sz / max(1, f.getlength(t)) * 0.95))
            dr.text((cx, y + sz * 0.52), t, font=ft, fill=col, anchor="mm"); y += sz * 1.04
        else:
            w, h = int(f.getlength(t)) + 4, int(sz * 1.3)
            tmp = Image.new("L", (w, h), 0)
            ImageDraw.Draw(tmp).text((2, h / 2), t, font=f, fill=255, anchor="lm")
            tmp = tmp.rotate(-90, expand=True)  # Latin runs and dashes lie on their side
            x, yt = int(cx - tmp.width / 2), int(y + sz * 0.05)
            img.paste(col, (x, yt, x + tmp.width, yt + tmp.height), tmp)
            y += w - 4 + sz * 0.15

def vertical(rng, d, paper, ink, brand):
    img = Image.new("RGB", (H, W), paper); dr = ImageDraw.Draw(img)
    fam = GOTH if rng.random() < 0.45 else MINC
    body, head = rng.choice(fam), rng.choice(fam)
    csz, nsz, tsz, rsz = rng.uniform(44, 58), rng.uniform(84, 110), rng.uniform(32, 40), rng.uniform(22, 28)
    tel, fax, mob, mail, url = labels(rng, False, True)
    m, mtop = rng.uniform(55, 75), rng.uniform(60, 90)
    # columns: (text, font, size, colour, top, group); listed right to left
    cols, logo = [], rng.random() < 0.35
    ltop = mtop + (csz * 1.6 if logo else 0)
    ccol, dtop, ntop = (brand if rng.random() < 0.3 else ink), mtop + rng.uniform(0.12, 0.2) * W, mtop + rng.uniform(0.22, 0.3) * W
    for k, fnt, sz, tp, grp in ((4, body, rsz, ltop, 0), (3, head, csz, ltop, 0), (5, body, tsz, dtop, 1), (6, body, tsz, dtop, 1),
                                (2, body, rsz, ntop, 2), (1, head, nsz, ntop, 2), (15, body, tsz * 0.85, ntop, 2)):
        if k in d:  # readings sit to the right of what they read
            cols.append([d[k], fnt, sz, ccol if k == 3 else ink, tp, grp])
    pc = ("〒" if rng.random() < 0.8 else "") + d[7] if 7 in d else None
    contact = ([pc] if pc else []) + [d[k] for k in (8, 9) if k in d]
    contact += [l + d[k] for k, l in ((10, tel), (11, fax), (12, mob), (13, mail), (14, url)) if k in d]
    if 10 in d and 11 in d and rng.random() < 0.6:
        contact[contact.index(tel + d[10]):contact.index(fax + d[11]) + 1] = [tel + d[10] + "　" + fax + d[11]]
    drop = [k for k in (15, 4, 14, 11, 2, 5) if k in d]
    if len(cols) + len(contact) > 11 and drop:  # real vertical cards carry fewer lines: drop optional ones
        d.pop(drop[0])
        return vertical(rng, d, paper, ink, brand)
    bottom = rng.random() < 0.5
    for t in contact:
        cols.append([t, body, tsz * 0.9, ink, mtop + (tsz * 2 if t == pc and rng.random() < 0.5 else 0), 3])
    for _ in range(30):
        for c in cols:  # shrink any column that would run off the bottom
            avail, L = W - m - c[4], vlen(c[0], c[1], c[2])
            c[2] *= min(1.0, avail / L)
        wid = sum(c[2] for c in cols) + sum(max(a[2], b[2]) * (0.7 if a[5] != b[5] else 0.4) for a, b in zip(cols, cols[1:]))
        if wid <= H - 2 * m:
            break
        for c in cols:
            c[2] *= 0.95
    extra = H - 2 * m - wid
    x = H - m
    for i, c in enumerate(cols):
        if i:
            p = cols[i - 1]
            x -= max(p[2], c[2]) * (0.7 if p[5] != c[5] else 0.4) + (extra * 0.75 if c[5] == 3 and p[5] != 3 else 0)
        cx, top = x - c[2] / 2, c[4]
        if c[5] == 3 and bottom:  # contact columns end at the bottom margin
            top = max(c[4], W - m - vlen(c[0], c[1], c[2]))
        if c[5] == 0 and logo and i == 0:
            draw_logo(img, dr, cx - csz * 0.6, mtop, csz * 1.2, brand, rng.randrange(5), "")
        vdraw(img, dr, c[0], c[1], c[2], c[3], cx, top)
        x -= c[2]
        if i == 0 and extra > 0:
            x -= extra * 0.1
    if rng.random() < 0.3:
        dr.rectangle([H - rng.uniform(14, 30), 0, H, W], fill=brand)
    return img

def finish(img, rng, paper):
    """Scanner look: skew under a degree, mild blur, sensor noise (from the card's own generator)."""
    img = img.rotate(rng.uniform(-0.9, 0.9), resample=Image.BICUBIC, fillcolor=paper)
    img = img.filter(ImageFilter.GaussianBlur(rng.uniform(0.4, 1.1)))
    sig, n = rng.uniform(2.5, 7), 160
    tile = Image.new("L", (n, n))
    tile.putdata([max(0, min(255, int(128 + rng.gauss(0, sig)))) for _ in range(n * n)])
    big = Image.new("L", img.size)
    for yy in range(0, img.height, n):
        for xx in range(0, img.width, n):
            big.paste(tile, (xx, yy))
    img = ImageChops.add(img, Image.merge("RGB", (big, big, big)), 1.0, -128)
    return img.convert("L") if rng.random() < 0.35 else img

def make_card(seed, i):
    rng = random.Random(seed * 100003 + i)
    mix = ["vertical"] * 3 + ["english"] * 3 + ["horizontal"] * 14  # 15 % / 15 % / 70 % in every run of 20
    random.Random(seed * 7919 + i // 20).shuffle(mix)
    layout = mix[i % 20]
    d = make_data(rng, layout)
    base = rng.randint(238, 252)  # slightly tinted paper
    paper = (min(255, base + rng.randint(0, 4)), base, max(0, base - rng.randint(0, 10)))
    ink, brand = rng.choice([(20, 20, 20), (35, 35, 40), (10, 10, 10), (25, 30, 60)]), rng.choice(BRAND)
    if layout == "vertical":
        img = vertical(rng, d, paper, ink, brand)
    else:
        img = horizontal(rng, d, layout == "english", paper, ink, brand)
    img = finish(img, rng, paper)
    return img, {"fields": {str(k): d[k] for k in sorted(d)}, "layout": layout}

def main():
    ap = argparse.ArgumentParser(description=__doc__)
    for name, kw in (("--seed", dict(type=int, default=1)), ("--count", dict(type=int, default=10)), ("--out", dict(default="cards_b"))):
        ap.add_argument(name, **kw)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    tally = {}
    for i in range(a.count):
        img, truth = make_card(a.seed, i)
        stem = os.path.join(a.out, "b-%d-%d" % (a.seed, i))
        img.save(stem + ".jpg", quality=90, dpi=(400, 400))
        with open(stem + ".json", "w", encoding="utf-8") as fh:
            json.dump(truth, fh, ensure_ascii=False, indent=1)
        tally[truth["layout"]] = tally.get(truth["layout"], 0) + 1
    print("wrote %d cards to %s: %s" % (a.count, a.out, ", ".join("%s=%d" % kv for kv in sorted(tally.items()))))


if __name__ == "__main__":
    main()
